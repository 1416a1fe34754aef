// The left-pack of the four-lane widths. A block's partners are consecutive, so the indices of
// its survivors are the first's plus the numbers of the set lanes: one table row added to the
// first index, all four lanes stored, and the end moved past the set ones, with no branch on
// the mask (SSE2 has no variable shuffle to pack with, and none is needed).
#pragma once

#include <cstdint>

struct FourLanePack {
    alignas(16) uint32_t lanes[16][4];  // for each four-bit mask, its set lanes, lowest first
    uint32_t count[16];                 // and how many
    constexpr FourLanePack() : lanes{}, count{} {
        for (unsigned mask = 0; mask < 16; ++mask)
            for (uint32_t lane = 0; lane < 4; ++lane)
                if (mask & (1u << lane)) lanes[mask][count[mask]++] = lane;
    }
};
inline constexpr FourLanePack kFourLanePack;

// The set lanes of four values, left-packed: all four stored (the last ones repeat lane 0),
// the caller moving its end past the set ones. For values that are not consecutive, which
// SSE2 cannot shuffle by a variable: one table row of lane numbers picks them.
template <class T>
inline void storePackedFour(T* out, const T (&lanes)[4], unsigned set) {
    const uint32_t* pick = kFourLanePack.lanes[set];
    out[0] = lanes[pick[0]], out[1] = lanes[pick[1]], out[2] = lanes[pick[2]];
    out[3] = lanes[pick[3]];
}
