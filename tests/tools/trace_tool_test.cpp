// The trace tool as a user runs it: exact dumps, the single-particle cases, what it refuses
// and accepts, restarts and window sizes, the example of docs/scripts.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "documents.hpp"
#include "golden.hpp"
#include "scene_random.hpp"
#include "script/read.hpp"
#include "script/run.hpp"
#include "sim/pointer.hpp"
#include "sim/step.hpp"
#include "tool_runner.hpp"

namespace {

size_t countLines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

TEST(TraceTool, DumpsTheLonePairExactly) {
    const ToolRun run =
        runToolOn("# a lone pair\n\nreset\nadd 0 50 0 50\nadd 3 50 3 50\nstep 1\ndump\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "0 0 50 0 50 0 0 0.0456249975 -0.00980999973 0.25 0.125 -0.0487499982 "
              "0.00625000009 1\n"
              "1 3 50 3 50 0 0 -0.0456249975 -0.00980999973 0.25 0.125 -0.0487499982 "
              "0.00625000009 0\n");
    EXPECT_EQ(run.err, "");
}

TEST(TraceTool, ReadsStandardInputWithoutAnArgument) {
    const ToolRun fromStdin = runToolOn("step 2\ndump\n", "");
    const ToolRun fromFile = runToolOn("step 2\ndump\n");
    EXPECT_EQ(fromStdin.status, 0);
    EXPECT_EQ(countLines(fromStdin.out), 501u);
    EXPECT_EQ(fromStdin.out, fromFile.out);
}

// A script and what the tool must print for it.
struct ScriptCase {
    const char* name;
    const char* script;
    std::string expected;
};

void expectEachPrints(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runToolOn(c.script);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.expected);
    }
}

// The single-particle cases as a user of the tool would reproduce them.
TEST(TraceTool, ReproducesSingleParticleCases) {
    expectEachPrints({
        {"free fall: one gravity step in the velocity", "reset\nadd 10 90 10 90\nstep 2\ndump\n",
         "0 10 89.9803772 10 89.9901886 0 -0.00981140137 0 -0.00980999973 0 0 -0.049999997 0 "
         "0\n"},
        {"right wall stops without a bounce",
         "reset\nadd 49.2 -0.00981 48.7 -0.00981\nstep 3\ndump\nstep 1\ndump\n",
         "0 50.2999992 -0.00980999973 50 -0.00980999973 0.299999237 0 -0.299999237 0 0 0 "
         "-0.049999997 0 0\n"
         "0 50 -0.00980999973 50 -0.00980999973 0 0 0 0 0 0 -0.049999997 0 0\n"},
        {"ceiling pushes down", "reset\nadd 0 120 0 120\nstep 1\ndump\n",
         "0 0 120 0 120 0 0 0 -20.0098095 0 0 -0.049999997 0 0\n"},
        {"floor rest", "reset\nadd 7 1 7 1\nstep 300\ndump\n",
         "0 7 -0.00980999973 7 -0.00980999973 0 0 0 0 0 0 -0.049999997 0 0\n"},
        {"obstacle pushes a particle from below down", "reset\nadd -40 9.5 -40 8.5\nstep 1\ndump\n",
         "0 -40 10.5 -40 9.5 0 1 0 -3.00980997 0 0 -0.049999997 0 0\n"},
        {"pointer attracts", "reset\nadd 10 75 10 75\nmotion 250 250\nbutton 0 0\nstep 1\ndump\n",
         "0 10 75 10 75 0 0 -0.0390625 -0.00980999973 0 0 -0.049999997 0 0\n"},
        {"middle drag exerts nothing",
         "reset\nadd 10 75 10 75\nbutton 1 0\nmotion 250 250\nstep 1\ndump\n",
         "0 10 75 10 75 0 0 0 -0.00980999973 0 0 -0.049999997 0 0\n"},
    });
}

