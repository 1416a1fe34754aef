// plivora-replay FILE: plays a trace script in the Plivora window, one of its steps per frame,
// its inputs at the steps where they stand, and then goes on live from where it ended.
#include "app/glut.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/companion.hpp"
#include "app/draw.hpp"
#include "app/window.hpp"
#include "script/read.hpp"
#include "script/read_file.hpp"
#include "script/run.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"
#include "sim/step.hpp"

static const char kProgram[] = "plivora-replay";

static std::vector<TraceCommand> script;
static size_t nextCommand = 0;
static uint32_t stepsDone = 0;  // of the step command at nextCommand

static bool playing() {
    return nextCommand < script.size();
}

// Carries out the script's commands up to and including its next step.
static void playOneStep() {
    while (playing()) {
        const TraceCommand& command = script[nextCommand];
        if (command.kind == TraceCommand::Kind::Step && stepsDone < command.steps) {
            stepParticles();
            if (++stepsDone == command.steps) ++nextCommand, stepsDone = 0;
            return;
        }
        if (command.kind != TraceCommand::Kind::Step) {
            std::string out;
            runTraceCommand(command, out);
            std::fputs(out.c_str(), stdout);
            std::fflush(stdout);
        }
        ++nextCommand, stepsDone = 0;
    }
}

static void stepSimulation() {
    if (playing()) {
        if (!paused) playOneStep();
    } else {
        stepUnlessPaused();
    }
    display();
}

// The live mouse counts only once the script has ended.
static void onMouseMotion(int x, int y) {
    if (!playing()) movePointer(x, y, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
}

static void onMouseButtonLive(int button, int state, int x, int y) {
    if (!playing()) onMouseButton(button, state, x, y);
}

static void restart() {
    if (!playing()) restartScene();
}

static void onKey(unsigned char key, int, int) {
    handleKey(key, restart);
}

// Every line is read before the window opens; a script that cannot be read is refused with
// the trace tool's message.
static void readScript(const char* file) {
    std::string text, problem;
    if (!readWholeFile(file, text, problem))
        refuseToStart(kProgram, "cannot read", file, problem.c_str());
    bool readable = true;
    forEachTraceLine(text, [&](size_t lineNumber, std::string_view line) {
        TraceCommand command;
        std::string why;
        if (!readTraceLine(line, command, why)) {
            std::fputs(traceLineError(lineNumber, line, why).c_str(), stderr);
            readable = false;
            return false;
        }
        if (command.kind != TraceCommand::Kind::Nothing) script.push_back(command);
        return true;
    });
    if (!readable) std::exit(2);
}

int main(int argc, char** argv) {
    const std::string help =
        std::string("usage: plivora-replay FILE [GLUT options]\n\n") +
        "Plays the trace script FILE (as plivora-record writes it) in the Plivora window,\n"
        "one step per frame; what its dump and digest lines print goes to standard output.\n"
        "When the script has ended the liquid goes on live.\n\n" +
        kMouseAndKeys;
    readScript(companionFile(argc, argv, kProgram, help.c_str()));

    openWindow(&argc, argv, "Plivora (replay)");
    returnFromMainLoopOnClose();
    glutDisplayFunc(display);
    glutIdleFunc(stepSimulation);
    glutMotionFunc(onMouseMotion);
    glutMouseFunc(onMouseButtonLive);
    glutKeyboardFunc(onKey);
    initScene();
    startTrace();  // the script's own start: the block, the pointer, a 500 x 500 window
    glClearColor(1, 1, 1, 0);
    glutMainLoop();
    return 0;
}
