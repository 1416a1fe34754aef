// plivora-replay FILE: plays a trace script in the Plivora window, its steps one a frame (or
// more, with +), its inputs at the steps where they stand, and then goes on live from where
// it ended. What its dump and digest lines print goes to standard output.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/companion.hpp"
#include "app/controls.hpp"
#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/replay_gif.hpp"
#include "app/window.hpp"
#include "script/gate.hpp"
#include "script/player.hpp"
#include "session/replay_session.hpp"

using Clock = std::chrono::steady_clock;

static const char kProgram[] = "plivora-replay";
static Clock::time_point titleShown;

static void showStatus() {
    std::string title = "Plivora (replay";
    if (playbackEnded() && !seekUnderWay()) title += ", live";
    if (replayPaused()) title += ", paused";
    title += ")";
    if (seekUnderWay()) {
        title += " seeking to step " + std::to_string(seekTarget()) + " of " +
                 std::to_string(playback.stepsInScript);
    } else if (!playbackEnded()) {
        title += " step " + std::to_string(playback.stepsPlayed) + " of " +
                 std::to_string(playback.stepsInScript);
        if (playbackSpeed > 1) title += ", " + std::to_string(playbackSpeed) + " steps a frame";
    }
    showTitle(title);
    titleShown = Clock::now();
}

// Paused, the frames go on only while the snapshots do not yet cover the script: each indexes
// a slice ahead, and draws nothing, for nothing moves.
static void idleWhileIndexing() {
    idleWhilePaused(replayPaused() && !indexingLeft());
}

// What the script prints goes to standard output as it plays.
static void print(const std::string& printed) {
    std::fputs(printed.c_str(), stdout);
    std::fflush(stdout);
}

static void stepSimulation() {
    const bool wasPlaying = !playbackEnded(), wasSeeking = seekUnderWay();
    replayFrame();
    // The title a few times a second, not every frame, and at once when the script ends or a
    // seek lands.
    const bool ended = wasPlaying && playbackEnded(), landed = wasSeeking && !seekUnderWay();
    if (landed) glutPostRedisplay();
    if (ended || landed || Clock::now() - titleShown >= std::chrono::milliseconds(250))
        showStatus();
    if (!replayPaused()) return display();
    if (!indexingLeft()) idleWhileIndexing();
}

// The timeline: to a step of the script, exactly as the trace tool has it there; paused or
// playing as it was. Past the snapshots the seek is under way a few frames (the title says
// so), the window answering meanwhile.
static constexpr uint64_t kOneSecond = 60;  // steps

static void seekTo(uint64_t step) {
    requestSeek(step);  // within the script: never refused
    idleWhileIndexing();
    glutPostRedisplay();
}

// [ and ], Home and End: from the step a seek under way goes to, else the step shown.
static void moveInTimeline(Control control) {
    if (!playback.loaded) return;
    const bool seeking = seekUnderWay();
    const uint64_t at = seeking ? seekTarget() : playback.stepsPlayed, end = playback.stepsInScript;
    if (control == Control::SecondBack) seekTo(at > kOneSecond ? at - kOneSecond : 0);
    if (control == Control::SecondOn && (seeking ? at < end : !playbackEnded()))
        seekTo(end - at > kOneSecond ? at + kOneSecond : end);
    if (control == Control::ToStart) seekTo(0);
    if (control == Control::ToEnd) seekTo(end);
}

static constexpr KeyAction kKeys[] = {
    {Control::Quit, glutLeaveMainLoop},
    {Control::Pause, [] { pauseReplay(!replayPaused()), idleWhileIndexing(); }},
    {Control::PlayAgain, [] { restartReplay(), glutPostRedisplay(); }},
    {Control::Faster, playFaster},
    {Control::Slower, playSlower},
    {Control::StepOnce,
     [] {
         if (replayPaused()) stepReplayOnce(), glutPostRedisplay();
     }},
    {Control::SecondBack, [] { moveInTimeline(Control::SecondBack); }},
    {Control::SecondOn, [] { moveInTimeline(Control::SecondOn); }},
    {Control::ToStart, [] { moveInTimeline(Control::ToStart); }},
    {Control::ToEnd, [] { moveInTimeline(Control::ToEnd); }},
};

// The help's paragraphs, each starting on the line after its opening.
static const char kAbout[] = R"help(
Plays the trace script FILE (as plivora-record writes it) in the Plivora window, one step per
frame; what its dump and digest lines print goes to standard output. When the script has
ended the liquid goes on live; the live mouse acts from then on.
With --gif it writes OUT.gif instead, an animated GIF of the script's steps A to B (with
--steps A-B, 60 s of frames at most; by default the whole script, or its first 3000 steps when
it is longer, as the replay page takes them, said on standard error), one frame a step as the
window draws it, 2 hundredths each, cropped to the basin up to the ceiling (the window's
lowest 344 of 500 rows), and then exits. OUT.gif must not exist; --force replaces it, unless
it is FILE itself (by any name). Options and FILE come in any order; -- ends the options, and
--gif=OUT.gif and --steps=A-B are --gif OUT.gif and --steps A-B.
)help";
static const char kKeysAndTitle[] = R"help(
Keys: q or Esc quit, space pauses and resumes, r plays the script again from its start, + and
- double and halve the script steps a frame (1 to 64), and . takes one step while paused.
[ and ] go one second (60 steps) back and forward in the script, Home to its start and End
to its last step, exactly to the state the trace tool has there, paused or playing as it was;
[ once the liquid has gone live goes back into the script.
Title: "Plivora (replay) step N of TOTAL" while the script plays, "Plivora (replay) seeking
to step N of TOTAL" while a seek past the snapshots is under way, then "Plivora (replay,
live)"; "paused" is added while paused.
)help";
static const char kExitStatus[] = R"help(
Exit status: 0; 1 when memory runs out, or OUT.gif could not be written (a full disk, a
folder that cannot be written), or what the script prints (or this help) could not; 2 when
FILE cannot be read or is not a script (the message names the line), or OUT.gif exists
without --force or is FILE, or the span passes 60 s of frames or the script's last step.
)help";

