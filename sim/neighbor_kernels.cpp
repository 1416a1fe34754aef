// Kernels of the neighbour pass. The culls visit every partner, many at a time where the CPU
// allows, and compare the same float differences as the scalar form; the measurement forms
// each pair's values in double from the same floats and rounds each once to float, lane by
// lane, with no fused multiply-add. The AVX2 kernels left-pack survivors with a permutation
// table and never branch on a block: which blocks hold a neighbour is too irregular for the
// branch predictor, and a branch per block costs more in mispredictions than packing every
// block does, most of all when drawing the frame has retrained the predictor.
// Kept free of library templates: AVX2 code must not end up inside shared inline functions.
#include <cmath>

#include "model/constants.hpp"
#include "sim/neighbor_kernels.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define PLIVORA_X86 1
#endif

static inline uint32_t append(const PairArrays& out, uint32_t at, uint32_t i, uint32_t j, float dx,
                              float dy) {
    out.i[at] = i;
    out.j[at] = j;
    out.dx[at] = dx;
    out.dy[at] = dy;
    return at + 1;
}

uint32_t cullRowPortable(const float* xs, const float* ys, uint32_t i, uint32_t begin, uint32_t end,
                         const PairArrays& out, uint32_t at) {
    const float xi = xs[i], yi = ys[i];
    for (uint32_t j = begin; j < end; ++j) {
        const float dx = xs[j] - xi;
        if (std::fabs(dx) > kInteractionRadius) continue;
        const float dy = ys[j] - yi;
        if (std::fabs(dy) > kInteractionRadius) continue;
        at = append(out, at, i, j, dx, dy);
    }
    return at;
}

uint32_t measurePairsPortable(const PairArrays& p, uint32_t count) {
    uint32_t kept = 0;
    for (uint32_t c = 0; c < count; ++c) {
        const uint32_t i = p.i[c], j = p.j[c];
        const double dx = p.dx[c], dy = p.dy[c];
        const float r2 = static_cast<float>(dx * dx + dy * dy);
        if (!(r2 < kInteractionRadius * kInteractionRadius)) continue;
        const float r = static_cast<float>(std::sqrt(static_cast<double>(r2)));
        const float q = static_cast<float>(1.0 - static_cast<double>(r) / 6.0);  // kernel's 6
        const double qd = q;
        p.i[kept] = i;
        p.j[kept] = j;
        p.dx[kept] = p.dx[c];
        p.dy[kept] = p.dy[c];
        p.r[kept] = r;
        p.q[kept] = q;
        p.weights[2 * kept] = static_cast<float>(qd * qd);
        p.weights[2 * kept + 1] = static_cast<float>(qd * qd * qd);  // from q, not from q2
        ++kept;
    }
    return kept;
}

#ifdef PLIVORA_X86

namespace {

// For each 8-bit mask, the lane numbers of its set bits, lowest first: a left-pack permutation.
struct PackTable {
    alignas(32) int32_t lanes[256][8];
    constexpr PackTable() : lanes{} {
        for (int mask = 0; mask < 256; ++mask) {
            int n = 0;
            for (int lane = 0; lane < 8; ++lane) {
                if (mask & (1 << lane)) lanes[mask][n++] = lane;
            }
            for (; n < 8; ++n)
                lanes[mask][n] = 0;
        }
    }
};
constexpr PackTable kPack;

}  // namespace

uint32_t cullRowSse2(const float* xs, const float* ys, uint32_t i, uint32_t begin, uint32_t end,
                     const PairArrays& out, uint32_t at) {
    const __m128 vx = _mm_set1_ps(xs[i]), vy = _mm_set1_ps(ys[i]);
    const __m128 radius = _mm_set1_ps(kInteractionRadius);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (uint32_t j = begin; j < end; j += 4) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(xs + j), vx);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(ys + j), vy);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(_mm_and_ps(dx, absMask), radius),
                                       _mm_cmple_ps(_mm_and_ps(dy, absMask), radius))));
        if (mask == 0) continue;
        alignas(16) float dxs[4], dys[4];
        _mm_store_ps(dxs, dx);
        _mm_store_ps(dys, dy);
        while (mask != 0) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(mask));
            at = append(out, at, i, j + lane, dxs[lane], dys[lane]);
            mask &= mask - 1;
        }
    }
    return at;
}

// Both axis culls as one test, max(|dx|, |dy|) <= 6. Where a difference is NaN the test may
// pass; measuring then rejects the pair, as the plain form does.
__attribute__((target("avx2"))) uint32_t cullRowAvx2(const float* xs, const float* ys, uint32_t i,
                                                     uint32_t begin, uint32_t end,
                                                     const PairArrays& out, uint32_t at) {
    const float xi = xs[i], yi = ys[i];
    const __m256 vx = _mm256_set1_ps(xi), vy = _mm256_set1_ps(yi);
    const __m256 radius = _mm256_set1_ps(kInteractionRadius);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const uint32_t first = at;
    for (uint32_t j = begin; j < end; j += 8) {
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(xs + j), vx);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(ys + j), vy);
        const __m256 far = _mm256_max_ps(_mm256_and_ps(dx, absMask), _mm256_and_ps(dy, absMask));
        const unsigned mask =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(far, radius, _CMP_LE_OQ)));
        const __m256i pack = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPack.lanes[mask]));
        const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(j)), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.j + at),
                            _mm256_permutevar8x32_epi32(index, pack));
        at += static_cast<uint32_t>(__builtin_popcount(mask));
    }
    for (uint32_t c = first; c < at; ++c) {  // the survivors' separations, the same floats
        out.i[c] = i;
        out.dx[c] = xs[out.j[c]] - xi;
        out.dy[c] = ys[out.j[c]] - yi;
    }
    return at;
}

