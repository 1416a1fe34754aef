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
#include "sim/relax_fast.hpp"
#include "sim/simd.hpp"
#include "sim/step_storage.hpp"

#ifdef PLIVORA_SSE2

void gatherPressures() {
    std::vector<float>& pressures = stepStorage.pressures;
    makeRoom(pressures, 2 * particles.size());
    for (size_t k = 0; k < particles.size(); ++k) {
        pressures[2 * k] = particles[k].pressure;
        pressures[2 * k + 1] = particles[k].nearPressure;
    }
}

uint32_t reloadPairs(uint32_t row) {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    s.firstRow = row;
    uint32_t at = 0, i = row;
    for (; i < n && (at == 0 || at + particles[i].neighbors.size() <= kChunkPairs); ++i) {
        const NeighborList& list = particles[i].neighbors;
        const size_t most = at + list.size();
        for (auto* array : {&s.pairI, &s.pairJ})
            makeRoom(*array, most);
        for (auto* array : {&s.pairDx, &s.pairDy, &s.pairDist, &s.pairQ})
            makeRoom(*array, most);
        makeRoom(s.pairWeights, 2 * most);
        s.rowStart[i] = at;
        const float *xs = s.xs.data(), *ys = s.ys.data();
        for (const Neighbor& pair : list) {
            s.pairI[at] = pair.i, s.pairJ[at] = pair.j;
            s.pairDx[at] = xs[pair.j] - xs[pair.i];  // the very floats the cull compared
            s.pairDy[at] = ys[pair.j] - ys[pair.i];
            s.pairDist[at] = pair.dist, s.pairQ[at] = pair.q;
            s.pairWeights[2 * size_t{at}] = pair.q2;
            ++at;
        }
    }
    s.endRow = i;
    s.rowStart[i] = at;
    s.pairCount = at;
    return i;
}

namespace {

// Four pairs at a time. The last four may run past the pairs, into stale indices: those lanes
// are taken as particle 0, and their pushes land in the slack, never read.
void pushesSse2(StepStorage& s) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const float* pressures = s.pressures.data();
    const uint32_t count = s.pairCount;
    for (uint32_t c = 0; c < count; c += 4) {
        __m128 pressure[2], nearPressure[2];  // of the owners, then of the partners
        for (int side = 0; side < 2; ++side) {
            const uint32_t* index = side == 0 ? &s.pairI[c] : &s.pairJ[c];
            const float* at[4];
            for (uint32_t k = 0; k < 4; ++k)
                at[k] = pressures + (c + k < count ? 2 * size_t{index[k]} : 0);
            const __m128 low = loadTwoPairs(at[0], at[1]), high = loadTwoPairs(at[2], at[3]);
            pressure[side] = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
            nearPressure[side] = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        }
        const __m128 r = _mm_loadu_ps(&s.pairDist[c]);
        const __m128 q = _mm_loadu_ps(&s.pairQ[c]);
        const __m128 q2 = _mm_shuffle_ps(_mm_loadu_ps(&s.pairWeights[2 * size_t{c}]),
                                         _mm_loadu_ps(&s.pairWeights[2 * size_t{c} + 4]),
                                         _MM_SHUFFLE(2, 0, 2, 0));
        // A pair at distance 0 divides by zero here; its lanes take the direction (0, 1).
        const __m128 coincident = _mm_cmpeq_ps(r, zero);
        const __m128 ux = _mm_andnot_ps(coincident, _mm_div_ps(_mm_loadu_ps(&s.pairDx[c]), r));
        const __m128 uy =
            _mm_or_ps(_mm_andnot_ps(coincident, _mm_div_ps(_mm_loadu_ps(&s.pairDy[c]), r)),
                      _mm_and_ps(coincident, one));
        const __m128d sumLow = _mm_add_pd(widenLow(pressure[0]), widenLow(pressure[1]));
        const __m128d sumHigh = _mm_add_pd(widenHigh(pressure[0]), widenHigh(pressure[1]));
        const __m128d nearLow = _mm_add_pd(widenLow(nearPressure[0]), widenLow(nearPressure[1]));
        const __m128d nearHigh = _mm_add_pd(widenHigh(nearPressure[0]), widenHigh(nearPressure[1]));
        const __m128 d = narrow(
            _mm_add_pd(_mm_mul_pd(widenLow(q), sumLow), _mm_mul_pd(widenLow(q2), nearLow)),
            _mm_add_pd(_mm_mul_pd(widenHigh(q), sumHigh), _mm_mul_pd(widenHigh(q2), nearHigh)));
        storeInterleaved(&s.pushes[2 * size_t{c}], _mm_mul_ps(ux, d), _mm_mul_ps(uy, d));
    }
}

#ifdef PLIVORA_X86
// The pressures and near-pressures of eight particles, from eight 64-bit loads, which cost less
// than a gather: pressures to `pressure`, near-pressures to `nearPressure`, lane by lane.
PLIVORA_AVX2 void pressuresOfEight(const float* pressures, const uint32_t* index, __m256* pressure,
                                   __m256* nearPressure) {
    __m128 two[4];  // the pairs of particles 0-1, 2-3, 4-5, 6-7
    for (int k = 0; k < 4; ++k)
        two[k] =
            _mm_loadh_pi(loadTwo(pressures + 2 * size_t{index[2 * k]}),
                         reinterpret_cast<const __m64*>(pressures + 2 * size_t{index[2 * k + 1]}));
    const __m256 low = _mm256_set_m128(two[2], two[0]);   // p0 n0 p1 n1 | p4 n4 p5 n5
    const __m256 high = _mm256_set_m128(two[3], two[1]);  // p2 n2 p3 n3 | p6 n6 p7 n7
    *pressure = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    *nearPressure = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

__attribute__((target("avx2"))) void pushesAvx2(StepStorage& s) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const float* pressures = s.pressures.data();
    for (uint32_t c = 0; c < s.pairCount; c += 8) {
        const uint32_t *owners = &s.pairI[c], *partners = &s.pairJ[c];
        // The last eight may run past the pairs, into stale indices: those lanes are taken as
        // particle 0, and their pushes land in the slack, never read.
        alignas(32) uint32_t tail[2][8];
        if (s.pairCount - c < 8) {
            const __m256i valid =
                _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s.pairCount - c)), lanes);
            for (int k = 0; k < 2; ++k) {
                const __m256i v = _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(k == 0 ? owners : partners));
                _mm256_store_si256(reinterpret_cast<__m256i*>(tail[k]), _mm256_and_si256(valid, v));
            }
            owners = tail[0], partners = tail[1];
        }
        __m256 pa, npa, pb, npb;
        pressuresOfEight(pressures, owners, &pa, &npa);
        pressuresOfEight(pressures, partners, &pb, &npb);
        const __m256 r = _mm256_loadu_ps(&s.pairDist[c]);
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
    pushesSse2(s);
}

// dispX and dispY of a particle are added as one pair of floats.
static_assert(offsetof(Particle, dispY) == offsetof(Particle, dispX) + sizeof(float));

void sumDisplacements() {
    const StepStorage& s = stepStorage;
    const uint32_t* const rowStart = s.rowStart.data();
    const uint32_t* const pairJ = s.pairJ.data();
    const float* const pushes = s.pushes.data();
    Particle* const store = particles.data();
    for (uint32_t a = s.firstRow; a < s.endRow; ++a) {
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

#endif
