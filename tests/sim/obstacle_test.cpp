/*
 * Checks collideObstacle on single hand-set particles, then the whole step with a short row of
 * particles falling on the block. In the table the advanced position decides whether the obstacle
 * takes the particle, and the previous position decides which way it is pushed. Walls are applied
 * only to a particle the obstacle did not take.
 */
#include <gtest/gtest.h>

#include "case_name.hpp"

#include <cctype>
#include <ostream>

#include "model/constants.hpp"
#include "scene.hpp"
#include "sim/integrate.hpp"
#include "sim/obstacle.hpp"
#include "sim/step.hpp"

namespace {

struct Move {
    const char* name;
    float prevX, prevY;  // before the advance
    float x, y;          // advanced
    bool taken;
    // Upward pushes are (21 - y) / 30, sideways and downward ones twice the depth: y = 9.5 gives 2
    // * (9 - 9.5) = -1. In a row not taken the amount comes from applyWalls, as 0.5 at x = -50.5.
    double addX, addY;  // what the obstacle adds to the displacement
};

// Each way into the block (from above, from below, from the side, the band by the wall) and
// each edge of the region.
const Move kMoves[] = {
    {"from above: pushed up", -40, 21.5f, -40, 20.5f, true, 0, 0.5 / 30},
    {"from above: previous height exactly 16", -40, 16, -40, 15, true, 0, 6.0 / 30},
    {"from below: pushed down", -40, 8.5f, -40, 9.5f, true, 0, -1},
    {"from below: previous height exactly 14", -40, 14, -40, 13, true, 0, -8},
    {"from the side: previous height between 14 and 16", -40, 15, -40, 15, true, 12, 0},
    {"from the right over the top edge: pushed right", -33, 25, -35, 20, true, 2, 0},
    {"from the side: previous x exactly -34", -34, 15, -34.5f, 15, true, 1, 0},
    {"the band by the wall, left of -48: no correction", -49, 15, -49, 15, true, 0, 0},
    {"edge x = -50", -40, 20, -50, 20, true, 0, 1.0 / 30},
    {"edge x = -34, y = 21", -40, 20, -34, 21, true, 0, 0},
    {"edge y = 9", -40, 10, -40, 9, true, 0, 0},
    {"left of the wall", -50, 15, -50.5f, 15, false, 0.5, 0},
    {"right of the region", -33, 15, -33.9f, 15, false, 0, 0},
    {"above the region", -40, 22, -40, 21.01f, false, 0, 0},
    {"below the region", -40, 8, -40, 8.99f, false, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Move's namespace.
void PrintTo(const Move& m, std::ostream* os) {
    *os << m.name;
}

class ObstacleMoves : public ::testing::TestWithParam<Move> {};

TEST_P(ObstacleMoves, AddOneCorrectionChosenByThePreviousPosition) {
    const Move& m = GetParam();
    Particle p{};
    p.prevX = m.prevX;
    p.prevY = m.prevY;
    p.x = m.x;
    p.y = m.y;
    p.dispY = -kGravity;
    const bool taken = collideObstacle(p);
    EXPECT_EQ(taken, m.taken);
    if (!taken) {
        EXPECT_EQ(p.dispX, 0.0f);
        EXPECT_EQ(p.dispY, -kGravity);
        applyWalls(p);
    }
    // The sum is formed in double and narrowed once, because the comparison is exact.
    EXPECT_EQ(p.dispX, static_cast<float>(0.0 + m.addX));
    EXPECT_EQ(p.dispY, static_cast<float>(-kGravity + m.addY));
}

INSTANTIATE_TEST_SUITE_P(Table, ObstacleMoves, ::testing::ValuesIn(kMoves), CaseName{});

TEST(Obstacle, RowOneValueAsWorkedOut) {
    Particle p{};
    p.prevX = -40;
    p.prevY = 21.5f;
    p.x = -40;
    p.y = 20.5f;
    p.dispY = -kGravity;
    collideObstacle(p);
    // Gravity stays in the sum: -0.00981 + 0.5 / 30 = 0.0068567.
    EXPECT_NEAR(p.dispY, 0.0068567, 1e-7);
}

TEST(Obstacle, LiquidFallingOnTheBlockStaysOutOfIt) {
    clearScene();
    for (int k = 0; k < 10; ++k)
        addResting(-45 + static_cast<float>(k), 30);
    for (int step = 0; step < 3000; ++step)
        stepParticles();
    // prevX and prevY hold the corrected position; x and y are already advanced and may dip into
    // the block until the next step corrects them.
    for (const Particle& p : particles) {
        const bool insideOutline = p.prevX > kOutlineLeft && p.prevX < kOutlineRight &&
                                   p.prevY > kOutlineBottom && p.prevY < kOutlineTop;
        EXPECT_FALSE(insideOutline) << p.prevX << ", " << p.prevY;
    }
}

}  // namespace
