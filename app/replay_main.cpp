// plivora-replay FILE: plays a trace script in the Plivora window, its steps one a frame (or
// more, with +), its inputs at the steps where they stand, and then goes on live from where
// it ended. What its dump and digest lines print goes to standard output.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/companion.hpp"
#include "app/controls.hpp"
#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/replay_gif.hpp"
#include "app/window.hpp"
#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/read_file.hpp"
#include "session/replay_session.hpp"

using Clock = std::chrono::steady_clock;

static const char kProgram[] = "plivora-replay";
static Clock::time_point titleShown;

static void showStatus() {
    std::string title = "Plivora (replay";
    if (playbackEnded()) title += ", live";
    if (replayPaused()) title += ", paused";
    title += ")";
    if (!playbackEnded()) {
        title += " step " + std::to_string(playback.stepsPlayed) + " of " +
                 std::to_string(playback.stepsInScript);
        if (playbackSpeed > 1) title += ", " + std::to_string(playbackSpeed) + " steps a frame";
    }
    showTitle(title);
    titleShown = Clock::now();
}

// What the script prints goes to standard output as it plays.
static void print(const std::string& printed) {
    std::fputs(printed.c_str(), stdout);
    std::fflush(stdout);
}

static void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

static void stepSimulation() {
    const bool wasPlaying = !playbackEnded();
    replayFrame();
    // The title a few times a second, not every frame, and at once when the script ends.
    const bool ended = wasPlaying && playbackEnded();
    if (ended || Clock::now() - titleShown >= std::chrono::milliseconds(250)) showStatus();
    display();
}

// The timeline: to a step of the script, exactly as the trace tool has it there; paused or
// playing as it was.
static constexpr uint64_t kOneSecond = 60;  // steps

static void seekTo(uint64_t step) {
    seekReplay(step);  // within the script: never refused
    glutPostRedisplay();
}

// [ and ], Home and End.
static void moveInTimeline(Control control) {
    if (!playback.loaded) return;
    const uint64_t at = playback.stepsPlayed, end = playback.stepsInScript;
    if (control == Control::SecondBack) seekTo(at > kOneSecond ? at - kOneSecond : 0);
    if (control == Control::SecondOn && !playbackEnded())
        seekTo(end - at > kOneSecond ? at + kOneSecond : end);
    if (control == Control::ToStart) seekTo(0);
    if (control == Control::ToEnd) seekTo(end);
}

// GLUT's keys without a character, by the names the keys table gives them.
static void onSpecialKey(int key, int, int) {
    const char* name = key == GLUT_KEY_HOME ? "Home" : key == GLUT_KEY_END ? "End" : "";
    moveInTimeline(controlForKey(Program::Replay, name));
    showStatus();
}

static void onKey(unsigned char key, int, int) {
    switch (controlFor(Program::Replay, key)) {
        case Control::Quit:
            glutLeaveMainLoop();
            break;
        case Control::Pause:
            pauseReplay(!replayPaused()), idleWhilePaused(replayPaused());
            break;
        case Control::PlayAgain:
            restartReplay(), glutPostRedisplay();
            break;
        case Control::Faster:
            playFaster();
            break;
        case Control::Slower:
            playSlower();
            break;
        case Control::StepOnce:
            if (replayPaused()) stepReplayOnce(), glutPostRedisplay();
            break;
        case Control::SecondBack:
        case Control::SecondOn:
            moveInTimeline(controlFor(Program::Replay, key));
            break;
        default:
            break;
    }
    showStatus();
}

// The help's paragraphs, each starting on the line after its opening.
static const char kAbout[] = R"help(
Plays the trace script FILE (as plivora-record writes it) in the Plivora window, one step per
frame; what its dump and digest lines print goes to standard output. When the script has
ended the liquid goes on live; the live mouse acts from then on.
With --gif it writes OUT.gif instead, an animated GIF of the script's steps A to B (with
--steps A-B; all of them by default, 60 s of frames at most), one frame a step as the window
draws it, 2 hundredths each, cropped to the basin up to the ceiling (the window's lowest 344
of 500 rows), and then exits. OUT.gif must not exist; --force replaces it, unless it is FILE
itself (by any name).
)help";
static const char kKeysAndTitle[] = R"help(
Keys: q or Esc quit, space pauses and resumes, r plays the script again from its start, + and
- double and halve the script steps a frame (1 to 64), and . takes one step while paused.
[ and ] go one second (60 steps) back and forward in the script, Home to its start and End
to its last step, exactly to the state the trace tool has there, paused or playing as it was;
[ once the liquid has gone live goes back into the script.
Title: "Plivora (replay) step N of TOTAL" while the script plays, then
"Plivora (replay, live)"; "paused" is added while paused.
)help";
static const char kExitStatus[] = R"help(
Exit status: 0; 1 when memory runs out, or OUT.gif could not be written (a full disk, a
folder that cannot be written), or what the script prints (or this help) could not; 2 when
FILE cannot be read or is not a script (the message names the line), or OUT.gif exists
without --force or is FILE, or the span passes 60 s of frames.
)help";

int main(int argc, char** argv) {
    const std::string help = companionHelp(
        "plivora-replay FILE [GLUT options]\n"
        "       plivora-replay --gif OUT.gif [--steps A-B] [--force] FILE "
        "[GLUT options]",
        kAbout, kKeysAndTitle, kExitStatus);
    if (asksForGif(argc, argv)) return replayToGif(argc, argv, help);
    const CompanionArguments arguments = readCompanionArguments(argc, argv, kProgram, help, false);
    const std::string name = shownName(arguments.file);
    std::string text, problem;
    if (!readWholeScript(arguments.file, name, text, problem)) refuseToStart(kProgram, problem);
    startReplaySession({kProgram, print, fail, windowSize});
    if (!loadReplay(std::move(text), name, problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }

    openWindow(&argc, argv, "Plivora (replay)");
    startCompanion(stepSimulation, replayMotion, replayButton, onKey);
    glutSpecialFunc(onSpecialKey);
    rewindPlayback();  // the script's own start: the block, the pointer, the starting window
    showStatus();
    glutMainLoop();
    return 0;
}
