// Eight lanes in AVX2. Only kernels_avx2.cpp includes this, built with -mavx2 alone (never
// -mfma): nothing compiled there may be shared with code that runs on other processors.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sim/fast/platform.hpp"

namespace avx2 {

struct Floats {
    __m256 v;
};
struct Doubles {  // half the lanes, widened
    __m256d v;
};
struct Mask {
    __m256 v;
};
struct Indices {  // the first lane's index in every lane
    __m256i v;
};

struct Lanes {
    static constexpr uint32_t kCount = 8;
    // Left-packs values by a variable shuffle.
    static constexpr bool kPacksByShuffle = true;
    using Floats = avx2::Floats;
    using Doubles = avx2::Doubles;
    using Mask = avx2::Mask;
    using Indices = avx2::Indices;
    static PLIVORA_LANES Floats set(float value) { return {_mm256_set1_ps(value)}; }
    static PLIVORA_LANES Doubles setDoubles(double value) { return {_mm256_set1_pd(value)}; }
    static PLIVORA_LANES Floats load(const float* p) { return {_mm256_loadu_ps(p)}; }
    // p[0], p[2], ..., p[14].
    static PLIVORA_LANES Floats loadEven(const float* p) {
        const __m256 even =  // p0 p2 p4 p6 | p8 p10 p12 p14, by 64-bit halves out of order
            _mm256_shuffle_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), _MM_SHUFFLE(2, 0, 2, 0));
        return {_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), 0xD8))};
    }
    // Lane k: base[2 index[k]] to `first`, base[2 index[k] + 1] to `second`, from eight 64-bit
    // loads, which cost less than a gather.
    static PLIVORA_LANES void gatherPairs(const float* base, const uint32_t* index, Floats& first,
                                          Floats& second) {
        __m128 two[4];  // the pairs of particles 0-1, 2-3, 4-5, 6-7
        for (int k = 0; k < 4; ++k)
            two[k] = _mm_loadh_pi(
                _mm_castpd_ps(
                    _mm_load_sd(reinterpret_cast<const double*>(base + 2 * size_t{index[2 * k]}))),
                reinterpret_cast<const __m64*>(base + 2 * size_t{index[2 * k + 1]}));
        const __m256 low = _mm256_set_m128(two[2], two[0]);   // p0 n0 p1 n1 | p4 n4 p5 n5
        const __m256 high = _mm256_set_m128(two[3], two[1]);  // p2 n2 p3 n3 | p6 n6 p7 n7
        first = {_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))};
        second = {_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
    }
    static PLIVORA_LANES Indices indicesFrom(uint32_t first) {
        return {_mm256_set1_epi32(static_cast<int>(first))};
    }
    // 32-bit words carried as the bits of floats, never computed with.
    static PLIVORA_LANES Floats loadWords(const uint32_t* p) {
        return {_mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)))};
    }
    static PLIVORA_LANES Floats setWords(uint32_t word) {
        return {_mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(word)))};
    }
    static PLIVORA_LANES uint32_t setCount(unsigned set) {
        return static_cast<uint32_t>(__builtin_popcount(set));
    }
};

