// The integration pass as integrate.cpp writes it (the advance is both forms' own), every value
// formed by the same operations in the same order, with the work arranged for the processor:
// - the walls' corrections are formed and then chosen, not branched on: which particles touch
//   the floor or a wall is irregular, and each mispredicted branch cost more than forming both;
//   left and right (floor and ceiling) exclude each other, NaN touching neither;
// - the obstacle's region, which a particle enters only for a moment, is one predictable test,
//   and inside it the plain collision runs as written;
// - the pointer acts only while a button is held, which is asked once for the whole pass.
#include "sim/fast/integrate_fast.hpp"

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/integrate.hpp"
#include "sim/obstacle.hpp"
#include "sim/pointer.hpp"

// The correction towards the wall where the position is beyond it, else the displacement as
// it is: displacement - (position - wall), in double, rounded once.
static inline float corrected(float displacement, float position, float low, float high) {
    const bool below = position < low;
    const bool above = position > high;
    const double wall = below ? low : high;
    const float toWall = static_cast<float>(displacement - (static_cast<double>(position) - wall));
    return below || above ? toWall : displacement;
}

void integrateParticlesFast() {
    const bool pointerActs = attractHeld || repelHeld;  // else it adds nothing to any particle
    for (Particle& p : particles) {
        advanceParticle(p);
        const bool inObstacle = p.x <= kObstacleRight && p.x >= kWallLeft && p.y <= kObstacleTop &&
                                p.y >= kObstacleBottom;
        if (inObstacle) {
            collideObstacle(p);
        } else {
            p.dispX = corrected(p.dispX, p.x, kWallLeft, kWallRight);
            p.dispY = corrected(p.dispY, p.y, kFloorY, kCeilingY);
        }
        if (pointerActs) applyPointerForces(p);
        p.density = 0.0f;
        p.nearDensity = 0.0f;
        p.neighbors.clear();  // keeps capacity: a warm step allocates nothing
    }
}