TEST(TraceTool, RefusesUnreadableLinesKeepingEarlierOutput) {
    const std::string prefix = "reset\nadd 1 2 1 2\ndump\n";  // one dump line before the fault
    const char* bad[] = {
        "jump 3",
        "step",
        "step 1 2",
        "step -1",
        "step 1.5",
        "step +",
        "step 4294967296",
        "step 99999999999999999999999",
        "step x",
        "step +-3",
        "step 1e3",
        "step 0x10",
        "button 0 -",
        "motion 1",
        "motion 1 2 3",
        "motion 2147483648 0",
        "motion 0.5 0",
        "button 0",
        "button left down",
        "add 1 2 3",
        "add 1 2 3 4 5",
        "add 1 2 3 nan",
        "add 1 2 3 inf",
        "add 1 2 3 0x10",
        "add 1 2 3 1e39",
        "add 1000000.1 2 3 4",
        "add 1 2 3 -3.4e38",
        "add . 2 3 4",
        "add 1e 2 3 4",
        "dump now",
        "reset all",
        "STEP 1",
        "window 0 500",
        "window 500 0",
        "window -1 500",
        "window 1000001 500",
        "window 500 1000001",
        "window 500",
        "window 500 500 500",
        "window 1.5 500",
        "restart now",
        "digest 1",
        "digest please",
        "step\x01 1",
        "dump#",
        "step 1#2",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::string script = prefix;
        script.append(line).append("\nstep 1\ndump\n");
        const ToolRun run = runToolOn(script, "");  // from standard input: "line N"
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(countLines(run.out), 1u);  // the dump before the fault stays, nothing after
        EXPECT_EQ(run.out.rfind("0 1 2 1 2 ", 0), 0u);
        EXPECT_EQ(countLines(run.err), 1u);
        EXPECT_EQ(run.err.rfind("plivora-trace: line 4: ", 0), 0u) << run.err;
        if (std::string(line).find('\x01') == std::string::npos) {
            std::string quoted = "\"";
            quoted.append(line).push_back('"');
            EXPECT_NE(run.err.find(quoted), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find("\\x01"), std::string::npos) << run.err;  // shown escaped
        }
    }
}

TEST(TraceTool, AcceptsTheEdgesOfEveryRange) {
    const ToolRun run = runToolOn(
        "step 0\nmotion -2147483648 2147483647\nbutton 9 -5\nadd -0 +1.5 2e-3 -4E+1\n"
        "step +3\nbutton +1 -0\nadd 1e-46 -1e-40 1000000 -1e6\nstep 1   # three steps\n"
        "window 1 1000000\nmotion 0 0\nwindow 1000000 1\n  restart \n"
        "\t step   0  \r\n#comment\n   \ndump\ndigest\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(countLines(run.out), 502u);
    const std::string digest = run.out.substr(run.out.rfind("digest"));
    EXPECT_EQ(digest.size(), 26u) << digest;  // "digest 0x", 16 hex digits, the line's end
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef", 9), 25u) << digest;
}

TEST(TraceTool, DigestIsTheGoldenRunsAndFollowsTheState) {
    EXPECT_EQ(runToolOn("step 1000\ndigest\n").out,
              "digest " + goldenDigestText("block-after-1000-steps") + "\n");
    EXPECT_NE(runToolOn("step 999\ndigest\n").out, runToolOn("step 1000\ndigest\n").out);
}

// What a recorded session relies on: restart is the start again, pointer and buttons
// included, but the window keeps its size; and motion maps through the size it has.
TEST(TraceTool, RestartStartsAgainAndWindowSizesMapMotion) {
    const auto printOf = [](const char* script) { return runToolOn(script).out; };
    expectEachPrints({
        {"restart forgets the block's motion and the buttons",
         "step 40\nbutton 2 0\nmotion 100 400\nstep 5\nrestart\nstep 30\ndigest\n",
         printOf("step 30\ndigest\n")},
        {"restart puts the pointer back out of reach",
         "motion 250 430\nrestart\nbutton 0 0\nstep 30\ndigest\n",
         printOf("button 0 0\nstep 30\ndigest\n")},
        {"restart keeps the window's size",
         "window 700 400\nstep 10\nrestart\nmotion 490 330\nbutton 0 0\nstep 30\ndigest\n",
         printOf("window 700 400\nmotion 490 330\nbutton 0 0\nstep 30\ndigest\n")},
        {"500 x 500 is the size at the start",
         "window 500 500\nmotion 300 450\nbutton 0 0\nstep 30\ndigest\n",
         printOf("motion 300 450\nbutton 0 0\nstep 30\ndigest\n")},
    });
    // The same pixel in another window size is another force centre.
    EXPECT_NE(runToolOn("window 700 400\nmotion 350 360\nbutton 0 0\nstep 30\ndigest\n").out,
              runToolOn("motion 350 360\nbutton 0 0\nstep 30\ndigest\n").out);
}

// Motion maps through the window's size, against points worked out by hand: pixel (x, y) of
// a W x H window is the world point drawn there, ((x - W / 2) / W * 100, (H - y) / H * 150),
// which the 500 x 500 window at the start has at pixel (250 + 5 X, 500 - Y / 0.3). Every
// window here is far from square, so that a width taken for a height shows.
TEST(TraceTool, MotionMapsThroughTheWindowsSizeAsWorkedOutByHand) {
    struct Case {
        const char* name;
        const char* script;
        float x, y;         // the world point
        const char* at500;  // the same point at the starting size
    };
    const Case cases[] = {
        {"700 x 400", "window 700 400\nmotion 490 320\n", 20, 30, "motion 350 400\n"},
        {"400 x 700", "window 400 700\nmotion 200 560\n", 0, 30, "motion 250 400\n"},
        {"1000 x 250", "window 1000 250\nmotion 350 200\n", -15, 30, "motion 175 400\n"},
        {"2 x 600000", "window 2 600000\nmotion 1 540000\n", 0, 15, "motion 250 450\n"},
        {"the last of two motions", "window 700 400\nmotion 0 0\nmotion 490 320\n", 20, 30,
         "motion 350 400\n"},
        {"restart keeps the size", "window 700 400\nstep 10\nrestart\nmotion 490 320\n", 20, 30,
         "motion 350 400\n"},
        {"a window line maps only the motion after it", "motion 350 400\nwindow 700 400\n", 20, 30,
         "motion 350 400\n"},
        {"back to 500 x 500", "window 700 400\nwindow 500 500\nmotion 350 400\n", 20, 30,
         "motion 350 400\n"},
    };
    const std::string pull = "button 0 0\nstep 30\ndigest\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out, error;
        ASSERT_EQ(runTraceScript(c.script, out, error), 0) << error;
        EXPECT_FLOAT_EQ(pointerX, c.x);
        EXPECT_FLOAT_EQ(pointerY, c.y);
        const ToolRun run = runToolOn(c.script + pull);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, runToolOn(c.at500 + pull).out);
        EXPECT_NE(run.out, runToolOn("step 30\ndigest\n").out);  // the pull reached the liquid
    }
}