// "A-B", both from 1; false when it is not that.
static bool readSpan(const char* text, uint64_t& from, uint64_t& to) {
    char* end = nullptr;
    if (*text < '0' || *text > '9') return false;
    from = std::strtoull(text, &end, 10);
    if (*end != '-' || end[1] < '0' || end[1] > '9') return false;
    to = std::strtoull(end + 1, &end, 10);
    return *end == '\0' && from >= 1 && from <= to;
}

struct ReplayCommand {
    const char* file = nullptr;
    GifRequest gif;           // gif.path is set by --gif
    std::vector<char*> glut;  // the program's name, then GLUT's options, for glutInit
};

// The command line as GNU tools read it: options before, after and among the operands, "--"
// ending them, --gif=OUT as --gif OUT and --steps=A-B as --steps A-B. GLUT's own options go
// to glutInit alone, so that no operand reaches it. Anything wrong is refused in one line.
static ReplayCommand readCommand(int argc, char** argv, const std::string& help) {
    const auto refuse = [](const std::string& message) {
        refuseToStart(kProgram, message + " (try plivora-replay --help)");
    };
    static const char* const glutWithValue[] = {"-display", "-geometry"};
    static const char* const glutAlone[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};
    ReplayCommand command;
    command.glut.push_back(argv[0]);
    bool operandsOnly = false, steps = false;
    // An option's value: after "=" in the same argument, or the next argument.
    const auto value = [&](int& k, const char* option, const char*& into) {
        const std::size_t length = std::strlen(option);
        if (std::strncmp(argv[k], option, length) != 0) return false;
        if (argv[k][length] == '=') return into = argv[k] + length + 1, true;
        if (argv[k][length] != '\0') return false;
        into = k + 1 < argc ? argv[++k] : nullptr;
        return true;
    };
    for (int k = 1; k < argc; ++k) {
        const char* word = argv[k];
        const bool option = !operandsOnly && word[0] == '-' && word[1] != '\0';
        const char* given = nullptr;
        if (!option) {
            if (command.file) refuse("unexpected argument " + shownName(word));
            command.file = word;
        } else if (std::strcmp(word, "--") == 0) {
            operandsOnly = true;
        } else if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 ||
                   std::strcmp(word, "--version") == 0) {
            if (argc > 2) refuse(shownName(word) + " takes no arguments");
            readCompanionArguments(argc, argv, kProgram, help, false);  // prints, and exits
        } else if (value(k, "--gif", given)) {
            if (!given || !*given) refuse("--gif needs a file to write");
            command.gif.path = given;
        } else if (value(k, "--steps", given)) {
            if (!given || !readSpan(given, command.gif.from, command.gif.to))
                refuse("--steps takes A-B, the first and last step, from 1, A no more than B");
            command.gif.spanGiven = steps = true;
        } else if (std::strcmp(word, "--force") == 0) {
            command.gif.force = true;
        } else {
            bool glut = false;
            for (const char* name : glutWithValue) {
                if (std::strcmp(word, name) != 0) continue;
                if (k + 1 >= argc) refuse(shownName(word) + " needs a value");
                command.glut.push_back(argv[k]), command.glut.push_back(argv[++k]);
                glut = true;
            }
            for (const char* name : glutAlone) {
                if (std::strcmp(word, name) == 0) command.glut.push_back(argv[k]), glut = true;
            }
            if (!glut) refuse("unknown option " + shownName(word));
        }
    }
    if (!command.file) refuse("missing FILE");
    if (!command.gif.path && (steps || command.gif.force))
        refuse(std::string(steps ? "--steps" : "--force") + " goes with --gif OUT.gif");
    command.glut.push_back(nullptr);
    return command;
}

int main(int argc, char** argv) {
    const std::string help = companionHelp(
        "plivora-replay FILE [GLUT options]\n"
        "       plivora-replay --gif OUT.gif [--steps A-B] [--force] FILE [GLUT options]",
        kAbout, kKeysAndTitle, kExitStatus);
    ReplayCommand command = readCommand(argc, argv, help);
    int glutCount = static_cast<int>(command.glut.size()) - 1;
    if (command.gif.path) return replayToGif(command.gif, command.file, glutCount, command.glut);
    loadSessionOrRefuse(kProgram, command.file, print);

    openWindow(&glutCount, command.glut.data(), "Plivora (replay)");
    startCompanion(
        {Program::Replay, stepSimulation, replayMotion, replayButton, kKeys, showStatus});
    rewindPlayback();  // the script's own start: the block, the pointer, the starting window
    showStatus();
    glutMainLoop();
    return 0;
}
