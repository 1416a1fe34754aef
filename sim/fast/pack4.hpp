// The left-pack of the four-lane widths. A block's partners are consecutive, so the indices of
// its survivors are the first's plus the numbers of the set lanes: one table row added to the
// first index, all four lanes stored, and the end moved past the set ones, with no branch on
// the mask (SSE2 has no variable shuffle to pack with, and none is needed).
#pragma once

#include <cstdint>

struct FourLanePack {
    alignas(16) uint32_t lanes[16][4];  // for each four-bit mask, its set lanes, lowest first
    uint32_t count[16];                 // and how many
    // The same as a byte shuffle (NEON's table lookup, WebAssembly's swizzle): the bytes of
    // the set lanes, lowest first.
    alignas(16) uint8_t bytes[16][16];
    constexpr FourLanePack() : lanes{}, count{}, bytes{} {
        for (unsigned mask = 0; mask < 16; ++mask) {
            for (uint32_t lane = 0; lane < 4; ++lane)
                if (mask & (1u << lane)) lanes[mask][count[mask]++] = lane;
            for (uint32_t slot = 0; slot < 16; ++slot)
                bytes[mask][slot] = static_cast<uint8_t>(4 * lanes[mask][slot / 4] + slot % 4);
        }
    }
};
inline constexpr FourLanePack kFourLanePack;
