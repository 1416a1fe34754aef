#include "sim/instruction_set.hpp"

#include "sim/vector.hpp"

InstructionSet requestedInstructionSet = InstructionSet::Auto;

bool instructionSetAvailable(InstructionSet level) {
    if (level == InstructionSet::Avx2) return cpuHasAvx2();
    if (level == InstructionSet::Sse2) return kHaveSse2;
    return true;
}

bool useInstructionSet(InstructionSet level) {
    if (!instructionSetAvailable(level)) return false;
    requestedInstructionSet = level;
    return true;
}

InstructionSet activeInstructionSet() {
    const InstructionSet level = requestedInstructionSet;
    if (level != InstructionSet::Auto && instructionSetAvailable(level)) return level;
    if (cpuHasAvx2()) return InstructionSet::Avx2;
    return kHaveSse2 ? InstructionSet::Sse2 : InstructionSet::Portable;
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
    return "auto";
}
