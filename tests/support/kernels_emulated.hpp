// The kernels written once, at 4 (with and without the radius kernel), 8 and 16 lanes of
// plain C++ (lanes_emulated.hpp).
#pragma once

#include "sim/fast/kernels.hpp"

extern const Kernels kEmulatedKernels[4];
