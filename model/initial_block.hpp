// The loose block of 501 particles every run starts from.
#pragma once

#include <cstdint>

// The C standard's example generator: 15-bit values, state 1 at start, never reseeded.
struct BlockRandom {
    uint32_t state = 1;
    int next() {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state / 65536u) % 32768u);
    }
};

// The jitter fraction of one draw: a multiplication by the rounded 1/32767, not a division.
float jitterFraction(int draw);

// Appends the block to the (empty) store, jittering each previous position.
void buildInitialBlock();
