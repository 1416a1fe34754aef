// The neighbour pass, fast. It reproduces the plain form of neighbors.cpp to the bit, in
// stages over structure-of-arrays copies in stepStorage:
//   snapshot   the positions, padded with NaN for wide loads;
//   cull       every pair (i < j) visited, many partners at a time (neighbor_cull.cpp); the
//              pairs that pass both axis culls kept in visiting order;
//   measure    the survivors' squared distances, distances and weights, each formed from the
//              same floats with the same operations as the plain form, or with ones proven to
//              round alike (below); those strictly inside the radius kept, still in order;
//   sum        one pair at a time in visiting order: the partner's densities at once, the
//              particle's own two sums in locals added once after its row; the records.
// Only the last stage adds into a density, and it adds in the plain form's order, so every
// rounding is the same. Exact shortcuts of the measure: a float square root of a float is the
// double root rounded to float, and q * q of floats is the double product rounded to float
// (a double holds more than 2 x 24 + 2 bits); q = 1 - r / 6 as 1 - r * kSixth, which rounds
// alike for every float r in [0, 6] (checked for all of them by the tests); r2 and q3 are
// formed in double as written.
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/instruction_set.hpp"
#include "sim/neighbors.hpp"
#include "sim/step_storage.hpp"
#include "sim/vector.hpp"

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

void keepPair(StepStorage& s, uint32_t c, uint32_t m, float r, float q, float q2, float q3) {
    s.pairI[m] = s.candidateI[c];
    s.pairJ[m] = s.candidateJ[c];
    s.pairDx[m] = s.candidateDx[c];
    s.pairDy[m] = s.candidateDy[c];
    s.pairR[m] = r;
    s.pairQ[m] = q;
    s.pairWeights[2 * m] = q2;
    s.pairWeights[2 * m + 1] = q3;
}

uint32_t measureScalar(StepStorage& s) {
    uint32_t kept = 0;
    for (uint32_t c = 0; c < s.candidateCount; ++c) {
        if (c % 8 == 0) s.groupKept[c / 8] = kept, s.groupMask[c / 8] = 0;
        const double dx = s.candidateDx[c], dy = s.candidateDy[c];
        const float r2 = static_cast<float>(dx * dx + dy * dy);
        if (!(r2 < kInteractionRadius * kInteractionRadius)) continue;
        s.groupMask[c / 8] = static_cast<uint8_t>(s.groupMask[c / 8] | (1u << (c % 8)));
        const float r = static_cast<float>(std::sqrt(static_cast<double>(r2)));
        const float q = static_cast<float>(1.0 - static_cast<double>(r) / 6.0);  // kernel's 6
        const double qd = q;
        keepPair(s, c, kept++, r, q, static_cast<float>(qd * qd), static_cast<float>(qd * qd * qd));
    }
    return kept;
}

#ifdef PLIVORA_X86
// Two sweeps: the radius test alone, packing the pairs inside it; then the values of the packed
// pairs, eight at a time with nothing to pack, so that many eights are in flight at once.
__attribute__((target("avx2"))) uint32_t measureAvx2(StepStorage& s) {
    const __m256 radius2 = _mm256_set1_ps(kInteractionRadius * kInteractionRadius);
    const uint32_t count = s.candidateCount;
    // Local pointers: the compiler cannot tell that a vector store leaves the arrays' own
    // pointers alone, and would load them again after every store.
    const uint32_t *candidateI = s.candidateI.data(), *candidateJ = s.candidateJ.data();
    const float *candidateDx = s.candidateDx.data(), *candidateDy = s.candidateDy.data();
    uint32_t *pairI = s.pairI.data(), *pairJ = s.pairJ.data();
    float *pairDx = s.pairDx.data(), *pairDy = s.pairDy.data(), *pairR = s.pairR.data();
    float *pairQ = s.pairQ.data(), *weights = s.pairWeights.data();
    uint32_t* const groupKept = s.groupKept.data();
    uint8_t* const groupMask = s.groupMask.data();
    uint32_t kept = 0;
    for (uint32_t c = 0; c < count; c += 8) {
        const __m256 dx = _mm256_loadu_ps(candidateDx + c);
        const __m256 dy = _mm256_loadu_ps(candidateDy + c);
        const __m256d dxl = widenLow(dx), dxh = widenHigh(dx), dyl = widenLow(dy),
                      dyh = widenHigh(dy);
        const __m256 r2 = narrow(_mm256_add_pd(_mm256_mul_pd(dxl, dxl), _mm256_mul_pd(dyl, dyl)),
                                 _mm256_add_pd(_mm256_mul_pd(dxh, dxh), _mm256_mul_pd(dyh, dyh)));
        unsigned mask =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(r2, radius2, _CMP_LT_OQ)));
        if (count - c < 8) mask &= (1u << (count - c)) - 1u;  // lanes past the last candidate
        groupKept[c / 8] = kept, groupMask[c / 8] = static_cast<uint8_t>(mask);
        const __m256i pack = packLanes(mask);
        storePacked(pairI + kept, candidateI + c, pack);
        storePacked(pairJ + kept, candidateJ + c, pack);
        storePacked(pairDx + kept, dx, pack);
        storePacked(pairDy + kept, dy, pack);
        storePacked(pairR + kept, r2, pack);  // r2 for now; its root below
        kept += static_cast<uint32_t>(__builtin_popcount(mask));
    }
    // 1 - r * (the double nearest 1/6) rounds to the same float as 1 - r / 6 for every float
    // r from 0 to 6 (the kernel test checks all of them); a product is far cheaper.
    const __m256d one = _mm256_set1_pd(1.0), sixth = _mm256_set1_pd(kSixth);
    for (uint32_t m = 0; m < kept; m += 8) {  // lanes past `kept` land in the slack
        const __m256 r = _mm256_sqrt_ps(_mm256_loadu_ps(pairR + m));
        const __m256 q = narrow(_mm256_sub_pd(one, _mm256_mul_pd(widenLow(r), sixth)),
                                _mm256_sub_pd(one, _mm256_mul_pd(widenHigh(r), sixth)));
        const __m256d ql = widenLow(q), qh = widenHigh(q);
        const __m256 q3 = narrow(_mm256_mul_pd(_mm256_mul_pd(ql, ql), ql),
                                 _mm256_mul_pd(_mm256_mul_pd(qh, qh), qh));
        _mm256_storeu_ps(pairR + m, r);
        _mm256_storeu_ps(pairQ + m, q);
        storeInterleaved(weights + 2 * size_t{m}, _mm256_mul_ps(q, q), q3);
    }
    return kept;
}
#endif

}  // namespace

