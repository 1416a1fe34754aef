// The replays' player: every line read before anything plays, the script's steps a frame at
// a chosen speed, and a run of printing lines spread over frames instead of one frame.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/run.hpp"
#include "sim/scene.hpp"
#include "tool_runner.hpp"

namespace {

int framesToEnd(uint32_t stepsPerFrame, std::string& printed) {
    int frames = 0;
    rewindPlayback();
    while (!playbackEnded()) {
        playFrame(stepsPerFrame, printed);
        ++frames;
    }
    return frames;
}

TEST(Player, EightStepsAFrameEndInAnEighthOfTheFramesWithTheSameDigest) {
    const std::string script =
        "button 0 0\nmotion 300 380\nstep 400\nbutton 0 1\nstep 400\ndigest\n";
    std::string error, out, printedSlow, printedFast;
    ASSERT_TRUE(loadPlayback(script, "plivora-replay", "s.trace", error)) << error;
    EXPECT_EQ(playback.stepsInScript, 800u);
    ASSERT_EQ(runTraceScript(script, out, error), 0);
    // A frame ends with its last step; the digest line after the script's last takes one more.
    EXPECT_EQ(framesToEnd(1, printedSlow), 801);
    EXPECT_EQ(framesToEnd(8, printedFast), 101);
    EXPECT_EQ(playback.stepsPlayed, 800u);
    EXPECT_EQ(printedSlow, out);  // the trace tool's digest
    EXPECT_EQ(printedFast, out);
}

TEST(Player, ARunOfPrintingLinesSpreadsOverFrames) {
    std::string script = "reset\nadd 0 50 0 50\nstep 1\n";
    for (int k = 0; k < 20000; ++k)
        script += "digest\n";
    std::string error, printed;
    ASSERT_TRUE(loadPlayback(script, "plivora-replay", "s.trace", error)) << error;
    const int frames = framesToEnd(1, printed);
    EXPECT_GT(frames, 1);                     // 20,000 lines do not fit in one frame's budget
    EXPECT_EQ(printed.size(), 20000u * 26u);  // every line still ran, in order
}

// A clock that runs only as lines print: each digest line printed so far has taken `lineCost`,
// so a frame's budget is spent by its lines alone, whatever the machine's speed.
const std::string* printedSoFar = nullptr;
std::chrono::microseconds lineCost{0};
std::chrono::steady_clock::time_point linesClock() {
    return std::chrono::steady_clock::time_point(lineCost * (printedSoFar->size() / 26));
}

// A frame yields once its 10 ms are spent: it begins no line after them, and does not stop
// before them; a line longer than the whole budget still moves the script on, one a frame.
TEST(Player, AFrameYieldsOnceItsTenMillisecondsAreSpent) {
    using std::chrono::microseconds;
    constexpr microseconds kBudget{10000};
    std::string script = "reset\nadd 0 50 0 50\nstep 1\n";
    for (int k = 0; k < 2000; ++k)
        script += "digest\n";
    std::string error;
    ASSERT_TRUE(loadPlayback(script, "plivora-replay", "s.trace", error)) << error;
    for (const microseconds cost : {microseconds{100}, microseconds{1000}, microseconds{3000},
                                    microseconds{9000}, microseconds{25000}}) {
        SCOPED_TRACE(cost.count());
        std::string printed;
        printedSoFar = &printed, lineCost = cost;
        rewindPlayback();
        playFrame(1, printed, linesClock);  // the lines before the step, which print nothing
        ASSERT_EQ(printed, "");
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            const std::size_t before = playback.lineNumber;
            playFrame(1, printed, linesClock);
            const std::size_t lines = playback.lineNumber - before;
            ASSERT_GE(lines, 1u);
            EXPECT_LE(cost * (lines - 1), kBudget) << lines << " lines: begun past the budget";
            EXPECT_GE(cost * lines, kBudget) << lines << " lines: stopped before the budget";
        }
    }
    printedSoFar = nullptr;
}

