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
    job.frame.resize(static_cast<std::size_t>(job.width) * job.rows * 4);  // all read back
    job.reading = true;
    display();  // the window's own drawing, read back just before its swap
    job.reading = false;
    std::string problem;
    if (!addGifFrame(job.frame, problem)) return stop(problem);
    showTitle("Plivora (replay, GIF) step " + std::to_string(playback.stepsPlayed) + " of " +
              std::to_string(job.to));
    if (playback.stepsPlayed < job.to) return;
    // The page's comment to the byte: the span, then the digest line without its line end.
    std::string digest = digestLine();
    if (!digest.empty() && digest.back() == '\n') digest.pop_back();
    const std::string comment = "Plivora, steps " + std::to_string(job.from) + " to " +
                                std::to_string(job.to) + " of the session\n" + digest;
    if (!finishGif(comment, problem)) return stop(problem);
    job.finished = true;
    glutLeaveMainLoop();
}

// Quitting (q or Esc) abandons the GIF; no other key does anything while it is made.
constexpr KeyAction kKeys[] = {
    {Control::Quit, [] { stop("the GIF was abandoned before its last frame"); }},
};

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

int replayToGif(const GifRequest& request, const char* file, int& glutCount,
                std::vector<char*>& glut) {
    const char* gifPath = request.path;
    job.from = request.from, job.to = request.to;
    const std::string name = shownName(file);
    std::string text, problem;
    if (!readWholeScript(file, name, text, problem)) refuseToStart(kProgram, problem);
    if (!loadPlayback(std::move(text), kProgram, name, problem)) refuseToStart(kProgram, problem);
    const uint64_t total = playback.stepsInScript;
    if (total == 0) refuseToStart(kProgram, name + " has no steps to make a GIF of");
    // The page's span when none is given: the whole session, or as much of it as a GIF holds.
    if (!request.spanGiven) job.from = 1, job.to = total < kGifMostFrames ? total : kGifMostFrames;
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
    if (stat(file, &input) == 0 && stat(gifPath, &output) == 0 && input.st_dev == output.st_dev &&
        input.st_ino == output.st_ino)
        refuseToStart(kProgram, shownName(gifPath) + " is the session " + name +
                                    " itself; write the GIF to another file");
    // Refused before the window opens, as plivora-record refuses; any other failure to write
    // OUT.gif is a write failure.
    if (!checkRecordingPath(gifPath, request.force, problem)) {
        if (problem.find(" exists; ") != std::string::npos) refuseToStart(kProgram, problem);
        std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
        return 1;
    }
    // Under a limit on a file's size a write past it fails, as on a full disk, instead of
    // killing the program, so that the GIF is removed and the failure said.
    std::signal(SIGXFSZ, SIG_IGN);
    // Said once nothing is refused, so that a refusal stays one line.
    if (!request.spanGiven && job.to < total)
        std::fprintf(stderr,
                     "%s: %s has %llu steps; the GIF is its first %llu (60 s), steps 1 to "
                     "%llu: choose others with --steps A-B\n",
                     kProgram, name.c_str(), static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(job.to),
                     static_cast<unsigned long long>(job.to));
    // Mesa's software renderer splits each drawing among a thread per core; for a frame this
    // small, read back as soon as it is drawn, handing it to them and back took longer than
    // the drawing (2000 frames: 4.3 s, and 2.4 s drawn by this thread). Other drivers ignore
    // it, and a setting of the user's own is kept.
    setenv("LP_NUM_THREADS", "0", 0);
    openWindow(&glutCount, glut.data(), "Plivora (replay, GIF)");
    job.width = glutGet(GLUT_WINDOW_WIDTH);
    job.rows = (glutGet(GLUT_WINDOW_HEIGHT) * kGifRowsOf500 + 250) / 500;
    if (!openGif(gifPath, request.force, job.width, job.rows, problem)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
        return problem.find(" exists; ") != std::string::npos ? 2 : 1;
    }
    startCompanion({Program::Replay, stepForGif, nullptr, nullptr, kKeys});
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
