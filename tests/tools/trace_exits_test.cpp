// The trace tool's exit status and messages for every way a run ends: help and version, bad
// command lines, files it cannot read, output it cannot write (a full disk is never success).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tool_runner.hpp"

namespace {

struct Case {
    const char* name;
    std::string arguments;  // shell words; {S} is the script's path
    const char* script;     // the script's text
    std::string input;      // standard input, /dev/null when empty
    std::string output;     // standard output when not a scratch file, such as /dev/full
    int status;
    std::string err;  // the whole of standard error, {S} for the script's path
    bool usage;       // and then the usage line
    std::string out;  // the whole of standard output; of a help text, its start
};

std::string withScript(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find("{S}")) != std::string::npos;)
        text.replace(at, 3, path);
    return text;
}

TEST(TraceToolExits, StatusAndMessageForEveryEnding) {
    const std::string digest = runToolOn("digest\n").out;
    ASSERT_EQ(digest.size(), 26u);
    std::string dumps;
    for (int k = 0; k < 20; ++k)
        dumps += "dump\n";  // far more than an output buffer holds
    const std::string full = "/dev/full";
    const std::string cannotWrite = "plivora-trace: cannot write the output\n";
    const std::string version = std::string("plivora-trace ") + PLIVORA_VERSION + "\n";
    const Case cases[] = {
        {"help", "--help", "", "", "", 0, "", false, "usage: plivora-trace [--instruction-set "},
        {"short help", "-h", "", "", "", 0, "", false, "usage: plivora-trace"},
        {"help with more", "--help {S}", "", "", "", 2,
         "plivora-trace: --help takes no arguments\n", true, ""},
        {"short help with more", "-h x", "", "", "", 2, "plivora-trace: -h takes no arguments\n",
         true, ""},
        {"version", "--version", "", "", "", 0, "", false, version},
        {"version with more", "--version {S}", "", "", "", 2,
         "plivora-trace: --version takes no arguments\n", true, ""},
        {"level missing", "--instruction-set", "", "", "", 2,
         "plivora-trace: --instruction-set needs a level\n", true, ""},
        {"level unknown", "--instruction-set fastest {S}", "digest\n", "", "", 2,
         "plivora-trace: no instruction-set level fastest\n", true, ""},
        {"level portable", "--instruction-set portable {S}", "digest\n", "", "", 0, "", false,
         digest},
        {"level and standard input", "--instruction-set portable", "digest\n", "{S}", "", 0, "",
         false, digest},
        {"unknown option", "--verbose {S}", "digest\n", "", "", 2,
         "plivora-trace: unknown option --verbose\n", true, ""},
        {"two scripts", "{S} {S}", "digest\n", "", "", 2, "plivora-trace: one script at most\n",
         true, ""},
        {"no such file", "/nonexistent/x.trace", "", "", "", 2,
         "plivora-trace: cannot read /nonexistent/x.trace: No such file or directory\n", false, ""},
        {"standard input a folder", "", "", "/", "", 2,
         "plivora-trace: cannot read standard input: Is a directory\n", false, ""},
        {"a bad line", "{S}", "digest\nstepp\n", "", "", 2,
         "plivora-trace: {S}:2: unknown command \"stepp\"\n", false, digest},
        {"a line to a full disk", "{S}", "digest\n", "", full, 1, cannotWrite, false, ""},
        {"much output to a full disk", "{S}", dumps.c_str(), "", full, 1, cannotWrite, false, ""},
        {"from standard input to a full disk", "", "digest\n", "{S}", full, 1, cannotWrite, false,
         ""},
        {"nothing to a full disk", "{S}", "step 1\n", "", full, 0, "", false, ""},
        {"help to a full disk", "--help", "", "", full, 1, cannotWrite, false, ""},
        {"version to a full disk", "--version", "", "", full, 1, cannotWrite, false, ""},
        {"a bad line to a full disk", "{S}", "digest\nstepp\n", "", full, 2,
         "plivora-trace: {S}:2: unknown command \"stepp\"\n" + cannotWrite, false, ""},
    };
    const std::string path = scratchPath("exits.trace");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary) << c.script;
        const ToolRun run =
            runToolWith(withScript(c.arguments, path),
                        c.input.empty() ? "/dev/null" : withScript(c.input, path), c.output);
        EXPECT_EQ(run.status, c.status);
        const std::string err = withScript(c.err, path);
        if (c.usage) {
            EXPECT_EQ(run.err.substr(0, err.size()), err);
            const std::string usage = "usage: plivora-trace [--instruction-set ";
            EXPECT_EQ(run.err.compare(err.size(), usage.size(), usage), 0) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        } else {
            EXPECT_EQ(run.err, err);
        }
        if (c.out.rfind("usage: ", 0) == 0) {
            EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        } else {
            EXPECT_EQ(run.out, c.out);  // after a fault, only what came before it
        }
    }
    std::remove(path.c_str());
}

}  // namespace
