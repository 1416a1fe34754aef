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

// Between frames, while the script plays, a little playing ahead for the snapshots: at most
// kIndexBudget each kIndexEvery, a fifth of one core, until the whole script is covered.
void indexBetweenFrames() {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::microseconds kIndexBudget{2000};
    constexpr std::chrono::milliseconds kIndexEvery{10};
    static Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (now - last < kIndexEvery) return;
    last = now;
    indexTimeline(kIndexBudget);  // out of memory, it stops indexing and says nothing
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
    playback = Playback{};
    clearTimeline();
    finalDigest.clear();
    restartScene();
}

void replayFrame() {
    if (paused) return;
    advance(playbackSpeed);
    if (playback.loaded && !playbackEnded()) indexBetweenFrames();
}

bool replayPaused() {
    return paused;
}

void pauseReplay(bool pause) {
    paused = pause;
}

void stepReplayOnce() {
    if (paused) advance(1);
}

void restartReplay() {
    if (!playback.loaded) return;
    rewindPlayback();
    finalDigest = playbackEnded() ? digestLine() : "";
}

std::string seekReplay(uint64_t step) {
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

bool takeOverReplay(std::string_view name, std::string& start, uint64_t& steps,
                    std::string& refusal) {
    if (!playback.loaded) {
        refusal = "no session is loaded";
        return false;
    }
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
