// Hostile and huge input: messages that say where and quote safely, any length of input in
// bounded memory, a clean end when a store does not fit, and the fast form's memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/memory_limit.hpp"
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

// The memory the process may use is what is available, not what the machine has: the least
// of MemAvailable, the limits the process runs under, and each control group's limit less what
// the group uses (its inactive file cache, which the kernel gives back first, not counted), in
// either form of the control groups' file system; a value of "max", a file or a field missing,
// bounds nothing. Read from a folder laid out as the system's, under a resident set's limit
// of the test's choosing (the kernel does not enforce it, so setting it changes nothing else).
TEST(RecordMemory, TheProcessMayUseWhatIsAvailableNotWhatTheMachineHas) {
    constexpr size_t MiB = size_t{1} << 20;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        getrlimit(resource, &limit);
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (rlim_t{2} << 30))
            GTEST_SKIP() << "this process's own limits are below the cases' figures";
    }
    const auto mib = [](size_t n) { return std::to_string(n * MiB); };
    const std::string meminfo =
        "MemTotal:       99999999 kB\nMemFree:          100000 kB\n"
        "MemAvailable:     307200 kB\nBuffers:            1000 kB\n";
    // A control group's files as the kernel lays them out, in the first form (v1) or the
    // unified one (v2); a file whose text is "" is not there.
    struct Group {
        bool v2;
        std::string path;  // from the hierarchy's root, "" for the root itself
        std::string limit, usage, stat = "";
    };
    struct Case {
        const char* name;
        size_t residentMiB;
        std::string meminfo, cgroup;  // /proc/meminfo and /proc/self/cgroup, "" for none
        std::vector<Group> groups;
        size_t expectedMiB;
    };
    const std::string unlimited = "9223372036854771712";  // the first form's word for none
    const Case cases[] = {
        {"MemAvailable below the limits", 400, meminfo, "", {}, 300},
        {"a limit below MemAvailable", 200, meminfo, "", {}, 200},
        {"a v1 group's limit less its usage",
         400,
         meminfo,
         "5:cpu:/elsewhere\n4:memory:/a/b\n0::/\n",
         {{false, "/a/b", mib(500), mib(350)}},
         150},
        {"a v1 group above, the one with least room; its own unlimited",
         400,
         meminfo,
         "4:memory:/a/b\n",
         {{false, "/a/b", unlimited, mib(100)},
          {false, "/a", mib(1024), mib(900)},
          {false, "", unlimited, mib(20000)}},
         124},
        {"a v1 group's inactive file cache given back",
         400,
         meminfo,
         "4:memory:/a\n",
         {{false, "/a", mib(500), mib(450),
           "cache 1\ninactive_file 7\ntotal_inactive_file " + mib(200) +
               "\ntotal_active_file 5\n"}},
         250},
        {"a v2 group's memory.max less memory.current, its inactive file cache given back",
         400,
         meminfo,
         "0::/g/h\n",
         {{true, "/g/h", mib(256), mib(106), "anon 3\ninactive_file " + mib(50) + "\n"},
          {true, "/g", "max", mib(5000)}},
         200},
        {"v2 groups with no limit, \"max\"",
         400,
         meminfo,
         "0::/g\n",
         {{true, "/g", "max", mib(100)}},
         300},
        {"a group using more than its limit leaves nothing",
         400,
         meminfo,
         "0::/g\n",
         {{true, "/g", mib(100), mib(150)}},
         0},
        {"a group's limit without its usage: the limit alone",
         400,
         meminfo,
         "4:memory:/a\n",
         {{false, "/a", mib(250), ""}},
         250},
        {"a group's files missing, or not numbers",
         400,
         meminfo,
         "4:memory:/a\n0::/b\n",
         {{false, "/a", "lots", mib(9)}, {true, "/b", "12x", ""}},
         300},
        {"no MemAvailable (an older kernel), no groups",
         400,
         "MemTotal: 99999999 kB\nMemFree: 100 kB\n",
         "",
         {},
         400},
        {"no files at all", 400, "", "", {}, 400},
    };
    struct rlimit resident {};
    ASSERT_EQ(getrlimit(RLIMIT_RSS, &resident), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = scratchPath("system");
        std::filesystem::remove_all(root);
        const auto lay = [&](const std::string& path, const std::string& text) {
            if (text.empty()) return;
            std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
            std::ofstream(root + path, std::ios::binary) << text;
        };
        lay("/proc/meminfo", c.meminfo);
        lay("/proc/self/cgroup", c.cgroup);
        for (const Group& group : c.groups) {
            const std::string dir =
                (group.v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory") + group.path;
            lay(dir + (group.v2 ? "/memory.max" : "/memory.limit_in_bytes"),
                group.limit.empty() ? "" : group.limit + "\n");
            lay(dir + (group.v2 ? "/memory.current" : "/memory.usage_in_bytes"),
                group.usage.empty() ? "" : group.usage + "\n");
            lay(dir + "/memory.stat", group.stat);
        }
        const struct rlimit chosen = {c.residentMiB * MiB, resident.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_RSS, &chosen), 0);
        const size_t may = memoryTheProcessMayUse(root);
        setrlimit(RLIMIT_RSS, &resident);
        EXPECT_EQ(may, c.expectedMiB * MiB) << may / double(MiB) << " MiB";
    }
    std::filesystem::remove_all(scratchPath("system"));
}

