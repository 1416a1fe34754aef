// The script's limits at their edges: for each, the value at the limit, one past it and one
// inside, through the trace tool (from a file and from standard input), the replay's player
// and the reader they share. The expected lines and messages are written out by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "documents.hpp"
#include "script/format.hpp"
#include "script/limits.hpp"
#include "script/player.hpp"
#include "script/read.hpp"
#include "script/read_file.hpp"
#include "tool_runner.hpp"

namespace {

// The tool on `script` from a file and from standard input: the runs and the name each
// message gives the script ("FILE:" or "line ").
struct BothRuns {
    ToolRun fromFile, fromStdin;
    std::string path;
};

BothRuns runBothWays(const std::string& script) {
    BothRuns runs;
    runs.path = scratchPath("limits.trace");
    std::ofstream(runs.path, std::ios::binary) << script;
    runs.fromFile = runToolOn("", runs.path);
    runs.fromStdin = runToolWith("", runs.path);
    std::remove(runs.path.c_str());
    return runs;
}

// A line of exactly `length` bytes, without its '\n', that takes one step.
std::string stepLineOf(std::size_t length) {
    std::string line = "step 1 #";
    line.append(length - line.size(), 'x');
    return line;
}

TEST(ScriptLimits, ALineHasAtMost65536Bytes) {
    const std::string twoSteps = runToolOn("step 2\ndigest\n").out;
    ASSERT_EQ(twoSteps.rfind("digest 0x", 0), 0u);
    // Before the long line: nothing, a short line (the long one then straddles the reader's
    // 64 KiB buffer), and a line that fills that buffer to its last byte.
    struct Before {
        const char* name;
        std::string text;
        std::size_t steps;
    };
    std::string fullBuffer(65536, '-');
    fullBuffer.front() = '#', fullBuffer.back() = '\n';
    const Before befores[] = {{"first line", "", 0},
                              {"after a short line", "step 1\n", 1},
                              {"after a buffer's worth", fullBuffer, 0}};
    struct Case {
        std::size_t length;
        bool accepted;
    };
    const Case cases[] = {{65535, true}, {65536, true}, {65537, false}, {200000, false}};
    for (const Before& before : befores) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << before.name << ", " << c.length << " bytes");
            const std::string line = stepLineOf(c.length);
            const std::string tail = before.steps == 1 ? "digest\n" : "step 1\ndigest\n";
            const std::string script = before.text + line + "\n" + tail;
            const std::size_t number = before.text.empty() ? 1 : 2;
            const BothRuns runs = runBothWays(script);
            const std::string said = std::to_string(number) + ": line longer than 65536 bytes \"" +
                                     line.substr(0, 60) + "\"...\n";
            for (const ToolRun* run : {&runs.fromFile, &runs.fromStdin}) {
                const bool file = run == &runs.fromFile;
                SCOPED_TRACE(file ? "from a file" : "from standard input");
                if (c.accepted) {
                    EXPECT_EQ(run->status, 0) << run->err;
                    EXPECT_EQ(run->out, twoSteps);
                    EXPECT_EQ(run->err, "");
                } else {
                    EXPECT_EQ(run->status, 2);
                    EXPECT_EQ(run->out, "");
                    EXPECT_EQ(run->err, "plivora-trace: " +
                                            (file ? runs.path + ":" : std::string("line ")) + said);
                }
            }
            std::string error;
            EXPECT_EQ(loadPlayback(script, "plivora-replay", "s.trace", error), c.accepted);
            if (!c.accepted) {
                EXPECT_EQ(error + "\n", "plivora-replay: s.trace:" + said);
            }
        }
    }
    // The last line at the limit without a '\n' after it.
    EXPECT_EQ(runToolOn("step 1\n" + stepLineOf(65536)).status, 0);
    EXPECT_EQ(runToolOn("step 1\n" + stepLineOf(65537)).status, 2);
}