// Packs in place: `kept` never passes `c`, so no store reaches a block not yet read.
// The pair's dx, dy are kept too: the relaxation needs the very same separations.
__attribute__((target("avx2"))) uint32_t measurePairsAvx2(const PairArrays& p, uint32_t count) {
    const __m256 radius2 = _mm256_set1_ps(kInteractionRadius * kInteractionRadius);
    const __m256d one = _mm256_set1_pd(1.0), six = _mm256_set1_pd(6.0);
    uint32_t* const pi = p.i;
    uint32_t* const pj = p.j;
    uint32_t kept = 0;
    for (uint32_t c = 0; c < count; c += 8) {
        const __m256i is = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pi + c));
        const __m256i js = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pj + c));
        const __m256 dx = _mm256_loadu_ps(p.dx + c);
        const __m256 dy = _mm256_loadu_ps(p.dy + c);
        // r = sqrt(r2) in float: rounding the double root of a float to float gives the
        // correctly rounded float root (double has more than 2 x 24 + 2 bits), so one float
        // root is bit for bit the double-then-round of the scalar form. q = 1 - r / 6 takes
        // two operations and stays in double.
        __m128 r2h[2], qh[2], q2h[2], q3h[2];
        for (int h = 0; h < 2; ++h) {
            const __m256d dxd =
                _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(dx) : _mm256_extractf128_ps(dx, 1));
            const __m256d dyd =
                _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(dy) : _mm256_extractf128_ps(dy, 1));
            r2h[h] =
                _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(dxd, dxd), _mm256_mul_pd(dyd, dyd)));
        }
        const __m256 r2 = _mm256_set_m128(r2h[1], r2h[0]);
        const __m256 r = _mm256_sqrt_ps(r2);
        for (int h = 0; h < 2; ++h) {
            const __m256d rd =
                _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(r) : _mm256_extractf128_ps(r, 1));
            qh[h] = _mm256_cvtpd_ps(_mm256_sub_pd(one, _mm256_div_pd(rd, six)));
            const __m256d qd = _mm256_cvtps_pd(qh[h]);
            const __m256d qq = _mm256_mul_pd(qd, qd);
            q2h[h] = _mm256_cvtpd_ps(qq);
            q3h[h] = _mm256_cvtpd_ps(_mm256_mul_pd(qq, qd));
        }
        const __m256 inside = _mm256_cmp_ps(r2, radius2, _CMP_LT_OQ);
        unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(inside));
        if (count - c < 8) mask &= (1u << (count - c)) - 1u;  // lanes past the last candidate
        const __m256i pack = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPack.lanes[mask]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pi + kept),
                            _mm256_permutevar8x32_epi32(is, pack));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pj + kept),
                            _mm256_permutevar8x32_epi32(js, pack));
        _mm256_storeu_ps(p.dx + kept, _mm256_permutevar8x32_ps(dx, pack));
        _mm256_storeu_ps(p.dy + kept, _mm256_permutevar8x32_ps(dy, pack));
        _mm256_storeu_ps(p.r + kept, _mm256_permutevar8x32_ps(r, pack));
        _mm256_storeu_ps(p.q + kept, _mm256_permutevar8x32_ps(_mm256_set_m128(qh[1], qh[0]), pack));
        const __m256 q2 = _mm256_permutevar8x32_ps(_mm256_set_m128(q2h[1], q2h[0]), pack);
        const __m256 q3 = _mm256_permutevar8x32_ps(_mm256_set_m128(q3h[1], q3h[0]), pack);
        const __m256 low = _mm256_unpacklo_ps(q2, q3), high = _mm256_unpackhi_ps(q2, q3);
        _mm256_storeu_ps(p.weights + 2 * kept, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(p.weights + 2 * kept + 8, _mm256_permute2f128_ps(low, high, 0x31));
        kept += static_cast<uint32_t>(__builtin_popcount(mask));
    }
    return kept;
}

#else

uint32_t cullRowSse2(const float* xs, const float* ys, uint32_t i, uint32_t begin, uint32_t end,
                     const PairArrays& out, uint32_t at) {
    return cullRowPortable(xs, ys, i, begin, end, out, at);
}
uint32_t cullRowAvx2(const float* xs, const float* ys, uint32_t i, uint32_t begin, uint32_t end,
                     const PairArrays& out, uint32_t at) {
    return cullRowPortable(xs, ys, i, begin, end, out, at);
}
uint32_t measurePairsAvx2(const PairArrays& p, uint32_t count) {
    return measurePairsPortable(p, count);
}

#endif
