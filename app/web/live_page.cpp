// The page's program: plivora as it runs on the desktop, with the session recorded from the
// first step as plivora-record records it (session/record_session.hpp), into memory instead of a
// file. The page's Save and Share take the session so far through the functions below; its
// pause and restart are plivora-record's space and r.
// The recording is bounded: an input that would take it past the bound stops it, after the
// steps before that input, so the session kept still ends exactly where the liquid was then.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>
#include <string>

#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/window.hpp"
#include "script/command.hpp"
#include "session/record_session.hpp"

static std::string refusal;  // why the last pageBack was refused

// As fast as GLUT calls it, a step each time; the frame is drawn once at the browser's next
// frame (program_pre.js), however many steps came before it, and not at all while nothing steps.
static void stepSimulation() {
    if (recordingPaused()) return;
    recordFrameStep();
    glutPostRedisplay();
}

extern "C" {

static const std::string* file = nullptr;

// The session so far as a trace file, ending in a `digest` line; its length is then
// pageSessionLength(), and its digest pageDigest().
EMSCRIPTEN_KEEPALIVE const char* pageSession() {
    file = &keptSessionFile();
    return file->c_str();
}

EMSCRIPTEN_KEEPALIVE int pageSessionLength() {
    return file ? static_cast<int>(file->size()) : 0;
}

// The digest line the trace tool prints for that file.
EMSCRIPTEN_KEEPALIVE const char* pageDigest() {
    static std::string line;
    line = recordingDigest();
    return line.c_str();
}

// 1 once the recording has reached its bound.
EMSCRIPTEN_KEEPALIVE int pageRecordingStopped() {
    return recordingStopped() ? 1 : 0;
}

// As plivora-record's space: the stepping stops and goes on; what is done meanwhile is kept.
EMSCRIPTEN_KEEPALIVE void pageSetPaused(int pause) {
    pauseRecording(pause != 0);
}

EMSCRIPTEN_KEEPALIVE int pagePaused() {
    return recordingPaused() ? 1 : 0;
}

// As plivora-record's r: a restart line in the session, then the block as at start.
EMSCRIPTEN_KEEPALIVE void pageRestart() {
    recordAndCarryOut({.kind = TraceCommand::Kind::Restart});
    glutPostRedisplay();  // the block, shown even while paused
}

// Back `steps` steps (the page asks for 300, five seconds), to the session's start at most:
// the liquid as it was at that step, exactly, and the session kept cut there, so that Save
// and Share give what is shown and it replays to pageDigest(). Returns the steps now in the
// session, or -1 when refused (pageBackRefusal() says why: a negative count, no memory).
EMSCRIPTEN_KEEPALIVE double pageBack(int steps) {
    refusal.clear();
    if (steps < 0) {
        refusal = "a rewind goes back 0 steps or more";
        return -1;
    }
    try {
        const double now = static_cast<double>(rewindRecording(static_cast<uint64_t>(steps)));
        glutPostRedisplay();  // the state it went back to, shown even while paused
        return now;
    } catch (const std::bad_alloc&) {
        refusal = "out of memory";
        return -1;
    }
}

EMSCRIPTEN_KEEPALIVE const char* pageBackRefusal() {
    return refusal.c_str();
}

// The steps in the session so far, the page's step count.
EMSCRIPTEN_KEEPALIVE double pageSteps() {
    return static_cast<double>(recordedSteps());
}

// The frame drawn now, so that the page can read the canvas before the browser clears it.
EMSCRIPTEN_KEEPALIVE void pageDraw() {
    display();
}
}

int main(int argc, char** argv) {
    openWindow(&argc, argv, "Plivora");
    startRecordingSession(keepSessionLine, nullptr, windowSize);
    startWindow(stepSimulation, recordMotion, recordButton, nullptr);
    glutMainLoop();
    return 0;
}
