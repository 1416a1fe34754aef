// The culls of the neighbour pass's fast form: every partner of every row is visited, a
// kernel's width at a time (kernels_once.hpp), four rows per sweep of their loads, and the
// same float differences as the plain form's are compared with the radius. A row's survivors
// are then measured a kernel's width at a time, and the pairs strictly inside the radius
// appended in increasing j, with their row, the very dx, dy that the culls compared and r2.
#include <cstddef>
#include <cstdint>

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/fast/kernels.hpp"
#include "sim/fast/neighbors_fast.hpp"
#include "sim/fast/platform.hpp"
#include "sim/fast/step_storage.hpp"

#ifdef PLIVORA_FAST

// Where no kernel does it (four lanes): the survivors of row i's culls, in increasing j,
// measured as the plain form measures them: the same float differences the culls compared, r2
// formed in double and rounded once. Those strictly inside the radius are appended to the
// pairs from `at` on, with no branch on the outcome; the new end is returned.
static uint32_t keepInsideRadiusOneByOne(StepStorage& s, uint32_t i, const uint32_t* partners,
                                         uint32_t count, uint32_t at) {
    const float *xs = s.xs.data(), *ys = s.ys.data();
    uint32_t *pairI = s.pairI.data(), *pairJ = s.pairJ.data();
    float *pairDx = s.pairDx.data(), *pairDy = s.pairDy.data(), *pairR2 = s.pairR2.data();
    const float xi = xs[i], yi = ys[i];
    for (uint32_t c = 0; c < count; ++c) {
        const uint32_t j = partners[c];
        const float dx = xs[j] - xi, dy = ys[j] - yi;
        const double dxd = dx, dyd = dy;
        const float r2 = static_cast<float>(dxd * dxd + dyd * dyd);
        pairI[at] = i, pairJ[at] = j, pairDx[at] = dx, pairDy[at] = dy;
        pairR2[at] = r2;  // its root comes with the weights
        at += r2 < kInteractionRadius * kInteractionRadius ? 1u : 0u;
    }
    return at;
}

// Room for `count` pairs in every array the cull writes, keeping what it holds.
static void makePairRoom(StepStorage& s, size_t count) {
    for (auto* array : {&s.pairI, &s.pairJ})
        makeRoom(*array, count);
    for (auto* array : {&s.pairDx, &s.pairDy, &s.pairR2})
        makeRoom(*array, count);
}

// Rows culled in one sweep of their partners' loads.
static constexpr uint32_t kRowsAtOnce = 4;

uint32_t cullPairs(uint32_t row) {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    // Room for a whole chunk at once, so that however the liquid crowds no later step
    // allocates here; a group of rows with more possible pairs than that grows it.
    makePairRoom(s, kChunkPairs);
    // Each row's survivors, at most the rest of the row and a store's spill, start at the same
    // place within a page: just past where the positions, which start a page, end within
    // theirs. While the positions fit in half a page (the block's do), the sweep's stores then
    // never agree with its loads in the low 12 address bits, so no load waits for one.
    constexpr size_t kPageEntries = kPageBytes / sizeof(uint32_t);
    const auto roundUp = [](size_t count, size_t step) { return (count + step - 1) / step * step; };
    const size_t rowRoom = roundUp(size_t{n} + kWidestLanes, kPageEntries);
    const size_t listOffset =  // a cache line's start
        roundUp(size_t{n} + kWidestLanes, 16) % kPageEntries;
    makeRoom(s.partners, listOffset + kRowsAtOnce * rowRoom);
    s.rowStart.resize(size_t{n} + 1);
    const Kernels& kernels = activeKernels();
    s.firstRow = row;
    uint32_t at = 0, i = row;
    while (i + 1 < n) {
        const size_t most = size_t{at} + kRowsAtOnce * size_t{n - i};  // every pair of the rows
        if (at > 0 && most > kChunkPairs) break;  // the chunk is full: measure and sum it first
        makePairRoom(s, most);
        const float* xs = s.xs.data();
        const float* ys = s.ys.data();
        uint32_t* const first = s.partners.data() + listOffset;
        uint32_t counts[kRowsAtOnce] = {};
        const uint32_t rows = i + kRowsAtOnce < n ? kRowsAtOnce : 1;  // the last few, alone
        (rows == kRowsAtOnce ? kernels.cullFourRows : kernels.cullOneRow)(xs, ys, i, n, first,
                                                                          rowRoom, counts);
        const PairRecords records{s.pairI.data(), s.pairJ.data(), s.pairDx.data(), s.pairDy.data(),
                                  s.pairR2.data()};
        for (uint32_t r = 0; r < rows; ++r, ++i) {
            s.rowStart[i] = at;
            at = kernels.keepInsideRadius
                     ? kernels.keepInsideRadius(s.positions.data(), i, first + r * rowRoom,
                                                counts[r], records, at)
                     : keepInsideRadiusOneByOne(s, i, first + r * rowRoom, counts[r], at);
        }
    }
    s.endRow = i + 1 < n ? i : n;  // the last particle, which has no row, ends the last chunk
    for (uint32_t k = i; k <= s.endRow; ++k)
        s.rowStart[k] = at;
    s.pairCount = at;
    return s.endRow;
}

#endif
