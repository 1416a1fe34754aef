// The neighbour pass: every pair once; pairs closer than the interaction radius add to both
// densities and are recorded, in increasing j, in the lower-index particle's list.
#pragma once

#include <cstdint>

// Which axis-cull kernel the pass uses. Every kernel accepts the same pairs, so results are
// bit-identical; Auto takes the widest one this CPU has.
enum class CullKernel { Auto, Portable, Sse2, Avx2 };
extern CullKernel cullKernel;

bool cullKernelAvailable(CullKernel kernel);

void findNeighbors();

// Writes, in increasing j, every j in [begin, end) whose partner passes both axis culls
// against (xi, yi); returns how many. xs and ys must be readable up to end + 7.
using CullRow = uint32_t (*)(const float* xs, const float* ys, uint32_t begin, uint32_t end,
                             float xi, float yi, uint32_t* out);
uint32_t cullRowPortable(const float* xs, const float* ys, uint32_t begin, uint32_t end, float xi,
                         float yi, uint32_t* out);
uint32_t cullRowSse2(const float* xs, const float* ys, uint32_t begin, uint32_t end, float xi,
                     float yi, uint32_t* out);
uint32_t cullRowAvx2(const float* xs, const float* ys, uint32_t begin, uint32_t end, float xi,
                     float yi, uint32_t* out);
