// The replay page's program: plivora-replay in the browser. The page hands it a script; it
// checks every line first, then plays it as plivora-replay does (the script's steps one a
// frame, or more, its inputs where they stand), and then goes on live. The page reads the
// state it shows through the functions below.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>
#include <string>

#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/window.hpp"
#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/run.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"

// What dump and digest lines print is kept up to here and the rest dropped: a script of
// dump lines could otherwise fill the memory that the liquid needs.
static constexpr std::size_t kKeptOutput = std::size_t{64} << 20;

static bool paused = false;
static std::string printed;      // what dump and digest lines printed, up to kKeptOutput
static bool printedCut = false;  // and whether some was dropped
static std::string finalDigest;  // the state's digest line once the script has ended
static std::string failure;      // why the script stopped, until the page has taken it
static bool looping = false;     // an embedded page's: the session again once it has ended

// Nothing plays: the block waits, still, for the next script, and what the last one held
// is freed.
static void stopPlaying() {
    paused = false;
    playback = Playback{};
    printed = std::string(), printedCut = false;
    finalDigest.clear();
    restartScene();
}

static void keepPrinted(const std::string& out) {
    const std::size_t room = kKeptOutput - printed.size();
    if (out.size() > room) printedCut = true;
    printed.append(out, 0, out.size() < room ? out.size() : room);
}

// Until the page hands over a script, the block waits, still.
static void advance(uint32_t steps) {
    // A store that outgrows the memory stops the script with the line that grew it, as the
    // trace tool says it, instead of aborting the program.
    try {
        const bool playing = playback.loaded && !playbackEnded();
        static std::string out;
        out.clear();
        advancePlayback(steps, out);
        keepPrinted(out);
        if (playing && playbackEnded()) finalDigest = digestLine();
    } catch (const std::bad_alloc&) {
        const std::size_t line = playback.lineNumber;
        stopPlaying();
        failure = outOfMemoryMessage("plivora-trace", line);
    }
}

static void stepSimulation() {
    if (looping && !paused && playback.stepsInScript > 0 && playbackEnded()) rewindPlayback();
    if (!paused) advance(playbackSpeed);
    display();
}

static void onMouseMotion(int x, int y) {
    if (playbackLive()) movePointerToPixel(x, y);
}

static void onMouseButtonLive(int button, int state, int x, int y) {
    if (playbackLive()) onMouseButton(button, state, x, y);
}

