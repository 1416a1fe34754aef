// The solid block that juts from the left wall.
#pragma once

#include "model/particle.hpp"

inline constexpr float kObstacleFromAboveY = 16.0f;  // previous y at or above: came from above
inline constexpr float kObstacleFromBelowY = 14.0f;  // previous y at or below: came from below
inline constexpr float kObstacleTopDivisor = 30.0f;  // the upward push is gentle

// True when the advanced position lies in the collision region (then the walls are skipped);
// adds at most one correction to the displacement, chosen by where the particle came from.
bool collideObstacle(Particle& p);