// How a child of this process ended that ran the tool, and what it used.
struct ChildRun {
    int status = 0;
    struct rusage usage {};
};

// The tool run on `arguments` in a child of this process, once `prepare` has run there (a
// limit set, a group joined; false ends the child with 126): its output to /dev/null, its
// messages to the file `err`, or to this process's own where `err` is "".
ChildRun runToolInChild(const std::vector<std::string>& arguments, const std::string& err,
                        const std::function<bool()>& prepare = {}) {
    std::vector<char*> argv = {const_cast<char*>(PLIVORA_TRACE_TOOL)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (prepare && !prepare()) _exit(126);
        dup2(open("/dev/null", O_WRONLY), 1);
        if (!err.empty()) dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        execv(PLIVORA_TRACE_TOOL, argv.data());
        _exit(127);
    }
    ChildRun run;
    wait4(child, &run.status, 0, &run.usage);
    return run;
}

// 50,000 particles at one point: 1.25 billion pairs, 25 GB of records.
void writeCrowd(const std::string& path) {
    std::string script = "reset\n";
    for (int k = 0; k < 50000; ++k)
        script += "add 0 50 0 50\n";
    script += "step 1\ndigest\n";
    std::ofstream(path, std::ios::binary) << script;
}

// A crowd whose records would outgrow the memory the process may use is refused before they
// do, from the limits the process runs under, not only when an allocation fails: here the
// resident set's limit, which the kernel itself never enforces (as with the physical memory,
// the out-of-memory killer would end the tool first, with no word said). 50,000 particles at
// one point have 1.25 billion pairs, 25 GB of records; the address space's limit only keeps a
// tool that ignores the resident set's from growing past it on this machine.
TEST(TraceTool, ACrowdIsRefusedWithinTheMemoryTheProcessMayUse) {
    if (kSanitized) GTEST_SKIP() << "limits on memory do not mix with the sanitizer";
    const std::string path = scratchPath("crowd.trace"), err = scratchPath("crowd-err");
    writeCrowd(path);
    constexpr long kResidentLimitKiB = 512 * 1024;
    for (const char* level : {"portable", "auto"}) {
        SCOPED_TRACE(level);
        const ChildRun run = runToolInChild({"--instruction-set", level, path}, err, [] {
            const struct rlimit resident = {kResidentLimitKiB * 1024, kResidentLimitKiB * 1024};
            const struct rlimit space = {rlim_t{3} << 30, rlim_t{3} << 30};
            return setrlimit(RLIMIT_RSS, &resident) == 0 && setrlimit(RLIMIT_AS, &space) == 0;
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
        EXPECT_EQ(readFile(err), "plivora-trace: out of memory at line 50002\n");
        std::printf("%s: peak %ld KiB under a resident limit of %ld KiB\n", level,
                    run.usage.ru_maxrss, kResidentLimitKiB);
        EXPECT_LE(run.usage.ru_maxrss, kResidentLimitKiB);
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
    const ChildRun run = runToolInChild({path}, err, [] {
        const struct rlimit resident = {kResidentLimitKiB * 1024, kResidentLimitKiB * 1024};
        return setrlimit(RLIMIT_RSS, &resident) == 0;
    });
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << readFile(err);
    std::remove(path.c_str()), std::remove(err.c_str());
}

// The process's group in the memory hierarchy of the first form of control groups, where a
// group of a test's own can be made beneath it (as root); "" where there is none.
std::string memoryGroupFolder() {
    std::ifstream groups("/proc/self/cgroup");
    std::string number, controllers, path;
    while (std::getline(groups, number, ':') && std::getline(groups, controllers, ':') &&
           std::getline(groups, path)) {
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "memory") return "/sys/fs/cgroup/memory" + (path == "/" ? "" : path);
    }
    return "";
}

bool writeTo(const std::string& path, const std::string& text) {
    const int file = open(path.c_str(), O_WRONLY);
    if (file < 0) return false;
    const bool written = write(file, text.data(), text.size()) == ssize_t(text.size());
    return close(file) == 0 && written;
}

// Where the memory is a control group's, the crowd is refused within what the group has left,
// not within its whole limit: in a group of 1 GiB, half of it held by another process,
// the tool, with no limit of its own, says so in words. Bound by the group's limit alone, it
// grew past what was left and the group's out-of-memory killer ended it, with no word said.
TEST(TraceTool, ACrowdIsRefusedWithinWhatItsControlGroupLeaves) {
    if (kSanitized) GTEST_SKIP() << "limits on memory do not mix with the sanitizer";
    const std::string parent = memoryGroupFolder();
    std::string group = parent + "/plivora-test-XXXXXX";  // a name of its own, not the pid's
    if (parent.empty() || access(parent.c_str(), W_OK) != 0 || mkdtemp(group.data()) == nullptr)
        GTEST_SKIP() << "no memory control group of the first form can be made here (as root)";
    constexpr size_t kHeld = size_t{512} << 20;
    int ready[2] = {-1, -1}, release[2] = {-1, -1};
    pid_t holder = -1;
    struct Cleanup {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{[&] {
        if (release[1] >= 0) close(release[1]);  // the holder's read ends: it exits
        if (holder > 0) waitpid(holder, nullptr, 0);
        for (int tries = 0; rmdir(group.c_str()) != 0 && errno == EBUSY && tries < 200; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }};
    ASSERT_TRUE(writeTo(group + "/memory.limit_in_bytes", std::to_string(size_t{1} << 30)));
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    holder = fork();
    if (holder == 0) {
        close(ready[0]), close(release[1]);
        if (!writeTo(group + "/cgroup.procs", std::to_string(getpid()))) _exit(1);
        // Touched after joining, so that the group is charged for every page.
        void* held =
            mmap(nullptr, kHeld, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (held == MAP_FAILED) _exit(1);
        for (size_t at = 0; at < kHeld; at += 4096)
            static_cast<volatile char*>(held)[at] = 1;
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        while (read(release[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]), close(release[0]);
    ready[1] = release[0] = -1;
    char byte = 0;
    const bool holding = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    ASSERT_TRUE(holding) << "the process that holds half of the group did not start";
    const std::string usage = readFile(group + "/memory.usage_in_bytes");
    ASSERT_GE(std::stoull(usage), kHeld) << "the group is not charged for what is held in it";

    const std::string path = scratchPath("grouped-crowd.trace"), err = scratchPath("grouped-err");
    writeCrowd(path);
    const ChildRun run = runToolInChild({path}, err, [&] {
        // The one the group's killer picks, if it grows past what is left: not the holder.
        return writeTo("/proc/self/oom_score_adj", "1000") &&
               writeTo(group + "/cgroup.procs", std::to_string(getpid()));
    });
    std::printf("peak %ld KiB in a group of 1 GiB with 512 MiB held beside it\n",
                run.usage.ru_maxrss);
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    ASSERT_EQ(waitpid(holder, nullptr, WNOHANG), 0) << "the holder was ended";
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(readFile(err), "plivora-trace: out of memory at line 50002\n");
    std::remove(path.c_str()), std::remove(err.c_str());
}

// The tool's peak resident memory in KiB for `script` at `level`, from the kernel's count.
long peakKiB(const std::string& script, const char* level) {
    const std::string path = scratchPath("peak.trace");
    std::ofstream(path, std::ios::binary) << script;
    const ChildRun run = runToolInChild({"--instruction-set", level, path}, "");
    std::remove(path.c_str());
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 ? run.usage.ru_maxrss : -1;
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
