// The relaxation, fast: from the neighbour pass's pairs in stepStorage rather than the lists.
// First every pair's push on its own (no sum yet, so any order and width will do), then the
// pushes summed one pair at a time in list order, partner at once and owner once after its
// row, exactly as the plain form of relax.cpp adds them. Exact shortcuts: dx / dist of floats
// divided in float is the double quotient rounded to float, and ux * D of floats multiplied in
// float is the double product rounded to float (a double holds more than 2 x 24 + 2 bits);
// the strength D is formed in double as written.
#include <cstddef>
#include <cstdint>

#include "model/store.hpp"
#include "sim/instruction_set.hpp"
#include "sim/relax.hpp"
#include "sim/step_storage.hpp"
#include "sim/vector.hpp"

namespace {

void pushesScalar(StepStorage& s) {
    const float* pressures = s.pressures.data();
    for (uint32_t m = 0; m < s.pairCount; ++m) {
        const uint32_t a = s.pairI[m], b = s.pairJ[m];
        const float r = s.pairR[m];
        const float ux =
            r != 0.0f ? static_cast<float>(static_cast<double>(s.pairDx[m]) / r) : 0.0f;
        const float uy =
            r != 0.0f ? static_cast<float>(static_cast<double>(s.pairDy[m]) / r) : 1.0f;
        const double sum = static_cast<double>(pressures[2 * a]) + pressures[2 * b];
        const double nearSum = static_cast<double>(pressures[2 * a + 1]) + pressures[2 * b + 1];
        const float strength = static_cast<float>(static_cast<double>(s.pairQ[m]) * sum +
                                                  s.pairWeights[2 * size_t{m}] * nearSum);
        s.pushes[2 * size_t{m}] = static_cast<float>(static_cast<double>(ux) * strength);
        s.pushes[2 * size_t{m} + 1] = static_cast<float>(static_cast<double>(uy) * strength);
    }
}

#ifdef PLIVORA_X86
// The pressure and near-pressure of four particles, gathered as four 64-bit pairs: the
// pressures come out in the low half, the near-pressures in the high half.
__attribute__((target("avx2"))) __m256 gatherPressures(const float* pressures, __m128i index) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d both = _mm256_mask_i32gather_pd(
        _mm256_setzero_pd(), reinterpret_cast<const double*>(pressures), index, all, 8);
    return _mm256_permutevar8x32_ps(_mm256_castpd_ps(both),
                                    _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

__attribute__((target("avx2"))) void pushesAvx2(StepStorage& s) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const float* pressures = s.pressures.data();
    for (uint32_t c = 0; c < s.pairCount; c += 8) {
        // Lanes past the last pair hold stale indices: they are sent to particle 0, so that no
        // gather leaves the store; their pushes land in the slack, never read.
        const __m256i valid =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s.pairCount - c)), lanes);
        const __m256i is = _mm256_and_si256(
            valid, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s.pairI[c])));
        const __m256i js = _mm256_and_si256(
            valid, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s.pairJ[c])));
        __m256 pa, npa;
        const uint32_t firstOwner = s.pairI[c];
        const uint32_t lastOwner = s.pairI[c + 7 < s.pairCount ? c + 7 : s.pairCount - 1];
        if (lastOwner - firstOwner < 4) {
            // Eight pairs in a row mostly belong to one or two particles: their pressures come
            // from one load of the four owners' from the first on, with no gather.
            const __m256 window = _mm256_loadu_ps(pressures + 2 * size_t{firstOwner});
            const __m256i from =
                _mm256_sub_epi32(is, _mm256_set1_epi32(static_cast<int>(firstOwner)));
            const __m256i even = _mm256_add_epi32(from, from);
            pa = _mm256_permutevar8x32_ps(window, even);
            npa = _mm256_permutevar8x32_ps(window, _mm256_add_epi32(even, _mm256_set1_epi32(1)));
        } else {
            const __m256 a0 = gatherPressures(pressures, _mm256_castsi256_si128(is));
            const __m256 a1 = gatherPressures(pressures, _mm256_extracti128_si256(is, 1));
            pa = _mm256_permute2f128_ps(a0, a1, 0x20);
            npa = _mm256_permute2f128_ps(a0, a1, 0x31);
        }
        const __m256 b0 = gatherPressures(pressures, _mm256_castsi256_si128(js));
        const __m256 b1 = gatherPressures(pressures, _mm256_extracti128_si256(js, 1));
        const __m256 pb = _mm256_permute2f128_ps(b0, b1, 0x20),
                     npb = _mm256_permute2f128_ps(b0, b1, 0x31);
        const __m256 r = _mm256_loadu_ps(&s.pairR[c]);
        const __m256 q = _mm256_loadu_ps(&s.pairQ[c]);
        const __m256 w0 = _mm256_loadu_ps(&s.pairWeights[2 * size_t{c}]);
        const __m256 w1 = _mm256_loadu_ps(&s.pairWeights[2 * size_t{c} + 8]);
        const __m256 q2 = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(w0, w1, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
        // A pair at distance 0 divides by zero here; its lanes are replaced below.
        const __m256 coincident = _mm256_cmp_ps(r, zero, _CMP_EQ_OQ);
        const __m256 ux =
            _mm256_blendv_ps(_mm256_div_ps(_mm256_loadu_ps(&s.pairDx[c]), r), zero, coincident);
        const __m256 uy =
            _mm256_blendv_ps(_mm256_div_ps(_mm256_loadu_ps(&s.pairDy[c]), r), one, coincident);
        const __m256 strength = narrow(
            _mm256_add_pd(_mm256_mul_pd(widenLow(q), _mm256_add_pd(widenLow(pa), widenLow(pb))),
                          _mm256_mul_pd(widenLow(q2), _mm256_add_pd(widenLow(npa), widenLow(npb)))),
            _mm256_add_pd(
                _mm256_mul_pd(widenHigh(q), _mm256_add_pd(widenHigh(pa), widenHigh(pb))),
                _mm256_mul_pd(widenHigh(q2), _mm256_add_pd(widenHigh(npa), widenHigh(npb)))));
        storeInterleaved(&s.pushes[2 * size_t{c}], _mm256_mul_ps(ux, strength),
                         _mm256_mul_ps(uy, strength));
    }
}
#endif

}  // namespace

void formPushes() {
    StepStorage& s = stepStorage;
    makeRoom(s.pushes, 2 * size_t{s.pairCount});
#ifdef PLIVORA_X86
    if (activeInstructionSet() == InstructionSet::Avx2) return pushesAvx2(s);
#endif
    pushesScalar(s);
}

// dispX and dispY of a particle are added as one pair of floats.
static_assert(offsetof(Particle, dispY) == offsetof(Particle, dispX) + sizeof(float));

void sumDisplacements() {
    const StepStorage& s = stepStorage;
    const uint32_t rows = static_cast<uint32_t>(s.rowStart.size() - 1);
    const uint32_t* const rowStart = s.rowStart.data();
    const uint32_t* const pairJ = s.pairJ.data();
    const float* const pushes = s.pushes.data();
    Particle* const store = particles.data();
    for (uint32_t a = 0; a < rows; ++a) {
        FloatPair sum = zeroTwo();
        for (uint32_t m = rowStart[a]; m < rowStart[a + 1]; ++m) {
            const FloatPair push = loadTwo(pushes + 2 * size_t{m});
            float* const partner = &store[pairJ[m]].dispX;
            sum = addTwo(sum, push);
            storeTwo(partner, addTwo(loadTwo(partner), push));
        }
        float* const own = &store[a].dispX;
        storeTwo(own, subtractTwo(loadTwo(own), sum));
    }
}