TEST(TraceTool, HelpPrintsTheScriptLanguage) {
    const ToolRun run = runToolOn("", "--help");
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"usage: plivora-trace", "step N", "motion X Y", "button B S",
                             "window W H", "restart", "reset", "add X Y PX PY", "dump", "digest"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

// A store crowded far past what the block ever holds grows the tool's pair storage on its first
// step; its dump must still be the plain pair-by-pair form's, to the bit.
TEST(TraceTool, ACrowdedLargeStoreMatchesThePlainForm) {
    SceneRandom random{21};
    std::string script = "reset\n";
    for (int k = 0; k < 800; ++k) {
        const float x = random.uniform(-2.5f, 2.5f), y = random.uniform(1, 6);
        script += "add " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x) +
                  " " + std::to_string(y) + "\n";
    }
    std::string expected, why, ignored;
    ASSERT_EQ(runTraceScript(script, ignored, why), 0) << why;
    for (int k = 0; k < 3; ++k)
        stepParticlesPlain();
    ASSERT_TRUE(runTraceLine("dump", expected, why)) << why;

    const ToolRun run = runToolOn(script + "step 3\ndump\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(countLines(run.out), 800u);
    EXPECT_TRUE(run.out == expected) << "the tool's dump differs from the plain form's";
}

// The example script of docs/scripts.md, as it stands there, is a script the tool runs.
TEST(TraceTool, RunsTheDocumentedExampleAsItStands) {
    const std::string example = documentedExample();
    EXPECT_NE(example.find("step "), std::string::npos) << example;
    const ToolRun run = runToolOn(example);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1, 9), "digest 0x");
}

// The sessions the site ships end at their frozen digests, which docs/web.md gives, in its words.
TEST(TraceTool, TheShippedSessionsEndAtTheDigestsTheDocsGive) {
    const std::string notes = readFile(PLIVORA_SOURCE_DIR "/docs/web.md");
    const std::string sessions[][2] = {
        {"docs/sessions/first.trace", "digest " + goldenDigestText("shipped-session")},
        {"docs/sessions/stir.trace", "digest " + goldenDigestText("shipped-stir-session")},
    };
    for (const auto& [path, digest] : sessions) {
        SCOPED_TRACE(path);
        const ToolRun run = runToolWith("'" PLIVORA_SOURCE_DIR "/" + path + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, digest + "\n");
        const std::string said = "`" + digest + "`, as `plivora-trace " + path + "` says";
        EXPECT_NE(notes.find(said), std::string::npos) << said;
    }
}

TEST(TraceTool, RefusesFilesItCannotRead) {
    for (const char* path : {"/nonexistent/plivora.trace", "/"}) {
        SCOPED_TRACE(path);
        const ToolRun run = runToolOn("", path);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
