// splitmix64: a seeded generator that gives the same numbers on every platform, unlike the
// standard library's distributions; for random scenes and scripts in the tests.
#pragma once

#include <cstdint>

struct SceneRandom {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    float uniform(float low, float high) {  // in [low, high)
        const float unit = static_cast<float>(next() >> 40) / static_cast<float>(1 << 24);
        return low + (high - low) * unit;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    int between(int low, int high) {  // in [low, high], any ints
        const uint64_t span = static_cast<uint64_t>(int64_t{high} - low + 1);
        return static_cast<int>(low + static_cast<int64_t>(next() % span));
    }
};
