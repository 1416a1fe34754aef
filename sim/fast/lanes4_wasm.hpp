// Four lanes in WebAssembly SIMD (wasm_simd128.h): the four-lane level in the browser, and the
// pairs of floats and the records of the stages around the kernels. Its float operations are
// IEEE's, subnormals kept; each rounds lane by lane exactly as its scalar twin.
#pragma once

#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "sim/fast/pack4.hpp"
#include "sim/fast/platform.hpp"

namespace simd128 {

struct Floats {
    v128_t v;
};
struct Doubles {  // half the lanes, widened
    v128_t v;
};
struct Mask {
    v128_t v;
};
struct Indices {  // the first lane's index in every lane
    v128_t v;
};

struct Lanes {
    static constexpr uint32_t kCount = 4;
    // Left-packs values by a swizzle of bytes.
    static constexpr bool kPacksByShuffle = true;
    using Floats = simd128::Floats;
    using Doubles = simd128::Doubles;
    using Mask = simd128::Mask;
    using Indices = simd128::Indices;
    static PLIVORA_LANES Floats set(float value) { return {wasm_f32x4_splat(value)}; }
    static PLIVORA_LANES Doubles setDoubles(double value) { return {wasm_f64x2_splat(value)}; }
    static PLIVORA_LANES Floats load(const float* p) { return {wasm_v128_load(p)}; }
    // p[0], p[2], p[4], p[6].
    static PLIVORA_LANES Floats loadEven(const float* p) {
        return {wasm_i32x4_shuffle(wasm_v128_load(p), wasm_v128_load(p + 4), 0, 2, 4, 6)};
    }
    // Lane k: base[2 index[k]] to `first`, base[2 index[k] + 1] to `second`, from 64-bit loads.
    static PLIVORA_LANES void gatherPairs(const float* base, const uint32_t* index, Floats& first,
                                          Floats& second) {
        const auto two = [base](uint32_t a, uint32_t b) {
            return wasm_v128_load64_lane(base + 2 * size_t{b},
                                         wasm_v128_load64_zero(base + 2 * size_t{a}), 1);
        };
        const v128_t low = two(index[0], index[1]), high = two(index[2], index[3]);
        first = {wasm_i32x4_shuffle(low, high, 0, 2, 4, 6)};
        second = {wasm_i32x4_shuffle(low, high, 1, 3, 5, 7)};
    }
    static PLIVORA_LANES Indices indicesFrom(uint32_t first) { return {wasm_u32x4_splat(first)}; }
    // 32-bit words carried as the bits of floats, never computed with.
    static PLIVORA_LANES Floats loadWords(const uint32_t* p) { return {wasm_v128_load(p)}; }
    static PLIVORA_LANES Floats setWords(uint32_t word) { return {wasm_u32x4_splat(word)}; }
    static PLIVORA_LANES uint32_t setCount(unsigned set) { return kFourLanePack.count[set]; }
};

PLIVORA_LANES Floats operator-(Floats a, Floats b) {
    return {wasm_f32x4_sub(a.v, b.v)};
}
PLIVORA_LANES Floats operator*(Floats a, Floats b) {
    return {wasm_f32x4_mul(a.v, b.v)};
}
PLIVORA_LANES Floats operator/(Floats a, Floats b) {
    return {wasm_f32x4_div(a.v, b.v)};
}
PLIVORA_LANES Floats abs(Floats a) {
    return {wasm_f32x4_abs(a.v)};
}
// The pseudo-maximum, b where a < b and a otherwise: one instruction where the browser runs on
// x86. Where either is NaN it may give either; such a pair fails the radius test anyway.
PLIVORA_LANES Floats max(Floats a, Floats b) {
    return {wasm_f32x4_pmax(a.v, b.v)};
}
PLIVORA_LANES Floats sqrt(Floats a) {
    return {wasm_f32x4_sqrt(a.v)};
}
PLIVORA_LANES Mask operator<=(Floats a, Floats b) {
    return {wasm_f32x4_le(a.v, b.v)};
}
PLIVORA_LANES Mask operator==(Floats a, Floats b) {
    return {wasm_f32x4_eq(a.v, b.v)};
}
PLIVORA_LANES Mask operator<(Floats a, Floats b) {
    return {wasm_f32x4_lt(a.v, b.v)};
}
PLIVORA_LANES Floats select(Mask m, Floats ifTrue, Floats ifFalse) {
    return {wasm_v128_bitselect(ifTrue.v, ifFalse.v, m.v)};
}
PLIVORA_LANES unsigned bits(Mask m) {
    return wasm_i32x4_bitmask(m.v);
}
PLIVORA_LANES void store(float* p, Floats a) {
    wasm_v128_store(p, a.v);
}
PLIVORA_LANES void storeWords(uint32_t* p, Floats a) {
    wasm_v128_store(p, a.v);
}
// The set lanes left-packed by a byte table (pack4.hpp), all four stored.
PLIVORA_LANES void storePacked(float* p, Floats a, unsigned set) {
    wasm_v128_store(p, wasm_i8x16_swizzle(a.v, wasm_v128_load(kFourLanePack.bytes[set])));
}
PLIVORA_LANES void storePacked(uint32_t* p, Floats a, unsigned set) {
    wasm_v128_store(p, wasm_i8x16_swizzle(a.v, wasm_v128_load(kFourLanePack.bytes[set])));
}
// a0 b0 a1 b1 a2 b2 a3 b3 to p[0..7].
PLIVORA_LANES void storeInterleaved(float* p, Floats a, Floats b) {
    wasm_v128_store(p, wasm_i32x4_shuffle(a.v, b.v, 0, 4, 1, 5));
    wasm_v128_store(p + 4, wasm_i32x4_shuffle(a.v, b.v, 2, 6, 3, 7));
}

PLIVORA_LANES Doubles operator+(Doubles a, Doubles b) {
    return {wasm_f64x2_add(a.v, b.v)};
}
PLIVORA_LANES Doubles operator-(Doubles a, Doubles b) {
    return {wasm_f64x2_sub(a.v, b.v)};
}
PLIVORA_LANES Doubles operator*(Doubles a, Doubles b) {
    return {wasm_f64x2_mul(a.v, b.v)};
}
// The low and the high two floats widened exactly; four doubles rounded once each, low first.
PLIVORA_LANES Doubles widenLow(Floats a) {
    return {wasm_f64x2_promote_low_f32x4(a.v)};
}
PLIVORA_LANES Doubles widenHigh(Floats a) {
    return {wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(a.v, a.v, 2, 3, 2, 3))};
}
PLIVORA_LANES Floats narrow(Doubles low, Doubles high) {
    return {wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(low.v),
                               wasm_f32x4_demote_f64x2_zero(high.v), 0, 1, 4, 5)};
}

