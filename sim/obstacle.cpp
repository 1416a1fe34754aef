/*
 * Tests a particle's position against a box and, depending on its previous position, adjusts at
 * most one displacement component, never the position.
 */
#include "sim/obstacle.hpp"

#include "model/constants.hpp"

bool collideObstacle(Particle& p) {
    const bool inside =
        p.x <= kObstacleRight && p.x >= kWallLeft && p.y <= kObstacleTop && p.y >= kObstacleBottom;
    if (!inside) return false;

    if (p.prevX <= kObstacleRight && p.prevY >= kObstacleFromAboveY) {
        const double depth = static_cast<double>(p.y) - kObstacleTop;
        p.dispY = static_cast<float>(p.dispY - depth / kObstacleTopDivisor);
    } else if (p.prevX <= kObstacleRight && p.prevY <= kObstacleFromBelowY) {
        const double height = static_cast<double>(p.y) - kObstacleBottom;
        // A particle 1.5 above the bottom gets 3 taken off dispY.
        p.dispY = static_cast<float>(p.dispY - height * 2.0);
    } else if (p.prevX >= kOutlineLeft) {
        // Zero or negative inside the box, so subtracting it never lowers dispX.
        const double depth = static_cast<double>(p.x) - kObstacleRight;
        p.dispX = static_cast<float>(p.dispX - depth * 2.0);
    }
    return true;  // even with no correction: the walls cannot reach inside the region
}
