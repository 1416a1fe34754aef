// Four lanes in SSE2, every x86-64 processor's: the four-lane level there, and the pairs of
// floats and the records of the stages around the kernels. Each operation rounds lane by lane
// exactly as its scalar twin.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "sim/fast/pack4.hpp"
#include "sim/fast/platform.hpp"

namespace sse2 {

struct Floats {
    __m128 v;
};
struct Doubles {  // half the lanes, widened
    __m128d v;
};
struct Mask {
    __m128 v;
};
struct Indices {  // the first lane's index in every lane
    __m128i v;
};

struct Lanes {
    static constexpr uint32_t kCount = 4;
    // SSE2 has no variable shuffle to left-pack values by, so no radius kernel (cull.cpp) and
    // none of the words and packing operations it needs.
    static constexpr bool kPacksByShuffle = false;
    using Floats = sse2::Floats;
    using Doubles = sse2::Doubles;
    using Mask = sse2::Mask;
    using Indices = sse2::Indices;
    static PLIVORA_LANES Floats set(float value) { return {_mm_set1_ps(value)}; }
    static PLIVORA_LANES Doubles setDoubles(double value) { return {_mm_set1_pd(value)}; }
    static PLIVORA_LANES Floats load(const float* p) { return {_mm_loadu_ps(p)}; }
    // p[0], p[2], p[4], p[6].
    static PLIVORA_LANES Floats loadEven(const float* p) {
        return {_mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0))};
    }
    // Lane k: base[2 index[k]] to `first`, base[2 index[k] + 1] to `second`, from 64-bit loads.
    static PLIVORA_LANES void gatherPairs(const float* base, const uint32_t* index, Floats& first,
                                          Floats& second) {
        const auto two = [base](uint32_t a, uint32_t b) {
            const __m128d low = _mm_load_sd(reinterpret_cast<const double*>(base + 2 * size_t{a}));
            return _mm_castpd_ps(
                _mm_loadh_pd(low, reinterpret_cast<const double*>(base + 2 * size_t{b})));
        };
        const __m128 low = two(index[0], index[1]), high = two(index[2], index[3]);
        first = {_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))};
        second = {_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
    }
    static PLIVORA_LANES Indices indicesFrom(uint32_t first) {
        return {_mm_set1_epi32(static_cast<int>(first))};
    }
};

PLIVORA_LANES Floats operator-(Floats a, Floats b) {
    return {_mm_sub_ps(a.v, b.v)};
}
PLIVORA_LANES Floats operator*(Floats a, Floats b) {
    return {_mm_mul_ps(a.v, b.v)};
}
PLIVORA_LANES Floats operator/(Floats a, Floats b) {
    return {_mm_div_ps(a.v, b.v)};
}
PLIVORA_LANES Floats abs(Floats a) {
    return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))};
}
PLIVORA_LANES Floats max(Floats a, Floats b) {
    return {_mm_max_ps(a.v, b.v)};
}
PLIVORA_LANES Floats sqrt(Floats a) {
    return {_mm_sqrt_ps(a.v)};
}
PLIVORA_LANES Mask operator<=(Floats a, Floats b) {
    return {_mm_cmple_ps(a.v, b.v)};
}
PLIVORA_LANES Mask operator==(Floats a, Floats b) {
    return {_mm_cmpeq_ps(a.v, b.v)};
}
PLIVORA_LANES Floats select(Mask m, Floats ifTrue, Floats ifFalse) {
    return {_mm_or_ps(_mm_and_ps(m.v, ifTrue.v), _mm_andnot_ps(m.v, ifFalse.v))};
}
PLIVORA_LANES unsigned bits(Mask m) {
    return static_cast<unsigned>(_mm_movemask_ps(m.v));
}
PLIVORA_LANES void store(float* p, Floats a) {
    _mm_storeu_ps(p, a.v);
}
// a0 b0 a1 b1 a2 b2 a3 b3 to p[0..7].
PLIVORA_LANES void storeInterleaved(float* p, Floats a, Floats b) {
    _mm_storeu_ps(p, _mm_unpacklo_ps(a.v, b.v));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(a.v, b.v));
}

PLIVORA_LANES Doubles operator+(Doubles a, Doubles b) {
    return {_mm_add_pd(a.v, b.v)};
}
PLIVORA_LANES Doubles operator-(Doubles a, Doubles b) {
    return {_mm_sub_pd(a.v, b.v)};
}
PLIVORA_LANES Doubles operator*(Doubles a, Doubles b) {
    return {_mm_mul_pd(a.v, b.v)};
}
// The low and the high two floats widened exactly; four doubles rounded once each, low first.
PLIVORA_LANES Doubles widenLow(Floats a) {
    return {_mm_cvtps_pd(a.v)};
}
PLIVORA_LANES Doubles widenHigh(Floats a) {
    return {_mm_cvtps_pd(_mm_movehl_ps(a.v, a.v))};
}
PLIVORA_LANES Floats narrow(Doubles low, Doubles high) {
    return {_mm_movelh_ps(_mm_cvtpd_ps(low.v), _mm_cvtpd_ps(high.v))};
}

// The survivors' indices, left-packed (pack4.hpp).
PLIVORA_LANES uint32_t* storeSurvivors(uint32_t* out, Indices block, unsigned set) {
    const __m128i lanes =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kFourLanePack.lanes[set]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(block.v, lanes));
    return out + kFourLanePack.count[set];
}
PLIVORA_LANES Indices next(Indices block) {
    return {_mm_add_epi32(block.v, _mm_set1_epi32(static_cast<int>(Lanes::kCount)))};
}

// Two adjacent floats (density and near-density, or dispX and dispY) added as one: each lane
// rounds as its own float addition.
struct FloatPair {
    __m128 v;
};
PLIVORA_LANES FloatPair loadTwo(const float* p) {
    return {_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)))};
}
PLIVORA_LANES void storeTwo(float* p, FloatPair a) {
    _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(a.v));
}
PLIVORA_LANES FloatPair operator+(FloatPair a, FloatPair b) {
    return {_mm_add_ps(a.v, b.v)};
}
PLIVORA_LANES FloatPair operator-(FloatPair a, FloatPair b) {
    return {_mm_sub_ps(a.v, b.v)};
}
PLIVORA_LANES FloatPair zeroTwo() {
    return {_mm_setzero_ps()};
}
// Four 32-bit words to p[0..3] in one store: a record's first four fields.
PLIVORA_LANES void storeFourWords(void* p, float a, uint32_t b, uint32_t c, float d) {
    const __m128 ab =
        _mm_unpacklo_ps(_mm_set_ss(a), _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(b))));
    const __m128 cd =
        _mm_unpacklo_ps(_mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(c))), _mm_set_ss(d));
    _mm_storeu_ps(static_cast<float*>(p), _mm_movelh_ps(ab, cd));
}

}  // namespace sse2
