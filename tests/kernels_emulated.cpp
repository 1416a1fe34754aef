/*
 * Instantiates the kernels once per width, narrowest first: index 0 holds 4 lanes, index 2 holds
 * 16.
 */
#include "kernels_emulated.hpp"

#include "lanes_emulated.hpp"
#include "sim/fast/kernels_once.hpp"

const Kernels kEmulatedKernels[3] = {kernels::of<emulated::Lanes<4>>(),
                                     kernels::of<emulated::Lanes<8>>(),
                                     kernels::of<emulated::Lanes<16>>()};
