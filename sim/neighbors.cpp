// Neighbour pass, in three sweeps over a structure-of-arrays snapshot of the positions:
//   1. cull: every pair (i < j) is visited, many partners at a time; the pairs that pass both
//      axis culls are appended in visiting order;
//   2. measure: the candidates' squared distances, distances and weights, formed exactly as a
//      pair-by-pair loop forms them, keeping those strictly inside the radius;
//   3. sum: one pair at a time in visiting order, the partner's densities at once and the
//      particle's own sums in two locals added once after its row; the records appended.
// Sweep 3 is the only one that adds, and it adds in the order of the plain loop, so every
// rounding is the same.
#include "sim/neighbors.hpp"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "model/store.hpp"
#include <chrono>
double tCull, tMeasure, tSum, tSnap;

RowKernel rowKernel = RowKernel::Auto;

// Scratch kept between steps, so that a warm step allocates nothing.
static std::vector<float> snapshotX, snapshotY;      // positions, NaN-padded for wide loads
static std::vector<float> densities, nearDensities;  // sums, written back at the end
static std::vector<uint32_t> pairI, pairJ;           // candidates, then accepted pairs
static std::vector<float> pairDx, pairDy, pairR, pairQ, pairQ2, pairQ3;

static constexpr uint32_t kSlack = 32;  // room for the widest kernel's loads and stores

bool rowKernelAvailable(RowKernel kernel) {
#if defined(__x86_64__) || defined(_M_X64)
    if (kernel == RowKernel::Avx2) return __builtin_cpu_supports("avx2");
    return true;
#else
    return kernel == RowKernel::Auto || kernel == RowKernel::Portable;
#endif
}

static RowKernel chosenKernel() {
    if (rowKernel != RowKernel::Auto) return rowKernel;
    if (rowKernelAvailable(RowKernel::Avx2)) return RowKernel::Avx2;
#if defined(__x86_64__) || defined(_M_X64)
    return RowKernel::Sse2;
#else
    return RowKernel::Portable;
#endif
}

static void takeSnapshot(uint32_t n) {
    for (auto* v : {&snapshotX, &snapshotY, &densities, &nearDensities}) v->resize(n + kSlack);
    for (uint32_t k = 0; k < n; ++k) {
        const Particle& p = particles[k];
        snapshotX[k] = p.x;
        snapshotY[k] = p.y;
        densities[k] = p.density;  // the pass adds to what is there (zero after integration)
        nearDensities[k] = p.nearDensity;
    }
    for (uint32_t k = n; k < n + kSlack; ++k) {  // padding never passes a cull
        snapshotX[k] = std::numeric_limits<float>::quiet_NaN();
        snapshotY[k] = std::numeric_limits<float>::quiet_NaN();
    }
}

static PairArrays pairArrays(size_t size) {
    if (pairI.size() < size) {
        const size_t grown = std::max(size, 2 * pairI.size());
        for (auto* v : {&pairI, &pairJ}) v->resize(grown);
        for (auto* v : {&pairDx, &pairDy, &pairR, &pairQ, &pairQ2, &pairQ3}) v->resize(grown);
    }
    return PairArrays{pairI.data(), pairJ.data(), pairDx.data(), pairDy.data(),
                      pairR.data(), pairQ.data(), pairQ2.data(), pairQ3.data()};
}

void findNeighbors() {
    const uint32_t n = static_cast<uint32_t>(particles.size());
    if (n < 2) return;
    auto t0 = std::chrono::steady_clock::now();
    takeSnapshot(n);
    auto t1 = std::chrono::steady_clock::now(); tSnap += (t1-t0).count();
    const RowKernel kernel = chosenKernel();
    const CullRow cullRow = kernel == RowKernel::Avx2   ? cullRowAvx2
                            : kernel == RowKernel::Sse2 ? cullRowSse2
                                                        : cullRowPortable;
    const MeasurePairs measure =
        kernel == RowKernel::Avx2 ? measurePairsAvx2 : measurePairsPortable;

    // 1. Cull.
    uint32_t candidates = 0;
    PairArrays pairs = pairArrays(n + kSlack);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        pairs = pairArrays(size_t{candidates} + (n - i) + kSlack);  // room for the whole row
        candidates = cullRow(snapshotX.data(), snapshotY.data(), i, i + 1, n, pairs, candidates);
    }
    auto t2 = std::chrono::steady_clock::now(); tCull += (t2-t1).count();
    // 2. Measure.
    const uint32_t accepted = measure(pairs, candidates);

    auto t3 = std::chrono::steady_clock::now(); tMeasure += (t3-t2).count();
    // 3. Sum and record.
    uint32_t k = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const uint32_t first = k;
        while (k < accepted && pairs.i[k] == i) ++k;
        std::vector<Neighbor>& list = particles[i].neighbors;
        const size_t start = list.size();
        if (list.capacity() < start + (k - first)) list.reserve(2 * (start + (k - first)));
        float ownDensity = 0.0f, ownNearDensity = 0.0f;
        for (uint32_t m = first; m < k; ++m) {
            const uint32_t j = pairs.j[m];
            ownDensity += pairs.q2[m];
            ownNearDensity += pairs.q3[m];
            densities[j] += pairs.q2[m];
            nearDensities[j] += pairs.q3[m];
            list.push_back(Neighbor{pairs.r[m], i, j, pairs.q[m], pairs.q2[m]});
        }
        densities[i] += ownDensity;
        nearDensities[i] += ownNearDensity;
    }
    for (uint32_t p = 0; p < n; ++p) {
        particles[p].density = densities[p];
        particles[p].nearDensity = nearDensities[p];
    }
    tSum += (std::chrono::steady_clock::now() - t3).count();
}
