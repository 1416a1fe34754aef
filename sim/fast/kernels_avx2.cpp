// The kernels at eight lanes, built with -mavx2 alone; run only where the processor says it
// has AVX2.
#include "sim/fast/platform.hpp"

#ifdef PLIVORA_FAST_X86
#include "sim/fast/kernels_once.hpp"
#include "sim/fast/lanes8_avx2.hpp"

const Kernels kKernelsAvx2 = kernels::of<avx2::Lanes>();
#endif
