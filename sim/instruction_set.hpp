// The instruction-set level the fast form of the step runs at. Every level gives the same
// results to the bit; Portable is the plain pair-by-pair form, the others its fast form with
// the culls (and, for AVX2, the pair values and pushes) eight or four at a time.
#pragma once

#include <optional>
#include <string_view>

// The fast form is built where 4-wide SSE2 vectors exist: on x86-64, and in WebAssembly with
// SIMD, which maps the same intrinsics. Elsewhere only the plain form is built.
#if defined(__x86_64__) || defined(_M_X64) || (defined(__wasm_simd128__) && defined(__SSE2__))
#define PLIVORA_SSE2 1
inline constexpr bool kFastFormBuilt = true;
#else
inline constexpr bool kFastFormBuilt = false;
#endif

enum class InstructionSet { Auto, Portable, Sse2, Avx2 };

// Every level, in the order the tools list them.
inline constexpr InstructionSet kInstructionSets[] = {
    InstructionSet::Auto, InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2};

bool instructionSetAvailable(InstructionSet level);  // this build and CPU can run it
// Chooses the level (Auto at start); one that cannot run here is refused (false) and the
// choice stays as it was, so no instruction the processor lacks is ever executed.
bool useInstructionSet(InstructionSet level);
InstructionSet activeInstructionSet();                 // Auto resolved to the widest
const char* instructionSetName(InstructionSet level);  // "auto", "portable", "sse2", "avx2"
std::optional<InstructionSet> parseInstructionSet(std::string_view name);  // by its name
