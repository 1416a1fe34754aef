// The first pass of a step: move every particle by what the last step gathered, then advance it.
#pragma once

#include "model/particle.hpp"

// Left and right walls, floor and ceiling, as corrections to the displacement.
void applyWalls(Particle& p);

// Pass 1 over every particle: apply displacement, reset to gravity, take velocity, advance,
// obstacle or walls, pointer, clear densities and the neighbour list (keeping its storage).
void integrateParticles();
