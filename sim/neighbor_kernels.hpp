// The vector kernels of the neighbour pass and the arrays they fill; see neighbors.cpp.
#pragma once

#include <cstdint>

// Pairs in visiting order (i increasing, then j increasing). The arrays need 32 slots of slack
// past any count for wide stores.
struct PairArrays {
    uint32_t* i;
    uint32_t* j;
    float* dx;  // filled by the culls
    float* dy;
    float* r;
    float* q;
    float* weights;  // q2, q3 of pair m at 2m, 2m + 1: the two densities are summed side by side
};

// Axis culls of particle i against partners begin..end-1 of the snapshot (padded with NaN so
// that lanes past the end never pass): appends i, j, dx, dy of every partner that passes both
// culls, in increasing j, from index `at` on; returns the new count.
using CullRow = uint32_t (*)(const float* xs, const float* ys, uint32_t i, uint32_t begin,
                             uint32_t end, const PairArrays& out, uint32_t at);

// Measures candidate pairs 0..count-1 and keeps, in order and packed to the front, those with
// r2 < 36, with r, q, q2, q3; returns how many it kept.
using MeasurePairs = uint32_t (*)(const PairArrays& pairs, uint32_t count);

uint32_t cullRowPortable(const float*, const float*, uint32_t, uint32_t, uint32_t,
                         const PairArrays&, uint32_t);
uint32_t cullRowSse2(const float*, const float*, uint32_t, uint32_t, uint32_t, const PairArrays&,
                     uint32_t);
uint32_t cullRowAvx2(const float*, const float*, uint32_t, uint32_t, uint32_t, const PairArrays&,
                     uint32_t);
uint32_t measurePairsPortable(const PairArrays& pairs, uint32_t count);
uint32_t measurePairsAvx2(const PairArrays& pairs, uint32_t count);
