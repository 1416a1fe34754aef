// A block of partners as its first lane's index alone, its survivors stored one by one: for the
// four-lane widths, which have no shuffle to left-pack with (SSE2) or none that pays (most
// blocks have no survivor; a left-pack with WebAssembly's byte shuffle measured no better).
#pragma once

#include <cstdint>

#include "sim/fast/platform.hpp"

template <uint32_t Lanes>
struct FirstIndex {
    uint32_t first;
};

// The partners first + k of the set bits k, lowest first.
template <uint32_t Lanes>
PLIVORA_LANES uint32_t* storeSurvivors(uint32_t* out, FirstIndex<Lanes> block, unsigned set) {
    for (; set != 0; set &= set - 1)
        *out++ = block.first + static_cast<uint32_t>(__builtin_ctz(set));
    return out;
}
template <uint32_t Lanes>
PLIVORA_LANES FirstIndex<Lanes> next(FirstIndex<Lanes> block) {
    return {block.first + Lanes};
}
