// The kernels written once, at 4, 8 and 16 lanes of plain C++ (lanes_emulated.hpp).
#pragma once

#include "sim/fast/kernels.hpp"

extern const Kernels kEmulatedKernels[3];
