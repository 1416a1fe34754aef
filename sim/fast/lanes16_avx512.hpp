// Sixteen lanes in AVX-512F, the foundation alone (no VL, DQ or BW). Only kernels_avx512.cpp
// includes this, built with -mavx512f alone (never -mfma): nothing compiled there may be
// shared with code that runs on other processors.
#pragma once

// GCC 12's AVX-512 header leaves its "undefined" vectors self-initialized, which its own
// uninitialized-use warnings then report at every use (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstddef>
#include <cstdint>

#include "sim/fast/platform.hpp"

namespace avx512 {

struct Floats {
    __m512 v;
};
struct Doubles {  // half the lanes, widened
    __m512d v;
};
struct Mask {
    __mmask16 m;
};
struct Indices {  // the block's partners, a lane each
    __m512i v;
};

// Lane picks of a two-vector permutation: k < 16 is lane k of the first vector, 16 + k lane k
// of the second.
PLIVORA_LANES __m512i evenLanes() {
    return _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}
PLIVORA_LANES __m512i oddLanes() {
    return _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}
PLIVORA_LANES __m512i interleaveLow() {
    return _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
PLIVORA_LANES __m512i interleaveHigh() {
    return _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

struct Lanes {
    static constexpr uint32_t kCount = 16;
    // Left-packs values by a variable shuffle.
    static constexpr bool kPacksByShuffle = true;
    using Floats = avx512::Floats;
    using Doubles = avx512::Doubles;
    using Mask = avx512::Mask;
    using Indices = avx512::Indices;
    static PLIVORA_LANES Floats set(float value) { return {_mm512_set1_ps(value)}; }
    static PLIVORA_LANES Doubles setDoubles(double value) { return {_mm512_set1_pd(value)}; }
    static PLIVORA_LANES Floats load(const float* p) { return {_mm512_loadu_ps(p)}; }
    // p[0], p[2], ..., p[30].
    static PLIVORA_LANES Floats loadEven(const float* p) {
        return {_mm512_permutex2var_ps(_mm512_loadu_ps(p), evenLanes(), _mm512_loadu_ps(p + 16))};
    }
    // Lane k: base[2 index[k]] to `first`, base[2 index[k] + 1] to `second`, from sixteen
    // 64-bit loads, which cost less than two gathers (almost half the pushes' time followed
    // them), then split.
    static PLIVORA_LANES void gatherPairs(const float* base, const uint32_t* index, Floats& first,
                                          Floats& second) {
        const auto two = [base, index](int k) {  // the pairs of particles k and k + 1
            return _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(
                                    reinterpret_cast<const double*>(base + 2 * size_t{index[k]}))),
                                reinterpret_cast<const __m64*>(base + 2 * size_t{index[k + 1]}));
        };
        const auto eight = [&two](int k) {  // particles k to k + 7, a pair after a pair
            const __m256 low = _mm256_set_m128(two(k + 2), two(k));
            const __m256 high = _mm256_set_m128(two(k + 6), two(k + 4));
            return _mm512_castpd_ps(_mm512_insertf64x4(
                _mm512_castpd256_pd512(_mm256_castps_pd(low)), _mm256_castps_pd(high), 1));
        };
        const __m512 low = eight(0), high = eight(8);
        first = {_mm512_permutex2var_ps(low, evenLanes(), high)};
        second = {_mm512_permutex2var_ps(low, oddLanes(), high)};
    }
    static PLIVORA_LANES Indices indicesFrom(uint32_t first) {
        return {_mm512_add_epi32(
            _mm512_set1_epi32(static_cast<int>(first)),
            _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15))};
    }
    // 32-bit words carried as the bits of floats, never computed with.
    static PLIVORA_LANES Floats loadWords(const uint32_t* p) {
        return {_mm512_castsi512_ps(_mm512_loadu_si512(p))};
    }
    static PLIVORA_LANES Floats setWords(uint32_t word) {
        return {_mm512_castsi512_ps(_mm512_set1_epi32(static_cast<int>(word)))};
    }
    static PLIVORA_LANES uint32_t setCount(unsigned set) {
        return static_cast<uint32_t>(__builtin_popcount(set));
    }
};

