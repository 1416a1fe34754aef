// A script's timeline: snapshots of the state as the script plays, so that any step of it can
// be reached again quickly and exactly. A snapshot holds what a step reads, and no more: each
// particle's position, previous position and gathered displacement (the step works out every
// other field afresh), the pointer and its buttons, the window that motion lines map through,
// and the player's place in the script. A seek restores the latest snapshot before the step
// asked for and plays on unseen to it, so that the state equals, to the bit, the state after
// that many steps of the script played from its start.
//
// Skipped over, dump and digest lines print nothing (they change no state); restart, reset and
// add lines act as they do in play, so a seek past a restart lands in the scene it began.
//
// The snapshots together stay within a bound in bytes: where the next one would pass it, every
// other one is dropped and the spacing doubles, so a long session or a crowded store keeps
// fewer, farther apart, never none at all for want of room. A snapshot that memory cannot hold
// is skipped; the replay goes on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/limits.hpp"

// All the snapshots together take at most this: a half-hour session of the block (108,000
// steps) takes about 5.1 MiB of it.
inline constexpr std::size_t kTimelineBound = kSnapshotLimit.value;
// The first spacing, in steps: a seek plays at most this many steps, about 9 ms natively and
// 50 ms in the browser for the block.
inline constexpr uint64_t kSnapshotSpacing = 250;

// Where the player is in its script (script/player.hpp's fields of the same names).
struct PlayerPlace {
    std::size_t offset = 0, lineNumber = 0;
    uint32_t stepsLeft = 0;
    uint64_t stepsPlayed = 0;
};

struct Snapshot {
    PlayerPlace place;
    std::vector<float> kinematics;  // x, y, prevX, prevY, dispX, dispY of each particle
    float pointerX = 0, pointerY = 0;
    bool attract = false, repel = false;
    int width = 0, height = 0;
    std::size_t bytes() const;  // what it holds in memory, its record included
};

struct Timeline {
    std::vector<Snapshot> snapshots;  // by step, each at a multiple of `spacing`, none at 0
    uint64_t spacing = kSnapshotSpacing;
    std::size_t bytes = 0;  // of all the snapshots
    std::size_t bound = kTimelineBound;
    uint64_t indexed = 0;            // the steps the snapshots cover so far (see indexTimeline)
    Snapshot ahead;                  // where indexing stopped, for the next to go on from
    std::size_t heldBytes() const {  // all it holds
        return bytes + (ahead.kinematics.empty() ? 0 : ahead.bytes());
    }
};

extern Timeline timeline;  // the player's script's

// No snapshots (a script loaded anew), with `bound` and `spacing` for the next ones.
void clearTimeline(std::size_t bound = kTimelineBound, uint64_t spacing = kSnapshotSpacing);

// Called after each step the player plays: a snapshot where the spacing falls.
void noteTimelineStep();

// A recording's snapshots, taken live: the place in the session written so far is not known
// until the session is read back (placeSnapshots), so a snapshot holds only its step.
inline constexpr std::size_t kPlaceUnknown = static_cast<std::size_t>(-1);
void noteLiveStep(uint64_t step);
// Every snapshot's place in the loaded script, walked from its start; and unknown again, for
// a session that changes before it is next read back.
void placeSnapshots();
void forgetPlaces();
// The snapshots past `step` dropped: the session was cut there.
void dropSnapshotsAfter(uint64_t step);

// Plays what is left of the script, unseen (dump and digest lines print nothing), to its end.
void finishPlaybackUnseen();

// The state after `step` steps of the loaded script, 0 <= step <= stepsInScript: the player
// stands just after that step, before the lines that follow it (at the last step, past those
// that change nothing, so that a script ending in a digest line has ended). Returns "" or why it
// cannot (no script, a step past the end); a refused seek changes nothing. May throw std::bad_alloc
// as a step does.
std::string seekPlayback(uint64_t step);

// Plays ahead of the furthest snapshot, unseen, for about `budget`, taking snapshots, and then
// puts everything back as it was: so that a seek far ahead is soon as quick as one behind.
// Stops at `until` if it comes first (a seek waiting for the snapshots up to its step). Slices
// of any size, in any number, take the same snapshots as the play itself. Returns whether more
// is left to index.
bool indexTimeline(std::chrono::microseconds budget, uint64_t until = UINT64_MAX);

// The steps a seek to `step` would play now: from the last snapshot before it, or from where
// the player stands when that is nearer.
uint64_t seekCost(uint64_t step);

// The script's lines carried out so far, as a script that plays to the same state: the text up
// to the player's place, with the step line being played cut to the steps played of it.
std::string scriptPlayedSoFar();

// The comment line a taken-over session starts with: `# taken over from NAME at step K`.
std::string takenOverLine(std::string_view name, uint64_t step);
