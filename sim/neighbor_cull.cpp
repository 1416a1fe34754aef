// The culls of the neighbour pass's fast form: every partner of every row is visited, eight
// (AVX2) or four (SSE2) at a time, and the same float differences as the plain form's are
// compared with the radius. The survivors of a row are appended in increasing j, with their
// row and the very dx, dy that the culls compared.
//
// The AVX2 cull never branches on a block: which blocks hold a survivor is too irregular for
// the branch predictor, and a mispredicted branch per block costs more than left-packing every
// block does, the more so when drawing a frame has retrained the predictor.
#include <cmath>
#include <cstdint>

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/instruction_set.hpp"
#include "sim/neighbors.hpp"
#include "sim/step_storage.hpp"
#include "sim/vector.hpp"

namespace {

// Both axis culls as one test, max(|dx|, |dy|) <= 6, for the eight partners from j on; the
// lanes that pass are left-packed into candidateJ from `at`. Returns the new count.
#ifdef PLIVORA_X86
__attribute__((target("avx2"))) uint32_t cullRowAvx2(const float* xs, const float* ys, uint32_t i,
                                                     uint32_t end, uint32_t* outJ, uint32_t at) {
    const __m256 vx = _mm256_set1_ps(xs[i]), vy = _mm256_set1_ps(ys[i]);
    const __m256 radius = _mm256_set1_ps(kInteractionRadius);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (uint32_t j = i + 1; j < end; j += 8) {
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(xs + j), vx);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(ys + j), vy);
        const __m256 far = _mm256_max_ps(_mm256_and_ps(dx, absMask), _mm256_and_ps(dy, absMask));
        const unsigned mask =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(far, radius, _CMP_LE_OQ)));
        const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(j)), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outJ + at),
                            _mm256_permutevar8x32_epi32(index, packLanes(mask)));
        at += static_cast<uint32_t>(__builtin_popcount(mask));
    }
    return at;
}

// Where a difference is NaN the AVX2 test may pass a pair that the plain culls would also
// pass; the radius test then rejects it, as it does in the plain form.
uint32_t cullRowSse2(const float* xs, const float* ys, uint32_t i, uint32_t end, uint32_t* outJ,
                     uint32_t at) {
    const __m128 vx = _mm_set1_ps(xs[i]), vy = _mm_set1_ps(ys[i]);
    const __m128 radius = _mm_set1_ps(kInteractionRadius);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (uint32_t j = i + 1; j < end; j += 4) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(xs + j), vx);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(ys + j), vy);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(_mm_and_ps(dx, absMask), radius),
                                       _mm_cmple_ps(_mm_and_ps(dy, absMask), radius))));
        for (; mask != 0; mask &= mask - 1)
            outJ[at++] = j + static_cast<uint32_t>(__builtin_ctz(mask));
    }
    return at;
}
#endif

// Where no vector unit serves: the plain form's two culls, one partner at a time.
[[maybe_unused]] uint32_t cullRowScalar(const float* xs, const float* ys, uint32_t i, uint32_t end,
                                        uint32_t* outJ, uint32_t at) {
    for (uint32_t j = i + 1; j < end; ++j) {
        if (std::fabs(xs[j] - xs[i]) > kInteractionRadius) continue;
        if (std::fabs(ys[j] - ys[i]) > kInteractionRadius) continue;
        outJ[at++] = j;
    }
    return at;
}

}  // namespace

void cullPairs() {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    // Room for every pair at once while that is the block's size or so, so that however the
    // liquid crowds no later step allocates here; a larger store grows the arrays row by row.
    constexpr size_t kPairsAtOnce = size_t{1} << 18;  // every pair of up to 724 particles
    const size_t everyPair = n < 2 ? 0 : size_t{n} * (n - 1) / 2;
    const size_t room = everyPair < kPairsAtOnce ? everyPair : kPairsAtOnce;
    for (auto* array : {&s.candidateI, &s.candidateJ})
        makeRoom(*array, room);
    for (auto* array : {&s.candidateDx, &s.candidateDy})
        makeRoom(*array, room);
    const bool wide = activeInstructionSet() == InstructionSet::Avx2;
    uint32_t at = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const size_t most = size_t{at} + (n - 1 - i);  // every partner of the row
        makeRoom(s.candidateI, most), makeRoom(s.candidateJ, most);
        makeRoom(s.candidateDx, most), makeRoom(s.candidateDy, most);
        const float* xs = s.xs.data();
        const float* ys = s.ys.data();
        const uint32_t first = at;
#ifdef PLIVORA_X86
        at = wide ? cullRowAvx2(xs, ys, i, n, s.candidateJ.data(), at)
                  : cullRowSse2(xs, ys, i, n, s.candidateJ.data(), at);
#else
        (void)wide;
        at = cullRowScalar(xs, ys, i, n, s.candidateJ.data(), at);
#endif
        // The survivors' row and separations: the same float differences the culls compared.
        const float xi = xs[i], yi = ys[i];
        for (uint32_t c = first; c < at; ++c) {
            const uint32_t j = s.candidateJ[c];
            s.candidateI[c] = i;
            s.candidateDx[c] = xs[j] - xi;
            s.candidateDy[c] = ys[j] - yi;
        }
    }
    s.candidateCount = at;
}