// A NUL byte within the first 4096 bytes means no script at all; later, it is a bad line like
// any other (or a comment's byte), however the bytes before it are split into lines.
TEST(ScriptLimits, BinaryDataCountsInTheFirst4096Bytes) {
    struct Case {
        const char* name;
        std::string script;
        int status;
        std::string says;  // after "PROGRAM: ", with FILE for the file's name
    };
    const auto blankLinesThenNul = [](std::size_t blank) {
        return std::string(blank, '\n') + '\0' + "\n";
    };
    const auto commentThenNul = [](std::size_t length) {
        std::string script(length, '-');
        script[0] = '#';
        return script.append(1, '\0').append("\ndigest\n");
    };
    const Case cases[] = {
        {"NUL at byte 4094 after blank lines", blankLinesThenNul(4094), 2,
         "FILE is not a trace script (binary data at byte 4094)"},
        {"NUL at byte 4095 after blank lines", blankLinesThenNul(4095), 2,
         "FILE is not a trace script (binary data at byte 4095)"},
        {"NUL at byte 4096 after blank lines", blankLinesThenNul(4096), 2,
         "FILE:4097: unknown command \"\\x00\""},
        {"NUL at byte 4095 in a comment", commentThenNul(4095), 2,
         "FILE is not a trace script (binary data at byte 4095)"},
        {"NUL at byte 4096 in a comment", commentThenNul(4096), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BothRuns runs = runBothWays(c.script);
        const auto named = [&](const std::string& program, const std::string& file) {
            if (c.says.empty()) return std::string();
            std::string said = program + ": " + c.says + "\n";
            const std::size_t at = said.find("FILE");
            const bool line = said.compare(at + 4, 1, ":") == 0;
            said.replace(at, line && file.empty() ? 5 : 4,
                         file.empty() ? (line ? "line " : "standard input") : file);
            return said;
        };
        EXPECT_EQ(runs.fromFile.status, c.status);
        EXPECT_EQ(runs.fromFile.err, named("plivora-trace", runs.path));
        EXPECT_EQ(runs.fromStdin.status, c.status);
        EXPECT_EQ(runs.fromStdin.err, named("plivora-trace", ""));
        std::string error;
        EXPECT_EQ(admitWholeScript(c.script, "plivora-replay", "s.trace", error) &&
                      loadPlayback(c.script, "plivora-replay", "s.trace", error),
                  c.status == 0);
        if (c.status != 0) {
            EXPECT_EQ(error + "\n", named("plivora-replay", "s.trace"));
        }
    }
}

// A refused line is quoted whole up to 60 bytes of the input, however long their escapes.
TEST(ScriptLimits, AQuoteHoldsSixtyBytesOfTheLine) {
    const auto times = [](std::size_t count, const std::string& text) {
        std::string all;
        for (std::size_t k = 0; k < count; ++k)
            all += text;
        return all;
    };
    struct Case {
        std::string line, quoted;
    };
    const Case cases[] = {
        {"flow" + times(55, "a"), "\"flow" + times(55, "a") + "\""},
        {"flow" + times(56, "a"), "\"flow" + times(56, "a") + "\""},
        {"flow" + times(57, "a"), "\"flow" + times(56, "a") + "\"..."},
        {"flow" + times(56, "\x7f"), "\"flow" + times(56, "\\x7f") + "\""},
        {"flow" + times(57, "\x7f"), "\"flow" + times(56, "\\x7f") + "\"..."},
        {"flow \"a\\b\"", "\"flow \\\"a\\\\b\\\"\""},  // a quote and a backslash escaped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.size());
        const ToolRun run = runToolOn(c.line + "\n", "");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "plivora-trace: line 1: unknown command " + c.quoted + "\n");
    }
}

