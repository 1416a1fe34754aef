/*
 * Answers the benchmark program's own options, help and version, and holds its usage text.
 * answerOwnOptions scans the command line and returns an exit status when it has dealt with it, or
 * nullopt when neither option is there and the run may go on. The help is put together at run
 * time, since it names the instruction-set levels this processor has. Errors go to stderr, answers
 * to stdout.
 */
#include "bench/bench_options.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/fast/instruction_set.hpp"

namespace {

const char kUsage[] =
    "usage: plivora-bench [--benchmark_filter=REGEX] [--benchmark_OPTION=VALUE ...]\n"
    "       plivora-bench -h | --help | --version\n";

// The levels a fast benchmark is named after: every wide one; auto and portable are not run
// apart, since auto is one of these and portable is the plain form's loops over lanes.
std::string levelNames(bool availableOnly) {
    std::string names;
    for (const InstructionSet level : kInstructionSets) {
        if (level == InstructionSet::Auto || level == InstructionSet::Portable) continue;
        if (availableOnly && !instructionSetAvailable(level)) continue;
        // The separator goes before each name but the first, so two levels read "a, b" with
        // nothing trailing.
        names += names.empty() ? "" : ", ";
        names += instructionSetName(level);
    }
    // The help puts this in the middle of a sentence, so an empty list still needs a word.
    return names.empty() ? "none" : names;
}

void printHelp() {
    // This is a printf format: a literal percent sign added to the text must be doubled. The three
    // %s take, in order, the usage, all wide levels and the available ones; the temporary strings
    // live until the call returns.
    std::printf(
        "%s\n"
        "Measures one step of Plivora's 501-particle liquid: the fast passes at each\n"
        "instruction-set level this processor has against the plain pair-by-pair form, on\n"
        "the scene just after the initial block (Initial) and on the settled one 3000 steps\n"
        "later (Settled); the two side by side with their speed-up (SideBySide); the settled\n"
        "step with caches disturbed as a frame disturbs them, each stage of it on its own\n"
        "(Stages), and 3000 steps from the start (3000Steps).\n\n"
        "A fast benchmark is named NAME/LEVEL, LEVEL one of %s\n"
        "(this processor has %s); the plain form's are BM_PlainStepInitial,\n"
        "BM_PlainStepSettled and BM_Plain3000Steps. BM_StageTable, run first, prints each\n"
        "stage of the settled step at every level and the plain form, taking turns, as a table.\n"
        "Pick some with Google Benchmark's filter, a regular expression over the names:\n"
        "  plivora-bench --benchmark_filter=/avx2$       every fast benchmark at avx2\n"
        "  plivora-bench --benchmark_filter=StepSettled  the settled step, every level\n"
        "                                                and the plain form\n"
        "  plivora-bench --benchmark_list_tests          the names, without running them\n"
        "Every other --benchmark_ option goes to Google Benchmark as it is\n"
        "(--benchmark_repetitions=N, --benchmark_format=json, ...).\n\n"
        "Options: -h, --help this text; --version the version.\n"
        "Exit status: 0 on success; 1 when the help or version cannot be written; 2 on a bad\n"
        "command line.\n",
        kUsage, levelNames(false).c_str(), levelNames(true).c_str());
}

}  // namespace

std::optional<int> answerOwnOptions(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        const bool help = std::strcmp(argv[k], "-h") == 0 || std::strcmp(argv[k], "--help") == 0;
        const bool version = std::strcmp(argv[k], "--version") == 0;
        if (!help && !version) continue;
        // Help and version are answered only when alone, argc being 2 with the program's name.
        // With "--benchmark_filter=x --help" argc is 3, so the loop passes the filter, finds
        // --help at k = 2 and refuses it by name.
        if (argc > 2) {
            std::fprintf(stderr, "plivora-bench: %s takes no arguments\n%s", argv[k], kUsage);
            return kBadCommandLine;
        }
        if (help) {
            printHelp();
        } else {
            std::printf("plivora-bench %s\n", PLIVORA_VERSION);
        }
        // What was printed must reach the output: a full disk is a failure, said as such.
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        std::fputs("plivora-bench: cannot write the output\n", stderr);
        return 1;
    }
    // Reached with no arguments too; anything unrecognised is left to the caller.
    return std::nullopt;
}

// Prints only the usage; naming the bad argument and choosing the exit status stay with the
// caller.
void refuseCommandLine() {
    std::fputs(kUsage, stderr);
}
