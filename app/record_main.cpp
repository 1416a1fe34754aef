// plivora-record [--force] FILE: the Plivora window, whose session is written to FILE as a
// trace script as it happens, so that plivora-trace and plivora-replay give the same state
// to the bit. With --from SESSION [--at STEP] the liquid starts where that session stood
// after STEP steps (at its end by default), and FILE holds that session up to there first,
// as the replay page's take-over writes it. A line goes out with every input, and one for the steps
// about once a second while the liquid runs untouched, so a killed recorder loses at most that
// second. Quitting with q, closing the window, Ctrl-C, kill or a closed terminal all finish the
// file.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/companion.hpp"
#include "app/controls.hpp"
#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/window.hpp"
#include "script/command.hpp"
#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/run.hpp"
#include "script/timeline.hpp"
#include "session/record_session.hpp"
#include "session/recorder.hpp"
#include "session/recording.hpp"
#include "session/replay_session.hpp"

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

static constexpr KeyAction kKeys[] = {
    {Control::Quit, glutLeaveMainLoop},
    {Control::Pause,
     [] { pauseRecording(!recordingPaused()), idleWhilePaused(recordingPaused()); }},
    {Control::Restart, [] { recordAndCarryOut({.kind = Kind::Restart}), glutPostRedisplay(); }},
};

// Ctrl-C, kill and a closed terminal end the recording as q does, at the next check.
static void onStopSignal(int signal) {
    stopSignal = signal;
}

static void checkSignals(int) {
    if (stopSignal != 0) glutLeaveMainLoop();
    glutTimerFunc(100, checkSignals, 0);
}

// --from SESSION [--at STEP], taken off the front of the command line; the rest is the
// recorder's own.
struct TakeOver {
    const char* from = nullptr;
    bool toTheEnd = true;  // no --at: every line of it, those after its last step too
    uint64_t at = 0;
};

static TakeOver readTakeOver(int& argc, char** argv) {
    TakeOver takeOver;
    if (argc < 2 || std::strcmp(argv[1], "--from") != 0) return takeOver;
    const auto usage = [](const std::string& message) {
        refuseToStart(kProgram, message + " (try " + kProgram + " --help)");
    };
    if (argc < 3) usage("missing SESSION after --from");
    takeOver.from = argv[2];
    int taken = 2;
    if (argc > 3 && std::strcmp(argv[3], "--at") == 0) {
        if (argc < 5) usage("missing STEP after --at");
        const char* step = argv[4];
        uint64_t value = 0;
        bool number = *step != '\0';
        for (const char* c = step; number && *c; ++c) {
            number = *c >= '0' && *c <= '9' && value <= (UINT64_MAX - 9) / 10;
            value = value * 10 + static_cast<uint64_t>(*c - '0');
        }
        if (!number) usage("--at takes a step, a whole number, not " + shownName(step, true));
        takeOver.at = value, takeOver.toTheEnd = false;
        taken = 4;
    }
    for (int k = 1; k + taken < argc; ++k)
        argv[k] = argv[k + taken];
    argc -= taken;
    return takeOver;
}

// The session taken over read whole and played, unseen, to where the recording starts; the
// recording's first lines are that session up to there. Refused before any window opens.
static void loadTakeOver(const TakeOver& takeOver) {
    loadSessionOrRefuse(kProgram, takeOver.from, nullptr);
    const std::string name = shownName(takeOver.from);
    const uint64_t length = playback.stepsInScript;
    if (!takeOver.toTheEnd && takeOver.at > length)
        refuseToStart(kProgram, "--at " + std::to_string(takeOver.at) + " is past the end of " +
                                    name + " (" + std::to_string(length) +
                                    (length == 1 ? " step)" : " steps)"));
}

// Once the window is open (its opening builds the block): the liquid where the session stood.
static std::string playTakeOver(const TakeOver& takeOver, uint64_t& steps) {
    seekReplay(takeOver.toTheEnd ? playback.stepsInScript : takeOver.at);
    if (takeOver.toTheEnd) finishPlaybackUnseen();
    std::string start, refusal;
    takeOverReplay(shownName(takeOver.from, true), start, steps, refusal);  // loaded: taken
    return start;
}

int main(int argc, char** argv) {
    const TakeOver takeOver = readTakeOver(argc, argv);
    const std::string help = companionHelp(
        "plivora-record [--force] FILE [GLUT options]\n"
        "       plivora-record --from SESSION [--at STEP] [--force] FILE [GLUT options]",
        "Opens the Plivora window and records the session to FILE as a trace script, which\n"
        "plivora-trace and plivora-replay play back exactly. FILE must not exist; --force\n"
        "replaces it. On quitting it prints the state's digest line.\n"
        "With --from it takes over the recorded SESSION: the liquid starts as SESSION left it\n"
        "after STEP of its steps (--at; all of it by default, the lines after its last step\n"
        "too), played unseen, and FILE starts with a comment line saying so, then SESSION's\n"
        "lines up to there (a step line cut where STEP falls inside it).\n",
        "Keys: q or Esc quit, space pauses and resumes the stepping, r restarts from the\n"
        "block. One step runs per frame. Ctrl-C, kill and hanging up finish the file as q does.\n"
        "Title: \"Plivora (recording)\", or \"Plivora (recording, paused)\".\n",
        "Exit status: 0; 1 when the recording could not be written to the end (or this help,\n"
        "or the version), or memory ran out playing SESSION; 2 when it could not start: a\n"
        "bad command line, a FILE that cannot be written, a SESSION that cannot be read or\n"
        "is not a script, a STEP past its end.\n");
    const CompanionArguments arguments = readCompanionArguments(argc, argv, kProgram, help, true);
    if (takeOver.from) loadTakeOver(takeOver);
    std::string problem;
    if (!checkRecordingPath(arguments.file, arguments.force, problem))
        refuseToStart(kProgram, problem);

    openWindow(&argc, argv, "Plivora (recording)");
    startCompanion(
        {Program::Record, stepSimulation, recordMotion, recordButton, kKeys, showStatus});
    uint64_t stepsBefore = 0;
    const std::string start = takeOver.from ? playTakeOver(takeOver, stepsBefore) : "";
    const std::size_t firstEnd = start.find('\n');
    const std::string firstLine = takeOver.from ? start.substr(0, firstEnd) : kFirstLine;
    if (!createRecording(arguments.file, arguments.force, firstLine, problem))
        refuseToStart(kProgram, problem);
    const std::string taken = takeOver.from ? start.substr(firstEnd + 1) : "";
    if (!taken.empty() && !writeRecordingLine(taken.substr(0, taken.size() - 1), problem))
        refuseToStart(kProgram, "cannot write " + shownName(arguments.file) + ": " + problem);
    startRecordingSession(writeRecordingLine, sayStopped, windowSize);
    if (takeOver.from) continueRecordingSession(start, stepsBefore);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onStopSignal);
    glutTimerFunc(100, checkSignals, 0);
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
