// Small scenes for the tests: a fresh store and pointer, and particles placed by hand.
#pragma once

#include <cstdint>
#include <cstring>

#include "model/store.hpp"
#include "sim/pointer.hpp"

// Empties the store and puts the pointer back to its start-up state.
inline void clearScene() {
    particles.clear();
    resetPointer();
}

// A particle at (x, y) whose previous position is (prevX, prevY); everything else zero.
inline Particle& addParticle(float x, float y, float prevX, float prevY) {
    particles.push_back(particleAt(x, y, prevX, prevY));
    return particles.back();
}

inline Particle& addResting(float x, float y) {
    return addParticle(x, y, x, y);
}

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
