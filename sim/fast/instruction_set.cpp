/*
 * Keeps one process-wide choice of level and works out from it the level to run. A choice is
 * tested against the build's platform macros and the processor before it is stored, so reading it
 * back needs no second test. Auto is stored as itself and resolved anew at each query. The parser
 * searches the same names that the naming switch gives out, so the two cannot disagree.
 */
#include "sim/fast/instruction_set.hpp"

#include "sim/fast/platform.hpp"

static InstructionSet requestedLevel = InstructionSet::Auto;

bool instructionSetAvailable(InstructionSet level) {
    switch (level) {
        case InstructionSet::Auto:
        case InstructionSet::Portable:
            return true;
#ifdef PLIVORA_FAST_X86
        case InstructionSet::Sse2:
            return true;  // every x86-64 processor
        case InstructionSet::Avx2:
            return __builtin_cpu_supports("avx2");
        case InstructionSet::Avx512:
            return __builtin_cpu_supports("avx512f");
#endif
#ifdef PLIVORA_FAST_NEON
        case InstructionSet::Neon:
            return true;  // every aarch64 processor
#endif
#ifdef PLIVORA_FAST_WASM
        case InstructionSet::Simd128:
            return true;  // the module would not have loaded without it
#endif
        // A level of another platform has no case in this build and lands here, as Neon does on
        // x86-64.
        default:
            return false;
    }
}

bool useInstructionSet(InstructionSet level) {
    if (!instructionSetAvailable(level)) return false;
    requestedLevel = level;
    return true;
}

// The first available level wins, so the list must stay widest first: with AVX2 but no AVX-512F,
// Avx2 is returned.
InstructionSet activeInstructionSet() {
    if (requestedLevel != InstructionSet::Auto) return requestedLevel;
    // The widest this processor has.
    for (const InstructionSet level :
         {InstructionSet::Avx512, InstructionSet::Avx2, InstructionSet::Sse2, InstructionSet::Neon,
          InstructionSet::Simd128})
        if (instructionSetAvailable(level)) return level;
    // Reached only where no fast platform is compiled in.
    return InstructionSet::Portable;
}

const char* instructionSetName(InstructionSet level) {
    switch (level) {
        case InstructionSet::Portable:
            return "portable";
        case InstructionSet::Sse2:
            return "sse2";
        case InstructionSet::Avx2:
            return "avx2";
        case InstructionSet::Avx512:
            return "avx512";
        case InstructionSet::Neon:
            return "neon";
        case InstructionSet::Simd128:
            return "simd128";
        case InstructionSet::Auto:
            break;
    }
    return "auto";
}

// The match is exact, case included: "AVX2" gives nullopt.
std::optional<InstructionSet> parseInstructionSet(std::string_view name) {
    for (const InstructionSet level : kInstructionSets)
        if (name == instructionSetName(level)) return level;
    return std::nullopt;
}
