// The one gate every reader of a script passes: binary data anywhere in the first 4 KiB is
// refused before any line runs, by the tool (file and pipe), the whole-script read and the
// player alike, in the same words; names in messages cannot act on a terminal or reorder text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/read_file.hpp"
#include "tool_runner.hpp"

namespace {

// Bytes from a fixed generator, none of them '\n' or NUL in the first `clean` of them, and a
// NUL at byte `nul`: a first line of random bytes that holds no NUL, as such a file may have.
std::string randomBytes(std::size_t size, std::size_t nul) {
    std::string bytes(size, ' ');
    unsigned state = 1;
    for (std::size_t k = 0; k < size; ++k) {
        state = state * 1103515245u + 12345u;
        const auto byte = static_cast<char>((state >> 16) & 0xff);
        bytes[k] = byte == '\0' || byte == '\n' ? 'x' : byte;
    }
    bytes[40] = '\n';
    bytes[nul] = '\0';
    return bytes;
}

TEST(ScriptGate, BinaryDataInTheFirst4KiBRunsNoLineInAnyReader) {
    struct Case {
        const char* name;
        std::string script;
        std::size_t where;
    };
    const Case cases[] = {
        {"a NUL on line 2 after a line that prints", "digest\n\x01\x02" + std::string(1, '\0'), 9},
        {"random bytes, no NUL on their first line", randomBytes(6000, 700), 700},
        {"the last byte checked", std::string(4095, '\n') + std::string(1, '\0'), 4095},
    };
    const std::string path = scratchPath("gate.trace");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary) << c.script;
        const std::string said =
            " is not a trace script (binary data at byte " + std::to_string(c.where) + ")";
        const ToolRun fromFile = runToolOn("", path);
        EXPECT_EQ(fromFile.status, 2);
        EXPECT_EQ(fromFile.out, "");  // not a line of it ran
        EXPECT_EQ(fromFile.err, "plivora-trace: " + path + said + "\n");
        const ToolRun fromPipe = runToolOn(c.script, "");
        EXPECT_EQ(fromPipe.out, "");
        EXPECT_EQ(fromPipe.err, "plivora-trace: standard input" + said + "\n");

        std::string text, problem;
        EXPECT_FALSE(readWholeScript(path.c_str(), "s.trace", text, problem));
        EXPECT_EQ(problem, "s.trace" + said);
        EXPECT_FALSE(admitWholeScript(c.script, "plivora-replay", "s.trace", problem));
        EXPECT_EQ(problem, "plivora-replay: s.trace" + said);
    }
    // One byte further is past the gate: that line is read as a line.
    std::ofstream(path, std::ios::binary) << std::string(4096, '\n') << '\0' << '\n';
    EXPECT_EQ(runToolOn("", path).err,
              "plivora-trace: " + path + ":4097: unknown command \"\\x00\"\n");
    std::remove(path.c_str());
}

TEST(ScriptGate, NamesShowNoControlOrReorderingCharacter) {
    struct Case {
        const char* name;
        std::string raw, shown, quoted;
    };
    const Case cases[] = {
        {"plain", "sessions/first.trace", "sessions/first.trace", "\"sessions/first.trace\""},
        {"UTF-8 letters stay", "caf\xc3\xa9.trace", "caf\xc3\xa9.trace", "\"caf\xc3\xa9.trace\""},
        {"escape sequence", "a\x1b[2Jb", "a\\x1b[2Jb", "\"a\\x1b[2Jb\""},
        {"DEL and C1 in UTF-8", "\x7f\xc2\x9b", "\\x7f\\xc2\\x9b", "\"\\x7f\\xc2\\x9b\""},
        {"right-to-left override",
         "evil\xe2\x80\xae"
         "exe.trace",
         "evil\\xe2\\x80\\xaeexe.trace", "\"evil\\xe2\\x80\\xaeexe.trace\""},
        {"isolate and mark",
         "\xe2\x81\xa6"
         "x\xe2\x80\x8f",
         "\\xe2\\x81\\xa6"
         "x\\xe2\\x80\\x8f",
         "\"\\xe2\\x81\\xa6"
         "x\\xe2\\x80\\x8f\""},
        {"not UTF-8", "\xff\xc3(\xe2\x80", "\\xff\\xc3(\\xe2\\x80", "\"\\xff\\xc3(\\xe2\\x80\""},
        {"quote and backslash", "a\"b\\c", "a\"b\\\\c", "\"a\\\"b\\\\c\""},
        {"newline", "a\nb", "a\\x0ab", "\"a\\x0ab\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownName(c.raw), c.shown);
        EXPECT_EQ(shownName(c.raw, true), c.quoted);
    }
}

// `code` as UTF-8.
std::string utf8(char32_t code) {
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xc0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        bytes += static_cast<char>(0xe0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    }
    return bytes;
}

// Every character that marks or reorders text, each of them, is shown as its bytes, and the
// characters beside each range are shown as they are.
TEST(ScriptGate, EveryDirectionalControlIsEscaped) {
    const char32_t reordering[] = {0x061c, 0x200e, 0x200f, 0x202a, 0x202b, 0x202c,
                                   0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069};
    const char32_t beside[] = {0x061b, 0x200d, 0x2010, 0x2029, 0x202f, 0x2070};
    const auto between = [](const std::string& middle) {
        std::string name = "a";
        name.append(middle);
        name.push_back('b');
        return name;
    };
    const auto escaped = [](const std::string& bytes) {
        std::string out;
        for (const char c : bytes) {
            char one[8];
            std::snprintf(one, sizeof one, "\\x%02x", static_cast<unsigned char>(c));
            out += one;
        }
        return out;
    };
    for (const char32_t code : reordering) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(code));
        EXPECT_EQ(shownName(between(utf8(code))), between(escaped(utf8(code))));
    }
    for (const char32_t code : beside) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(code));
        EXPECT_EQ(shownName(between(utf8(code))), between(utf8(code)));
    }
}

// The tool's messages show a file name as shownName does, whichever message it is.
TEST(ScriptGate, TheToolsMessagesEscapeTheFileName) {
    const std::string dir = scratchPath("");
    const std::string raw = dir + "a\x1b]0;owned\x07\xe2\x80\xae.trace";
    const std::string shown = dir + "a\\x1b]0;owned\\x07\\xe2\\x80\\xae.trace";
    struct Case {
        const char* name;
        std::string script;  // empty: no file at all
        std::string says;
    };
    const Case cases[] = {
        {"a bad line", "stepp\n", shown + ":1: unknown command \"stepp\""},
        {"binary data", std::string(1, '\0'),
         shown + " is not a trace script (binary data at byte 0)"},
        {"no such file", "", "cannot read " + shown + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.script.empty()) std::ofstream(raw, std::ios::binary) << c.script;
        const ToolRun run = runToolOn("", raw);
        std::remove(raw.c_str());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "plivora-trace: " + c.says + "\n");
    }
}

}  // namespace
