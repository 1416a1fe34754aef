// The replay page's program: plivora-replay in the browser. The page hands it a script; it
// checks every line first, then plays it as plivora-replay does (the script's steps one a
// frame, or more, its inputs where they stand), and then goes on live. The page reads the
// state it shows through the functions below.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/window.hpp"
#include "script/player.hpp"
#include "script/run.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"

static bool paused = false;
static std::string printed;      // what dump and digest lines printed, not yet taken
static std::string finalDigest;  // the state's digest line once the script has ended

// Until the page hands over a script, the block waits, still.
static void advance(uint32_t steps) {
    const bool playing = playback.loaded && !playbackEnded();
    advancePlayback(steps, printed);
    if (playing && playbackEnded()) finalDigest = digestLine();
}

static void stepSimulation() {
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

// The script's bytes, and the name its messages give it; "" when it plays, else the message.
EMSCRIPTEN_KEEPALIVE const char* replayLoad(const char* bytes, int length, const char* name) {
    static std::string error;
    error.clear();
    printed.clear(), finalDigest.clear();
    if (!loadPlayback(std::string(bytes, static_cast<std::size_t>(length)), "plivora-trace", name,
                      error)) {
        restartScene();
        return error.c_str();
    }
    paused = false;
    return "";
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
    finalDigest.clear();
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

// What the script printed since the last call.
EMSCRIPTEN_KEEPALIVE const char* replayTakePrinted() {
    static std::string taken;
    taken.swap(printed);
    printed.clear();
    return taken.c_str();
}
}

int main(int argc, char** argv) {
    openWindow(&argc, argv, "Plivora (replay)");
    startWindow(stepSimulation, onMouseMotion, onMouseButtonLive, nullptr);  // keys: the page's
    glutMainLoop();
    return 0;
}
