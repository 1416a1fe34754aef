// The neighbour pass, fast. It reproduces the plain form of neighbors.cpp to the bit, in
// stages over structure-of-arrays copies in stepStorage:
//   snapshot   the positions, padded with NaN for wide loads;
//   cull       every pair (i < j) visited, many partners at a time (neighbors_cull.cpp); the
//              survivors of both axis culls measured, and those strictly inside the radius
//              kept in visiting order with their squared distances, row by row;
//   measure    the kept pairs' distances and weights, four or eight at a time, each formed from the
//              same floats with the same operations as the plain form, or with ones proven to
//              round alike (below);
//   sum        one pair at a time in visiting order: the partner's densities at once, the
//              particle's own two sums in locals added once after its row; the records;
//   store      the densities, once every chunk of rows is summed.
// The cull, measure and sum go a chunk of rows at a time, so that the pairs' storage is
// bounded whatever the store holds; the block's rows are one chunk.
// Only the last stage adds into a density, and it adds in the plain form's order, so every
// rounding is the same. Exact shortcuts of the measure: a float square root of a float is the
// double root rounded to float, and q * q of floats is the double product rounded to float
// (a double holds more than 2 x 24 + 2 bits); q = 1 - r / 6 as 1 - r * kInverseKernelRange, which
// rounds alike for every float r in [0, 6] (checked for all of them by the tests); r2 and q3 are
// formed in double as written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/instruction_set.hpp"
#include "sim/neighbors_fast.hpp"
#include "sim/simd.hpp"
#include "sim/step_storage.hpp"

#ifdef PLIVORA_SSE2

void takeSnapshot() {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    makeRoom(s.xs, n), makeRoom(s.ys, n), makeRoom(s.densities, 2 * size_t{n});
    for (uint32_t k = 0; k < n; ++k) {
        const Particle& p = particles[k];
        s.xs[k] = p.x, s.ys[k] = p.y;
        s.densities[2 * k] = p.density;  // the pass adds to what is there
        s.densities[2 * k + 1] = p.nearDensity;
    }
    for (uint32_t k = n; k < n + kSlack; ++k)  // padding never passes a cull
        s.xs[k] = s.ys[k] = std::numeric_limits<float>::quiet_NaN();
}

namespace {

// 1 - r * (the double nearest 1/6) rounds to the same float as 1 - r / 6 for every float r
// from 0 to 6 (the kernel test checks all of them); a product is far cheaper.
__m128 kernelOf(__m128 r) {
    const __m128d one = _mm_set1_pd(1.0), inverse = _mm_set1_pd(kInverseKernelRange);
    return narrow(_mm_sub_pd(one, _mm_mul_pd(widenLow(r), inverse)),
                  _mm_sub_pd(one, _mm_mul_pd(widenHigh(r), inverse)));
}

// Four pairs at a time (lanes past pairCount land in the slack).
void measureSse2(StepStorage& s) {
    const float* pairR2 = s.pairR2.data();
    float *pairDist = s.pairDist.data(), *pairQ = s.pairQ.data(), *weights = s.pairWeights.data();
    for (uint32_t m = 0; m < s.pairCount; m += 4) {
        const __m128 r = _mm_sqrt_ps(_mm_loadu_ps(pairR2 + m));
        const __m128 q = kernelOf(r);
        const __m128d low = widenLow(q), high = widenHigh(q);
        const __m128 q3 =
            narrow(_mm_mul_pd(_mm_mul_pd(low, low), low), _mm_mul_pd(_mm_mul_pd(high, high), high));
        _mm_storeu_ps(pairDist + m, r);
        _mm_storeu_ps(pairQ + m, q);
        storeInterleaved(weights + 2 * size_t{m}, _mm_mul_ps(q, q), q3);
    }
}

#ifdef PLIVORA_X86
PLIVORA_AVX2 __m256 kernelOf(__m256 r) {
    const __m256d one = _mm256_set1_pd(1.0), sixth = _mm256_set1_pd(kInverseKernelRange);
    return narrow(_mm256_sub_pd(one, _mm256_mul_pd(widenLow(r), sixth)),
                  _mm256_sub_pd(one, _mm256_mul_pd(widenHigh(r), sixth)));
}

// Eight pairs at a time, each stage a step ahead of the next: the root of pairs m + 16, the
// kernel of m + 8 and the weights of m in one round, so that no round waits on its own root
// (lanes past pairCount land in the slack).
__attribute__((target("avx2"))) void measureAvx2(StepStorage& s) {
    const float* pairR2 = s.pairR2.data();
    float *pairDist = s.pairDist.data(), *pairQ = s.pairQ.data(), *weights = s.pairWeights.data();
    const uint32_t count = s.pairCount;
    __m256 r = _mm256_sqrt_ps(_mm256_loadu_ps(pairR2));
    __m256 nextR = _mm256_sqrt_ps(_mm256_loadu_ps(pairR2 + 8));
    __m256 q = kernelOf(r);
    for (uint32_t m = 0; m < count; m += 8) {
        const __m256 afterR = _mm256_sqrt_ps(_mm256_loadu_ps(pairR2 + m + 16));
        const __m256 nextQ = kernelOf(nextR);
        const __m256d low = widenLow(q), high = widenHigh(q);
        const __m256 q3 = narrow(_mm256_mul_pd(_mm256_mul_pd(low, low), low),
                                 _mm256_mul_pd(_mm256_mul_pd(high, high), high));
        _mm256_storeu_ps(pairDist + m, r);
        _mm256_storeu_ps(pairQ + m, q);
        storeInterleaved(weights + 2 * size_t{m}, _mm256_mul_ps(q, q), q3);
        r = nextR, nextR = afterR, q = nextQ;
    }
}
#endif

}  // namespace

void measurePairs() {
    StepStorage& s = stepStorage;
    makeRoom(s.pairDist, s.pairCount), makeRoom(s.pairQ, s.pairCount),
        makeRoom(s.pairWeights, 2 * size_t{s.pairCount});
#ifdef PLIVORA_X86
    if (activeInstructionSet() == InstructionSet::Avx2) return measureAvx2(s);
#endif
    measureSse2(s);
}

// A list that must grow gets room for a crowded neighbourhood at once: a particle's count
// swings widely as the liquid moves, and each growth would be an allocation in the step.
static constexpr size_t kListHeadroom = 32;

// Room for `count` more records at the end of a list, not zeroed: the caller writes each.
static Neighbor* appendRoom(NeighborList& list, size_t count) {
    const size_t had = list.size(), needed = had + count;
    if (list.capacity() < needed) list.reserve(needed < kListHeadroom ? kListHeadroom : 2 * needed);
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
    const __m128 distAndI =
        _mm_unpacklo_ps(_mm_set_ss(dist), _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(i))));
    const __m128 jAndQ =
        _mm_unpacklo_ps(_mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(j))), _mm_set_ss(q));
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_movelh_ps(distAndI, jAndQ));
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
        FloatPair own = zeroTwo();  // density and near-density side by side
        for (uint32_t m = first; m < last; ++m) {
            const uint32_t j = pairJ[m];
            const FloatPair w = loadTwo(weights + 2 * size_t{m});
            own = addTwo(own, w);
            storeTwo(sums + 2 * j, addTwo(loadTwo(sums + 2 * j), w));
            writeRecord(record++, pairDist[m], i, j, pairQ[m], weights[2 * size_t{m}]);
        }
        storeTwo(sums + 2 * i, addTwo(loadTwo(sums + 2 * i), own));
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
