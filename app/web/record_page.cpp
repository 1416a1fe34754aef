// The page's program: plivora as it runs on the desktop, with the session recorded from the
// first step by plivora-record's recorder, into memory instead of a file. The page's Save
// and Share take the session so far through the functions below; its pause and restart are
// plivora-record's space and r.
// The recording is bounded: an input that would take it past kLongest stops it, after the
// steps before that input, so the session kept still ends exactly where the liquid was then.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <string>

#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/recorder.hpp"
#include "app/window.hpp"
#include "script/command.hpp"
#include "script/run.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"
#include "sim/step.hpp"

// About an hour and a half of steady dragging; far more than a link holds.
static constexpr std::size_t kLongest = 8 * 1024 * 1024;

static std::string session =
    "# recorded by plivora in the browser: plivora-trace or plivora-replay play it back\n";
static bool stopped = false;
static std::string stoppedDigest;  // the digest line where the recording stopped
static bool paused = false;        // no steps, while inputs are still recorded

// A step line is always kept: it is a few bytes past the bound at most, and without it the
// session would fall behind the liquid.
static bool keepLine(const std::string& line, std::string& problem) {
    const bool steps = line.rfind("step ", 0) == 0;
    if (!steps && session.size() + line.size() + 1 > kLongest) {
        problem = "the recording has reached its bound";
        return false;
    }
    session += line;
    session += '\n';
    return true;
}

// The input is recorded before it acts, so a refused one leaves the state the session ends in.
static void keepInput(const TraceCommand& input) {
    std::string problem;
    if (stopped) return;
    if (!recordInput(input, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT), problem)) {
        stopped = true;
        stoppedDigest = digestLine();
    }
}

static void stepSimulation() {
    if (!paused) {
        stepParticles();
        std::string problem;
        if (!stopped) recordStep(RecorderClock::now(), problem);  // steps are always kept
    }
    display();
}

using Kind = TraceCommand::Kind;

static void onMouseMotion(int x, int y) {
    keepInput({.kind = Kind::Motion, .x = x, .y = y});
    movePointerToPixel(x, y);
}

static void onMouseButtonRecorded(int button, int state, int x, int y) {
    keepInput({.kind = Kind::Button, .button = button, .state = state});
    onMouseButton(button, state, x, y);
}

extern "C" {

static std::string file;

// The session so far as a trace file, ending in a `digest` line; its length is then
// pageSessionLength(), and its digest pageDigest().
EMSCRIPTEN_KEEPALIVE const char* pageSession() {
    std::string problem;
    if (!stopped) writeRecorderSteps(problem);
    file = session + "digest\n";
    return file.c_str();
}

EMSCRIPTEN_KEEPALIVE int pageSessionLength() {
    return static_cast<int>(file.size());
}

// The digest line the trace tool prints for that file.
EMSCRIPTEN_KEEPALIVE const char* pageDigest() {
    static std::string line;
    line = stopped ? stoppedDigest : digestLine();
    return line.c_str();
}

// 1 once the recording has reached its bound.
EMSCRIPTEN_KEEPALIVE int pageRecordingStopped() {
    return stopped ? 1 : 0;
}

// As plivora-record's space: the stepping stops and goes on; what is done meanwhile is kept.
EMSCRIPTEN_KEEPALIVE void pageSetPaused(int pause) {
    paused = pause != 0;
}

EMSCRIPTEN_KEEPALIVE int pagePaused() {
    return paused ? 1 : 0;
}

// As plivora-record's r: a restart line in the session, then the block as at start.
EMSCRIPTEN_KEEPALIVE void pageRestart() {
    keepInput({.kind = Kind::Restart});
    restartScene();
}

// The frame drawn now, so that the page can read the canvas before the browser clears it.
EMSCRIPTEN_KEEPALIVE void pageDraw() {
    display();
}
}

int main(int argc, char** argv) {
    openWindow(&argc, argv, "Plivora");
    startRecorder(RecorderClock::now(), keepLine);
    startWindow(stepSimulation, onMouseMotion, onMouseButtonRecorded, nullptr);
    glutMainLoop();
    return 0;
}
