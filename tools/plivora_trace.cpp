// plivora-trace [--instruction-set LEVEL] [SCRIPT]: runs a trace script (see script/command.hpp)
// from the file, or from standard input, and prints what it asks for. Exit 0, or 2 on a bad
// command line or an unreadable file or line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "script/command.hpp"
#include "script/read_file.hpp"
#include "script/run.hpp"
#include "sim/instruction_set.hpp"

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

int main(int argc, char** argv) {
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "--help") == 0) {
        if (argc > 2) return refuse("--help takes no arguments");
        std::printf(
            "%s\nRuns the liquid headless from the initial block, reading a script from\n"
            "SCRIPT or from standard input, and prints what it asks for.\n\n"
            "Script lines:\n%s\nExit status: 0 on success, 2 on a bad command line or an\n"
            "unreadable file or line (a message names the line).\n",
            usage().c_str(), kTraceLanguage);
        return 0;
    }
    if (next < argc && std::strcmp(argv[next], "--instruction-set") == 0) {
        if (next + 1 >= argc) return refuse("--instruction-set needs a level");
        const char* wanted = argv[next + 1];
        const std::optional<InstructionSet> level = parseInstructionSet(wanted);
        if (!level) return refuse(std::string("no instruction-set level ") + wanted);
        if (!useInstructionSet(*level)) {
            std::fprintf(stderr, "plivora-trace: this processor cannot run the %s instructions\n",
                         wanted);
            return 2;
        }
        next += 2;
    }
    if (next < argc && argv[next][0] == '-' && argv[next][1] != '\0')
        return refuse(std::string("unknown option ") + argv[next]);
    if (argc - next > 1) return refuse("one script at most");

    std::string script, problem;
    const char* name = next < argc ? argv[next] : nullptr;
    if (!readWholeFile(name, script, problem)) {
        std::fprintf(stderr, "plivora-trace: cannot read %s: %s\n", name ? name : "standard input",
                     problem.c_str());
        return 2;
    }
    std::string err;
    const int status = runTraceScript(
        script, [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); },
        err);
    std::fflush(stdout);
    std::fputs(err.c_str(), stderr);
    if (std::ferror(stdout) && status == 0) {
        std::fprintf(stderr, "plivora-trace: cannot write the output\n");
        return 1;
    }
    return status;
}
