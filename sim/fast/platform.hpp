// Where the fast form of the step is built, the one place that asks: its four-lane level is
// SSE2 on x86-64, NEON on aarch64 and WebAssembly SIMD in the browser; x86-64 adds AVX2 and
// AVX-512F, chosen at run time. Elsewhere only the plain form is built.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#define PLIVORA_FAST_X86 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#define PLIVORA_FAST_NEON 1
#elif defined(__wasm_simd128__)
#define PLIVORA_FAST_WASM 1
#endif

#if defined(PLIVORA_FAST_X86) || defined(PLIVORA_FAST_NEON) || defined(PLIVORA_FAST_WASM)
#define PLIVORA_FAST 1
inline constexpr bool kFastFormBuilt = true;
#else
inline constexpr bool kFastFormBuilt = false;
#endif

// The widest vector the fast form loads or stores, in floats: the working storage's slack and
// the cull's spill are sized by it.
inline constexpr int kWidestLanes = 16;

// The vocabulary's operations: each a few instructions, inlined even in a Debug build, where a
// call per lane operation would make the fast form the slow one.
#define PLIVORA_LANES inline __attribute__((always_inline))
