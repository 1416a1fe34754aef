// A script replayed as plivora-replay and the replay page play it, in one place: the script
// (script/player.hpp) a frame at a time at its speed, the pause and the step taken while
// paused, what its dump and digest lines print handed to the program, a store that outgrows
// the memory as a failure instead of an abort, the live mouse that acts only once the script
// has ended, and the digest line of the state the script ended in. It draws nothing and asks
// the window only its size, so that the tests run it headless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/session_limits.hpp"

struct ReplayOutput {
    const char* program;                          // the name the messages start with
    void (*print)(const std::string& printed);    // what a frame's lines printed, if any
    void (*fail)(const std::string& message);     // the script stopped: out of memory
    void (*windowSize)(int& width, int& height);  // as it is now (app/window.hpp's)
};

void startReplaySession(const ReplayOutput& output);

// A script read whole and admitted: `text` into the player; false with the message if a line
// cannot be read. Whatever played before stops either way.
bool loadReplay(std::string text, const std::string& name, std::string& error);
// Nothing plays: the block waits, still, and what the last script held is freed.
void stopReplay();

// One frame's steps (the speed's), unless paused.
void replayFrame();
bool replayPaused();
void pauseReplay(bool pause);
void stepReplayOnce();  // one step, while paused
void restartReplay();   // the script again from its start

// The state after `step` of the script's steps, exactly (script/timeline.hpp), paused or
// playing as it was; "" or why not. Unseen, the lines skipped print nothing. Made now, however
// far it has to play; a seek under way is dropped.
std::string seekReplay(uint64_t step);

// The same seek, without holding the thread: made now when the snapshots reach near enough to
// `step` (it plays at most their spacing), else it is under way, and each frame indexes ahead
// towards it in a slice until it can be made. The play holds meanwhile; a new seek, a restart
// or a load replaces it. "" or why not.
std::string requestSeek(uint64_t step);
// Whether a seek is under way, and to which step.
bool seekUnderWay();
uint64_t seekTarget();
// The seek under way made now, however long it takes: for what must act on its step.
void finishSeek();
// Whether the snapshots do not yet cover the whole script.
bool indexingLeft();

// Takes the replay over where it stands: the player lets go of the script and `start` gets
// the session that the liquid, as it is now, goes on from: `# taken over from NAME at step K`,
// then the script's lines as played so far (a step line cut where K falls inside it). A
// replay gone live (after the script's end, steps no script holds) goes back to the end's
// state first. `steps` gets K. False with the refusal when no script is loaded.
bool takeOverReplay(std::string_view name, std::string& start, uint64_t& steps,
                    std::string& refusal);

// The live mouse: only once the script has ended.
void replayMotion(int x, int y);
void replayButton(int button, int state, int x, int y);

// The digest line of the state the script ended in; "" while it plays.
const std::string& replayDigest();

// What the page keeps of the printing: kKeptOutput bytes, the rest dropped.
struct KeptOutput {
    std::string text;
    bool cut = false;  // some was dropped
};
void keepOutput(KeptOutput& kept, const std::string& printed);