// The survivors' indices, left-packed (pack4.hpp).
PLIVORA_LANES uint32_t* storeSurvivors(uint32_t* out, Indices block, unsigned set) {
    wasm_v128_store(out, wasm_i32x4_add(block.v, wasm_v128_load(kFourLanePack.lanes[set])));
    return out + kFourLanePack.count[set];
}
PLIVORA_LANES Indices next(Indices block) {
    return {wasm_i32x4_add(block.v, wasm_u32x4_splat(Lanes::kCount))};
}

// Two adjacent floats (density and near-density, or dispX and dispY) added as one: each lane
// rounds as its own float addition.
struct FloatPair {
    v128_t v;
};
PLIVORA_LANES FloatPair loadTwo(const float* p) {
    return {wasm_v128_load64_zero(p)};
}
PLIVORA_LANES void storeTwo(float* p, FloatPair a) {
    wasm_v128_store64_lane(p, a.v, 0);
}
PLIVORA_LANES FloatPair operator+(FloatPair a, FloatPair b) {
    return {wasm_f32x4_add(a.v, b.v)};
}
PLIVORA_LANES FloatPair operator-(FloatPair a, FloatPair b) {
    return {wasm_f32x4_sub(a.v, b.v)};
}
PLIVORA_LANES FloatPair zeroTwo() {
    return {wasm_f32x4_splat(0.0f)};
}
// Four 32-bit words to p[0..3] in one store: a record's first four fields.
PLIVORA_LANES void storeFourWords(void* p, float a, uint32_t b, uint32_t c, float d) {
    wasm_v128_store(
        p, wasm_u32x4_make(__builtin_bit_cast(uint32_t, a), b, c, __builtin_bit_cast(uint32_t, d)));
}

}  // namespace simd128
