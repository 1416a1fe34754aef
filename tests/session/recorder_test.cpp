// The recorder's file, headless: an existing file is never shared or overwritten without
// --force, a write that fails leaves only whole lines, and the lines follow the steps they
// came after, so that the file replays to the state the window had.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/store.hpp"
#include "script/run.hpp"
#include "session/recorder.hpp"
#include "session/recording.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"
#include "sim/step.hpp"
#include "tool_runner.hpp"

namespace {

using namespace std::chrono_literals;
using Kind = TraceCommand::Kind;

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Recorder, NeverSharesOrReplacesAFileUnlessForced) {
    const std::string path = scratchPath("exists.trace");
    std::remove(path.c_str());
    std::string problem;
    const std::string exists = path + " exists; pass --force to replace it";

    // Checked before the window opens, then taken by another recorder: created exclusively,
    // so the other one's file stays as it was.
    ASSERT_TRUE(checkRecordingPath(path.c_str(), false, problem)) << problem;
    writeFile(path, "# another recorder's session\nstep 5\n");
    EXPECT_FALSE(createRecording(path.c_str(), false, "# mine", problem));
    EXPECT_EQ(problem, exists);
    EXPECT_EQ(readFile(path), "# another recorder's session\nstep 5\n");
    EXPECT_FALSE(writeRecordingLine("step 1", problem));  // nothing was opened to write to
    EXPECT_EQ(readFile(path), "# another recorder's session\nstep 5\n");

    EXPECT_FALSE(checkRecordingPath(path.c_str(), false, problem));
    EXPECT_EQ(problem, exists);
    EXPECT_TRUE(checkRecordingPath(path.c_str(), true, problem)) << problem;

    // --force replaces the whole file, however much longer it was.
    ASSERT_TRUE(createRecording(path.c_str(), true, "# mine", problem)) << problem;
    EXPECT_TRUE(writeRecordingLine("step 1", problem)) << problem;
    EXPECT_TRUE(closeRecording(problem)) << problem;
    EXPECT_EQ(readFile(path), "# mine\nstep 1\n");
    std::remove(path.c_str());

    // What cannot be a recording is said before anything is written.
    const std::string folder = scratchPath("folder");
    std::remove(folder.c_str());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        std::string path;
        bool force;
        std::string says;
    };
    const Case cases[] = {
        {folder, false, "cannot write " + folder + ": Is a directory"},
        {folder, true, "cannot write " + folder + ": Is a directory"},
        {folder + "/none/x.trace", false,
         "cannot write " + folder + "/none/x.trace: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(checkRecordingPath(c.path.c_str(), c.force, problem));
        EXPECT_EQ(problem, c.says);
    }
    rmdir(folder.c_str());
}

// Writes `lines` one by one to a new recording whose file may grow to `limit` bytes only;
// returns how many were written, and the file.
struct Torn {
    std::size_t written = 0;
    std::string file, problem, after;
};

Torn writeUnderLimit(const std::vector<std::string>& lines, rlim_t limit) {
    const std::string path = scratchPath("torn.trace");
    std::remove(path.c_str());
    Torn torn;
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails instead
    struct rlimit small = saved;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    bool ok = createRecording(path.c_str(), false, lines[0], torn.problem);
    torn.written = ok ? 1 : 0;
    for (std::size_t k = 1; ok && k < lines.size(); ++k) {
        ok = writeRecordingLine(lines[k], torn.problem);
        torn.written += ok ? 1 : 0;
    }
    if (!ok) writeRecordingLine("step 1", torn.after);  // the recording has stopped
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    std::string ignored;
    closeRecording(ignored);
    torn.file = readFile(path);
    std::remove(path.c_str());
    return torn;
}

