// The session core that plivora-record, plivora-replay and the two pages share, run headless:
// a recording's stop and bound and the digest where it stopped; a replay's pause, the step
// taken while paused, its printing and the page's cap on it, a failure, the live mouse's gate
// and the digest where the script ended.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "script/player.hpp"
#include "script/read.hpp"
#include "script/run.hpp"
#include "script/timeline.hpp"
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

// The last digest line the trace tool prints for `session`: the tool itself, in a process of
// its own, so that the state of this one is left as it was.
std::string tracedDigest(const std::string& session) {
    const ToolRun run = runToolOn(session);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t last = run.out.rfind("digest ");
    return last == std::string::npos ? "no digest: " + run.err : run.out.substr(last);
}

// A session played in a 300 x 500 window: dragged, let go, restarted at step 70, 130 steps.
const std::string kTakenFrom =
    "# recorded by plivora-record: plivora-trace or plivora-replay play it back\n"
    "window 300 500\nmotion 100 300\nbutton 0 0\nstep 40\nbutton 0 1\nstep 30\nrestart\n"
    "motion 200 250\nstep 60\ndigest\n";

// Taken over where the replay stands, then recorded as the live page records: in the window of
// 500 x 500, paused or not, with a restart after the take-over; the session written replays,
// from its start, to the digest shown at its end.
TEST(TakeOver, TheSessionTakenOverReplaysToTheDigestShown) {
    struct Case {
        const char* name;
        uint64_t at;        // sought to, or past the end: played to its end and on live
        bool paused;        // the first inputs after the take-over come while paused
        bool restartAfter;  // a restart among them
        const char* start;  // how the lines after the comment end: where the script was cut
    };
    const Case cases[] = {
        {"inside a step line", 13, false, false, "button 0 0\nstep 13\n"},
        {"at a step line's end, paused", 40, true, false, "button 0 0\nstep 40\n"},
        {"inside the line after a restart", 101, false, true, "motion 200 250\nstep 31\n"},
        {"at the start", 0, true, true, ""},
        {"once ended and gone live", 1000, false, true, "step 60\ndigest\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startReplay(kTakenFrom);
        if (c.at <= playback.stepsInScript) {
            ASSERT_EQ(seekReplay(c.at), "");
        } else {
            while (!playbackEnded())
                replayFrame();
            for (int k = 0; k < 25; ++k)
                replayFrame();  // live steps, which no script holds
        }
        pauseReplay(c.paused);
        const uint64_t expectedAt = c.at <= 130 ? c.at : 130;
        std::string start, refusal;
        uint64_t steps = 0;
        ASSERT_TRUE(takeOverReplay("\"s.trace\"", start, steps, refusal)) << refusal;
        EXPECT_EQ(steps, expectedAt);
        const std::string comment =
            "# taken over from \"s.trace\" at step " + std::to_string(expectedAt) + "\n";
        EXPECT_EQ(start.substr(0, comment.size()), comment);
        EXPECT_EQ(start.substr(start.size() - std::string(c.start).size()), c.start);
        EXPECT_FALSE(playback.loaded);  // the replay has let go of the script
        const std::string shown = digestLine();
        EXPECT_EQ(tracedDigest(start + "digest\n"), shown);  // the state as it stood

        startRecordingSession(keepSessionLine, nullptr, window500);
        continueRecordingSession(start, steps);
        EXPECT_EQ(recordedSteps(), expectedAt);
        recordMotion(250, 250);  // through the window of 500 x 500, not the script's 300
        recordButton(kLeftButton, kButtonDown, 0, 0);
        if (c.restartAfter) recordAndCarryOut({.kind = Kind::Restart});
        for (int k = 0; k < 30; ++k)
            recordFrameStep();
        recordMotion(300, 200);
        recordButton(kLeftButton, 1, 0, 0);
        recordFrameStep();
        EXPECT_EQ(recordedSteps(), expectedAt + 31);
        const std::string session = keptSessionFile();
        EXPECT_EQ(session.substr(0, start.size()), start);
        const std::string shownAtEnd = recordingDigest();
        EXPECT_EQ(shownAtEnd, digestLine());
        EXPECT_EQ(tracedDigest(session), shownAtEnd);
    }
}

// A script whose last lines act (a restart, a move) taken over once it has ended: the session
// starts from the script's very end, those lines and all, as the trace tool leaves it.
TEST(TakeOver, OnceEndedTheLinesAfterTheLastStepAreTakenToo) {
    const std::string script =
        "window 300 500\nmotion 100 300\nbutton 0 0\nstep 40\nrestart\n"
        "motion 200 250\n";
    startReplay(script);
    while (!playbackEnded())
        replayFrame();
    std::string start, refusal;
    uint64_t steps = 0;
    ASSERT_TRUE(takeOverReplay("\"s.trace\"", start, steps, refusal)) << refusal;
    EXPECT_EQ(steps, 40u);
    EXPECT_EQ(start.substr(start.size() - 23), "restart\nmotion 200 250\n");
    const std::string shown = digestLine();
    EXPECT_EQ(shown, tracedDigest(script + "digest\n"));  // the block the restart made
    EXPECT_EQ(tracedDigest(start + "digest\n"), shown);
}

// A seek past the snapshots, as the replay page asks for it: under way for some frames, each
// indexing a slice towards it while the play holds, then landed on the trace tool's digest for
// the script cut there; a seek asked for meanwhile replaces it, '.' lands one step past it, a
// restart drops it; playing or paused, as the replay was.
TEST(ReplaySession, ASeekPastTheSnapshotsIsMadeInSlicesAndTheLastAskedForLands) {
    const char* const script = "button 0 0\nmotion 250 400\nstep 3000\nbutton 0 1\nstep 3000\n";
    struct Case {
        const char* name;
        bool paused;
        std::vector<uint64_t> asked;  // in turn, a frame apart
        bool dot;                     // '.' while the last is under way
        uint64_t lands;
        const char* cut;  // the script up to where it lands
    };
    const Case cases[] = {
        {"far past them, paused",
         true,
         {4500},
         false,
         4500,
         "button 0 0\nmotion 250 400\nstep 3000\nbutton 0 1\nstep 1500\n"},
        {"playing: it plays on from there",
         false,
         {4500},
         false,
         4500,
         "button 0 0\nmotion 250 400\nstep 3000\nbutton 0 1\nstep 1500\n"},
        {"replaced by a farther one",
         true,
         {3000, 5999},
         false,
         5999,
         "button 0 0\nmotion 250 400\nstep 3000\nbutton 0 1\nstep 2999\n"},
        {"replaced by a nearer one",
         false,
         {5999, 2001},
         false,
         2001,
         "button 0 0\nmotion 250 400\nstep 2001\n"},
        {"replaced by one made at once", true, {5999, 0}, false, 0, ""},
        {"a dot while it is under way",
         true,
         {4500},
         true,
         4501,
         "button 0 0\nmotion 250 400\nstep 3000\nbutton 0 1\nstep 1501\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startReplay(script);
        pauseReplay(c.paused);
        for (std::size_t k = 0; k < c.asked.size(); ++k) {
            if (k > 0) replayFrame();
            ASSERT_EQ(requestSeek(c.asked[k]), "");
            EXPECT_TRUE(k > 0 || seekUnderWay());  // nothing indexed yet: far past it
        }
        EXPECT_TRUE(c.asked.back() != 0 || !seekUnderWay());  // the start needs no snapshot
        if (c.dot) stepReplayOnce();
        for (int frame = 0; frame < 10000 && seekUnderWay(); ++frame) {
            EXPECT_EQ(seekTarget(), c.asked.back());
            EXPECT_EQ(playback.stepsPlayed, 0u);  // the play holds
            replayFrame();
        }
        ASSERT_FALSE(seekUnderWay());
        EXPECT_EQ(playback.stepsPlayed, c.lands);
        EXPECT_EQ(digestLine(), tracedDigest(std::string(c.cut) + "digest\n"));
        replayFrame();
        EXPECT_EQ(playback.stepsPlayed, c.lands + (c.paused ? 0 : 1));
    }
    startReplay(script);
    ASSERT_EQ(requestSeek(5000), "");
    restartReplay();
    EXPECT_FALSE(seekUnderWay());
    EXPECT_NE(requestSeek(6001), "");  // past the end: refused, as a seek made at once is
    EXPECT_FALSE(seekUnderWay());
}

TEST(TakeOver, NothingLoadedIsRefused) {
    stopReplay();
    std::string start, refusal;
    uint64_t steps = 0;
    EXPECT_FALSE(takeOverReplay("\"s.trace\"", start, steps, refusal));
    EXPECT_EQ(refusal, "no session is loaded");
}

// A recording of 1234 steps with inputs and a restart, kept as the page keeps it.
void recordSomeSteps(int steps, int from) {
    for (int k = from; k < from + steps; ++k) {
        if (k % 97 == 0) recordMotion(100 + k % 300, 200 + k % 100);
        if (k % 300 == 5)
            recordButton(k % 600 == 5 ? kLeftButton : kRightButton, kButtonDown, 0, 0);
        if (k % 300 == 150) recordButton(kLeftButton, 1, 0, 0);
        if (k == 800) recordAndCarryOut({.kind = Kind::Restart});
        recordFrameStep();
    }
}

// The live page's rewind: the state at the step it goes back to is the trace tool's for the
// session up to that step, the session kept is cut there and replays to the digest shown, and
// recording goes on from there; past the start it stops at the start.
TEST(Rewind, BackToAStepOfTheSessionAndOnFromThere) {
    startTrace();
    startRecordingSession(keepSessionLine, nullptr, window500);
    recordSomeSteps(1234, 0);
    const std::string whole = keptSessionFile();
    struct Case {
        uint64_t back, landsOn;
    };
    // Within a step line, across snapshots (every 250 steps) and the restart, then on again.
    for (const Case c : {Case{300, 934}, Case{1, 933}, Case{434, 499}, Case{0, 499}}) {
        ASSERT_EQ(rewindRecording(c.back), c.landsOn);
        EXPECT_EQ(recordedSteps(), c.landsOn);
        const std::string cut = whole.substr(0, whole.size() - 7);  // without its digest line
        // The session as recorded, up to that step, by the trace tool: where it must land.
        std::size_t offset = 0;
        uint64_t steps = 0;
        std::string prefix;
        while (steps < c.landsOn) {
            const std::string line(nextTraceLine(cut, offset));
            if (line.rfind("step ", 0) == 0) {
                const uint64_t n = std::stoull(line.substr(5));
                if (steps + n >= c.landsOn) {
                    prefix += "step " + std::to_string(c.landsOn - steps) + "\n";
                    break;
                }
                steps += n;
            }
            prefix += line + "\n";
        }
        const std::string shown = digestLine();
        EXPECT_EQ(tracedDigest(prefix + "digest\n"), shown) << c.landsOn;
        EXPECT_EQ(keptSessionFile(), prefix + "digest\n");
        EXPECT_EQ(recordingDigest(), digestLine());
    }
    recordSomeSteps(700, 499);  // on again, past the snapshots dropped, and back into it
    const std::string atTheEnd = recordingDigest();
    EXPECT_EQ(tracedDigest(keptSessionFile()), atTheEnd);
    ASSERT_EQ(rewindRecording(250), 949u);
    const std::string rewound = recordingDigest();
    EXPECT_EQ(rewound, digestLine());
    EXPECT_EQ(tracedDigest(keptSessionFile()), rewound);
    // Past the start: the block as it starts, and the session its first line alone.
    ASSERT_EQ(rewindRecording(5000), 0u);
    const std::string block = tracedDigest("digest\n");
    EXPECT_EQ(digestLine(), block);
    EXPECT_EQ(recordingDigest(), block);
    const std::string file = keptSessionFile();
    EXPECT_EQ(file.substr(file.find('\n') + 1), "digest\n");
    EXPECT_EQ(tracedDigest(file), block);
}

// Back keeps the snapshots up to the step it lands on, that one's too, so that the next Back
// near it plays from there; those past it go with the steps cut.
TEST(Rewind, TheSnapshotsUpToTheStepLandedOnStay) {
    startTrace();
    startRecordingSession(keepSessionLine, nullptr, window500);
    recordSomeSteps(800, 0);
    ASSERT_EQ(rewindRecording(300), 500u);
    std::vector<uint64_t> steps;
    for (const Snapshot& s : timeline.snapshots)
        steps.push_back(s.place.stepsPlayed);
    EXPECT_EQ(steps, (std::vector<uint64_t>{250, 500}));
}

// The live page's canvas as the test sizes it.
int canvasWidth = 400, canvasHeight = 300;
void canvasNow(int& width, int& height) {
    width = canvasWidth, height = canvasHeight;
}

// Back to a step before the canvas was resized: the window the session had there is the one
// the recording goes on from, so the next input in the canvas as it is now says its size.
TEST(Rewind, BackPastAResizeGoesOnInTheWindowOfThatStep) {
    startTrace();
    canvasWidth = 400, canvasHeight = 300;
    startRecordingSession(keepSessionLine, nullptr, canvasNow);
    recordMotion(100, 200), recordButton(kLeftButton, kButtonDown, 0, 0);
    for (int k = 0; k < 100; ++k)
        recordFrameStep();
    canvasWidth = canvasHeight = 500;  // resized
    recordMotion(300, 300);
    for (int k = 0; k < 100; ++k)
        recordFrameStep();
    ASSERT_EQ(rewindRecording(150), 50u);
    recordMotion(350, 250);  // in the canvas of 500 x 500
    for (int k = 0; k < 60; ++k)
        recordFrameStep();
    const std::string shown = recordingDigest();
    EXPECT_EQ(shown, digestLine());
    EXPECT_EQ(tracedDigest(keptSessionFile()), shown);
}

// A recording stopped at its bound and then sent back records again from where it went back
// to: the session kept, cut there, takes the steps after it and replays to what is shown.
TEST(Rewind, BackFromAStoppedRecordingRecordsAgain) {
    startTrace();
    startRecordingSession(keepSessionLine, nullptr, window500);
    recordMotion(200, 300), recordButton(kLeftButton, kButtonDown, 0, 0);
    for (int k = 0; k < 60; ++k)
        recordFrameStep();
    // Comment lines (each within a line's bound) to just short of the recording's bound.
    std::string problem;
    const std::string filler = "#" + std::string(60000, '-');
    while (keepSessionLine(filler, problem)) {
    }
    while (!recordingStopped())
        recordMotion(123, 456), recordFrameStep();
    const uint64_t stoppedAt = recordedSteps();
    ASSERT_EQ(rewindRecording(10), stoppedAt - 10);
    EXPECT_FALSE(recordingStopped());
    for (int k = 0; k < 25; ++k)
        recordFrameStep();
    EXPECT_EQ(recordedSteps(), stoppedAt + 15);
    const std::string shown = recordingDigest();
    EXPECT_EQ(shown, digestLine());
    EXPECT_EQ(tracedDigest(keptSessionFile()), shown);
}

}  // namespace
