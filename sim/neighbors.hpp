// The neighbour pass: every pair once; pairs closer than the interaction radius add to both
// densities and are recorded, in increasing j, in the lower-index particle's list.
#pragma once

#include <cstdint>

// Which kernels the pass uses. Every choice accepts the same pairs with the same weights, so
// results are bit-identical; Auto takes the widest one this CPU has.
enum class RowKernel { Auto, Portable, Sse2, Avx2 };
extern RowKernel rowKernel;

bool rowKernelAvailable(RowKernel kernel);
bool neighborsUseAvx2();  // the kernel Auto or the setting picks is the AVX2 one

void findNeighbors();

// The pairs the latest findNeighbors accepted, in the order of the lists: particle i's pairs
// are rowStart[i] .. rowStart[i + 1] - 1. Valid until the next findNeighbors; the relaxation
// of the same step reads them instead of walking the lists record by record.
struct AcceptedPairs {
    const uint32_t* i;
    const uint32_t* j;
    const float* dx;  // the separation b - a of each pair, as the lists' owners see it
    const float* dy;
    const float* r;
    const float* q;
    const float* weights;  // q2, q3 of pair m at 2m, 2m + 1
    const uint32_t* rowStart;
    uint32_t rows;
    uint32_t count;
};
AcceptedPairs acceptedPairs();
