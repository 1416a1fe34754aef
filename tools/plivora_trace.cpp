// plivora-trace [--instruction-set LEVEL] [--] [SCRIPT|-]: runs a trace script (see
// script/command.hpp) from the file, or from standard input, a line at a time, and prints what
// it asks for. The command line reads as GNU tools': --instruction-set=LEVEL is the same as
// --instruction-set LEVEL, options may follow the script, -- ends them, - is standard input.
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
    return "usage: plivora-trace [--instruction-set " + levels + "] [--] [SCRIPT|-]\n";
}

static int refuse(const std::string& message) {
    std::fprintf(stderr, "plivora-trace: %s\n%s", message.c_str(), usage().c_str());
    return 2;
}

static void printHelp() {
    std::printf(
        "%s\nRuns the liquid headless from the initial block, reading a script from SCRIPT\n"
        "or from standard input (no SCRIPT, or -) a line at a time, and prints what it asks\n"
        "for.\n\n"
        "Script lines:\n%s\n"
        "Options:\n"
        "  --instruction-set LEVEL, --instruction-set=LEVEL\n"
        "                  the fast passes' level (auto: the widest this processor has);\n"
        "                  every level gives the same bytes\n"
        "  --              ends the options: what follows is the script's name\n"
        "  -h, --help      this text\n"
        "  --version       the version\n"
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
    const auto alone = [&](std::string_view option) {
        return option == "--help" || option == "-h" || option == "--version";
    };
    if (argc >= 2 && alone(argv[1])) {
        if (argc > 2) return refuse(std::string(argv[1]) + " takes no arguments");
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("plivora-trace %s\n", PLIVORA_VERSION);
        } else {
            printHelp();
        }
        return flushOutput(0);
    }
    const std::string_view levelOption = "--instruction-set";
    const char* wanted = nullptr;
    const char* script = nullptr;
    bool options = true;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == levelOption) {
            if (k + 1 >= argc) return refuse("--instruction-set needs a level");
            wanted = argv[++k];
        } else if (options && arg.starts_with(levelOption) && arg[levelOption.size()] == '=') {
            wanted = argv[k] + levelOption.size() + 1;
            if (*wanted == '\0') return refuse("--instruction-set needs a level");
        } else if (options && alone(arg)) {
            return refuse(std::string(arg) + " takes no arguments");
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return refuse("unknown option " + shownName(argv[k]));
        } else if (script != nullptr) {
            return refuse("one script at most");
        } else {
            script = argv[k];
        }
    }
    if (wanted) {
        const std::optional<InstructionSet> level = parseInstructionSet(wanted);
        if (!level) return refuse("no instruction-set level " + shownName(wanted));
        if (!useInstructionSet(*level)) {
            std::fprintf(stderr, "plivora-trace: this processor cannot run the %s instructions\n",
                         shownName(wanted).c_str());
            return 2;
        }
    }
    // "-" is standard input, as for every GNU tool; a file of that name is ./-.
    const bool fromInput = script == nullptr || std::strcmp(script, "-") == 0;
    return runScript(fromInput ? nullptr : script);
}
