// plivora-record FILE: the Plivora window, whose session is written to FILE as a trace script
// as it happens, one flushed line at a time, so that a killed recorder leaves a valid prefix.
// Replayed by plivora-trace or plivora-replay, it gives the same state to the bit.
#include <GL/freeglut.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/companion.hpp"
#include "app/draw.hpp"
#include "app/window.hpp"
#include "model/store.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"
#include "tools/trace_script.hpp"

static const char kProgram[] = "plivora-record";

static FILE* recording = nullptr;
static unsigned long long stepsSinceInput = 0;       // steps run since the last line written
static int writtenWidth = 500, writtenHeight = 500;  // the size the script maps motion with

static void writeLine(const std::string& line) {
    std::fputs(line.c_str(), recording);
    std::fputc('\n', recording);
    std::fflush(recording);
}

static void writeSteps() {
    writeLine("step " + std::to_string(stepsSinceInput));
    stepsSinceInput = 0;
}

// Every input follows the steps before it and the window size it saw.
static void writeInput(const std::string& line) {
    if (stepsSinceInput > 0) writeSteps();
    const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
    if (width != writtenWidth || height != writtenHeight) {
        writeLine("window " + std::to_string(width) + " " + std::to_string(height));
        writtenWidth = width, writtenHeight = height;
    }
    writeLine(line);
}

static void stepSimulation() {
    if (stepUnlessPaused()) ++stepsSinceInput;
    display();
}

static void onMouseMotion(int x, int y) {
    writeInput("motion " + std::to_string(x) + " " + std::to_string(y));
    movePointer(x, y, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
}

static void onMouseButtonRecorded(int button, int state, int x, int y) {
    writeInput("button " + std::to_string(button) + " " + std::to_string(state));
    onMouseButton(button, state, x, y);
}

static void restart() {
    writeInput("restart");
    restartScene();
}

static void onKey(unsigned char key, int, int) {
    handleKey(key, restart);
}

int main(int argc, char** argv) {
    const std::string help = std::string("usage: plivora-record FILE [GLUT options]\n\n") +
                             "Opens the Plivora window and records the session to FILE as a "
                             "trace script,\nwhich plivora-trace and plivora-replay play back "
                             "exactly. On quitting it\nprints the state's digest line.\n\n" +
                             kMouseAndKeys;
    const char* file = companionFile(argc, argv, kProgram, help.c_str());
    recording = std::fopen(file, "w");
    if (recording == nullptr) refuseToStart(kProgram, "cannot write", file, std::strerror(errno));
    writeLine("# recorded by plivora-record: plivora-trace or plivora-replay play it back");

    openWindow(&argc, argv, "Plivora (recording)");
    returnFromMainLoopOnClose();
    glutDisplayFunc(display);
    glutIdleFunc(stepSimulation);
    glutMotionFunc(onMouseMotion);
    glutMouseFunc(onMouseButtonRecorded);
    glutKeyboardFunc(onKey);
    initScene();
    glClearColor(1, 1, 1, 0);
    glutMainLoop();

    writeSteps();
    writeLine("digest");
    const std::string digest = digestLine();
    std::fputs(digest.c_str(), stdout);
    std::fflush(stdout);
    if (std::ferror(recording) || std::fclose(recording) != 0) {
        std::fprintf(stderr, "%s: could not write all of %s\n", kProgram, file);
        return 1;
    }
    return 0;
}