// Playing again from the start is the start again, the window's size included: the motion
// before a window line maps through 500 x 500 every time, as the trace tool maps it.
TEST(Player, PlayingAgainStartsWithTheStartingWindow) {
    const std::string script =
        "motion 350 400\nbutton 0 0\nstep 30\ndigest\nwindow 700 400\nmotion 100 100\nstep 5\n"
        "digest\n";
    std::string expected, error;
    ASSERT_EQ(runTraceScript(script, expected, error), 0) << error;
    std::string again;
    ASSERT_EQ(runTraceScript(script, again, error), 0) << error;
    EXPECT_EQ(again, expected);
    ASSERT_TRUE(loadPlayback(script, "plivora-replay", "s.trace", error)) << error;
    for (int play = 0; play < 3; ++play) {
        SCOPED_TRACE(play);
        std::string printed;
        framesToEnd(play == 1 ? 8 : 1, printed);
        EXPECT_EQ(printed, expected);
    }
    // And a script loaded after it starts at 500 x 500 too.
    const std::string other = "motion 350 400\nbutton 0 0\nstep 30\ndigest\n";
    std::string otherExpected, printed;
    ASSERT_EQ(runTraceScript(other, otherExpected, error), 0) << error;
    ASSERT_TRUE(loadPlayback(other, "plivora-replay", "o.trace", error)) << error;
    framesToEnd(1, printed);
    EXPECT_EQ(printed, otherExpected);
    EXPECT_EQ(printed.substr(0, 26), expected.substr(0, 26));
}

// Both replays' speed: doubled and halved, never beyond 1 and 64 steps a frame.
TEST(Player, SpeedStaysWithinOneAnd64StepsAFrame) {
    struct Case {
        const char* keys;  // + faster, - slower
        uint32_t speed;
    };
    const Case cases[] = {
        {"", 1},    {"-", 1},       {"+", 2},        {"++", 4},        {"+-", 1},
        {"++-", 2}, {"++++++", 64}, {"+++++++", 64}, {"+++++++-", 32}, {"++++++++++--", 16},
        {"---+", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        playbackSpeed = 1;
        for (const char* key = c.keys; *key != '\0'; ++key)
            *key == '+' ? playFaster() : playSlower();
        EXPECT_EQ(playbackSpeed, c.speed);
    }
    playbackSpeed = 1;
}

// Before a script, nothing moves; while it plays, only its own input counts; once it has
// ended the liquid goes on live and the live mouse acts. A script that cannot be read leaves
// nothing playing, not even the one before it.
TEST(Player, TheLiveMouseWaitsForTheScriptsEnd) {
    std::string error, out;
    EXPECT_FALSE(loadPlayback("stepp\n", "plivora-replay", "s.trace", error));
    restartScene();
    const std::string still = digestLine();
    advancePlayback(5, out);
    EXPECT_FALSE(playbackLive());
    EXPECT_EQ(digestLine(), still);  // no script: the block waits

    ASSERT_TRUE(loadPlayback("step 2\n", "plivora-replay", "s.trace", error)) << error;
    EXPECT_FALSE(playbackLive());
    advancePlayback(1, out);
    EXPECT_FALSE(playbackLive());
    advancePlayback(1, out);
    EXPECT_TRUE(playbackLive());
    const std::string ended = digestLine();
    EXPECT_EQ(ended, runToolOn("step 2\ndigest\n").out);
    advancePlayback(8, out);  // live: one step a frame, whatever the speed
    EXPECT_EQ(digestLine(), runToolOn("step 3\ndigest\n").out);
    EXPECT_EQ(out, "");

    EXPECT_FALSE(loadPlayback("step 1\nstepp\n", "plivora-replay", "s.trace", error));
    EXPECT_FALSE(playbackLive());
    const std::string left = digestLine();
    advancePlayback(1, out);
    EXPECT_EQ(digestLine(), left);
}

TEST(Player, AScriptThatCannotBeReadNeverStarts) {
    struct Case {
        const char* name;
        std::string script;
        std::string message;
    };
    const Case cases[] = {
        {"bad line", "step 1\nstepp 5\n",
         "plivora-replay: bad.trace:2: unknown command \"stepp 5\""},
        {"binary", "step 1\n" + std::string(1, '\0'),
         "plivora-replay: bad.trace is not a trace script (binary data at byte 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(admitWholeScript(c.script, "plivora-replay", "bad.trace", error) &&
                     loadPlayback(c.script, "plivora-replay", "bad.trace", error));
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
