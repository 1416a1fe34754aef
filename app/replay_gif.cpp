#include "app/replay_gif.hpp"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "app/companion.hpp"
#include "app/draw.hpp"
#include "app/gif_writer.hpp"
#include "app/glut.hpp"
#include "app/window.hpp"
#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/read_file.hpp"
#include "script/run.hpp"
#include "session/recording.hpp"

static const char kProgram[] = "plivora-replay";

namespace {

struct GifJob {
    uint64_t from = 1, to = 0;  // the span, the script's step numbers, both included
    int width = 0, rows = 0;    // of the frames: the window's width, the crop's rows
    bool finished = false;
    bool failed = false;
    bool reading = false;        // the next swap's frame is the GIF's
    std::vector<uint8_t> frame;  // RGBA, the bottom row first
    std::string problem;
};

GifJob job;

void stop(const std::string& problem) {
    job.failed = true, job.problem = problem;
    glutLeaveMainLoop();
}

// The script's next `steps` steps (fewer when its other lines take their time); what its lines
// print goes to standard output, as the replay's does, and must get there: a GIF whose
// printed lines were lost is a failure, never a success.
bool advance(uint32_t steps) {
    try {
        std::string printed;
        advancePlayback(steps, printed);
        if (printed.empty()) return true;
        std::fputs(printed.c_str(), stdout);
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
        stop("cannot write the output");
        return false;
    } catch (const std::bad_alloc&) {
        stop(outOfMemoryMessage(kProgram, playback.lineNumber));
        return false;
    }
}

// One idle call: up to the span's start without drawing, then a step and its frame.
void stepForGif() {
    if (job.failed || job.finished) return;
    if (playback.stepsPlayed + 1 < job.from) {
        const uint64_t left = job.from - 1 - playback.stepsPlayed;
        advance(static_cast<uint32_t>(left < 256 ? left : 256));
        return;
    }
    const uint64_t before = playback.stepsPlayed;
    if (!advance(1) || playback.stepsPlayed == before) return;
    job.frame.assign(static_cast<std::size_t>(job.width) * job.rows * 4, 0);
    job.reading = true;
    display();  // the window's own drawing, read back just before its swap
    job.reading = false;
    std::string problem;
    if (!addGifFrame(job.frame, problem)) return stop(problem);
    showTitle("Plivora (replay, GIF) step " + std::to_string(playback.stepsPlayed) + " of " +
              std::to_string(job.to));
    if (playback.stepsPlayed < job.to) return;
    const std::string comment = "Plivora, steps " + std::to_string(job.from) + " to " +
                                std::to_string(job.to) + " of the session\n" + digestLine();
    if (!finishGif(comment, problem)) return stop(problem);
    job.finished = true;
    glutLeaveMainLoop();
}

// q or Esc: the GIF is abandoned.
void onKey(unsigned char key, int, int) {
    constexpr unsigned char kEscape = 27;
    if (key == 'q' || key == kEscape) stop("the GIF was abandoned before its last frame");
}

// "A-B", both from 1; false when it is not that.
bool readSpan(const char* text, uint64_t& from, uint64_t& to) {
    char* end = nullptr;
    if (*text < '0' || *text > '9') return false;
    from = std::strtoull(text, &end, 10);
    if (*end != '-' || end[1] < '0' || end[1] > '9') return false;
    to = std::strtoull(end + 1, &end, 10);
    return *end == '\0' && from >= 1 && from <= to;
}

}  // namespace

// The buffer swap, wrapped at link time (-Wl,--wrap=glutSwapBuffers): the back buffer, where
// display has just drawn, is read before it is swapped, since after the swap it is undefined.
extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers() {
    if (job.reading) {
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, job.width, job.rows, GL_RGBA, GL_UNSIGNED_BYTE, job.frame.data());
    }
    __real_glutSwapBuffers();
}

bool asksForGif(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], "--gif") == 0;
}

int replayToGif(int argc, char** argv, const std::string& help) {
    const auto usage = [](const std::string& message) {
        refuseToStart(kProgram, message + " (try plivora-replay --help)");
    };
    if (argc < 3) usage("--gif needs a file to write");
    const char* gifPath = argv[2];
    int next = 3;
    bool spanGiven = false;
    if (next < argc && std::strcmp(argv[next], "--steps") == 0) {
        if (next + 1 >= argc || !readSpan(argv[next + 1], job.from, job.to))
            usage("--steps takes A-B, the first and last step, from 1, A no more than B");
        spanGiven = true, next += 2;
    }
    // The rest as a command line of its own: [--force] FILE [GLUT options].
    std::vector<char*> rest{argv[0]};
    rest.insert(rest.end(), argv + next, argv + argc);
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    const CompanionArguments arguments =
        readCompanionArguments(restCount, rest.data(), kProgram, help, true);

    const std::string name = shownName(arguments.file);
    std::string text, problem;
    if (!readWholeScript(arguments.file, name, text, problem)) refuseToStart(kProgram, problem);
    if (!loadPlayback(std::move(text), kProgram, name, problem)) refuseToStart(kProgram, problem);
    const uint64_t total = playback.stepsInScript;
    if (!spanGiven) job.from = 1, job.to = total;
    if (total == 0) refuseToStart(kProgram, name + " has no steps to make a GIF of");
    if (job.to > total)
        refuseToStart(kProgram, name + " has " + std::to_string(total) + " steps; --steps " +
                                    std::to_string(job.from) + "-" + std::to_string(job.to) +
                                    " goes past them");
    const uint64_t frames = job.to - job.from + 1;
    if (frames > kGifMostFrames)
        refuseToStart(kProgram, "a GIF holds at most " + std::to_string(kGifLongestSeconds) +
                                    " s, " + std::to_string(kGifMostFrames) + " steps; steps " +
                                    std::to_string(job.from) + " to " + std::to_string(job.to) +
                                    " are " + std::to_string(frames) +
                                    ": choose a shorter span with --steps A-B");

    // OUT.gif that is FILE itself, by any name (./FILE, a link), would replace the session.
    struct stat input, output;
    if (stat(arguments.file, &input) == 0 && stat(gifPath, &output) == 0 &&
        input.st_dev == output.st_dev && input.st_ino == output.st_ino)
        refuseToStart(kProgram, shownName(gifPath) + " is the session " + name +
                                    " itself; write the GIF to another file");
    // Refused before the window opens, as plivora-record refuses; any other failure to write
    // OUT.gif is a write failure.
    if (!checkRecordingPath(gifPath, arguments.force, problem)) {
        if (problem.find(" exists; ") != std::string::npos) refuseToStart(kProgram, problem);
        std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
        return 1;
    }
    // Under a limit on a file's size a write past it fails, as on a full disk, instead of
    // killing the program, so that the GIF is removed and the failure said.
    std::signal(SIGXFSZ, SIG_IGN);
    openWindow(&restCount, rest.data(), "Plivora (replay, GIF)");
    job.width = glutGet(GLUT_WINDOW_WIDTH);
    job.rows = (glutGet(GLUT_WINDOW_HEIGHT) * kGifRowsOf500 + 250) / 500;
    if (!openGif(gifPath, arguments.force, job.width, job.rows, problem)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
        return problem.find(" exists; ") != std::string::npos ? 2 : 1;
    }
    startCompanion(stepForGif, nullptr, nullptr, onKey);
    rewindPlayback();
    glutMainLoop();
    std::fflush(stdout);
    if (job.finished) return 0;
    abandonGif();
    std::fprintf(
        stderr, "%s: %s\n", kProgram,
        job.failed ? job.problem.c_str() : "the window closed before the GIF's last frame");
    return 1;
}
