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

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "model/store.hpp"
#include "sim/neighbor_kernels.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

static InstructionSet requestedLevel = InstructionSet::Auto;

// Scratch kept between steps, so that a warm step allocates nothing.
static std::vector<float> snapshotX, snapshotY;  // positions, NaN-padded for wide loads
static std::vector<float> densities;             // density, nearDensity of particle k at 2k, 2k + 1
static std::vector<uint32_t> pairStorage;        // candidates, then accepted pairs: see pairArrays
static size_t pairCapacity = 0;
static PairArrays pairView;              // the arrays within pairStorage
static std::vector<uint32_t> rowStarts;  // where each particle's accepted pairs begin
static uint32_t acceptedCount = 0;

// Two float sums added lane by lane: each lane rounds exactly as a scalar float addition.
#if defined(__x86_64__) || defined(_M_X64)
using WeightPair = __m128;
static inline WeightPair zeroWeights() {
    return _mm_setzero_ps();
}
static inline WeightPair loadWeights(const float* p) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
}
static inline void storeWeights(float* p, WeightPair v) {
    _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v));
}
static inline WeightPair addWeights(WeightPair a, WeightPair b) {
    return _mm_add_ps(a, b);
}
#else
struct WeightPair {
    float density, nearDensity;
};
static inline WeightPair zeroWeights() {
    return {0.0f, 0.0f};
}
static inline WeightPair loadWeights(const float* p) {
    return {p[0], p[1]};
}
static inline void storeWeights(float* p, WeightPair v) {
    p[0] = v.density, p[1] = v.nearDensity;
}
static inline WeightPair addWeights(WeightPair a, WeightPair b) {
    return {a.density + b.density, a.nearDensity + b.nearDensity};
}
#endif

// A list that must grow gets room for a crowded neighbourhood at once: a particle's count
// swings widely as the liquid moves, and each growth would be an allocation in the step.
static constexpr size_t kListHeadroom = 32;

static constexpr uint32_t kSlack = 32;  // room for the widest kernel's loads and stores
static constexpr size_t kPairsAtOnce = size_t{1} << 18;  // every pair of up to 724 particles

bool instructionSetAvailable(InstructionSet level) {
#if defined(__x86_64__) || defined(_M_X64)
    if (level == InstructionSet::Avx2) return __builtin_cpu_supports("avx2");
    return true;
#else
    return level == InstructionSet::Auto || level == InstructionSet::Portable;
#endif
}

bool useInstructionSet(InstructionSet level) {
    if (!instructionSetAvailable(level)) return false;
    requestedLevel = level;
    return true;
}

InstructionSet activeInstructionSet() {
    if (requestedLevel != InstructionSet::Auto) return requestedLevel;
    if (instructionSetAvailable(InstructionSet::Avx2)) return InstructionSet::Avx2;
#if defined(__x86_64__) || defined(_M_X64)
    return InstructionSet::Sse2;
#else
    return InstructionSet::Portable;
#endif
}

const char* instructionSetName(InstructionSet level) {
    switch (level) {
        case InstructionSet::Portable:
            return "portable";
        case InstructionSet::Sse2:
            return "sse2";
        case InstructionSet::Avx2:
            return "avx2";
        case InstructionSet::Auto:
            break;
    }
    return "auto";
}

static void takeSnapshot(uint32_t n) {
    snapshotX.resize(n + kSlack);
    snapshotY.resize(n + kSlack);
    densities.resize(2 * size_t{n});
    for (uint32_t k = 0; k < n; ++k) {
        const Particle& p = particles[k];
        snapshotX[k] = p.x;
        snapshotY[k] = p.y;
        densities[2 * k] = p.density;  // the pass adds to what is there (zero after integration)
        densities[2 * k + 1] = p.nearDensity;
    }
    for (uint32_t k = n; k < n + kSlack; ++k) {  // padding never passes a cull
        snapshotX[k] = std::numeric_limits<float>::quiet_NaN();
        snapshotY[k] = std::numeric_limits<float>::quiet_NaN();
    }
}

// Pair storage with room for `size` pairs, grown by doubling; the first `kept` pairs of every
// array survive a growth, since the cull grows it between rows. The arrays share one block,
// each starting 256 bytes further into a 4 KiB page than the one before: arrays that began at
// the same page offset would have the loads of one sweep wait on the stores of another to
// the same offset (4K aliasing) and compete for the same cache sets.
static size_t pairSpan = 0;  // words from one array's start to the next

void releaseNeighborStorage() {
    std::vector<uint32_t>().swap(pairStorage);
    pairCapacity = pairSpan = 0;
    pairView = PairArrays{};
}

