#include "session/replay_session.hpp"

#include <chrono>
#include <new>

#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/run.hpp"
#include "script/timeline.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"

namespace {

ReplayOutput output{"", nullptr, nullptr, nullptr};
bool paused = false;
std::string finalDigest;

void failOutOfMemory();

// The script's next `steps` steps.
void advance(uint32_t steps) {
    try {
        const bool playing = playback.loaded && !playbackEnded();
        static std::string out;
        out.clear();
        advancePlayback(steps, out);
        if (!out.empty() && output.print) output.print(out);
        if (playing && playbackEnded()) finalDigest = digestLine();
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
}

// A store that outgrows the memory stops the script with the line that grew it, as the
// trace tool says it.
void failOutOfMemory() {
    const std::size_t line = playback.lineNumber;
    stopReplay();
    if (output.fail) output.fail(outOfMemoryMessage(output.program, line));
}

// Between frames, playing ahead for the snapshots, a share of the time that passes, each
// frame spending what it has earned since the last one, in slices of at most a cap: playing,
// 60% in slices of 8 ms, which leaves a frame its own time (measured on one core, the pages
// keep their frame rate); paused, when nothing moves, all of it in slices of 30 ms, so that
// keys and the page are answered between them. A seek under way takes 40 ms slices: the
// visitor waits on it, and still sees it go and can replace it.
using Clock = std::chrono::steady_clock;
struct Share {
    double of;                      // of the time that passes
    std::chrono::microseconds cap;  // the longest slice
};
constexpr Share kWhilePlaying{0.6, std::chrono::microseconds{8000}};
constexpr Share kWhilePaused{1.0, std::chrono::microseconds{30000}};
constexpr std::chrono::microseconds kSeekSlice{40000};

Clock::time_point lastFrame;
std::chrono::duration<double, std::micro> earned{0};

void indexBetweenFrames(const Share& share) {
    const Clock::time_point now = Clock::now();
    earned = std::min<std::chrono::duration<double, std::micro>>(
        earned + share.of * (now - lastFrame), share.cap);
    lastFrame = now;
    if (earned.count() <= 0) return;
    indexTimeline(std::chrono::duration_cast<std::chrono::microseconds>(earned));
    // out of memory, it stops indexing and says nothing
    earned -= Clock::now() - now;  // a slice plays at least 50 steps: what it took over is owed
}

bool seeking = false;
uint64_t target = 0;

// The seek under way a slice nearer: made once the snapshots reach near enough.
void seekSlice() {
    // Out of memory, indexing gives up and counts the script covered: made from where it can.
    if (seekCost(target) > timeline.spacing) indexTimeline(kSeekSlice, target);
    if (seekCost(target) <= timeline.spacing || timeline.indexed >= target) finishSeek();
    lastFrame = Clock::now(), earned = {};
}
}  // namespace

void startReplaySession(const ReplayOutput& to) {
    output = to;
}

bool loadReplay(std::string text, const std::string& name, std::string& error) {
    stopReplay();
    if (!loadPlayback(std::move(text), output.program, name, error)) {
        stopReplay();
        return false;
    }
    if (playbackEnded()) finalDigest = digestLine();  // no line at all: the block as it starts
    return true;
}

void stopReplay() {
    paused = false;
    seeking = false;
    playback = Playback{};
    clearTimeline();
    finalDigest.clear();
    restartScene();
}

void replayFrame() {
    if (seeking) return seekSlice();  // the play holds while a seek is under way
    if (!paused) advance(playbackSpeed);
    if (indexingLeft()) indexBetweenFrames(paused ? kWhilePaused : kWhilePlaying);
}

bool indexingLeft() {
    return playback.loaded && timeline.indexed < playback.stepsInScript;
}

bool replayPaused() {
    return paused;
}

void pauseReplay(bool pause) {
    paused = pause;
}

void stepReplayOnce() {
    if (!paused) return;
    finishSeek();  // the step after the one sought
    advance(1);
}

void restartReplay() {
    if (!playback.loaded) return;
    seeking = false;
    rewindPlayback();
    finalDigest = playbackEnded() ? digestLine() : "";
}

std::string seekReplay(uint64_t step) {
    seeking = false;
    std::string refusal;
    try {
        refusal = seekPlayback(step);
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
        return "out of memory";
    }
    if (refusal.empty()) finalDigest = playbackEnded() ? digestLine() : "";
    return refusal;
}

std::string requestSeek(uint64_t step) {
    if (!playback.loaded || step > playback.stepsInScript || seekCost(step) <= timeline.spacing)
        return seekReplay(step);  // a refusal, or quick
    seeking = true, target = step;
    return "";
}

bool seekUnderWay() {
    return seeking;
}

uint64_t seekTarget() {
    return target;
}

void finishSeek() {
    if (seeking) seekReplay(target);
}

bool takeOverReplay(std::string_view name, std::string& start, uint64_t& steps,
                    std::string& refusal) {
    if (!playback.loaded) {
        refusal = "no session is loaded";
        return false;
    }
    finishSeek();  // taken over where the seek lands
    try {
        if (playbackEnded()) {  // live since: back to the end, lines after the last step and all
            seekPlayback(playback.stepsInScript);
            finishPlaybackUnseen();
        }
        steps = playback.stepsPlayed;
        start = takenOverLine(name, steps) + "\n" + scriptPlayedSoFar();
    } catch (const std::bad_alloc&) {
        refusal = "out of memory";
        return false;
    }
    playback = Playback{};  // the state stays: it goes on live
    clearTimeline();
    finalDigest.clear();
    return true;
}

void replayMotion(int x, int y) {
    if (!playbackLive()) return;
    int width = 0, height = 0;
    output.windowSize(width, height);
    movePointer(x, y, width, height);
}

void replayButton(int button, int state, int x, int y) {
    if (playbackLive()) onMouseButton(button, state, x, y);
}

const std::string& replayDigest() {
    return finalDigest;
}

void keepOutput(KeptOutput& kept, const std::string& printed) {
    const std::size_t room = kKeptOutput - kept.text.size();
    if (printed.size() > room) kept.cut = true;
    kept.text.append(printed, 0, printed.size() < room ? printed.size() : room);
}
