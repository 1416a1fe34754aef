// A trace script played a frame at a time, as plivora-replay and the replay page play it.
// Every line is read before anything plays, so a script that cannot be read never starts.
// Then each frame carries out the script's next steps (one, or more at a higher speed) and
// the lines before them; lines other than steps run within a time budget, so that a run of
// thousands of dump lines spreads over frames instead of freezing one. The script is kept as
// its text, not as commands: the text is the smaller of the two.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/session_limits.hpp"

struct Playback {
    std::string text;            // the whole script
    std::size_t offset = 0;      // where its next line starts
    std::size_t lineNumber = 0;  // of the line before `offset`
    uint32_t stepsLeft = 0;      // of the step line being played
    uint64_t stepsPlayed = 0;    // the script's steps so far
    uint64_t stepsInScript = 0;  // all of them
    bool loaded = false;         // a script has been read whole and plays, or has played
};

extern Playback playback;  // the one script being played

// What follows the player, told as it goes: a script loaded (or none), and each of the
// script's steps played. The timeline listens (script/timeline.cpp), to keep its snapshots
// of the script being played; nothing does by default.
struct PlaybackListener {
    void (*loaded)() = nullptr;
    void (*stepped)() = nullptr;
};
extern PlaybackListener playbackListener;

// Script steps a frame: 1 at the start, doubled and halved within 1 and kFastestPlayback.
extern uint32_t playbackSpeed;
void playFaster();
void playSlower();

// Reads `text` whole, a script admitted already (admitWholeScript or readWholeScript); a line
// that cannot be read returns false with the trace tool's message for it, `program: FILE:N:
// ...`, naming the script as `file` (as shownName gives it).
bool loadPlayback(std::string text, std::string_view program, std::string_view file,
                  std::string& error);

// The script's start again: startTrace, and its first line next.
void rewindPlayback();

bool playbackEnded();  // every line carried out

// The live mouse acts only once a script has been played to its end; before, the script's
// own input is the only input.
bool playbackLive();

// One frame's worth: the script's next `steps` steps while it lasts, with the lines before
// them (what they print appended to `out`); a live step once it has ended; nothing before a
// script has been loaded.
void advancePlayback(uint32_t steps, std::string& out);

// The clock a frame's budget is spent by: the steady clock's, or a test's own.
using PlaybackClock = std::chrono::steady_clock::time_point (*)();

// Carries out the script up to `steps` more of its steps, with the lines before each, and
// other lines for at most about 10 ms by `now` (a line begun within them runs to its end);
// what they print is appended to `out`.
void playFrame(uint32_t steps, std::string& out,
               PlaybackClock now = std::chrono::steady_clock::now);
