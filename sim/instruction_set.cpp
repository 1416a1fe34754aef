/*
 * Keeps one requested level and resolves it anew on each query to a level that can run here. Names
 * are parsed by comparing them with the printed ones, so both directions share one spelling.
 */
#include "sim/instruction_set.hpp"

#include "sim/simd.hpp"

static InstructionSet requestedLevel = InstructionSet::Auto;

bool instructionSetAvailable(InstructionSet level) {
    if (level == InstructionSet::Avx2) return cpuHasAvx2();
    if (level == InstructionSet::Sse2) return kFastFormBuilt;
    return true;
}

bool useInstructionSet(InstructionSet level) {
    if (!instructionSetAvailable(level)) return false;
    requestedLevel = level;
    return true;
}

InstructionSet activeInstructionSet() {
    const InstructionSet level = requestedLevel;
    // Auto counts as available, so without the first test it would be returned unresolved.
    if (level != InstructionSet::Auto && instructionSetAvailable(level)) return level;
    if (cpuHasAvx2()) return InstructionSet::Avx2;
    return kFastFormBuilt ? InstructionSet::Sse2 : InstructionSet::Portable;
}

const char* instructionSetName(InstructionSet level) {
    switch (level) {
        case InstructionSet::Portable:
            return "portable";
        case InstructionSet::Sse2:
            return "sse2";
        case InstructionSet::Avx2:
            return "avx2";
        case InstructionSet::Auto:
            break;
    }
    // Reached by Auto and by a value outside the enumeration.
    return "auto";
}

std::optional<InstructionSet> parseInstructionSet(std::string_view name) {
    // The match is exact, case included: "AVX2" gives nullopt.
    for (const InstructionSet level : kInstructionSets)
        if (name == instructionSetName(level)) return level;
    return std::nullopt;
}
