// The platform's four lanes, which every processor of it has: the fast form's base level and
// the vocabulary of the stages around the kernels (pairs of floats, the records' stores).
#pragma once

#include "sim/fast/platform.hpp"

#if defined(PLIVORA_FAST_X86)
#include "sim/fast/lanes4_sse2.hpp"
namespace lanes4 = sse2;
#elif defined(PLIVORA_FAST_NEON)
#include "sim/fast/lanes4_neon.hpp"
namespace lanes4 = neon;
#elif defined(PLIVORA_FAST_WASM)
#include "sim/fast/lanes4_wasm.hpp"
namespace lanes4 = simd128;
#endif
