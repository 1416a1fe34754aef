// The one particle store. Built once at start-up; never reordered, so an index names one
// particle for the whole run.
#pragma once

#include <vector>

#include "model/particle.hpp"

extern std::vector<Particle> particles;
