// The session core that plivora-record, plivora-replay and the two pages share, run headless:
// a recording's stop and bound and the digest where it stopped; a replay's pause, the step
// taken while paused, its printing and the page's cap on it, a failure, the live mouse's gate
// and the digest where the script ended.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "script/player.hpp"
#include "script/run.hpp"
#include "session/record_session.hpp"
#include "session/replay_session.hpp"
#include "sim/pointer.hpp"
#include "tool_runner.hpp"

namespace {

void window500(int& width, int& height) {
    width = height = 500;
}

// A sink that takes `room` lines, then refuses every one.
std::vector<std::string> written;
std::size_t room = 0;
bool takeWhileRoom(const std::string& line, std::string& problem) {
    if (written.size() >= room) {
        problem = "disk full";
        return false;
    }
    written.push_back(line);
    return true;
}

std::vector<std::string> stops;
void heardStop(const std::string& problem) {
    stops.push_back(problem);
}

using Kind = TraceCommand::Kind;

TEST(RecordingSession, TheFirstLineRefusedStopsItWhereTheLiquidWas) {
    startTrace();
    const std::string atStart = digestLine();
    written.clear(), stops.clear(), room = 3;
    startRecordingSession(takeWhileRoom, heardStop, window500);
    recordFrameStep(), recordFrameStep();
    recordAndCarryOut({.kind = Kind::Restart});
    EXPECT_EQ(digestLine(), atStart);  // the block again
    recordMotion(100, 100);            // then the sink is full
    ASSERT_EQ(written, (std::vector<std::string>{"step 2", "restart", "motion 100 100"}));
    EXPECT_FALSE(recordingStopped());
    recordFrameStep();
    const std::string where = digestLine();
    const float pointerBefore = pointerX;
    recordMotion(400, 250);  // refused: the recording ends before it acts
    EXPECT_TRUE(recordingStopped());
    EXPECT_EQ(stops, std::vector<std::string>{"disk full"});
    EXPECT_EQ(recordingDigest(), where);
    EXPECT_NE(pointerX, pointerBefore);  // the input still acts on the liquid
    // Nothing more is written or said, though the sink would take it now, and the digest stays
    // where the recording stopped.
    room = 100;
    recordButton(kLeftButton, kButtonDown, 0, 0), recordFrameStep();
    EXPECT_TRUE(attractHeld);
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(stops.size(), 1u);
    EXPECT_EQ(recordingDigest(), where);
    EXPECT_NE(digestLine(), where);
}

// The page's memory: an input that would pass the bound stops the recording; the steps before
// it are kept, and the file then replays to the digest the page shows.
TEST(RecordingSession, TheKeptSessionStopsAtItsBoundAndReplaysToItsDigest) {
    startTrace();
    startRecordingSession(keepSessionLine, nullptr, window500);
    const std::string move = "motion 123 456";  // as the recorder writes it
    int moves = 0;
    while (!recordingStopped()) {
        if (moves % 50000 == 0) recordFrameStep();
        recordMotion(123, 456), ++moves;
    }
    const std::string& file = keptSessionFile();
    const std::string digest = recordingDigest();
    // Every input line ends at or before the bound; the last lines are the steps and digest.
    const std::size_t lastInput = file.rfind(move + "\n") + move.size() + 1;
    EXPECT_LE(lastInput, kLongestKeptSession);
    EXPECT_GT(file.size() - 7 + move.size() + 1, kLongestKeptSession);  // the one refused
    EXPECT_EQ(file.substr(file.size() - 7), "digest\n");
    EXPECT_EQ(runToolOn(file).out, digest);
    recordFrameStep();
    EXPECT_EQ(recordingDigest(), digest);  // fixed where it stopped
}

// At the bound itself: a line that ends exactly there is kept, the next is refused, and a step
// line is kept past it.
TEST(RecordingSession, ALineEndingExactlyAtTheBoundIsKept) {
    startRecordingSession(keepSessionLine, nullptr, window500);
    const std::size_t first = keptSessionFile().size() - 7;  // its own first line
    std::string problem;
    const std::string filler = "#" + std::string(kLongestKeptSession - first - 16 - 1, '-');
    ASSERT_TRUE(keepSessionLine(filler, problem));            // to 15 bytes short of the bound
    EXPECT_TRUE(keepSessionLine("motion 123 456", problem));  // 15 with its '\n': exactly
    EXPECT_FALSE(keepSessionLine("motion 1 2", problem));
    EXPECT_EQ(problem, "the recording has reached its bound");
    EXPECT_TRUE(keepSessionLine("step 3", problem));
    const std::string& file = keptSessionFile();
    EXPECT_EQ(file.size(), kLongestKeptSession + 7 + 7);
    EXPECT_EQ(file.substr(file.size() - 29), "motion 123 456\nstep 3\ndigest\n");
    // One byte further, and the line is refused.
    startRecordingSession(keepSessionLine, nullptr, window500);
    ASSERT_TRUE(keepSessionLine(filler + "-", problem));
    EXPECT_FALSE(keepSessionLine("motion 123 456", problem));
}

// Paused, frames take no step, while what the visitor does is still recorded and acts; the
// session kept replays to where the liquid is, and a new recording starts unpaused.
TEST(RecordingSession, PausedFramesTakeNoStepAndInputsAreStillKept) {
    startTrace();
    startRecordingSession(keepSessionLine, nullptr, window500);
    recordFrameStep(), recordFrameStep();
    pauseRecording(true);
    ASSERT_TRUE(recordingPaused());
    const std::string still = digestLine();
    recordFrameStep(), recordFrameStep(), recordFrameStep();
    EXPECT_EQ(digestLine(), still);
    recordMotion(250, 100);
    recordButton(kLeftButton, kButtonDown, 250, 100);
    EXPECT_TRUE(attractHeld);
    pauseRecording(false);
    recordFrameStep();
    EXPECT_NE(digestLine(), still);
    const std::string file = keptSessionFile();
    EXPECT_NE(file.find("step 2\nmotion 250 100\nbutton 0 0\nstep 1\n"), std::string::npos) << file;
    std::string out, err;
    ASSERT_EQ(runTraceScript(file, out, err), 0) << err;
    EXPECT_EQ(out, recordingDigest());
    pauseRecording(true);
    startRecordingSession(keepSessionLine, nullptr, window500);
    EXPECT_FALSE(recordingPaused());
}

std::string printed;
std::vector<std::string> failures;
void keepPrinted(const std::string& out) {
    printed += out;
}
void keepFailure(const std::string& message) {
    failures.push_back(message);
}

void startReplay(const std::string& script, void (*print)(const std::string&) = keepPrinted) {
    printed.clear(), failures.clear();
    playbackSpeed = 1;
    startReplaySession({"plivora-replay", print, keepFailure, window500});
    std::string error;
    ASSERT_TRUE(loadReplay(script, "s.trace", error)) << error;
}

TEST(ReplaySession, PausedFramesTakeNoStepAndTheDotTakesOne) {
    startReplay("step 5\n");
    replayFrame();
    EXPECT_EQ(playback.stepsPlayed, 1u);
    pauseReplay(true);
    replayFrame(), replayFrame();
    EXPECT_EQ(playback.stepsPlayed, 1u);
    stepReplayOnce();
    EXPECT_EQ(playback.stepsPlayed, 2u);
    pauseReplay(false);
    stepReplayOnce();  // only while paused
    EXPECT_EQ(playback.stepsPlayed, 2u);
    playFaster();
    replayFrame();
    EXPECT_EQ(playback.stepsPlayed, 4u);
    pauseReplay(true);  // another script starts unpaused
    std::string error;
    ASSERT_TRUE(loadReplay("step 1\n", "t.trace", error)) << error;
    EXPECT_FALSE(replayPaused());
}

TEST(ReplaySession, TheDigestIsTheEndsAndTheLiveMouseWaitsForIt) {
    startReplay("step 2\nmotion 10 10\nstep 1\ndigest\n");
    resetPointer();
    replayFrame();
    EXPECT_EQ(replayDigest(), "");
    replayMotion(250, 250), replayButton(kRightButton, kButtonDown, 0, 0);
    EXPECT_EQ(pointerX, kPointerStartX);  // the script's own input is the only input
    EXPECT_FALSE(repelHeld);
    for (int frame = 0; frame < 10 && !playbackEnded(); ++frame)
        replayFrame();
    ASSERT_TRUE(playbackEnded());
    const float scriptX = pointerX;
    EXPECT_EQ(replayDigest(), digestLine());
    EXPECT_EQ(printed, digestLine());
    EXPECT_EQ(runToolOn("step 2\nmotion 10 10\nstep 1\ndigest\n").out, replayDigest());
    replayMotion(250, 250), replayButton(kRightButton, kButtonDown, 0, 0);
    EXPECT_NE(pointerX, scriptX);
    EXPECT_TRUE(repelHeld);
    const std::string ended = replayDigest();
    replayFrame(), replayFrame();  // live steps: the digest stays the script's
    EXPECT_EQ(replayDigest(), ended);
    EXPECT_NE(digestLine(), ended);
    restartReplay();
    EXPECT_EQ(replayDigest(), "");  // playing again
    EXPECT_FALSE(repelHeld);
}

void outOfMemory(const std::string&) {
    throw std::bad_alloc();
}

TEST(ReplaySession, MemoryRunningOutStopsTheScriptWithItsLine) {
    startReplay("step 1\ndump\n", outOfMemory);
    replayFrame();
    replayFrame();  // the dump's printing is where memory runs out
    EXPECT_EQ(failures, std::vector<std::string>{"plivora-replay: out of memory at line 2"});
    EXPECT_FALSE(playback.loaded);
    EXPECT_EQ(replayDigest(), "");
    replayFrame();
    EXPECT_EQ(failures.size(), 1u);
}

TEST(ReplaySession, TheKeptPrintingStopsAtItsCap) {
    KeptOutput kept;
    keepOutput(kept, std::string(kKeptOutput - 6, 'a'));
    keepOutput(kept, "bc");
    keepOutput(kept, "defg");
    EXPECT_FALSE(kept.cut);  // exactly to the cap
    EXPECT_EQ(kept.text.size(), kKeptOutput);
    keepOutput(kept, "h");
    EXPECT_TRUE(kept.cut);
    EXPECT_EQ(kept.text.substr(kKeptOutput - 7), "abcdefg");
    KeptOutput over;
    keepOutput(over, std::string(kKeptOutput - 1, 'a'));
    keepOutput(over, "bc");  // the part that fits is kept
    EXPECT_TRUE(over.cut);
    EXPECT_EQ(over.text.size(), kKeptOutput);
    EXPECT_EQ(over.text.back(), 'b');
}

}  // namespace
