// The pushes of the relaxation for many pairs at once: per pair, the direction dx / dist and
// dy / dist (straight up for a pair at distance 0), the strength D and the two products, each
// formed in double from the same floats as the scalar form and rounded once, lane by lane.
// Kept free of library templates: AVX2 code must not end up inside shared inline functions.
#include "sim/relax_kernels.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace {

__attribute__((target("avx2"))) inline __m256d lowHalf(__m256 v) {
    return _mm256_cvtps_pd(_mm256_castps256_ps128(v));
}
__attribute__((target("avx2"))) inline __m256d highHalf(__m256 v) {
    return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}
__attribute__((target("avx2"))) inline __m256d half(__m256 v, int h) {
    return h == 0 ? lowHalf(v) : highHalf(v);
}

// The pressure and near-pressure of four particles, gathered as four 64-bit pairs: the
// pressures come out in the low half, the near-pressures in the high half.
__attribute__((target("avx2"))) inline __m256 gatherPressures(const float* pressurePairs,
                                                              __m128i indices) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d pairs = _mm256_mask_i32gather_pd(
        _mm256_setzero_pd(), reinterpret_cast<const double*>(pressurePairs), indices, all, 8);
    return _mm256_permutevar8x32_ps(_mm256_castpd_ps(pairs),
                                    _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

}  // namespace

__attribute__((target("avx2"))) void pairPushesAvx2(const AcceptedPairs& pairs,
                                                    const float* pressurePairs, float* pushes) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (uint32_t c = 0; c < pairs.count; c += 8) {
        // Lanes past the last pair hold stale indices: they are sent to particle 0, so that
        // no gather leaves the store; their pushes land in the scratch's slack, never read.
        const __m256i valid =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(pairs.count - c)), lanes);
        const __m256i is = _mm256_and_si256(
            valid, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs.i + c)));
        const __m256i js = _mm256_and_si256(
            valid, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs.j + c)));
        const __m256 r = _mm256_loadu_ps(pairs.r + c);
        const __m256 q = _mm256_loadu_ps(pairs.q + c);
        const __m256 w0 = _mm256_loadu_ps(pairs.weights + 2 * c);
        const __m256 w1 = _mm256_loadu_ps(pairs.weights + 2 * c + 8);
        const __m256 q2 = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(w0, w1, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
        const __m256 a0 = gatherPressures(pressurePairs, _mm256_castsi256_si128(is));
        const __m256 a1 = gatherPressures(pressurePairs, _mm256_extracti128_si256(is, 1));
        const __m256 b0 = gatherPressures(pressurePairs, _mm256_castsi256_si128(js));
        const __m256 b1 = gatherPressures(pressurePairs, _mm256_extracti128_si256(js, 1));
        const __m256 pa = _mm256_permute2f128_ps(a0, a1, 0x20);  // pressures of the 8 owners
        const __m256 npa = _mm256_permute2f128_ps(a0, a1, 0x31);
        const __m256 pb = _mm256_permute2f128_ps(b0, b1, 0x20);  // and of the 8 partners
        const __m256 npb = _mm256_permute2f128_ps(b0, b1, 0x31);

        const __m256 dx = _mm256_loadu_ps(pairs.dx + c);
        const __m256 dy = _mm256_loadu_ps(pairs.dy + c);
        // The direction in float: one division of floats, rounded once, is bit for bit the
        // double division rounded to float (double has more than 2 x 24 + 2 bits). A pair at
        // distance 0 divides by zero here; its lanes are replaced below.
        const __m256 ux = _mm256_div_ps(dx, r);
        const __m256 uy = _mm256_div_ps(dy, r);
        __m128 d[2];
        for (int h = 0; h < 2; ++h) {
            const __m256d strength = _mm256_add_pd(
                _mm256_mul_pd(half(q, h), _mm256_add_pd(half(pa, h), half(pb, h))),
                _mm256_mul_pd(half(q2, h), _mm256_add_pd(half(npa, h), half(npb, h))));
            d[h] = _mm256_cvtpd_ps(strength);
        }
        const __m256 coincident = _mm256_cmp_ps(r, zero, _CMP_EQ_OQ);
        const __m256 dirX = _mm256_blendv_ps(ux, zero, coincident);
        const __m256 dirY = _mm256_blendv_ps(uy, one, coincident);
        const __m256 strength = _mm256_set_m128(d[1], d[0]);
        const __m256 pushX =
            _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(highHalf(dirX), highHalf(strength))),
                            _mm256_cvtpd_ps(_mm256_mul_pd(lowHalf(dirX), lowHalf(strength))));
        const __m256 pushY =
            _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(highHalf(dirY), highHalf(strength))),
                            _mm256_cvtpd_ps(_mm256_mul_pd(lowHalf(dirY), lowHalf(strength))));
        const __m256 low = _mm256_unpacklo_ps(pushX, pushY),
                     high = _mm256_unpackhi_ps(pushX, pushY);
        _mm256_storeu_ps(pushes + 2 * c, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(pushes + 2 * c + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
}

#endif
