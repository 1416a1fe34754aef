#include "sim/fast/kernels.hpp"

#include "sim/fast/instruction_set.hpp"
#include "sim/fast/platform.hpp"

#ifdef PLIVORA_FAST
const Kernels& activeKernels() {
    switch (activeInstructionSet()) {
#ifdef PLIVORA_FAST_X86
        case InstructionSet::Avx512:
            return kKernelsAvx512;
        case InstructionSet::Avx2:
            return kKernelsAvx2;
#endif
        default:
            return kKernelsFourLanes;
    }
}
#endif
