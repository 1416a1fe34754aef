// Four lanes in NEON, every aarch64 processor's: the four-lane level there, and the pairs of
// floats and the records of the stages around the kernels. Each operation rounds lane by lane
// exactly as its scalar twin (the default floating-point mode: nearest, subnormals kept).
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "sim/fast/pack4.hpp"
#include "sim/fast/platform.hpp"

namespace neon {

struct Floats {
    float32x4_t v;
};
struct Doubles {  // half the lanes, widened
    float64x2_t v;
};
struct Mask {
    uint32x4_t v;
};
struct Indices {  // the first lane's index in every lane
    uint32x4_t v;
};

struct Lanes {
    static constexpr uint32_t kCount = 4;
    // Left-packs values by a table lookup of bytes.
    static constexpr bool kPacksByShuffle = true;
    using Floats = neon::Floats;
    using Doubles = neon::Doubles;
    using Mask = neon::Mask;
    using Indices = neon::Indices;
    static PLIVORA_LANES Floats set(float value) { return {vdupq_n_f32(value)}; }
    static PLIVORA_LANES Doubles setDoubles(double value) { return {vdupq_n_f64(value)}; }
    static PLIVORA_LANES Floats load(const float* p) { return {vld1q_f32(p)}; }
    // p[0], p[2], p[4], p[6].
    static PLIVORA_LANES Floats loadEven(const float* p) { return {vld2q_f32(p).val[0]}; }
    // Lane k: base[2 index[k]] to `first`, base[2 index[k] + 1] to `second`, from 64-bit loads.
    static PLIVORA_LANES void gatherPairs(const float* base, const uint32_t* index, Floats& first,
                                          Floats& second) {
        const float32x4_t low = vcombine_f32(vld1_f32(base + 2 * size_t{index[0]}),
                                             vld1_f32(base + 2 * size_t{index[1]}));
        const float32x4_t high = vcombine_f32(vld1_f32(base + 2 * size_t{index[2]}),
                                              vld1_f32(base + 2 * size_t{index[3]}));
        first = {vuzp1q_f32(low, high)};
        second = {vuzp2q_f32(low, high)};
    }
    static PLIVORA_LANES Indices indicesFrom(uint32_t first) { return {vdupq_n_u32(first)}; }
    // 32-bit words carried as the bits of floats, never computed with.
    static PLIVORA_LANES Floats loadWords(const uint32_t* p) {
        return {vreinterpretq_f32_u32(vld1q_u32(p))};
    }
    static PLIVORA_LANES Floats setWords(uint32_t word) {
        return {vreinterpretq_f32_u32(vdupq_n_u32(word))};
    }
    static PLIVORA_LANES uint32_t setCount(unsigned set) { return kFourLanePack.count[set]; }
};

PLIVORA_LANES Floats operator-(Floats a, Floats b) {
    return {vsubq_f32(a.v, b.v)};
}
PLIVORA_LANES Floats operator*(Floats a, Floats b) {
    return {vmulq_f32(a.v, b.v)};
}
PLIVORA_LANES Floats operator/(Floats a, Floats b) {
    return {vdivq_f32(a.v, b.v)};
}
PLIVORA_LANES Floats abs(Floats a) {
    return {vabsq_f32(a.v)};
}
// NaN where either is NaN, unlike SSE's: either way such a pair fails the radius test.
PLIVORA_LANES Floats max(Floats a, Floats b) {
    return {vmaxq_f32(a.v, b.v)};
}
PLIVORA_LANES Floats sqrt(Floats a) {
    return {vsqrtq_f32(a.v)};
}
PLIVORA_LANES Mask operator<=(Floats a, Floats b) {
    return {vcleq_f32(a.v, b.v)};
}
PLIVORA_LANES Mask operator==(Floats a, Floats b) {
    return {vceqq_f32(a.v, b.v)};
}
PLIVORA_LANES Mask operator<(Floats a, Floats b) {
    return {vcltq_f32(a.v, b.v)};
}
PLIVORA_LANES Floats select(Mask m, Floats ifTrue, Floats ifFalse) {
    return {vbslq_f32(m.v, ifTrue.v, ifFalse.v)};
}
// NEON has no movemask: each lane's bit, then their integer sum.
PLIVORA_LANES unsigned bits(Mask m) {
    const uint32x4_t weights = {1, 2, 4, 8};
    return vaddvq_u32(vandq_u32(m.v, weights));
}
PLIVORA_LANES void store(float* p, Floats a) {
    vst1q_f32(p, a.v);
}
PLIVORA_LANES void storeWords(uint32_t* p, Floats a) {
    vst1q_u32(p, vreinterpretq_u32_f32(a.v));
}
// The set lanes left-packed by a byte table (pack4.hpp), all four stored.
PLIVORA_LANES void storePacked(uint32_t* p, Floats a, unsigned set) {
    const uint8x16_t packed =
        vqtbl1q_u8(vreinterpretq_u8_f32(a.v), vld1q_u8(kFourLanePack.bytes[set]));
    vst1q_u32(p, vreinterpretq_u32_u8(packed));
}
PLIVORA_LANES void storePacked(float* p, Floats a, unsigned set) {
    const uint8x16_t packed =
        vqtbl1q_u8(vreinterpretq_u8_f32(a.v), vld1q_u8(kFourLanePack.bytes[set]));
    vst1q_f32(p, vreinterpretq_f32_u8(packed));
}
// a0 b0 a1 b1 a2 b2 a3 b3 to p[0..7].
PLIVORA_LANES void storeInterleaved(float* p, Floats a, Floats b) {
    vst2q_f32(p, (float32x4x2_t{{a.v, b.v}}));
}

PLIVORA_LANES Doubles operator+(Doubles a, Doubles b) {
    return {vaddq_f64(a.v, b.v)};
}
PLIVORA_LANES Doubles operator-(Doubles a, Doubles b) {
    return {vsubq_f64(a.v, b.v)};
}
PLIVORA_LANES Doubles operator*(Doubles a, Doubles b) {
    return {vmulq_f64(a.v, b.v)};
}
// The low and the high two floats widened exactly; four doubles rounded once each, low first.
PLIVORA_LANES Doubles widenLow(Floats a) {
    return {vcvt_f64_f32(vget_low_f32(a.v))};
}
PLIVORA_LANES Doubles widenHigh(Floats a) {
    return {vcvt_high_f64_f32(a.v)};
}
PLIVORA_LANES Floats narrow(Doubles low, Doubles high) {
    return {vcvt_high_f32_f64(vcvt_f32_f64(low.v), high.v)};
}

// The survivors' indices, left-packed (pack4.hpp).
PLIVORA_LANES uint32_t* storeSurvivors(uint32_t* out, Indices block, unsigned set) {
    vst1q_u32(out, vaddq_u32(block.v, vld1q_u32(kFourLanePack.lanes[set])));
    return out + kFourLanePack.count[set];
}
PLIVORA_LANES Indices next(Indices block) {
    return {vaddq_u32(block.v, vdupq_n_u32(Lanes::kCount))};
}

// Two adjacent floats (density and near-density, or dispX and dispY) added as one: each lane
// rounds as its own float addition.
struct FloatPair {
    float32x2_t v;
};
PLIVORA_LANES FloatPair loadTwo(const float* p) {
    return {vld1_f32(p)};
}
PLIVORA_LANES void storeTwo(float* p, FloatPair a) {
    vst1_f32(p, a.v);
}
PLIVORA_LANES FloatPair operator+(FloatPair a, FloatPair b) {
    return {vadd_f32(a.v, b.v)};
}
PLIVORA_LANES FloatPair operator-(FloatPair a, FloatPair b) {
    return {vsub_f32(a.v, b.v)};
}
PLIVORA_LANES FloatPair zeroTwo() {
    return {vdup_n_f32(0.0f)};
}
// Four 32-bit words to p[0..3] in one store: a record's first four fields.
PLIVORA_LANES void storeFourWords(void* p, float a, uint32_t b, uint32_t c, float d) {
    const uint32x4_t words = {__builtin_bit_cast(uint32_t, a), b, c,
                              __builtin_bit_cast(uint32_t, d)};
    vst1q_u32(static_cast<uint32_t*>(p), words);
}

}  // namespace neon