// A write that fails, wherever in a line it stops, leaves the file at its last whole line.
TEST(Recorder, AFailedWriteLeavesOnlyWholeLines) {
    const std::vector<std::string> lines = {"# first", "step 12", "motion 10 20", "button 0 0"};
    const std::string whole[] = {"", "# first\n", "# first\nstep 12\n",
                                 "# first\nstep 12\nmotion 10 20\n",
                                 "# first\nstep 12\nmotion 10 20\nbutton 0 0\n"};
    struct Case {
        rlim_t limit;
        std::size_t written;
    };
    // The lines end at bytes 8, 16, 29 and 40.
    const Case cases[] = {
        {3, 0},  {8, 1},  {9, 1},  {15, 1}, {16, 2}, {17, 2}, {22, 2},
        {28, 2}, {29, 3}, {30, 3}, {39, 3}, {40, 4}, {41, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "the file limited to " << c.limit << " bytes");
        const Torn torn = writeUnderLimit(lines, c.limit);
        EXPECT_EQ(torn.written, c.written);
        EXPECT_EQ(torn.file, whole[c.written]);
        if (c.written < lines.size()) {
            EXPECT_EQ(torn.problem, c.written == 0 ? "cannot write " + scratchPath("torn.trace") +
                                                         ": File too large"
                                                   : std::string("File too large"));
            EXPECT_EQ(torn.after, "the recording has stopped");
        }
    }
}

TEST(Recorder, AFullDeviceIsRefusedAtTheFirstLine) {
    std::string problem;
    EXPECT_FALSE(createRecording("/dev/full", true, "# first", problem));
    EXPECT_EQ(problem, "cannot write /dev/full: No space left on device");
}

// A session as the window would run it, with a clock of our own: each input goes out after
// the steps before it and after the window's new size, step lines go out once a second while
// nothing else happens, and the file replays to the state the session ended in.
TEST(Recorder, LinesFollowTheirStepsAndReplayToTheSameState) {
    const std::string path = scratchPath("session.trace");
    std::remove(path.c_str());
    std::string problem;
    ASSERT_TRUE(createRecording(path.c_str(), false, "# a session", problem)) << problem;
    const RecorderClock::time_point start{};
    RecorderClock::time_point now = start;
    startRecorder(now, writeRecordingLine);
    startTrace();

    const auto steps = [&](int count, RecorderClock::duration apart) {
        for (int k = 0; k < count; ++k) {
            now += apart;
            stepParticles();
            ASSERT_TRUE(recordStep(now, problem)) << problem;
        }
    };
    const auto input = [&](const TraceCommand& command, int width, int height) {
        ASSERT_TRUE(recordInput(command, width, height, problem)) << problem;
        if (command.kind == Kind::Motion) movePointer(command.x, command.y, width, height);
        if (command.kind == Kind::Button) onMouseButton(command.button, command.state, 0, 0);
        if (command.kind == Kind::Restart) restartScene();
    };
    steps(3, 10ms);
    input({.kind = Kind::Motion, .x = 300, .y = 420}, 500, 500);
    input({.kind = Kind::Button, .button = 0, .state = 0}, 500, 500);
    steps(2, 10ms);
    input({.kind = Kind::Motion, .x = 490, .y = 320}, 700, 400);  // resized
    input({.kind = Kind::Motion, .x = 480, .y = 300}, 700, 400);
    input({.kind = Kind::Motion, .x = 480, .y = 500}, 700, 600);  // taller only
    steps(12, 200ms);  // 2.4 s untouched: a line at 1.05 s from the start, one at 2.05 s
    input({.kind = Kind::Button, .button = 0, .state = 1}, 500, 500);  // and back
    input({.kind = Kind::Restart}, 500, 500);
    steps(4, 10ms);
    ASSERT_TRUE(finishRecorder(problem)) << problem;
    ASSERT_TRUE(closeRecording(problem)) << problem;
    const std::string state = digestLine();

    const std::string file = readFile(path);
    EXPECT_EQ(file,
              "# a session\n"
              "step 3\nmotion 300 420\nbutton 0 0\n"
              "step 2\nwindow 700 400\nmotion 490 320\nmotion 480 300\n"
              "window 700 600\nmotion 480 500\n"
              "step 5\nstep 5\nstep 2\nwindow 500 500\nbutton 0 1\nrestart\n"
              "step 4\ndigest\n");
    std::string out, error;
    EXPECT_EQ(runTraceScript(file, out, error), 0) << error;
    EXPECT_EQ(out, state);
    std::remove(path.c_str());
}

