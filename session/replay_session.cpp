#include "session/replay_session.hpp"

#include <new>

#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/run.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"

namespace {

ReplayOutput output{"", nullptr, nullptr, nullptr};
bool paused = false;
std::string finalDigest;

// The script's next `steps` steps. A store that outgrows the memory stops the script with the
// line that grew it, as the trace tool says it.
void advance(uint32_t steps) {
    try {
        const bool playing = playback.loaded && !playbackEnded();
        static std::string out;
        out.clear();
        advancePlayback(steps, out);
        if (!out.empty() && output.print) output.print(out);
        if (playing && playbackEnded()) finalDigest = digestLine();
    } catch (const std::bad_alloc&) {
        const std::size_t line = playback.lineNumber;
        stopReplay();
        if (output.fail) output.fail(outOfMemoryMessage(output.program, line));
    }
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
    finalDigest.clear();
    restartScene();
}

void replayFrame() {
    if (!paused) advance(playbackSpeed);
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
