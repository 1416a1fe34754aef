// plivora-record [--force] FILE: the Plivora window, whose session is written to FILE as a
// trace script as it happens, so that plivora-trace and plivora-replay give the same state
// to the bit. A line goes out with every input, and one for the steps about once a second
// while the liquid runs untouched, so a killed recorder loses at most that second. Quitting
// with q, closing the window, Ctrl-C, kill or a closed terminal all finish the file.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/companion.hpp"
#include "app/controls.hpp"
#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/window.hpp"
#include "script/command.hpp"
#include "script/gate.hpp"
#include "script/run.hpp"
#include "session/record_session.hpp"
#include "session/recorder.hpp"
#include "session/recording.hpp"

static const char kProgram[] = "plivora-record";
static const char kFirstLine[] =
    "# recorded by plivora-record: plivora-trace or plivora-replay play it back";

static volatile std::sig_atomic_t stopSignal = 0;

// A line that could not be written ends the recording: the file holds what went before.
static void sayStopped(const std::string& problem) {
    std::fprintf(stderr, "%s: the recording stopped: %s\n", kProgram, problem.c_str());
    glutLeaveMainLoop();
}

using Kind = TraceCommand::Kind;

static void stepSimulation() {
    recordFrameStep();
    display();
}

static void showStatus() {
    showTitle(recordingPaused() ? "Plivora (recording, paused)" : "Plivora (recording)");
}

static void onKey(unsigned char key, int, int) {
    switch (controlFor(Program::Record, key)) {
        case Control::Quit:
            glutLeaveMainLoop();
            break;
        case Control::Pause:
            pauseRecording(!recordingPaused()), idleWhilePaused(recordingPaused()), showStatus();
            break;
        case Control::Restart:
            recordAndCarryOut({.kind = Kind::Restart}), glutPostRedisplay();
            break;
        default:
            break;
    }
}

// Ctrl-C, kill and a closed terminal end the recording as q does, at the next check.
static void onStopSignal(int signal) {
    stopSignal = signal;
}

static void checkSignals(int) {
    if (stopSignal != 0) glutLeaveMainLoop();
    glutTimerFunc(100, checkSignals, 0);
}

int main(int argc, char** argv) {
    const std::string help = companionHelp(
        "plivora-record [--force] FILE [GLUT options]",
        "Opens the Plivora window and records the session to FILE as a trace script, which\n"
        "plivora-trace and plivora-replay play back exactly. FILE must not exist; --force\n"
        "replaces it. On quitting it prints the state's digest line.\n",
        "Keys: q or Esc quit, space pauses and resumes the stepping, r restarts from the\n"
        "block. One step runs per frame. Ctrl-C, kill and hanging up finish the file as q does.\n"
        "Title: \"Plivora (recording)\", or \"Plivora (recording, paused)\".\n",
        "Exit status: 0; 1 when the recording could not be written to the end (or this help,\n"
        "or the version); 2 when it could not start.\n");
    const CompanionArguments arguments = readCompanionArguments(argc, argv, kProgram, help, true);
    std::string problem;
    if (!checkRecordingPath(arguments.file, arguments.force, problem))
        refuseToStart(kProgram, problem);

    openWindow(&argc, argv, "Plivora (recording)");
    if (!createRecording(arguments.file, arguments.force, kFirstLine, problem))
        refuseToStart(kProgram, problem);
    startRecordingSession(writeRecordingLine, sayStopped, windowSize);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onStopSignal);
    glutTimerFunc(100, checkSignals, 0);
    startCompanion(stepSimulation, recordMotion, recordButton, onKey);
    glutMainLoop();

    if (recordingStopped()) return 1;  // said already; the file holds what went before
    if (!finishRecorder(problem)) {
        std::fprintf(stderr, "%s: the recording stopped: %s\n", kProgram, problem.c_str());
        return 1;
    }
    std::fputs(digestLine().c_str(), stdout);
    std::fflush(stdout);
    if (!closeRecording(problem)) {
        std::fprintf(stderr, "%s: could not write all of %s: %s\n", kProgram,
                     shownName(arguments.file).c_str(), problem.c_str());
        return 1;
    }
    return 0;
}
