#include "sim/integrate.hpp"

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/obstacle.hpp"
#include "sim/pointer.hpp"

// Each correction cancels the depth beyond its wall; the ceiling acts like the floor, from above.
void applyWalls(Particle& p) {
    const double x = p.x, y = p.y;
    if (p.x < kWallLeft) p.dispX = static_cast<float>(p.dispX - (x - kWallLeft));
    if (p.x > kWallRight) p.dispX = static_cast<float>(p.dispX - (x - kWallRight));
    if (p.y < kFloorY) p.dispY = static_cast<float>(p.dispY - (y - kFloorY));
    if (p.y > kCeilingY) p.dispY = static_cast<float>(p.dispY - (y - kCeilingY));
}

void integrateParticles() {
    for (Particle& p : particles) {
        advanceParticle(p);
        if (!collideObstacle(p)) applyWalls(p);
        applyPointerForces(p);
        p.density = 0.0f;
        p.nearDensity = 0.0f;
        p.neighbors.clear();  // keeps capacity: a warm step allocates nothing
    }
}
