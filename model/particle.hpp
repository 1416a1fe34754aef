// The two records the whole simulation is made of.
#pragma once

#include <cstdint>
#include <vector>

// One accepted pair of the current step, kept by its lower-index particle.
struct Neighbor {
    float dist;  // distance between the two particles
    uint32_t i;  // index of the particle holding this record (the lower one)
    uint32_t j;  // index of the partner (always > i)
    float q;     // kernel value 1 - dist / 6
    float q2;    // q squared: the density weight
};

struct Particle {
    std::vector<Neighbor>
        neighbors;       // pairs of this step in which this particle is the lower index
    float x, y;          // position; after a step's advance, the advanced position
    float prevX, prevY;  // corrected position of the latest step
    float velX, velY;    // velocity per step
    float dispX, dispY;  // displacement gathered this step, applied at the next
    float density, nearDensity;
    float pressure, nearPressure;
};
