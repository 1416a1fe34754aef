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
#include "sim/step.hpp"

static constexpr uint32_t kFastest = 64;  // script steps a frame at most, as natively

static bool loaded = false, paused = false;
static uint32_t stepsPerFrame = 1;
static std::string printed;      // what dump and digest lines printed, not yet taken
static std::string finalDigest;  // the state's digest line once the script has ended

static void advance(uint32_t steps) {
    if (!loaded) return;  // the block waits, still, for a script
    if (playbackEnded()) return stepParticles();
    playFrame(steps, printed);
    if (playbackEnded()) finalDigest = digestLine();
}

static void stepSimulation() {
    if (!paused) advance(stepsPerFrame);
    display();
}

static bool live() {
    return loaded && playbackEnded();
}

static void onMouseMotion(int x, int y) {
    if (live()) movePointer(x, y, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
}

static void onMouseButtonLive(int button, int state, int x, int y) {
    if (live()) onMouseButton(button, state, x, y);
}

extern "C" {

// The script's bytes, and the name its messages give it; "" when it plays, else the message.
EMSCRIPTEN_KEEPALIVE const char* replayLoad(const char* bytes, int length, const char* name) {
    static std::string error;
    error.clear();
    loaded = false;
    printed.clear(), finalDigest.clear();
    if (!loadPlayback(std::string(bytes, static_cast<std::size_t>(length)), "plivora-trace", name,
                      error)) {
        restartScene();
        return error.c_str();
    }
    loaded = true, paused = false;
    return "";
}

EMSCRIPTEN_KEEPALIVE void replayTogglePause() {
    paused = !paused;
}

EMSCRIPTEN_KEEPALIVE void replayStepOnce() {
    if (paused) advance(1);
}

EMSCRIPTEN_KEEPALIVE void replayRestart() {
    if (!loaded) return;
    rewindPlayback();
    finalDigest.clear();
}

EMSCRIPTEN_KEEPALIVE int replayFaster(int faster) {
    if (faster > 0 && stepsPerFrame < kFastest) stepsPerFrame *= 2;
    if (faster < 0 && stepsPerFrame > 1) stepsPerFrame /= 2;
    return static_cast<int>(stepsPerFrame);
}

// loaded, ended, paused, steps a frame, steps played, steps in the script.
EMSCRIPTEN_KEEPALIVE double replayState(int which) {
    const double values[] = {loaded ? 1.0 : 0.0,
                             playbackEnded() ? 1.0 : 0.0,
                             paused ? 1.0 : 0.0,
                             static_cast<double>(stepsPerFrame),
                             static_cast<double>(playback.stepsPlayed),
                             static_cast<double>(playback.stepsInScript)};
    return which >= 0 && which < 6 ? values[which] : 0.0;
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
    initScene();  // the block, still until the page hands over a script
    glClearColor(1, 1, 1, 0);
    glutDisplayFunc(display);
    glutMouseFunc(onMouseButtonLive);
    glutMotionFunc(onMouseMotion);
    glutIdleFunc(stepSimulation);
    glutMainLoop();
    return 0;
}
