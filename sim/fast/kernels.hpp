// The fast form's three kernels at one width: the row cull, the measure and the pushes. Each
// is written once (kernels_once.hpp) and compiled for every width the platform has, the wide
// ones in translation units of their own with their own flags. They take plain pointers into
// the working storage, so that no inline function is shared between those units and the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/constants.hpp"

// The double nearest 1/6: 1 - r * kInverseKernelRange and 1 - r / kKernelRange, both in double
// and rounded to float, are the same float for every float r from 0 to 6.
inline constexpr double kInverseKernelRange = 1.0 / kKernelRange;

// What the pushes read: a chunk's pairs.
struct PushInputs {
    const float* pressures;  // pressure, nearPressure of particle k at 2k, 2k + 1
    const uint32_t *pairI, *pairJ;
    const float *pairDx, *pairDy, *pairDist, *pairQ;
    const float* weights;  // q2, q3 of pair m at 2m, 2m + 1
    uint32_t count;
};

// Where the radius test appends a row's pairs: each array from the chunk's end on.
struct PairRecords {
    uint32_t *pairI, *pairJ;
    float *pairDx, *pairDy, *pairR2;
};

struct Kernels {
    uint32_t lanes;
    // Rows i to i + 3 (or row i alone) against their partners from i + 1 to end - 1: row i + r's
    // partners that pass both axis culls, in increasing j, from out + r * stride on (a store
    // may spill up to `lanes` entries past them); counts[r] receives how many, and the `lanes`
    // entries after them hold i + r where there is a radius kernel.
    void (*cullFourRows)(const float* xs, const float* ys, uint32_t i, uint32_t end, uint32_t* out,
                         size_t stride, uint32_t counts[4]);
    void (*cullOneRow)(const float* xs, const float* ys, uint32_t i, uint32_t end, uint32_t* out,
                       size_t stride, uint32_t counts[1]);
    // Row i's `count` survivors of the culls, in increasing j, measured as the plain form
    // measures them (the same float differences, r2 in double rounded once); those strictly
    // inside the radius appended to `out` from `at` on (whole registers: a store may spill up to
    // `lanes` entries past them). positions holds x, y of particle k at 2k, 2k + 1; the
    // `lanes` partners past the count must hold i, as the culls leave them. Returns the new end.
    // None (nullptr) at four lanes, which measure the survivors one at a time (cull.cpp).
    uint32_t (*keepInsideRadius)(const float* positions, uint32_t i, const uint32_t* partners,
                                 uint32_t count, const PairRecords& out, uint32_t at);
    // Pairs 0 to count - 1: r from r2, q, and q2, q3 side by side.
    void (*measure)(const float* pairR2, uint32_t count, float* pairDist, float* pairQ,
                    float* weights);
    // Every pair's push ddx, ddy to pushes[2m], pushes[2m + 1].
    void (*pushes)(const PushInputs& pairs, float* pushes);
};

// Each width's kernels, where the platform builds it; every array they read or write carries
// slack past its count (kWidestLanes x 4 floats at least).
extern const Kernels kKernelsFourLanes;  // SSE2, NEON or WebAssembly SIMD
extern const Kernels kKernelsAvx2;       // x86-64 only
extern const Kernels kKernelsAvx512;     // x86-64 only

// The active instruction-set level's kernels (the four lanes' under the portable level).
const Kernels& activeKernels();
// The fast form runs `kernels` instead, whatever the level, until given nullptr: for the tests,
// which run the kernels at every width, also those this processor lacks, in plain C++.
void substituteKernels(const Kernels* kernels);