PLIVORA_LANES Floats operator-(Floats a, Floats b) {
    return {_mm256_sub_ps(a.v, b.v)};
}
PLIVORA_LANES Floats operator*(Floats a, Floats b) {
    return {_mm256_mul_ps(a.v, b.v)};
}
PLIVORA_LANES Floats operator/(Floats a, Floats b) {
    return {_mm256_div_ps(a.v, b.v)};
}
PLIVORA_LANES Floats abs(Floats a) {
    return {_mm256_and_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)))};
}
PLIVORA_LANES Floats max(Floats a, Floats b) {
    return {_mm256_max_ps(a.v, b.v)};
}
PLIVORA_LANES Floats sqrt(Floats a) {
    return {_mm256_sqrt_ps(a.v)};
}
PLIVORA_LANES Mask operator<=(Floats a, Floats b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)};
}
PLIVORA_LANES Mask operator==(Floats a, Floats b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)};
}
PLIVORA_LANES Mask operator<(Floats a, Floats b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
PLIVORA_LANES Floats select(Mask m, Floats ifTrue, Floats ifFalse) {
    return {_mm256_blendv_ps(ifFalse.v, ifTrue.v, m.v)};
}
PLIVORA_LANES unsigned bits(Mask m) {
    return static_cast<unsigned>(_mm256_movemask_ps(m.v));
}
PLIVORA_LANES void store(float* p, Floats a) {
    _mm256_storeu_ps(p, a.v);
}
// a0 b0 a1 b1 ... a7 b7 to p[0..15].
PLIVORA_LANES void storeInterleaved(float* p, Floats a, Floats b) {
    const __m256 low = _mm256_unpacklo_ps(a.v, b.v), high = _mm256_unpackhi_ps(a.v, b.v);
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

PLIVORA_LANES Doubles operator+(Doubles a, Doubles b) {
    return {_mm256_add_pd(a.v, b.v)};
}
PLIVORA_LANES Doubles operator-(Doubles a, Doubles b) {
    return {_mm256_sub_pd(a.v, b.v)};
}
PLIVORA_LANES Doubles operator*(Doubles a, Doubles b) {
    return {_mm256_mul_pd(a.v, b.v)};
}
// The low and the high four floats widened exactly; eight doubles rounded once each, low first.
PLIVORA_LANES Doubles widenLow(Floats a) {
    return {_mm256_cvtps_pd(_mm256_castps256_ps128(a.v))};
}
PLIVORA_LANES Doubles widenHigh(Floats a) {
    return {_mm256_cvtps_pd(_mm256_extractf128_ps(a.v, 1))};
}
PLIVORA_LANES Floats narrow(Doubles low, Doubles high) {
    return {_mm256_set_m128(_mm256_cvtpd_ps(high.v), _mm256_cvtpd_ps(low.v))};
}

// For each 8-bit mask, the numbers of its set lanes, lowest first, a byte a lane so that the
// whole table is 2 KB and one widening load reads an entry.
struct PackTable {
    alignas(8) uint8_t lanes[256][8];
    constexpr PackTable() : lanes{} {
        for (int mask = 0; mask < 256; ++mask) {
            int n = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (mask & (1 << lane)) lanes[mask][n++] = static_cast<uint8_t>(lane);
        }
    }
};
inline constexpr PackTable kPack;

// The indices of the set lanes, left-packed: a block's partners are consecutive, so they are
// the first's plus the set lanes' numbers. All eight lanes are stored, and the end moves past
// the set ones. No branch on the mask: which blocks hold a survivor is too irregular for the
// predictor, and a mispredicted branch per block costs more than packing every block.
PLIVORA_LANES uint32_t* storeSurvivors(uint32_t* out, Indices block, unsigned set) {
    const __m256i lanes =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.lanes[set])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(block.v, lanes));
    return out + __builtin_popcount(set);
}
PLIVORA_LANES Indices next(Indices block) {
    return {_mm256_add_epi32(block.v, _mm256_set1_epi32(static_cast<int>(Lanes::kCount)))};
}

PLIVORA_LANES void storeWords(uint32_t* p, Floats a) {
    _mm256_storeu_ps(reinterpret_cast<float*>(p), a.v);
}
// The set lanes left-packed by the same table, all eight stored.
PLIVORA_LANES void storePacked(float* p, Floats a, unsigned set) {
    const __m256i lanes =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.lanes[set])));
    _mm256_storeu_ps(p, _mm256_permutevar8x32_ps(a.v, lanes));
}
PLIVORA_LANES void storePacked(uint32_t* p, Floats a, unsigned set) {
    storePacked(reinterpret_cast<float*>(p), a, set);
}

}  // namespace avx2