extern "C" {

// The script's bytes, and the name its messages give it: a file's, shown quoted, or with
// `quoted` 0 words of the page's own such as "the link". "" when it plays, else the message.
// Whatever played before stops either way.
EMSCRIPTEN_KEEPALIVE const char* replayLoad(const char* bytes, int length, const char* name,
                                            int quoted) {
    static std::string error;
    error.clear();
    stopPlaying();
    const std::string shown = quoted ? shownName(name, true) : std::string(name);
    try {
        if (!loadPlayback(std::string(bytes, static_cast<std::size_t>(length)), "plivora-trace",
                          shown, error)) {
            stopPlaying();
            return error.c_str();
        }
    } catch (const std::bad_alloc&) {
        stopPlaying();
        error = "plivora-trace: out of memory reading " + shown;
        return error.c_str();
    }
    if (playbackEnded()) finalDigest = digestLine();  // no line at all: the block as it starts
    return "";
}

// Stops what plays, for a load that failed before its bytes came.
EMSCRIPTEN_KEEPALIVE void replayStop() {
    stopPlaying();
}

// Why the script stopped, once: "" while nothing went wrong.
EMSCRIPTEN_KEEPALIVE const char* replayFailure() {
    static std::string taken;
    taken.swap(failure);
    failure.clear();
    return taken.c_str();
}

// The refusal of a script over kLargestWholeScript bytes (named as replayLoad names it), and
// that size, for the page's own checks before and while it reads one.
EMSCRIPTEN_KEEPALIVE const char* replayTooLarge(const char* name, int quoted) {
    static std::string message;
    message = "plivora-trace: " + tooLargeMessage(quoted ? shownName(name, true) : name);
    return message.c_str();
}

EMSCRIPTEN_KEEPALIVE double replayLargest() {
    return static_cast<double>(kLargestWholeScript);
}

// A name as the page's messages show it: quoted, nothing in it that acts or reorders.
EMSCRIPTEN_KEEPALIVE const char* replayShownName(const char* name) {
    static std::string shown;
    shown = shownName(name, true);
    return shown.c_str();
}

EMSCRIPTEN_KEEPALIVE void replayTogglePause() {
    paused = !paused;
}

EMSCRIPTEN_KEEPALIVE void replayStepOnce() {
    if (paused) advance(1);
}

EMSCRIPTEN_KEEPALIVE void replayRestart() {
    if (!playback.loaded) return;
    rewindPlayback();
    finalDigest = playbackEnded() ? digestLine() : "";
}

EMSCRIPTEN_KEEPALIVE void replayFaster() {
    playFaster();
}

EMSCRIPTEN_KEEPALIVE void replaySlower() {
    playSlower();
}

// What the page shows. The counts as doubles: a script may hold more steps than an int.
EMSCRIPTEN_KEEPALIVE int replayLoaded() {
    return playback.loaded;
}

EMSCRIPTEN_KEEPALIVE int replayEnded() {
    return playbackEnded();
}

EMSCRIPTEN_KEEPALIVE int replayPaused() {
    return paused;
}

EMSCRIPTEN_KEEPALIVE int replaySpeed() {
    return static_cast<int>(playbackSpeed);
}

EMSCRIPTEN_KEEPALIVE double replayStepsPlayed() {
    return static_cast<double>(playback.stepsPlayed);
}

EMSCRIPTEN_KEEPALIVE double replayStepsInScript() {
    return static_cast<double>(playback.stepsInScript);
}

EMSCRIPTEN_KEEPALIVE const char* replayDigest() {
    return finalDigest.c_str();
}

// The session again from its start once it has ended (1), or live (0), as an embed asks.
EMSCRIPTEN_KEEPALIVE void replaySetLooping(int on) {
    looping = on != 0;
}

// The script as it was loaded, for the GIF's own player to load too.
EMSCRIPTEN_KEEPALIVE const char* replayScript() {
    return playback.text.data();
}

EMSCRIPTEN_KEEPALIVE double replayScriptSize() {
    return static_cast<double>(playback.text.size());
}

// The GIF's player: up to `steps` more of the script's steps (fewer when its other lines take
// their time), then the frame drawn when `draw` is 1. The page counts what was played.
EMSCRIPTEN_KEEPALIVE void replayCaptureAdvance(int steps, int draw) {
    if (!playbackEnded()) advance(static_cast<uint32_t>(steps));
    if (draw) display();
}

// The state's digest line now, as a digest line of the script would print it.
EMSCRIPTEN_KEEPALIVE const char* replayDigestNow() {
    static std::string line;
    line = digestLine();
    return line.c_str();
}

// What the script printed, kept where it is until the page makes a download of it.
EMSCRIPTEN_KEEPALIVE const char* replayPrinted() {
    return printed.data();
}

EMSCRIPTEN_KEEPALIVE double replayPrintedSize() {
    return static_cast<double>(printed.size());
}

// 1 when more was printed than kKeptOutput, which is what is kept.
EMSCRIPTEN_KEEPALIVE int replayPrintedCut() {
    return printedCut ? 1 : 0;
}
}

int main(int argc, char** argv) {
    openWindow(&argc, argv, "Plivora (replay)");
    startWindow(stepSimulation, onMouseMotion, onMouseButtonLive, nullptr);  // keys: the page's
    glutMainLoop();
    return 0;
}