void measurePairs() {
    StepStorage& s = stepStorage;
    const size_t most = s.candidateCount;
    makeRoom(s.pairI, most), makeRoom(s.pairJ, most), makeRoom(s.pairDx, most);
    makeRoom(s.pairDy, most), makeRoom(s.pairR, most), makeRoom(s.pairQ, most);
    makeRoom(s.pairWeights, 2 * most);
    makeRoom(s.groupKept, most / 8 + 1), makeRoom(s.groupMask, most / 8 + 1);
#ifdef PLIVORA_X86
    const bool wide = activeInstructionSet() == InstructionSet::Avx2;
    s.pairCount = wide ? measureAvx2(s) : measureScalar(s);
#else
    s.pairCount = measureScalar(s);
#endif
    if (most % 8 == 0)  // the end falls on a new eight, which the sweeps did not reach
        s.groupKept[most / 8] = s.pairCount, s.groupMask[most / 8] = 0;
}

// Row i's pairs begin after the pairs accepted among the candidates before row i's first:
// those of the eights before it, and those of its own eight below it.
void findRowStarts() {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    s.rowStart.resize(size_t{n} + 1);
    for (uint32_t i = 0; i <= n; ++i) {
        const uint32_t first = s.candidateRowStart[i], group = first / 8;
        const unsigned below = s.groupMask[group] & ((1u << (first % 8)) - 1u);
        s.rowStart[i] = s.groupKept[group] + static_cast<uint32_t>(__builtin_popcount(below));
    }
}

// A list that must grow gets room for a crowded neighbourhood at once: a particle's count
// swings widely as the liquid moves, and each growth would be an allocation in the step.
static constexpr size_t kListHeadroom = 32;

void sumDensities() {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    float* const sums = s.densities.data();
    const uint32_t* const rowStart = s.rowStart.data();
    const uint32_t* const pairJ = s.pairJ.data();
    const float *const weights = s.pairWeights.data(), *const pairR = s.pairR.data(),
                       *const pairQ = s.pairQ.data();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const uint32_t first = rowStart[i], last = rowStart[i + 1];
        std::vector<Neighbor>& list = particles[i].neighbors;
        const size_t needed = list.size() + (last - first);
        if (list.capacity() < needed)
            list.reserve(needed < kListHeadroom ? kListHeadroom : 2 * needed);
        FloatPair own = zeroTwo();  // density and near-density side by side
        for (uint32_t m = first; m < last; ++m) {
            const uint32_t j = pairJ[m];
            const FloatPair w = loadTwo(weights + 2 * size_t{m});
            own = addTwo(own, w);
            storeTwo(sums + 2 * j, addTwo(loadTwo(sums + 2 * j), w));
            list.push_back(Neighbor{pairR[m], i, j, pairQ[m], weights[2 * size_t{m}]});
        }
        storeTwo(sums + 2 * i, addTwo(loadTwo(sums + 2 * i), own));
    }
    for (uint32_t k = 0; k < n; ++k) {
        particles[k].density = sums[2 * k];
        particles[k].nearDensity = sums[2 * k + 1];
    }
    s.pairsAreCurrent = true;
}