// No input for a long while: a step line about once a second, never one for no steps.
TEST(Recorder, StepsGoOutOnceASecondWhileNothingHappens) {
    const std::string path = scratchPath("quiet.trace");
    std::remove(path.c_str());
    std::string problem;
    // One recording before, ended in another window size: a new one starts at 500 x 500.
    ASSERT_TRUE(createRecording(path.c_str(), false, "# before", problem)) << problem;
    startRecorder(RecorderClock::time_point{}, writeRecordingLine);
    ASSERT_TRUE(recordInput({.kind = Kind::Restart}, 700, 400, problem)) << problem;
    ASSERT_TRUE(closeRecording(problem)) << problem;
    EXPECT_EQ(readFile(path), "# before\nwindow 700 400\nrestart\n");
    std::remove(path.c_str());
    ASSERT_TRUE(createRecording(path.c_str(), false, "# quiet", problem)) << problem;
    RecorderClock::time_point now{};
    startRecorder(now, writeRecordingLine);
    std::vector<std::string> seen;
    for (int k = 0; k < 30; ++k) {
        now += 300ms;
        ASSERT_TRUE(recordStep(now, problem)) << problem;
        seen.push_back(readFile(path));
    }
    ASSERT_TRUE(recordInput({.kind = Kind::Restart}, 500, 500, problem)) << problem;
    ASSERT_TRUE(recordInput({.kind = Kind::Restart}, 500, 500, problem)) << problem;
    ASSERT_TRUE(finishRecorder(problem)) << problem;
    ASSERT_TRUE(closeRecording(problem)) << problem;
    EXPECT_EQ(seen[2], "# quiet\n");          // 0.9 s
    EXPECT_EQ(seen[3], "# quiet\nstep 4\n");  // 1.2 s
    std::string expected = "# quiet\n";
    for (int k = 0; k < 7; ++k)
        expected += "step 4\n";  // every 1.2 s: the first step a second or more after the last
    EXPECT_EQ(readFile(path), expected + "step 2\nrestart\nrestart\ndigest\n");
    std::remove(path.c_str());
}

// A sink that refuses every line but a step's once the text would pass `bound` bytes, as the
// browser page's bounded recording does. Plain function pointers take no state: it lives here.
std::string bounded;
std::size_t bound = 0;

bool keepBounded(const std::string& line, std::string& problem) {
    if (line.rfind("step ", 0) != 0 && bounded.size() + line.size() + 1 > bound) {
        problem = "full";
        return false;
    }
    bounded += line + '\n';
    return true;
}

// At a sink that refuses a line, the steps before it stay written and the line is not, and an
// input whose window line is refused is not written either: it would replay at the old size.
TEST(Recorder, ALineRefusedAtTheBoundLeavesTheStepsBeforeIt) {
    struct Case {
        const char* what;
        std::size_t room;  // bytes left after "step 3\n" and "motion 300 420\n"
        int width;         // the window when the second move comes
        std::string tail;  // what is kept after those two lines
        bool kept;
    };
    const Case cases[] = {
        {"the move fits to the byte", 23, 500, "step 12\nmotion 310 430\n", true},
        {"the move is a byte too long", 22, 500, "step 12\n", false},
        {"the steps alone pass the bound", 5, 500, "step 12\n", false},
        // A window line one byte longer than the move's: the move alone would fit.
        {"the window line does not fit", 23, 1000, "step 12\n", false},
        {"the window line fits, the move does not", 38, 1000, "step 12\nwindow 1000 500\n", false},
        {"window and move fit to the byte", 39, 1000, "step 12\nwindow 1000 500\nmotion 310 430\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string start = "step 3\nmotion 300 420\n";
        bounded.clear();
        bound = start.size() + c.room;
        std::string problem;
        RecorderClock::time_point now{};
        startRecorder(now, keepBounded);
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(recordStep(now += 1ms, problem));
        ASSERT_TRUE(recordInput({.kind = Kind::Motion, .x = 300, .y = 420}, 500, 500, problem));
        for (int k = 0; k < 12; ++k)
            ASSERT_TRUE(recordStep(now += 1ms, problem));
        problem.clear();
        EXPECT_EQ(recordInput({.kind = Kind::Motion, .x = 310, .y = 430}, c.width, 500, problem),
                  c.kept);
        EXPECT_EQ(problem, c.kept ? "" : "full");
        EXPECT_EQ(bounded, start + c.tail);
        // The steps were written once: the next step line counts only the steps after them.
        ASSERT_TRUE(writeRecorderSteps(problem));
        EXPECT_EQ(bounded, start + c.tail);
        ASSERT_TRUE(recordStep(now += 1ms, problem));
        ASSERT_TRUE(writeRecorderSteps(problem));
        EXPECT_EQ(bounded, start + c.tail + "step 1\n");
    }
}

}  // namespace
