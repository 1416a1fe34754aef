// The culls of the neighbour pass's fast form: every partner of every row is visited, eight
// (AVX2) or four (SSE2, WebAssembly SIMD) at a time, four rows per sweep of their loads, and the
// same float differences as the plain form's are compared with the radius. A row's survivors are
// then measured one at a time, and the pairs strictly inside the radius appended in increasing j,
// with their row, the very dx, dy that the culls compared and r2.
//
// The AVX2 cull never branches on a block: which blocks hold a survivor is too irregular for
// the branch predictor, and a mispredicted branch per block costs more than left-packing every
// block does, the more so when drawing a frame has retrained the predictor.
#include <cmath>
#include <cstdint>

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/instruction_set.hpp"
#include "sim/neighbors_fast.hpp"
#include "sim/simd.hpp"
#include "sim/step_storage.hpp"

#ifdef PLIVORA_SSE2

namespace {

#ifdef PLIVORA_X86
// Both axis culls as one test, max(|dx|, |dy|) <= 6, lane by lane: the mask of the lanes that
// pass. Where a difference is NaN it may pass a pair that the plain culls would pass too; the
// radius test then rejects it, as it does in the plain form.
PLIVORA_AVX2 unsigned nearMask(__m256 dx, __m256 dy, __m256 absMask, __m256 radius) {
    const __m256 far = _mm256_max_ps(_mm256_and_ps(dx, absMask), _mm256_and_ps(dy, absMask));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(far, radius, _CMP_LE_OQ)));
}

// Rows i to i + Rows - 1 at once, sharing the loads of their partners from i + 1 on (the
// lanes where a row would meet itself or a row before it are dropped). Row i + r's survivors
// are left-packed from out + r * stride on; counts[r] receives how many it got.
template <int Rows>
__attribute__((target("avx2"))) void cullRowsAvx2(const float* xs, const float* ys, uint32_t i,
                                                  uint32_t end, uint32_t* out, size_t stride,
                                                  uint32_t counts[]) {
    __m256 x[Rows], y[Rows];
    uint32_t* row[Rows];
    unsigned notSelf[Rows];  // lanes 0 .. r - 1 of the first block are rows i + 1 .. i + r
    for (int r = 0; r < Rows; ++r) {
        x[r] = _mm256_set1_ps(xs[i + r]), y[r] = _mm256_set1_ps(ys[i + r]);
        row[r] = out + r * stride, notSelf[r] = 0xffu << r;
    }
    const __m256 radius = _mm256_set1_ps(kInteractionRadius);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(i + 1)),
                                     _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i eight = _mm256_set1_epi32(8);
    for (uint32_t j = i + 1; j < end; j += 8) {
        const __m256 xj = _mm256_loadu_ps(xs + j), yj = _mm256_loadu_ps(ys + j);
        for (int r = 0; r < Rows; ++r) {
            const unsigned mask =
                nearMask(_mm256_sub_ps(xj, x[r]), _mm256_sub_ps(yj, y[r]), absMask, radius) &
                notSelf[r];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row[r]),
                                _mm256_permutevar8x32_epi32(index, packLanes(mask)));
            row[r] += __builtin_popcount(mask);
            notSelf[r] = 0xffu;
        }
        index = _mm256_add_epi32(index, eight);
    }
    for (int r = 0; r < Rows; ++r)
        counts[r] = static_cast<uint32_t>(row[r] - (out + r * stride));
}

#endif

// The same with four partners a lane each, for the SSE2 level and WebAssembly SIMD. SSE2 has
// no variable shuffle to left-pack with, so a block's survivors are stored one by one; most
// blocks have none.
template <int Rows>
void cullRowsSse2(const float* xs, const float* ys, uint32_t i, uint32_t end, uint32_t* out,
                  size_t stride, uint32_t counts[]) {
    __m128 x[Rows], y[Rows];
    uint32_t* row[Rows];
    unsigned notSelf[Rows];
    for (int r = 0; r < Rows; ++r) {
        x[r] = _mm_set1_ps(xs[i + r]), y[r] = _mm_set1_ps(ys[i + r]);
        row[r] = out + r * stride, notSelf[r] = (0xfu << r) & 0xfu;
    }
    const __m128 radius = _mm_set1_ps(kInteractionRadius);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (uint32_t j = i + 1; j < end; j += 4) {
        const __m128 xj = _mm_loadu_ps(xs + j), yj = _mm_loadu_ps(ys + j);
        for (int r = 0; r < Rows; ++r) {
            const __m128 far = _mm_max_ps(_mm_and_ps(_mm_sub_ps(xj, x[r]), absMask),
                                          _mm_and_ps(_mm_sub_ps(yj, y[r]), absMask));
            const unsigned mask =
                static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(far, radius))) & notSelf[r];
            for (unsigned left = mask; left != 0; left &= left - 1)
                *row[r]++ = j + static_cast<uint32_t>(__builtin_ctz(left));
            notSelf[r] = 0xfu;
        }
    }
    for (int r = 0; r < Rows; ++r)
        counts[r] = static_cast<uint32_t>(row[r] - (out + r * stride));
}

// Rows i to i + Rows - 1 at the level's width.
template <int Rows>
void cullRows([[maybe_unused]] bool wide, const float* xs, const float* ys, uint32_t i,
              uint32_t end, uint32_t* out, size_t stride, uint32_t counts[]) {
#ifdef PLIVORA_X86
    if (wide) return cullRowsAvx2<Rows>(xs, ys, i, end, out, stride, counts);
#endif
    cullRowsSse2<Rows>(xs, ys, i, end, out, stride, counts);
}

}  // namespace

// The survivors of row i's culls, in increasing j, measured as the plain form measures them:
// the same float differences the culls compared, r2 formed in double and rounded once. Those
// strictly inside the radius are appended to the pairs from `at` on, with no branch on the
// outcome; the new end is returned.
static uint32_t keepInsideRadius(StepStorage& s, uint32_t i, const uint32_t* partners,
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
    const size_t rowRoom = roundUp(size_t{n} + 8, kPageEntries);
    const size_t listOffset = roundUp(size_t{n} + 8, 16) % kPageEntries;  // a cache line's start
    makeRoom(s.partners, listOffset + kRowsAtOnce * rowRoom);
    s.rowStart.resize(size_t{n} + 1);
    const bool wide = activeInstructionSet() == InstructionSet::Avx2;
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
        if (rows == kRowsAtOnce)
            cullRows<kRowsAtOnce>(wide, xs, ys, i, n, first, rowRoom, counts);
        else
            cullRows<1>(wide, xs, ys, i, n, first, rowRoom, counts);
        for (uint32_t r = 0; r < rows; ++r, ++i) {
            s.rowStart[i] = at;
            at = keepInsideRadius(s, i, first + r * rowRoom, counts[r], at);
        }
    }
    s.endRow = i + 1 < n ? i : n;  // the last particle, which has no row, ends the last chunk
    for (uint32_t k = i; k <= s.endRow; ++k)
        s.rowStart[k] = at;
    s.pairCount = at;
    return s.endRow;
}

#endif
