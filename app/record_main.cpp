// plivora-record FILE: the Plivora window, whose session is written to FILE as a trace script
// as it happens, one flushed line at a time, so that a killed recorder leaves a valid prefix.
// Replayed by plivora-trace or plivora-replay, it gives the same state to the bit.
#include "app/glut.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/companion.hpp"
#include "app/draw.hpp"
#include "app/window.hpp"
#include "model/constants.hpp"
#include "script/command.hpp"
#include "script/format.hpp"
#include "script/run.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"

static const char kProgram[] = "plivora-record";

static FILE* recording = nullptr;
static unsigned long long stepsSinceInput = 0;  // steps run since the last line written
static int writtenWidth = kStartWindowSize;     // the size the script maps motion with
static int writtenHeight = kStartWindowSize;

static void writeLine(const std::string& line) {
    std::fputs(line.c_str(), recording);
    std::fputc('\n', recording);
    std::fflush(recording);
}

static void writeCommand(TraceCommand::Kind kind, int a = 0, int b = 0) {
    TraceCommand command;
    command.kind = kind, command.a = a, command.b = b;
    writeLine(formatTraceCommand(command));
}

// The steps since the last line, in as many lines as one line's count needs.
static void writeSteps() {
    do {
        TraceCommand command;
        command.kind = TraceCommand::Kind::Step;
        command.steps =
            static_cast<uint32_t>(std::min<unsigned long long>(stepsSinceInput, UINT32_MAX));
        writeLine(formatTraceCommand(command));
        stepsSinceInput -= command.steps;
    } while (stepsSinceInput > 0);
}

// Every input follows the steps before it and the window size it saw.
static void writeInput(TraceCommand::Kind kind, int a = 0, int b = 0) {
    if (stepsSinceInput > 0) writeSteps();
    const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
    if (width != writtenWidth || height != writtenHeight) {
        writeCommand(TraceCommand::Kind::Window, width, height);
        writtenWidth = width, writtenHeight = height;
    }
    writeCommand(kind, a, b);
}

static void stepSimulation() {
    if (stepUnlessPaused()) ++stepsSinceInput;
    display();
}

static void onMouseMotion(int x, int y) {
    writeInput(TraceCommand::Kind::Motion, x, y);
    movePointer(x, y, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
}

static void onMouseButtonRecorded(int button, int state, int x, int y) {
    writeInput(TraceCommand::Kind::Button, button, state);
    onMouseButton(button, state, x, y);
}

static void restart() {
    writeInput(TraceCommand::Kind::Restart);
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
    writeCommand(TraceCommand::Kind::Digest);
    const std::string digest = digestLine();
    std::fputs(digest.c_str(), stdout);
    std::fflush(stdout);
    if (std::ferror(recording) || std::fclose(recording) != 0) {
        std::fprintf(stderr, "%s: could not write all of %s\n", kProgram, file);
        return 1;
    }
    return 0;
}
