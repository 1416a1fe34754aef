/*
 * Instantiates the shared kernels once per emulated lane type.
 */
#include "kernels_emulated.hpp"

#include "lanes_emulated.hpp"
#include "sim/fast/kernels_once.hpp"

// Const would make this file-local without the included header's extern declaration.
const Kernels kEmulatedKernels[4] = {
    kernels::of<emulated::Lanes<4, false>>(),  // as SSE2's
    kernels::of<emulated::Lanes<4>>(),         // as NEON's and WebAssembly's
    kernels::of<emulated::Lanes<8>>(), kernels::of<emulated::Lanes<16>>()};
