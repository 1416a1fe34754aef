// The kernels at four lanes: SSE2, NEON or WebAssembly SIMD, whichever the platform has.
#include "sim/fast/lanes4.hpp"

#ifdef PLIVORA_FAST
#include "sim/fast/kernels_once.hpp"

const Kernels kKernelsFourLanes = kernels::of<lanes4::Lanes>();
#endif