// Every number's range, at both ends, in each of its places on the line.
TEST(ScriptLimits, NumbersAtTheEdgesOfTheirRanges) {
    struct Case {
        const char* line;
        const char* readsAs;  // the line as the recorder would write the command read
        const char* why;      // or the reason it is refused
    };
    const char* const range = "number out of range";
    const char* const beyond = "coordinate beyond 1000000 either way";
    const Case cases[] = {
        {"step 4294967295", "step 4294967295", nullptr},
        {"step 4294967294", "step 4294967294", nullptr},
        {"step 4294967296", nullptr, range},
        {"step 0", "step 0", nullptr},
        {"step -1", nullptr, range},
        {"window 1 1000000", "window 1 1000000", nullptr},
        {"window 1000000 1", "window 1000000 1", nullptr},
        {"window 2 999999", "window 2 999999", nullptr},
        {"window 0 500", nullptr, range},
        {"window 500 0", nullptr, range},
        {"window 1000001 500", nullptr, range},
        {"window 500 1000001", nullptr, range},
        {"motion 2147483647 -2147483648", "motion 2147483647 -2147483648", nullptr},
        {"motion -2147483647 2147483646", "motion -2147483647 2147483646", nullptr},
        {"motion 2147483648 0", nullptr, range},
        {"motion 0 -2147483649", nullptr, range},
        {"button -2147483648 2147483647", "button -2147483648 2147483647", nullptr},
        {"button 0 2147483648", nullptr, range},
        {"motion +3 -3", "motion 3 -3", nullptr},
        {"motion +-3 0", nullptr, "not a whole number"},
        {"button 0 +-1", nullptr, "not a whole number"},
        {"add 1000000 -1000000 -1000000 1000000", "add 1000000 -1000000 -1000000 1000000", nullptr},
        {"add 999999.9375 -999999.9375 0 0", "add 999999.938 -999999.938 0 0", nullptr},
        {"add 1000000.0625 0 0 0", nullptr, beyond},
        {"add 0 -1000000.0625 0 0", nullptr, beyond},
        {"add 0 0 1000000.0625 0", nullptr, beyond},
        {"add 0 0 0 -1000000.0625", nullptr, beyond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TraceCommand command;
        std::string why;
        const bool read = readTraceLine(c.line, command, why);
        EXPECT_EQ(read, c.readsAs != nullptr) << why;
        if (c.readsAs != nullptr) {
            EXPECT_EQ(formatTraceCommand(command), c.readsAs);
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
}

// What is wrong with reading a script whole at the sizes around 256 MiB, or nothing.
std::string wholeScriptProblems() {
    constexpr std::size_t kLimit = std::size_t{256} << 20;
    const std::string path = scratchPath("whole.trace");
    std::string problems;
    const auto expect = [&](bool holds, std::size_t size, const std::string& what) {
        if (!holds) problems += std::to_string(size) + " bytes: " + what + "\n";
    };
    for (const std::size_t size : {kLimit - 1, kLimit, kLimit + 1}) {
        const bool fits = size <= kLimit;
        {
            // Comment lines, then a sparse rest of NUL bytes: past the first 4 KiB they are
            // bytes like any other to the whole read, and cost no disk.
            const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const std::string start = std::string(4095, '#') + "\n";
            const bool made =
                file >= 0 &&
                write(file, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                ftruncate(file, static_cast<off_t>(size)) == 0;
            if (file >= 0) close(file);
            expect(made, size, "the file could not be made");
            std::string text, problem;
            const bool read = readWholeScript(path.c_str(), "w.trace", text, problem);
            expect(read == fits, size, "read whole: " + problem);
            expect(!fits || text.size() == size, size, "read " + std::to_string(text.size()));
            expect(fits || problem ==
                               "w.trace is larger than 256 MiB, more than any script "
                               "this reads whole",
                   size, "the file's message: " + problem);
        }
        {
            std::string text(size, '#');
            for (std::size_t end = 65535; end < size; end += 65536)
                text[end] = '\n';
            std::string error;
            const bool loaded = admitWholeScript(text, "plivora-replay", "s.trace", error) &&
                                loadPlayback(std::move(text), "plivora-replay", "s.trace", error);
            expect(loaded == fits, size, "loaded: " + error);
            expect(fits || error ==
                               "plivora-replay: s.trace is larger than 256 MiB, more than any "
                               "script this reads whole",
                   size, "the text's message: " + error);
            playback = Playback{};
        }
    }
    std::remove(path.c_str());
    return problems;
}

// The replay reads a script whole: 256 MiB at most, from a file or handed over as text. In a
// process of its own: the memory it takes would otherwise stay with this one, and with the
// peak memory of every tool this one starts after it.
TEST(ScriptLimits, AWholeScriptHasAtMost256MiB) {
    const auto run = [] {
        const std::string problems = wholeScriptProblems();
        std::fputs(problems.c_str(), stderr);
        std::exit(problems.empty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "^$");
}

// Every "N KiB" and "N MiB" in a text (std::regex is avoided: GCC 12 warns inside it under
// the sanitizers' optimization, and warnings are errors).
std::vector<std::string> sizesIn(const std::string& text) {
    std::vector<std::string> sizes;
    for (std::size_t at = text.find("iB"); at != std::string::npos; at = text.find("iB", at + 1)) {
        if (at < 3 || (text[at - 1] != 'K' && text[at - 1] != 'M') || text[at - 2] != ' ') continue;
        std::size_t digits = at - 2;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
            --digits;
        if (digits < at - 2) sizes.push_back(text.substr(digits, at + 2 - digits));
    }
    return sizes;
}

// The manual pages and the documents beside the README say each limit in the table's words,
// where they say it.
TEST(ScriptLimits, TheDocumentsSayEachLimitAsTheTableDoes) {
    const auto words = [](const ScriptLimit& limit) { return std::string(limit.words); };
    const struct {
        const char* document;
        std::string says;
    } cases[] = {
        {"docs/man/plivora-trace.1", "A line is at most " + words(kLineLimit) + " bytes."},
        {"docs/man/plivora-trace.1", "steps (0 to " + words(kStepsLimit) + "), without drawing"},
        {"docs/man/plivora-trace.1", "(1 to " + words(kWindowLimit) + " a side;"},
        {"docs/man/plivora-trace.1", "each within " + words(kCoordinateLimit) + " either way"},
        {"docs/man/plivora-replay.1", "A script over " + words(kWholeScriptLimit) +
                                          ", or with binary data in its first " +
                                          words(kBinaryCheckLimit) + ", is refused too."},
        {"docs/man/plivora-trace.1",
         "A file with a NUL byte in its first " + words(kBinaryCheckLimit) + " is refused"},
        {"docs/scripts.md", "coordinates within " + words(kCoordinateLimit) + " either way"},
        {"docs/scripts.md", "so does a line over " + words(kLineLimit) +
                                " bytes, or a file with "
                                "binary data in its first " +
                                words(kBinaryCheckLimit)},
        {"docs/web.md", "a script over " + words(kWholeScriptLimit) + " is refused"},
        {"docs/web.md", "holds one larger than " + words(kWholeScriptLimit) + ", says so"},
        {"docs/scripts.md", "every 250 steps, within " + words(kSnapshotLimit) + " in all"},
        {"docs/man/plivora-replay.1",
         "playing, all of it while paused), "
         "within " +
             words(kSnapshotLimit) + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_NE(documentText(c.document).find(c.says), std::string::npos) << c.says;
    }
    // And no size in a manual page or the scripts' document that is not one of the table's.
    for (const char* page :
         {"docs/man/plivora-trace.1", "docs/man/plivora-replay.1", "docs/scripts.md"})
        for (const std::string& size : sizesIn(documentText(page)))
            EXPECT_TRUE(size == kWholeScriptLimit.words || size == kBinaryCheckLimit.words ||
                        size == kSnapshotLimit.words)
                << page << " says " << size;
}

// --help and the messages say the limits in the table's words.
TEST(ScriptLimits, TheHelpAndTheMessagesSayEachLimitAsTheTableDoes) {
    const ToolRun help = runToolOn("", "--help");
    for (const ScriptLimit* limit : {&kLineLimit, &kStepsLimit, &kWindowLimit, &kCoordinateLimit}) {
        EXPECT_NE(help.out.find(std::string(limit->words)), std::string::npos) << limit->words;
    }
    EXPECT_EQ(tooLargeMessage("s.trace"), "s.trace is larger than " +
                                              std::string(kWholeScriptLimit.words) +
                                              ", more than any script this reads whole");
    TraceCommand command;
    std::string why;
    EXPECT_FALSE(readTraceLine(std::string(kLineLimit.value + 1, ' '), command, why));
    EXPECT_EQ(why, "line longer than " + std::string(kLineLimit.words) + " bytes");
    EXPECT_FALSE(readTraceLine("add 1000000.1 0 0 0", command, why));
    EXPECT_EQ(why, "coordinate beyond " + std::string(kCoordinateLimit.words) + " either way");
}

}  // namespace
