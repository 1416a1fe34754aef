// A block of partners as its first lane's index alone: for the four-lane widths, which need no
// shuffle to left-pack the survivors' indices, since the partners of a block are consecutive:
// the first's plus the numbers of the set lanes, from a table (SSE2 has no variable shuffle).
#pragma once

#include <cstdint>

#include "sim/fast/platform.hpp"

template <uint32_t Lanes>
struct FirstIndex {
    uint32_t first;
};

// For each four-bit mask, the numbers of its set lanes, lowest first, and how many.
struct FourLanePack {
    uint32_t lanes[16][4];
    uint32_t count[16];
    constexpr FourLanePack() : lanes{}, count{} {
        for (unsigned mask = 0; mask < 16; ++mask)
            for (uint32_t lane = 0; lane < 4; ++lane)
                if (mask & (1u << lane)) lanes[mask][count[mask]++] = lane;
    }
};
inline constexpr FourLanePack kFourLanePack;

// Four lanes: the partners first + k of the set bits k, lowest first, all four stored (the end
// moves past the set ones) with no branch on the mask.
PLIVORA_LANES uint32_t* storeSurvivors(uint32_t* out, FirstIndex<4> block, unsigned set) {
    const uint32_t* lanes = kFourLanePack.lanes[set];
    for (int k = 0; k < 4; ++k)
        out[k] = block.first + lanes[k];
    return out + kFourLanePack.count[set];
}

// Any other width (the tests' emulated lanes): one by one.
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
