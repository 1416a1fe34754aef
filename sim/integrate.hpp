// The first pass of a step: move every particle by what the last step gathered, then advance it.
#pragma once

#include "model/particle.hpp"

#include "model/constants.hpp"

// The start of pass 1 for one particle, both forms' own: the displacement the last step
// gathered applied, the displacement reset to gravity, the velocity taken from the last
// position, and the particle advanced by it.
inline void advanceParticle(Particle& p) {
    p.x += p.dispX;
    p.y += p.dispY;
    p.dispX = 0.0f;
    p.dispY = -kGravity;
    p.velX = p.x - p.prevX;
    p.velY = p.y - p.prevY;
    p.prevX = p.x;
    p.prevY = p.y;
    p.x += p.velX;
    p.y += p.velY;
}

// Left and right walls, floor and ceiling, as corrections to the displacement.
void applyWalls(Particle& p);

// Pass 1 over every particle: apply displacement, reset to gravity, take velocity, advance,
// obstacle or walls, pointer, clear densities and the neighbour list (keeping its storage).
void integrateParticles();
