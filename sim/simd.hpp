// The SIMD vocabulary of the fast passes: the processor test, loads and stores of float
// pairs, float-to-double halves and their rounding back, the interleaving store, four lanes
// (SSE2, WebAssembly SIMD) and eight (AVX2), and the left-pack table.
//
// Every helper rounds lane by lane exactly as its scalar twin. The AVX2 ones are static inline
// with the target attribute, and none uses a library template: AVX2 code must never end up in
// a function that non-AVX2 code shares.
#pragma once

#include <cstdint>

#include "sim/instruction_set.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#define PLIVORA_X86 1  // SSE2 always; AVX2 where the processor says so
#include <immintrin.h>
inline bool cpuHasAvx2() {
    return __builtin_cpu_supports("avx2");
}
#else
#ifdef PLIVORA_SSE2
#include <emmintrin.h>  // WebAssembly SIMD, through the SSE2 intrinsics
#endif
inline bool cpuHasAvx2() {
    return false;
}
#endif

#ifdef PLIVORA_SSE2
// Two adjacent floats (density and near-density, or dispX and dispY) added as one: each lane
// rounds as its own float addition.
using FloatPair = __m128;
static inline FloatPair loadTwo(const float* p) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
}
static inline void storeTwo(float* p, FloatPair v) {
    _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v));
}
static inline FloatPair addTwo(FloatPair a, FloatPair b) {
    return _mm_add_ps(a, b);
}
static inline FloatPair subtractTwo(FloatPair a, FloatPair b) {
    return _mm_sub_ps(a, b);
}
static inline FloatPair zeroTwo() {
    return _mm_setzero_ps();
}

// Four lanes: the low and the high two floats widened exactly to double; four doubles rounded
// once each to float, low two first; a0 b0 a1 b1 ... a3 b3 to out[0..7]; the floats at a[0],
// a[1] and at b[0], b[1] as one vector.
static inline __m128d widenLow(__m128 v) {
    return _mm_cvtps_pd(v);
}
static inline __m128d widenHigh(__m128 v) {
    return _mm_cvtps_pd(_mm_movehl_ps(v, v));
}
static inline __m128 narrow(__m128d low, __m128d high) {
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}
static inline void storeInterleaved(float* out, __m128 a, __m128 b) {
    _mm_storeu_ps(out, _mm_unpacklo_ps(a, b));
    _mm_storeu_ps(out + 4, _mm_unpackhi_ps(a, b));
}
static inline __m128 loadTwoPairs(const float* a, const float* b) {
    const __m128d low = _mm_load_sd(reinterpret_cast<const double*>(a));
    return _mm_castpd_ps(_mm_loadh_pd(low, reinterpret_cast<const double*>(b)));
}
#endif

#ifdef PLIVORA_X86

#define PLIVORA_AVX2 __attribute__((target("avx2"))) static inline

// The low and the high four floats, widened exactly to double.
PLIVORA_AVX2 __m256d widenLow(__m256 v) {
    return _mm256_cvtps_pd(_mm256_castps256_ps128(v));
}
PLIVORA_AVX2 __m256d widenHigh(__m256 v) {
    return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}
// Eight doubles rounded once each to float, low four first.
PLIVORA_AVX2 __m256 narrow(__m256d low, __m256d high) {
    return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
}
// a0 b0 a1 b1 ... a7 b7 to out[0..15].
PLIVORA_AVX2 void storeInterleaved(float* out, __m256 a, __m256 b) {
    const __m256 low = _mm256_unpacklo_ps(a, b), high = _mm256_unpackhi_ps(a, b);
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

// For each 8-bit mask, the numbers of its set lanes, lowest first: a left-pack permutation,
// a byte a lane so that the whole table is 2 KB and one widening load reads an entry.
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

PLIVORA_AVX2 __m256i packLanes(unsigned mask) {
    return _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.lanes[mask])));
}

#endif
