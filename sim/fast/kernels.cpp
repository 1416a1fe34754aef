// Which width's kernels the active level runs.
#include "sim/fast/kernels.hpp"

#include "sim/fast/instruction_set.hpp"
#include "sim/fast/platform.hpp"

// Not owned: what it points to must outlive its use here.
static const Kernels* substitute = nullptr;

void substituteKernels(const Kernels* kernels) {
    substitute = kernels;
}

#ifdef PLIVORA_FAST
// Decided afresh at each call, so a changed level shows at the next.
const Kernels& activeKernels() {
    if (substitute) return *substitute;
    switch (activeInstructionSet()) {
#ifdef PLIVORA_FAST_X86
        case InstructionSet::Avx512:
            return kKernelsAvx512;
        case InstructionSet::Avx2:
            return kKernelsAvx2;
#endif
        // Sse2, Neon and Simd128 also land here; Auto never arrives.
        default:
            return kKernelsFourLanes;
    }
}
#endif
