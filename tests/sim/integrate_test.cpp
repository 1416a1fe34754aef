// One particle alone, no button held: gravity, the advance and the four walls.
#include <gtest/gtest.h>

#include "model/constants.hpp"
#include "scene.hpp"
#include "sim/integrate.hpp"
#include "sim/step.hpp"

namespace {

class Integration : public ::testing::Test {
  protected:
    void SetUp() override { clearScene(); }
};

TEST_F(Integration, FreeFallFollowsTheClosedForm) {
    Particle& start = addResting(10, 90);
    start.dispY = -kGravity;
    for (int k = 1; k <= 60; ++k) {
        stepParticles();
        const Particle& p = particles[0];
        const double kk = k;
        // Float rounding at height 90 (ulp 7.6e-6) enters the velocity and so grows with k;
        // a step of gravity too many or too few would be off by 0.00981 * k.
        const double positionTolerance = 2e-6 * kk * kk + 2e-5;
        ASSERT_NEAR(p.prevY, 90 - 0.00981 * kk * (kk + 1) / 2, positionTolerance) << k;
        ASSERT_NEAR(p.velY, -0.00981 * kk, 4e-6 * kk + 2e-5) << k;
        ASSERT_NEAR(p.y, 90 - 0.00981 * kk * (kk + 3) / 2, positionTolerance) << k;
        ASSERT_EQ(p.x, 10.0f);
        ASSERT_EQ(p.prevX, 10.0f);
        ASSERT_EQ(p.velX, 0.0f);
    }
}

TEST_F(Integration, ComesToRestOneGravityBelowTheFloor) {
    addResting(0, 2);
    for (int k = 0; k < 200; ++k)
        stepParticles();
    const Particle& p = particles[0];
    EXPECT_EQ(p.y, -kGravity);
    EXPECT_EQ(p.prevY, -kGravity);
    EXPECT_EQ(p.velY, 0.0f);
    EXPECT_EQ(p.dispY, 0.0f);
}

TEST_F(Integration, FloorKeepsHorizontalVelocity) {
    addParticle(0, -0.5f, -0.25f, -0.5f);  // moving right 0.25 per step, below the floor
    stepParticles();
    EXPECT_FLOAT_EQ(particles[0].velX, 0.25f);
    EXPECT_GT(particles[0].dispY, 0.0f);
    EXPECT_EQ(particles[0].dispX, 0.0f);
}

// On the floor at rest height, moving right at 0.5 per step.
TEST_F(Integration, StopsAtTheRightWallWithoutBouncing) {
    addParticle(49.2f, -kGravity, 48.7f, -kGravity);
    stepParticles();
    EXPECT_FLOAT_EQ(particles[0].x, 49.7f);
    stepParticles();
    EXPECT_FLOAT_EQ(particles[0].x, 50.2f);
    EXPECT_NEAR(particles[0].dispX, -0.2f, 1e-5);
    stepParticles();
    EXPECT_NEAR(particles[0].x, 50.3f, 1e-5);
    EXPECT_NEAR(particles[0].prevX, 50.0f, 1e-5);
    EXPECT_NEAR(particles[0].velX, 0.3f, 1e-5);
    EXPECT_NEAR(particles[0].dispX, -0.3f, 1e-5);
    for (int k = 0; k < 5; ++k) {
        stepParticles();
        EXPECT_NEAR(particles[0].x, 50.0f, 1e-5);
        EXPECT_NEAR(particles[0].prevX, 50.0f, 1e-5);
        EXPECT_NEAR(particles[0].velX, 0.0f, 1e-5);
    }
}

TEST_F(Integration, StopsAtTheLeftWallLikewise) {
    addParticle(-49.2f, 50, -48.7f, 50);
    for (int k = 0; k < 3; ++k)
        stepParticles();
    EXPECT_NEAR(particles[0].prevX, -50.0f, 1e-5);
    stepParticles();
    EXPECT_NEAR(particles[0].x, -50.0f, 1e-5);
    EXPECT_NEAR(particles[0].velX, 0.0f, 1e-5);
}

// applyWalls on an advanced position, starting from the step's gravity-only displacement.
TEST(Walls, CorrectByTheDepthBeyondEachWall) {
    struct Case {
        float x, y;
        float dispX, dispY;  // expected after the walls
    };
    const Case cases[] = {
        {-50, 50, 0, -kGravity},  // exactly on a bound: nothing
        {50, 50, 0, -kGravity},
        {0, 0, 0, -kGravity},
        {0, 100, 0, -kGravity},
        {-50.5f, 50, 0.5f, -kGravity},                      // left
        {50.25f, 50, -0.25f, -kGravity},                    // right
        {0, -2, 0, static_cast<float>(-0.00981f + 2.0)},    // floor
        {0, 120, 0, static_cast<float>(-0.00981f - 20.0)},  // ceiling pushes back down
        {0, 160, 0, static_cast<float>(-0.00981f - 60.0)},
        {-51, -1, 1, static_cast<float>(-0.00981f + 1.0)},  // a corner takes both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Particle p{};
        p.x = c.x;
        p.y = c.y;
        p.dispY = -kGravity;
        applyWalls(p);
        EXPECT_EQ(p.dispX, c.dispX);
        EXPECT_EQ(p.dispY, c.dispY);
        EXPECT_EQ(p.x, c.x);  // corrections never move the particle themselves
        EXPECT_EQ(p.y, c.y);
    }
}

TEST_F(Integration, ParticleAboveTheCeilingIsBroughtBackDown) {
    addResting(0, 120);
    for (int k = 0; k < 3; ++k)
        stepParticles();
    EXPECT_LE(particles[0].prevY, 100.0f + 1e-3f);  // not held up near the top of the view
    for (int k = 0; k < 5000; ++k)
        stepParticles();
    EXPECT_EQ(particles[0].y, -kGravity);  // and falls to the floor like any other
}

TEST_F(Integration, EmptyStoreAndLoneParticleAreNoError) {
    stepParticles();
    EXPECT_TRUE(particles.empty());
    addResting(0, 50);
    stepParticles();
    EXPECT_EQ(particles[0].density, 0.0f);
    EXPECT_EQ(particles[0].nearDensity, 0.0f);
    EXPECT_TRUE(particles[0].neighbors.empty());
}

TEST_F(Integration, ClearsListsKeepingTheirStorage) {
    addResting(0, 50);
    addResting(1, 50);
    stepParticles();
    ASSERT_EQ(particles[0].neighbors.size(), 1u);
    const size_t capacity = particles[0].neighbors.capacity();
    integrateParticles();
    EXPECT_TRUE(particles[0].neighbors.empty());
    EXPECT_EQ(particles[0].neighbors.capacity(), capacity);
    EXPECT_EQ(particles[0].density, 0.0f);
}

TEST_F(Integration, VelocityComesFromPositionsOnly) {
    addResting(0, 50);
    particles[0].velX = 7;
    particles[0].velY = -7;
    stepParticles();
    EXPECT_EQ(particles[0].x, 0.0f);
    EXPECT_EQ(particles[0].velX, 0.0f);
}

}  // namespace
