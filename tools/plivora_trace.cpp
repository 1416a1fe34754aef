// plivora-trace [--instruction-set LEVEL] [SCRIPT]: runs a trace script (see script/command.hpp)
// from the file, or from standard input, a line at a time, and prints what it asks for.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "script/command.hpp"
#include "script/gate.hpp"
#include "script/run.hpp"
#include "sim/fast/instruction_set.hpp"

static std::string usage() {
    std::string levels;
    for (const InstructionSet level : kInstructionSets) {
        if (!levels.empty()) levels += '|';
        levels += instructionSetName(level);
    }
    return "usage: plivora-trace [--instruction-set " + levels + "] [SCRIPT]\n";
}

static int refuse(const std::string& message) {
    std::fprintf(stderr, "plivora-trace: %s\n%s", message.c_str(), usage().c_str());
    return 2;
}

static void printHelp() {
    std::printf(
        "%s\nRuns the liquid headless from the initial block, reading a script from SCRIPT\n"
        "or from standard input a line at a time, and prints what it asks for.\n\n"
        "Script lines:\n%s\nOptions: -h, --help this text; --version the version.\n"
        "Exit status: 0 on success; 1 when the output cannot be written or memory runs out;\n"
        "2 on a bad command line, an unreadable file or line (the message names the line).\n",
        usage().c_str(), kTraceLanguage.c_str());
}

// What was printed must reach the output: a full disk is a failure, never a success.
static int flushOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "plivora-trace: cannot write the output\n");
        return status == 0 ? 1 : status;
    }
    return status;
}

// Runs the script a line at a time as it is read, so any length runs in bounded memory.
static int runScript(const char* path) {
    const std::string name = path ? shownName(path) : "standard input";
    std::FILE* in = path ? std::fopen(path, "rb") : stdin;
    if (in == nullptr) {
        std::fprintf(stderr, "plivora-trace: cannot read %s: %s\n", name.c_str(),
                     std::strerror(errno));
        return 2;
    }
    std::string err;
    const int status = runTraceInput(
        in, name, path ? name : "",  // standard input's lines are "line N"
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }, err);
    std::fputs(err.c_str(), stderr);
    if (path) std::fclose(in);
    return flushOutput(status);
}

int main(int argc, char** argv) {
    int next = 1;
    const auto is = [&](const char* option) {
        return next < argc && std::strcmp(argv[next], option) == 0;
    };
    if (is("--help") || is("-h")) {
        if (argc > 2) return refuse(std::string(argv[next]) + " takes no arguments");
        printHelp();
        return flushOutput(0);
    }
    if (is("--version")) {
        if (argc > 2) return refuse("--version takes no arguments");
        std::printf("plivora-trace %s\n", PLIVORA_VERSION);
        return flushOutput(0);
    }
    if (is("--instruction-set")) {
        if (next + 1 >= argc) return refuse("--instruction-set needs a level");
        const char* wanted = argv[next + 1];
        const std::optional<InstructionSet> level = parseInstructionSet(wanted);
        if (!level) return refuse("no instruction-set level " + shownName(wanted));
        if (!useInstructionSet(*level)) {
            std::fprintf(stderr, "plivora-trace: this processor cannot run the %s instructions\n",
                         wanted);
            return 2;
        }
        next += 2;
    }
    if (next < argc && argv[next][0] == '-' && argv[next][1] != '\0')
        return refuse("unknown option " + shownName(argv[next]));
    if (argc - next > 1) return refuse("one script at most");
    return runScript(next < argc ? argv[next] : nullptr);
}
