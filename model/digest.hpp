// One 64-bit number for the whole state of a store: FNV-1a over little-endian 32-bit words,
// particles in index order, each as its twelve floats (x, y, prevX, prevY, velX, velY, dispX,
// dispY, density, nearDensity, pressure, nearPressure), its list's length, then every record's
// dist, i, j, q, q2. Two stores with the same digest are, in practice, the same to the bit.
#pragma once

#include <cstdint>
#include <vector>

#include "model/particle.hpp"

uint64_t stateDigest(const std::vector<Particle>& store);
