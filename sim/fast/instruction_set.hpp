// The instruction-set level the fast form of the step runs at. Every level gives the same
// results to the bit; Portable is the plain pair-by-pair form, the others the fast form with
// its kernels four (SSE2, NEON, WebAssembly SIMD), eight (AVX2) or sixteen (AVX-512F) lanes
// wide.
#pragma once

#include <optional>
#include <string_view>

enum class InstructionSet { Auto, Portable, Sse2, Avx2, Avx512, Neon, Simd128 };

// Every level, in the order the tools list them; a build has those of its own platform.
inline constexpr InstructionSet kInstructionSets[] = {
    InstructionSet::Auto,   InstructionSet::Portable, InstructionSet::Sse2,   InstructionSet::Avx2,
    InstructionSet::Avx512, InstructionSet::Neon,     InstructionSet::Simd128};

bool instructionSetAvailable(InstructionSet level);  // this build and CPU can run it
// Chooses the level (Auto at start); one that cannot run here is refused (false) and the
// choice stays as it was, so no instruction the processor lacks is ever executed.
bool useInstructionSet(InstructionSet level);
InstructionSet activeInstructionSet();  // Auto resolved to the widest
// "auto", "portable", "sse2", "avx2", "avx512", "neon", "simd128"
const char* instructionSetName(InstructionSet level);
std::optional<InstructionSet> parseInstructionSet(std::string_view name);  // by its name
