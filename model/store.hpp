// The one particle store. The window's programs fill it with the block at start-up and again
// on a restart; a trace script may also empty it and add particles one by one. A step never
// adds, removes or reorders a particle, so an index names one particle until the store is
// filled anew.
#pragma once

#include <vector>

#include "model/particle.hpp"

extern std::vector<Particle> particles;
