// Hostile and huge input: messages that say where and quote safely, any length of input in
// bounded memory, a clean end when a store does not fit, and the fast form's memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "scene_random.hpp"
#include "tool_runner.hpp"

namespace {

// A file is named with its line; a quote is cut at 60 bytes and shows every byte outside
// printable ASCII (controls, C1, UTF-8, bidi overrides) as \xNN; a line over 64 KiB is
// refused by number; a NUL near the start means the file is no script at all.
TEST(TraceTool, MessagesSayWhereAndQuoteSafely) {
    const std::string path = scratchPath("named.trace");
    struct Case {
        const char* name;
        std::string script;
        std::string says;  // the whole first line of standard error, but for the file name
    };
    const std::string longLine = "step " + std::string(70000, '7');
    const Case cases[] = {
        {"file and line", "step 1\nstepp 5\n", "FILE:2: unknown command \"stepp 5\"\n"},
        {"C1 control, its UTF-8 form and a bidi override", "step 1\n\x9b \xc2\x9b \xe2\x80\xae\n",
         "FILE:2: unknown command \"\\x9b \\xc2\\x9b \\xe2\\x80\\xae\"\n"},
        {"cut at 60 bytes", "flow " + std::string(100, 'a') + "\n",
         "FILE:1: unknown command \"flow " + std::string(55, 'a') + "\"...\n"},
        {"longer than 64 KiB", "dump\n" + longLine + "\n",
         "FILE:2: line longer than 65536 bytes \"step " + std::string(55, '7') + "\"...\n"},
        {"NUL in the first 4 KB", "dump\nstep" + std::string(1, '\0') + " 1\n",
         "FILE is not a trace script (binary data at byte 9)\n"},
        {"NUL later is a bad line", std::string(5000, '#') + "\nstep" + std::string(1, '\0') + "\n",
         "FILE:2: unknown command \"step\\x00\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary) << c.script;
        const ToolRun run = runToolOn("", path);
        std::string expected = "plivora-trace: " + c.says;
        expected.replace(expected.find("FILE"), 4, path);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, expected);
    }
    std::remove(path.c_str());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer reserves more address space than any limit
#else
constexpr bool kSanitized = false;
#endif

// Runs `command | plivora-trace ARGS` under a limit on the address space, in KiB.
ToolRun runLimited(const std::string& input, const std::string& arguments, long limitKiB) {
    const std::string out = scratchPath("limited-out"), err = scratchPath("limited-err");
    const std::string command = "ulimit -v " + std::to_string(limitKiB) + "; (" + input + ") | '" +
                                PLIVORA_TRACE_TOOL + "' " + arguments + " > '" + out + "' 2> '" +
                                err + "'";
    ToolRun run;
    const int raw = std::system(("sh -c \"" + command + "\"").c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out), run.err = readFile(err);
    std::remove(out.c_str()), std::remove(err.c_str());
    return run;
}

// Any length of input runs in bounded memory, a line at a time; binary input is refused at
// once; a store that does not fit in memory ends with one line, never an abort.
TEST(TraceTool, HugeAndHostileInputMeetsBoundedMemory) {
    if (kSanitized) GTEST_SKIP() << "address-space limits do not mix with the sanitizer";
    const ToolRun endless = runToolOn("", "/dev/zero");
    EXPECT_EQ(endless.status, 2);
    EXPECT_EQ(endless.err,
              "plivora-trace: /dev/zero is not a trace script (binary data at byte 0)\n");

    // 1.5 GB of lines through 1 GB of address space: read whole, it could not fit.
    const ToolRun longInput = runLimited(
        "yes '# a comment line of thirty bytes' | head -n 50000000; echo digest", "", 1000000);
    EXPECT_EQ(longInput.status, 0) << longInput.err;
    EXPECT_EQ(longInput.out.rfind("digest 0x", 0), 0u) << longInput.out;

    // 20,000 coincident particles: 200 million pairs, whose records cannot fit in 1 GB.
    const std::string crowd =
        "(echo reset; yes 'add 0 50 0 50' | head -n 20000; echo 'step 1'; echo digest)";
    for (const char* level : {"portable", "auto"}) {
        SCOPED_TRACE(level);
        const ToolRun full = runLimited(crowd, std::string("--instruction-set ") + level, 1000000);
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "plivora-trace: out of memory at line 20002\n");
    }
}

// A crowd whose records would outgrow the memory the process may use is refused before they
// do, from the limits the process runs under, not only when an allocation fails: here the
// resident set's limit, which the kernel itself never enforces (as with the physical memory,
// the out-of-memory killer would end the tool first, with no word said). 50,000 particles at
// one point have 1.25 billion pairs, 25 GB of records; the address space's limit only keeps a
// tool that ignores the resident set's from growing past it on this machine.
TEST(TraceTool, ACrowdIsRefusedWithinTheMemoryTheProcessMayUse) {
    if (kSanitized) GTEST_SKIP() << "limits on memory do not mix with the sanitizer";
    std::string script = "reset\n";
    for (int k = 0; k < 50000; ++k)
        script += "add 0 50 0 50\n";
    script += "step 1\ndigest\n";
    const std::string path = scratchPath("crowd.trace"), err = scratchPath("crowd-err");
    std::ofstream(path, std::ios::binary) << script;
    constexpr long kResidentLimitKiB = 512 * 1024;
    for (const char* level : {"portable", "auto"}) {
        SCOPED_TRACE(level);
        const pid_t child = fork();
        if (child == 0) {
            const struct rlimit resident = {kResidentLimitKiB * 1024, kResidentLimitKiB * 1024};
            const struct rlimit space = {rlim_t{3} << 30, rlim_t{3} << 30};
            setrlimit(RLIMIT_RSS, &resident);
            setrlimit(RLIMIT_AS, &space);
            const int quiet = open("/dev/null", O_WRONLY);
            const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(quiet, 1), dup2(errors, 2);
            execl(PLIVORA_TRACE_TOOL, PLIVORA_TRACE_TOOL, "--instruction-set", level, path.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(readFile(err), "plivora-trace: out of memory at line 50002\n");
        std::printf("%s: peak %ld KiB under a resident limit of %ld KiB\n", level, usage.ru_maxrss,
                    kResidentLimitKiB);
        EXPECT_LE(usage.ru_maxrss, kResidentLimitKiB);
    }
    // What is freed is counted back: crowds of 90 MB of records, one after another, eight
    // times past the limit in all, each within it.
    std::string again;
    for (int round = 0; round < 8; ++round) {
        again += "reset\n";
        for (int k = 0; k < 3000; ++k)
            again += "add 0 50 0 50\n";
        again += "step 1\n";
    }
    std::ofstream(path, std::ios::binary) << again << "digest\n";
    const pid_t child = fork();
    if (child == 0) {
        const struct rlimit resident = {kResidentLimitKiB * 1024, kResidentLimitKiB * 1024};
        setrlimit(RLIMIT_RSS, &resident);
        const int quiet = open("/dev/null", O_WRONLY);
        const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(quiet, 1), dup2(errors, 2);
        execl(PLIVORA_TRACE_TOOL, PLIVORA_TRACE_TOOL, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(err);
    std::remove(path.c_str()), std::remove(err.c_str());
}

// The tool's peak resident memory in KiB for `script` at `level`, from the kernel's count.
long peakKiB(const std::string& script, const char* level) {
    const std::string path = scratchPath("peak.trace");
    std::ofstream(path, std::ios::binary) << script;
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        execl(PLIVORA_TRACE_TOOL, PLIVORA_TRACE_TOOL, "--instruction-set", level, path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    std::remove(path.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// The fast form's working storage is bounded by a chunk of pairs, not by all of them, and its
// lists grow by less than doubling: on large spread stores and on a crowded one it holds at
// most half as much again as the plain form.
TEST(TraceTool, TheFastFormNeedsLittleMoreMemoryThanThePlain) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's own memory would swamp the figures";
    struct Case {
        const char* name;
        int count;
        float width, bottom, height;
    };
    const Case cases[] = {{"20,000 spread over the basin and the view", 20000, 100, 1, 148},
                          {"20,000 filling the basin, x -50..50, y 0..100", 20000, 100, 0, 100},
                          {"5,000 crowded into 10 x 10", 5000, 10, 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRandom random{31};
        std::string script = "reset\n";
        for (int k = 0; k < c.count; ++k) {
            const float x = random.uniform(-c.width / 2, c.width / 2);
            const float y = random.uniform(c.bottom, c.bottom + c.height);
            script += "add " + std::to_string(x) + " " + std::to_string(y) + " " +
                      std::to_string(x) + " " + std::to_string(y) + "\n";
        }
        script += "step 2\n";
        const long plain = peakKiB(script, "portable"), fast = peakKiB(script, "auto");
        ASSERT_GT(plain, 0);
        ASSERT_GT(fast, 0);
        std::printf("%s: plain %ld KiB, fast %ld KiB\n", c.name, plain, fast);
        EXPECT_LE(static_cast<double>(fast), 1.5 * static_cast<double>(plain));
    }
}

}  // namespace
