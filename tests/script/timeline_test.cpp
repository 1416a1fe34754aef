// The timeline: a seek lands on the state the trace tool reaches after as many steps of the
// script from its start, wherever the snapshots stand, in any order of seeks; the snapshots
// keep within their bound, thinning instead of refusing, and stay exact after thinning.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "model/memory_limit.hpp"
#include "model/store.hpp"
#include "script/player.hpp"
#include "script/read.hpp"
#include "script/run.hpp"
#include "script/timeline.hpp"
#include "tool_runner.hpp"

namespace {

// The script up to its `step`-th step, cut inside a step line where it falls, written by the
// test's own reading of it: the trace tool's digest of it is where a seek must land.
std::string prefixTo(const std::string& script, uint64_t step) {
    std::string prefix;
    uint64_t steps = 0;
    if (step == 0) return prefix;
    std::size_t offset = 0;
    while (offset < script.size()) {
        const std::string line(nextTraceLine(script, offset));
        if (line.rfind("step ", 0) == 0) {
            const uint64_t n = std::stoull(line.substr(5));
            if (steps + n >= step) return prefix + "step " + std::to_string(step - steps) + "\n";
            steps += n;
        }
        prefix += line + "\n";
    }
    return prefix;
}

// The last digest line the trace tool prints for `script`: the tool itself, in a process of
// its own, so that the state of this one is left as the seek left it.
std::string tracedAtEnd(const std::string& script) {
    const ToolRun run = runToolOn(script);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t last = run.out.rfind("digest ");
    return last == std::string::npos ? "no digest: " + run.err : run.out.substr(last);
}

std::string referenceDigest(const std::string& script, uint64_t step) {
    return tracedAtEnd(prefixTo(script, step) + "digest\n");
}

// Dragged with the left button, let go, pushed with the right in a narrower window, restarted
// at step 1700 and stirred again, dump and digest lines on the way: 2600 steps.
std::string stirredScript() {
    std::string s = "# stirred, restarted and stirred again\nmotion 250 400\nbutton 0 0\n";
    for (int k = 0; k < 20; ++k)
        s += "motion " + std::to_string(150 + 10 * k) + " 400\nstep 37\n";  // 740 steps
    s += "button 0 1\ndump\nstep 600\nwindow 300 500\nmotion 120 420\nbutton 2 0\n";
    s += "step 360\ndigest\nrestart\nmotion 200 380\nbutton 0 0\nstep 900\n";
    return s;  // 740 + 600 + 360 = 1700, then 900
}

void expectSeekLands(const std::string& script, uint64_t step) {
    ASSERT_EQ(seekPlayback(step), "") << step;
    EXPECT_EQ(playback.stepsPlayed, step);
    const std::string landed = digestLine();
    EXPECT_EQ(landed, referenceDigest(script, step)) << "seek to " << step;
}

void load(const std::string& script) {
    std::string error;
    ASSERT_TRUE(loadPlayback(script, "plivora-replay", "s.trace", error)) << error;
}

// A crowd of `count` particles, 0.444 apart in columns of 224 from the basin's left: its add
// lines.
std::string crowdAdds(int count) {
    std::string adds;
    for (int k = 0; k < count; ++k) {
        const std::string x = std::to_string(-49.5 + (k / 224) * 0.444),
                          y = std::to_string(0.5 + (k % 224) * 0.444);
        adds += "add " + x + " " + y + " " + x + " " + y + "\n";
    }
    return adds;
}

// The steps asked for in turn, forwards and back: the start, one step, a snapshot's step and
// the steps either side of it, inside a step line and at its end, the step of the restart and
// the one after it, the last step, and back again.
const std::vector<uint64_t> kSeeks = {0, 1,    500,  501, 499, 1000, 1701, 1700, 2600,
                                      1, 2599, 1500, 0,   999, 740,  741,  2000, 1699};

TEST(Timeline, EverySeekLandsOnTheTraceToolsDigestForThatStep) {
    const std::string script = stirredScript();
    load(script);
    ASSERT_EQ(playback.stepsInScript, 2600u);
    for (const uint64_t step : kSeeks)
        expectSeekLands(script, step);
    // Snapshots were taken on the way, at the spacing; a seek plays from one of them.
    EXPECT_FALSE(timeline.snapshots.empty());
    for (const Snapshot& s : timeline.snapshots)
        EXPECT_EQ(s.place.stepsPlayed % kSnapshotSpacing, 0u);
}

// Played, indexed ahead between frames, then sought: the same states, and what is shown is
// put back to the bit by the indexing.
TEST(Timeline, IndexingAheadLeavesThePlayAsItWasAndSeeksStayExact) {
    const std::string script = stirredScript();
    load(script);
    std::string printed;
    while (playback.stepsPlayed < 321)  // a frame may end early, its time spent
        playFrame(static_cast<uint32_t>(321 - playback.stepsPlayed), printed);
    const std::string shown = digestLine();
    while (indexTimeline(std::chrono::microseconds(500))) {
        EXPECT_EQ(digestLine(), shown);
        EXPECT_EQ(playback.stepsPlayed, 321u);
    }
    EXPECT_EQ(timeline.snapshots.size(), 2600u / kSnapshotSpacing);
    EXPECT_EQ(digestLine(), shown);
    while (!playbackEnded())  // and the play goes on as if nothing had happened
        playFrame(64, printed);
    const ToolRun whole = runToolOn(script);
    EXPECT_EQ(printed, whole.out);  // the dump and the digest, both after step 321
    for (const uint64_t step : {2599u, 3u, 1701u})
        expectSeekLands(script, step);
}

// Everything a snapshot holds, to the bit: two timelines hold the same when these are equal.
std::vector<std::string> snapshotsHeld() {
    std::vector<std::string> held;
    const auto append = [](std::string& to, const auto& value) {
        to.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    for (const Snapshot& s : timeline.snapshots) {
        std::string bytes;
        for (const float v : s.kinematics)
            append(bytes, v);
        append(bytes, s.place.offset), append(bytes, s.place.lineNumber);
        append(bytes, s.place.stepsLeft), append(bytes, s.place.stepsPlayed);
        append(bytes, s.pointerX), append(bytes, s.pointerY);
        append(bytes, s.attract), append(bytes, s.repel);
        append(bytes, s.width), append(bytes, s.height);
        held.push_back(std::move(bytes));
    }
    return held;
}

// Indexed ahead in slices of any size, stopped short at steps of any kind on the way (a
// snapshot's, one past it, inside a step line, the restart's) and gone on from there, the
// snapshots are the very ones the play itself leaves; each stop is exactly where it was asked.
TEST(Timeline, IndexingInSlicesOrStoppedShortTakesTheSnapshotsThePlayTakes) {
    const std::string script = stirredScript();
    load(script);
    std::string printed;
    while (!playbackEnded())
        playFrame(64, printed);
    const std::vector<std::string> played = snapshotsHeld();
    ASSERT_EQ(played.size(), 2600u / kSnapshotSpacing);
    struct Case {
        const char* name;
        std::chrono::microseconds budget;
        std::vector<uint64_t> stops;  // indexing told to stop at each in turn, then at none
    };
    const Case cases[] = {
        {"at once", std::chrono::seconds(100), {}},
        {"a stride at a time", std::chrono::microseconds(0), {}},
        {"stopped short on the way", std::chrono::seconds(100), {1, 250, 251, 700, 1700, 1701}},
        {"in small slices, stopped short", std::chrono::microseconds(300), {499, 2599}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(script);
        for (const uint64_t stop : c.stops) {
            while (timeline.indexed < stop)
                ASSERT_TRUE(indexTimeline(c.budget, stop));
            EXPECT_EQ(timeline.indexed, stop);
            EXPECT_TRUE(indexTimeline(c.budget, stop));  // there already: no further
            EXPECT_EQ(timeline.indexed, stop);
        }
        while (indexTimeline(c.budget)) {
        }
        EXPECT_EQ(timeline.indexed, 2600u);
        EXPECT_EQ(playback.stepsPlayed, 0u);  // what is shown stays where it was
        EXPECT_TRUE(snapshotsHeld() == played);
    }
}

// What a seek would play, for a seek that waits for snapshots to know whether it must: from
// the snapshot before the step (a snapshot's own step from the one before), or from where the
// player stands when that is nearer.
TEST(Timeline, ASeeksCostIsTheStepsFromTheNearestPlaceBeforeIt) {
    load(stirredScript());
    EXPECT_EQ(seekCost(2600), 2600u);  // nothing indexed
    while (timeline.indexed < 1000)
        indexTimeline(std::chrono::seconds(100), 1000);
    ASSERT_EQ(seekPlayback(321), "");
    const struct {
        uint64_t step, cost;
    } cases[] = {{0, 0},    {1, 1},      {250, 250}, {251, 1},    {321, 71},
                 {400, 79}, {1000, 250}, {1001, 1},  {2600, 1600}};
    for (const auto& c : cases)
        EXPECT_EQ(seekCost(c.step), c.cost) << "a seek to " << c.step;
}

TEST(Timeline, ASeekPastTheEndOrWithoutAScriptIsRefusedAndChangesNothing) {
    playback = Playback{};
    EXPECT_EQ(seekPlayback(0), "no session is loaded");
    load("step 10\n");
    std::string printed;
    playFrame(4, printed);
    const std::string before = digestLine();
    EXPECT_EQ(seekPlayback(11), "step 11 is past the end of the session (10 steps)");
    EXPECT_EQ(digestLine(), before);
    EXPECT_EQ(playback.stepsPlayed, 4u);
}

// A seek to the last step passes the lines after it that change nothing, so that a session
// ending in its digest line has ended; one that acts is left to play.
TEST(Timeline, ASeekToTheLastStepEndsTheScriptUnlessALineAfterItActs) {
    load("step 30\nmotion 100 100\nstep 20\n# the end\ndigest\ndump\n");
    ASSERT_EQ(seekPlayback(50), "");
    EXPECT_TRUE(playbackEnded());
    const std::string script = "step 30\nstep 20\ndigest\nrestart\ndigest\n";
    load(script);
    ASSERT_EQ(seekPlayback(50), "");
    EXPECT_FALSE(playbackEnded());
    const std::string landed = digestLine();
    EXPECT_EQ(landed, referenceDigest(script, 50));  // not the block the restart makes
    std::string printed;
    playFrame(1, printed);  // the restart and the digest after it play on
    EXPECT_TRUE(playbackEnded());
    EXPECT_EQ(printed, tracedAtEnd(script));
}

// 108,000 steps of the block, half an hour at 60 steps a second: well within the bound, with
// every snapshot kept.
// Played frame by frame, as a window plays it, a script leaves its snapshots behind it: the
// player tells the timeline of each step, with no seek or indexing ahead to make them.
TEST(Timeline, PlayingAScriptKeepsItsSnapshotsAsItGoes) {
    load("step 1000\n");
    std::string out;
    for (int frame = 0; frame < 1000 / 64; ++frame)
        playFrame(64, out);
    playFrame(1000 % 64, out);
    ASSERT_EQ(playback.stepsPlayed, 1000u);
    EXPECT_EQ(timeline.snapshots.size(), 1000u / kSnapshotSpacing);
}

TEST(Timeline, HalfAnHoursSnapshotsStayWithinEightMebibytes) {
    load("step 108000\n");
    ASSERT_EQ(seekPlayback(108000), "");
    EXPECT_EQ(timeline.snapshots.size(), 108000u / kSnapshotSpacing);
    EXPECT_LE(timeline.bytes, kTimelineBound);
    EXPECT_LE(timeline.bytes, std::size_t{11} << 19);  // 5.5 MiB: 12 KB each
}

// 50,000 particles, a snapshot every step: at the seventh (1.2 MB each) the bound is
// reached, and the snapshots are thinned instead of refused; seeks stay exact.
TEST(Timeline, ACrowdedStoreThinsItsSnapshotsWithinTheBoundAndSeeksStayExact) {
    std::string script = "reset\n" + crowdAdds(50000);
    script += "step 5\nmotion 250 100\nbutton 0 0\nstep 7\n";
    load(script);
    clearTimeline(kTimelineBound, 1);
    for (uint64_t step = 1; step <= 12; ++step) {
        ASSERT_EQ(seekPlayback(step), "");
        EXPECT_LE(timeline.bytes, kTimelineBound) << "at step " << step;
    }
    EXPECT_GT(timeline.spacing, 1u);  // thinned
    EXPECT_GE(timeline.snapshots.size(), 2u);
    for (const Snapshot& s : timeline.snapshots)
        EXPECT_EQ(s.place.stepsPlayed % timeline.spacing, 0u);
    EXPECT_EQ(particles.size(), 50000u);
    for (const uint64_t step : {11u, 6u})
        expectSeekLands(script, step);
}

// Indexing a crowd plays a second liquid beside the one shown; its lists must be given back
// when the slice ends, or the shown liquid runs out of memory at half the particles it could
// have (the page's crowd said "out of memory" thousands of lines early).
TEST(Timeline, IndexingACrowdGivesItsListsBackWhenTheSliceEnds) {
    std::string script = "reset\n" + crowdAdds(8000);
    script += "step 3\n";
    load(script);
    clearTimeline(kTimelineBound, 1);
    ASSERT_EQ(seekPlayback(1), "");
    const size_t shown = recordMemoryHeld();
    ASSERT_GT(shown, 0u);
    indexTimeline(std::chrono::seconds(60));
    EXPECT_EQ(timeline.indexed, 3u);
    EXPECT_LE(recordMemoryHeld(), shown) << "the indexing's lists are held after its slice";
}

// A crowd whose pairs would take more than the indexing's share (6,000 particles on one point,
// 18 million pairs, 360 MB): the indexing stops at its share, as if out of memory, rather than
// take what the liquid shown needs; it keeps what it had, and the play is left as it was.
TEST(Timeline, IndexingStopsWhereACrowdWouldOutgrowItsShare) {
    std::string script = "step 10\nreset\n";
    for (int k = 0; k < 6000; ++k)
        script += "add 50 50 50 50\n";
    script += "step 2\n";
    load(script);
    clearTimeline(kTimelineBound, 1);
    const size_t shown = recordMemoryHeld();
    indexTimeline(std::chrono::seconds(60));
    EXPECT_EQ(timeline.indexed, playback.stepsInScript);  // given up: seeks play from here
    ASSERT_FALSE(timeline.snapshots.empty());
    for (const Snapshot& s : timeline.snapshots)
        EXPECT_LE(s.place.stepsPlayed, 10u) << "a snapshot of the crowd, past the share";
    EXPECT_LE(recordMemoryHeld(), shown);
    EXPECT_EQ(playback.stepsPlayed, 0u);
}

// The same thinning in a small bound on the block: far more steps than snapshots that fit.
TEST(Timeline, ASmallBoundDoublesTheSpacingAndKeepsSeeksExact) {
    const std::string script = stirredScript();
    load(script);
    clearTimeline(5 * 12200, 100);  // room for five snapshots of the block
    ASSERT_EQ(seekPlayback(2600), "");
    EXPECT_LE(timeline.bytes, 5u * 12200u);
    EXPECT_EQ(timeline.spacing, 800u);  // 100, 200, 400, 800: three at 800, 1600 and 2400
    EXPECT_EQ(timeline.snapshots.size(), 3u);
    for (const uint64_t step : {2401u, 801u, 1701u, 2599u})
        expectSeekLands(script, step);
}

// The bound to the byte: snapshots that fill it exactly are all kept at their spacing; one
// byte less, and the spacing doubles before the last of them.
TEST(Timeline, SnapshotsThatFillTheBoundExactlyAreKept) {
    load(stirredScript());
    clearTimeline(kTimelineBound, 100);
    ASSERT_EQ(seekPlayback(100), "");
    ASSERT_EQ(timeline.snapshots.size(), 1u);
    const std::size_t one = timeline.bytes;  // the block's count does not change before 1700
    struct Case {
        std::size_t bound;
        uint64_t spacing;
        std::vector<uint64_t> steps;
    };
    for (const Case& c : {Case{3 * one, 100, {100, 200, 300}}, Case{3 * one - 1, 200, {200}}}) {
        load(stirredScript());
        clearTimeline(c.bound, 100);
        ASSERT_EQ(seekPlayback(300), "");
        EXPECT_EQ(timeline.spacing, c.spacing) << c.bound;
        std::vector<uint64_t> steps;
        for (const Snapshot& s : timeline.snapshots)
            steps.push_back(s.place.stepsPlayed);
        EXPECT_EQ(steps, c.steps) << c.bound;
        EXPECT_LE(timeline.bytes, c.bound);
    }
}

// What a take-over starts from: the lines carried out so far, a step line cut where the
// player stands inside it; the trace tool plays it to the state shown.
TEST(Timeline, TheScriptPlayedSoFarPlaysToTheStateShown) {
    const std::string script = stirredScript();
    load(script);
    for (const uint64_t step : {0u, 20u, 740u, 1700u, 2600u}) {
        ASSERT_EQ(seekPlayback(step), "");
        const std::string shown = digestLine();
        EXPECT_EQ(tracedAtEnd(scriptPlayedSoFar() + "digest\n"), shown) << "at step " << step;
    }
    ASSERT_EQ(seekPlayback(20), "");
    EXPECT_EQ(scriptPlayedSoFar(), prefixTo(script, 20));
}

}  // namespace