static PairArrays pairArrays(size_t size, size_t kept) {
    if (pairCapacity < size) {
        size_t& span = pairSpan;
        const size_t oldSpan = span;
        pairCapacity = std::max(size, 2 * pairCapacity);
        constexpr size_t kPage = 1024, kStagger = 64;  // in 4-byte words
        span = (pairCapacity + kPage - 1) / kPage * kPage + kStagger;
        std::vector<uint32_t> grown(8 * span);  // six arrays, then the weights, two words a pair
        for (size_t k = 0; k < 6 && kept > 0; ++k)
            std::copy_n(pairStorage.begin() + k * oldSpan, std::min(kept, oldSpan),
                        grown.begin() + k * span);
        if (kept > 0)  // the weights take two words a pair, from the seventh array on
            std::copy_n(pairStorage.begin() + 6 * oldSpan, 2 * kept, grown.begin() + 6 * span);
        pairStorage.swap(grown);
        uint32_t* const base = pairStorage.data();
        auto words = [&](size_t k) { return base + k * span; };
        auto floats = [&](size_t k) { return reinterpret_cast<float*>(base + k * span); };
        pairView =
            PairArrays{words(0), words(1), floats(2), floats(3), floats(4), floats(5), floats(6)};
    }
    return pairView;
}

// rowStarts[i] = the first accepted pair of particle i (pairs are sorted by i); a particle
// without pairs starts where the next one does. No branch per pair.
static void findRowStarts(const uint32_t* owners, uint32_t accepted, uint32_t n) {
    rowStarts.assign(size_t{n} + 1, accepted);
    for (uint32_t m = accepted; m-- > 0;)
        rowStarts[owners[m]] = m;  // the lowest m stays
    for (uint32_t i = n; i-- > 0;)
        rowStarts[i] = std::min(rowStarts[i], rowStarts[i + 1]);
}

AcceptedPairs acceptedPairs() {
    const uint32_t rows = rowStarts.empty() ? 0 : static_cast<uint32_t>(rowStarts.size() - 1);
    const PairArrays& p = pairView;
    return AcceptedPairs{p.i,  p.j,          p.dx, p.dy, p.r, p.q, p.weights, rowStarts.data(),
                         rows, acceptedCount};
}

void findNeighbors() {
    const uint32_t n = static_cast<uint32_t>(particles.size());
    if (n < 2) {
        rowStarts.assign(size_t{n} + 1, 0);  // no pairs, but still one row per particle
        acceptedCount = 0;
        return;
    }
    takeSnapshot(n);
    const InstructionSet level = activeInstructionSet();
    const CullRow cullRow = level == InstructionSet::Avx2   ? cullRowAvx2
                            : level == InstructionSet::Sse2 ? cullRowSse2
                                                            : cullRowPortable;
    const MeasurePairs measure =
        level == InstructionSet::Avx2 ? measurePairsAvx2 : measurePairsPortable;

    // 1. Cull. Room for every pair at once, the most a step can have, so that however the
    // liquid is crowded no step allocates here after the first (5 MB for 501 particles); only
    // a store far larger than the block grows it, row by row.
    uint32_t candidates = 0;
    const size_t everyPair = size_t{n} * (n - 1) / 2;
    PairArrays pairs = pairArrays(std::min<size_t>(everyPair, kPairsAtOnce) + kSlack, 0);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const size_t rowRoom = size_t{candidates} + (n - 1 - i) + kSlack;
        if (rowRoom > pairCapacity) pairs = pairArrays(rowRoom, candidates);
        candidates = cullRow(snapshotX.data(), snapshotY.data(), i, i + 1, n, pairs, candidates);
    }
    // 2. Measure.
    const uint32_t accepted = measure(pairs, candidates);

    // 3. Sum and record: density and near-density side by side, each lane its own float sum.
    findRowStarts(pairs.i, accepted, n);
    float* const sums = densities.data();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const uint32_t first = rowStarts[i], last = rowStarts[i + 1];
        std::vector<Neighbor>& list = particles[i].neighbors;
        const size_t needed = list.size() + (last - first);
        if (list.capacity() < needed) list.reserve(std::max<size_t>(2 * needed, kListHeadroom));
        WeightPair own = zeroWeights();
        for (uint32_t m = first; m < last; ++m) {
            const uint32_t j = pairs.j[m];
            const WeightPair w = loadWeights(pairs.weights + 2 * m);
            own = addWeights(own, w);
            storeWeights(sums + 2 * j, addWeights(loadWeights(sums + 2 * j), w));
            list.push_back(Neighbor{pairs.r[m], i, j, pairs.q[m], pairs.weights[2 * m]});
        }
        storeWeights(sums + 2 * i, addWeights(loadWeights(sums + 2 * i), own));
    }
    acceptedCount = accepted;
    for (uint32_t p = 0; p < n; ++p) {
        particles[p].density = densities[2 * p];
        particles[p].nearDensity = densities[2 * p + 1];
    }
}
