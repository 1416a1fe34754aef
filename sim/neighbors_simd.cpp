// Axis culls for many partners at once. Each kernel only chooses candidates: a pair that
// passes both culls is still measured by the one scalar routine in neighbors.cpp, so the
// kernels cannot change a result, only how fast the far pairs are rejected.
// Kept free of library templates: the AVX2 code must not leak into shared inline functions.
#include <cmath>

#include "model/constants.hpp"
#include "sim/neighbors.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define PLIVORA_X86 1
#endif

uint32_t cullRowPortable(const float* xs, const float* ys, uint32_t begin, uint32_t end, float xi,
                         float yi, uint32_t* out) {
    uint32_t count = 0;
    for (uint32_t j = begin; j < end; ++j) {
        if (std::fabs(xs[j] - xi) > kInteractionRadius) continue;
        if (std::fabs(ys[j] - yi) > kInteractionRadius) continue;
        out[count++] = j;
    }
    return count;
}

#ifdef PLIVORA_X86

static inline uint32_t appendBits(unsigned mask, uint32_t base, uint32_t* out, uint32_t count) {
    while (mask != 0) {
        out[count++] = base + static_cast<uint32_t>(__builtin_ctz(mask));
        mask &= mask - 1;
    }
    return count;
}

// Lanes past `end` are masked off; their loads stay inside the padded snapshot.
static inline unsigned tailMask(uint32_t j, uint32_t end, unsigned width) {
    const uint32_t left = end - j;
    return left >= width ? (1u << width) - 1u : (1u << left) - 1u;
}

uint32_t cullRowSse2(const float* xs, const float* ys, uint32_t begin, uint32_t end, float xi,
                     float yi, uint32_t* out) {
    const __m128 vx = _mm_set1_ps(xi), vy = _mm_set1_ps(yi);
    const __m128 radius = _mm_set1_ps(kInteractionRadius);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    uint32_t count = 0;
    for (uint32_t j = begin; j < end; j += 4) {
        const __m128 dx = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(xs + j), vx), absMask);
        const __m128 dy = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(ys + j), vy), absMask);
        const __m128 pass = _mm_and_ps(_mm_cmple_ps(dx, radius), _mm_cmple_ps(dy, radius));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(pass)) & tailMask(j, end, 4);
        count = appendBits(mask, j, out, count);
    }
    return count;
}

__attribute__((target("avx2"))) uint32_t cullRowAvx2(const float* xs, const float* ys,
                                                     uint32_t begin, uint32_t end, float xi,
                                                     float yi, uint32_t* out) {
    const __m256 vx = _mm256_set1_ps(xi), vy = _mm256_set1_ps(yi);
    const __m256 radius = _mm256_set1_ps(kInteractionRadius);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    uint32_t count = 0;
    for (uint32_t j = begin; j < end; j += 8) {
        const __m256 dx = _mm256_and_ps(_mm256_sub_ps(_mm256_loadu_ps(xs + j), vx), absMask);
        const __m256 dy = _mm256_and_ps(_mm256_sub_ps(_mm256_loadu_ps(ys + j), vy), absMask);
        const __m256 pass = _mm256_and_ps(_mm256_cmp_ps(dx, radius, _CMP_LE_OQ),
                                          _mm256_cmp_ps(dy, radius, _CMP_LE_OQ));
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(pass)) & tailMask(j, end, 8);
        count = appendBits(mask, j, out, count);
    }
    return count;
}

#else

uint32_t cullRowSse2(const float* xs, const float* ys, uint32_t begin, uint32_t end, float xi,
                     float yi, uint32_t* out) {
    return cullRowPortable(xs, ys, begin, end, xi, yi, out);
}
uint32_t cullRowAvx2(const float* xs, const float* ys, uint32_t begin, uint32_t end, float xi,
                     float yi, uint32_t* out) {
    return cullRowPortable(xs, ys, begin, end, xi, yi, out);
}

#endif
