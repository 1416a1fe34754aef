// The neighbour pass, fast. It reproduces the plain form of neighbors.cpp to the bit, in
// stages over structure-of-arrays copies in stepStorage:
//   snapshot   the positions, padded with NaN for wide loads;
//   cull       every pair (i < j) visited, a kernel's width of partners at a time (cull.cpp);
//              the survivors of both axis culls measured, and those strictly inside the radius
//              kept in visiting order with their squared distances, row by row;
//   measure    the kept pairs' distances and weights, a kernel's width at a time, each formed
//              from the same floats with the same operations as the plain form, or with ones
//              proven to round alike (kernels_once.hpp);
//   sum        one pair at a time in visiting order: the partner's densities at once, the
//              particle's own two sums in locals added once after its row; the records;
//   store      the densities, once every chunk of rows is summed.
// The cull, measure and sum go a chunk of rows at a time, so that the pairs' storage is
// bounded whatever the store holds; the block's rows are one chunk.
// Only the sum adds into a density, and it adds in the plain form's order, so every rounding
// is the same.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "model/store.hpp"
#include "sim/fast/kernels.hpp"
#include "sim/fast/lanes4.hpp"
#include "sim/fast/neighbors_fast.hpp"
#include "sim/fast/step_storage.hpp"

#ifdef PLIVORA_FAST

void takeSnapshot() {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    makeRoom(s.xs, n), makeRoom(s.ys, n), makeRoom(s.densities, 2 * size_t{n});
    makeRoom(s.positions, 2 * (size_t{n} + kSlack));
    for (uint32_t k = 0; k < n; ++k) {
        const Particle& p = particles[k];
        s.xs[k] = p.x, s.ys[k] = p.y;
        s.positions[2 * k] = p.x, s.positions[2 * k + 1] = p.y;
        s.densities[2 * k] = p.density;  // the pass adds to what is there
        s.densities[2 * k + 1] = p.nearDensity;
    }
    // Padding never passes a cull (or, where a NaN may, never the radius test).
    for (uint32_t k = n; k < n + kSlack; ++k) {
        s.xs[k] = s.ys[k] = std::numeric_limits<float>::quiet_NaN();
        s.positions[2 * k] = s.positions[2 * k + 1] = std::numeric_limits<float>::quiet_NaN();
    }
}

void measurePairs() {
    StepStorage& s = stepStorage;
    makeRoom(s.pairDist, s.pairCount), makeRoom(s.pairQ, s.pairCount),
        makeRoom(s.pairWeights, 2 * size_t{s.pairCount});
    activeKernels().measure(s.pairR2.data(), s.pairCount, s.pairDist.data(), s.pairQ.data(),
                            s.pairWeights.data());
}

// A list that must grow gets room for a crowded neighbourhood at once, and half as much again
// as it needs: a particle's count swings widely as the liquid moves, and each growth would be
// an allocation in the step. Not twice as much: on a large store the records are most of the
// memory, and doubled they would hold more than the plain form's growth by push_back does.
static constexpr size_t kListHeadroom = 32;

// Room for `count` more records at the end of a list, not zeroed: the caller writes each.
static Neighbor* appendRoom(NeighborList& list, size_t count) {
    const size_t had = list.size(), needed = had + count;
    if (list.capacity() < needed)
        list.reserve(needed < kListHeadroom ? kListHeadroom : needed + needed / 2);
    list.resize(needed);
    return list.data() + had;
}

// One record in two stores: its first four fields are 32-bit words in a row, so they go as
// one 16 bytes, then q2. This stage is bound by its stores.
static_assert(offsetof(Neighbor, dist) == 0 && offsetof(Neighbor, i) == 4 &&
              offsetof(Neighbor, j) == 8 && offsetof(Neighbor, q) == 12 &&
              offsetof(Neighbor, q2) == 16);
static inline void writeRecord(Neighbor* out, float dist, uint32_t i, uint32_t j, float q,
                               float q2) {
    lanes4::storeFourWords(out, dist, i, j, q);
    out->q2 = q2;
}

void sumDensities() {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    float* const sums = s.densities.data();
    const uint32_t* const rowStart = s.rowStart.data();
    const uint32_t* const pairJ = s.pairJ.data();
    const float *const weights = s.pairWeights.data(), *const pairDist = s.pairDist.data(),
                       *const pairQ = s.pairQ.data();
    const uint32_t lastRow = n == 0 ? 0 : n - 1;  // the last particle has no row of its own
    const uint32_t end = s.endRow < lastRow ? s.endRow : lastRow;
    for (uint32_t i = s.firstRow; i < end; ++i) {
        const uint32_t first = rowStart[i], last = rowStart[i + 1];
        Neighbor* record = appendRoom(particles[i].neighbors, last - first);
        using namespace lanes4;
        FloatPair own = zeroTwo();  // density and near-density side by side
        for (uint32_t m = first; m < last; ++m) {
            const uint32_t j = pairJ[m];
            const FloatPair w = loadTwo(weights + 2 * size_t{m});
            own = own + w;
            storeTwo(sums + 2 * j, loadTwo(sums + 2 * j) + w);
            writeRecord(record++, pairDist[m], i, j, pairQ[m], weights[2 * size_t{m}]);
        }
        storeTwo(sums + 2 * i, loadTwo(sums + 2 * i) + own);
    }
}

void storeDensities() {
    const float* const sums = stepStorage.densities.data();
    for (size_t k = 0; k < particles.size(); ++k) {
        particles[k].density = sums[2 * k];
        particles[k].nearDensity = sums[2 * k + 1];
    }
}

#endif