PLIVORA_LANES Floats operator-(Floats a, Floats b) {
    return {_mm512_sub_ps(a.v, b.v)};
}
PLIVORA_LANES Floats operator*(Floats a, Floats b) {
    return {_mm512_mul_ps(a.v, b.v)};
}
PLIVORA_LANES Floats operator/(Floats a, Floats b) {
    return {_mm512_div_ps(a.v, b.v)};
}
PLIVORA_LANES Floats abs(Floats a) {
    return {_mm512_abs_ps(a.v)};
}
PLIVORA_LANES Floats max(Floats a, Floats b) {
    return {_mm512_max_ps(a.v, b.v)};
}
PLIVORA_LANES Floats sqrt(Floats a) {
    return {_mm512_sqrt_ps(a.v)};
}
PLIVORA_LANES Mask operator<=(Floats a, Floats b) {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LE_OQ)};
}
PLIVORA_LANES Mask operator==(Floats a, Floats b) {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_EQ_OQ)};
}
PLIVORA_LANES Mask operator<(Floats a, Floats b) {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ)};
}
PLIVORA_LANES Floats select(Mask m, Floats ifTrue, Floats ifFalse) {
    return {_mm512_mask_blend_ps(m.m, ifFalse.v, ifTrue.v)};
}
PLIVORA_LANES unsigned bits(Mask m) {
    return m.m;
}
PLIVORA_LANES void store(float* p, Floats a) {
    _mm512_storeu_ps(p, a.v);
}
// a0 b0 a1 b1 ... a15 b15 to p[0..31].
PLIVORA_LANES void storeInterleaved(float* p, Floats a, Floats b) {
    _mm512_storeu_ps(p, _mm512_permutex2var_ps(a.v, interleaveLow(), b.v));
    _mm512_storeu_ps(p + 16, _mm512_permutex2var_ps(a.v, interleaveHigh(), b.v));
}

PLIVORA_LANES Doubles operator+(Doubles a, Doubles b) {
    return {_mm512_add_pd(a.v, b.v)};
}
PLIVORA_LANES Doubles operator-(Doubles a, Doubles b) {
    return {_mm512_sub_pd(a.v, b.v)};
}
PLIVORA_LANES Doubles operator*(Doubles a, Doubles b) {
    return {_mm512_mul_pd(a.v, b.v)};
}
// The low and the high eight floats widened exactly; sixteen doubles rounded once each, low
// first.
PLIVORA_LANES Doubles widenLow(Floats a) {
    return {_mm512_cvtps_pd(_mm512_castps512_ps256(a.v))};
}
PLIVORA_LANES Doubles widenHigh(Floats a) {
    return {_mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(a.v), 1)))};
}
PLIVORA_LANES Floats narrow(Doubles low, Doubles high) {
    const __m256d lowHalf = _mm256_castps_pd(_mm512_cvtpd_ps(low.v));
    const __m256d highHalf = _mm256_castps_pd(_mm512_cvtpd_ps(high.v));
    return {_mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(lowHalf), highHalf, 1))};
}

// The indices of the set lanes, left-packed in a register and stored whole (the end moves past
// the set ones): a compressing store straight to memory is far slower on some processors.
PLIVORA_LANES uint32_t* storeSurvivors(uint32_t* out, Indices first, unsigned set) {
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(static_cast<__mmask16>(set), first.v));
    return out + __builtin_popcount(set);
}
PLIVORA_LANES void storeWords(uint32_t* p, Floats a) {
    _mm512_storeu_ps(p, a.v);
}
// The set lanes left-packed in a register and stored whole, as the survivors are.
PLIVORA_LANES void storePacked(float* p, Floats a, unsigned set) {
    _mm512_storeu_ps(p, _mm512_maskz_compress_ps(static_cast<__mmask16>(set), a.v));
}
PLIVORA_LANES void storePacked(uint32_t* p, Floats a, unsigned set) {
    storePacked(reinterpret_cast<float*>(p), a, set);
}
PLIVORA_LANES Indices next(Indices first) {
    return {_mm512_add_epi32(first.v, _mm512_set1_epi32(static_cast<int>(Lanes::kCount)))};
}

}  // namespace avx512
