// The kernels at sixteen lanes, built with -mavx512f alone; run only where the processor says
// it has AVX-512F.
#include "sim/fast/platform.hpp"

#ifdef PLIVORA_FAST_X86
#include "sim/fast/kernels_once.hpp"
#include "sim/fast/lanes16_avx512.hpp"

const Kernels kKernelsAvx512 = kernels::of<avx512::Lanes>();
#endif
