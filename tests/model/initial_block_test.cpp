/*
 * Pins down the starting block of particles exactly: how many there are, where each stands and how
 * the random jitter is applied. The fixture rebuilds the block in the shared particle store before
 * each of its tests, while the generator and the jitter scaling are also tested alone. Comparisons
 * are mostly exact, so a change in draw order or rounding shows up here.
 */
#include <gtest/gtest.h>

#include "model/constants.hpp"
#include "model/initial_block.hpp"
#include "scene.hpp"

namespace {

class InitialBlock : public ::testing::Test {
  protected:
    void SetUp() override {
        clearScene();
        buildInitialBlock();
    }
};

TEST_F(InitialBlock, Holds501ParticlesNot500) {
    // 17 full rows of 29 make 493, and a last row of 8 brings the total to 501.
    EXPECT_EQ(particles.size(), 501u);
}

TEST_F(InitialBlock, ParticlesStandOnTheGrid) {
    struct Case {
        size_t index;
        float x, y;
    };
    const Case cases[] = {
        {0, -34, 0},    {28, 50, 0},    {29, -34, 3},   {87, -34, 9},
        {203, -34, 21}, {493, -34, 51}, {500, -13, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(particles[c.index].x, c.x);
        EXPECT_EQ(particles[c.index].y, c.y);
    }
    // Rows fill from left to right, 29 to a row, 3 apart. Index 87 has remainder 0 and quotient 3,
    // so it stands at (-34, 9).
    for (size_t k = 0; k < particles.size(); ++k) {
        ASSERT_EQ(particles[k].x, -34.0f + 3.0f * static_cast<float>(k % 29)) << k;
        ASSERT_EQ(particles[k].y, 3.0f * static_cast<float>(k / 29)) << k;
    }
}

TEST_F(InitialBlock, StartsAtRestWithSmallJitter) {
    for (const Particle& p : particles) {
        EXPECT_TRUE(p.neighbors.empty());
        EXPECT_EQ(p.velX, 0.0f);
        EXPECT_EQ(p.velY, 0.0f);
        EXPECT_EQ(p.dispX, 0.0f);
        EXPECT_EQ(p.dispY, 0.0f);
        // The jitter sits in the previous position, not the current one, and goes one way only,
        // from 0 to kJitter.
        EXPECT_GE(p.prevX - p.x, 0.0f);
        EXPECT_LE(p.prevX - p.x, kJitter);
        EXPECT_GE(p.prevY - p.y, 0.0f);
        EXPECT_LE(p.prevY - p.y, kJitter);
    }
}

TEST_F(InitialBlock, FirstDrawShiftsYAndSecondShiftsX) {
    BlockRandom random;
    // A fresh generator repeats the draws the build began with: 16838, then 5758. 16838 / 32767 *
    // 0.2 is about 0.10277, the shift in y.
    const int first = random.next(), second = random.next();
    EXPECT_EQ(particles[0].prevY, particles[0].y + jitterFraction(first) * kJitter);
    EXPECT_EQ(particles[0].prevX, particles[0].x + jitterFraction(second) * kJitter);
    EXPECT_NEAR(particles[0].prevY - particles[0].y, 0.1027741, 1e-6);
    EXPECT_NEAR(particles[0].prevX - particles[0].x, 0.0351447, 1e-6);
}

TEST_F(InitialBlock, TwoBuildsAreIdentical) {
    const std::vector<Particle> first = particles;
    clearScene();
    buildInitialBlock();
    ASSERT_EQ(particles.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k) {
        // Comparing bits is stricter than comparing values, which would let 0 and -0 pass as
        // equal.
        EXPECT_EQ(bitsOf(particles[k].prevX), bitsOf(first[k].prevX));
        EXPECT_EQ(bitsOf(particles[k].prevY), bitsOf(first[k].prevY));
    }
}

TEST(BlockRandom, IsTheCStandardExampleGenerator) {
    BlockRandom random;
    const int expected[] = {16838, 5758, 10113, 17515};
    for (const int value : expected)
        EXPECT_EQ(random.next(), value);
    // 32767 is the largest draw allowed, the one jitterFraction maps to exactly 1.
    for (int k = 0; k < 100000; ++k) {
        const int value = random.next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST(JitterFraction, MultipliesByTheRoundedReciprocal) {
    EXPECT_EQ(jitterFraction(0), 0.0f);
    EXPECT_EQ(jitterFraction(32767), 1.0f);
    EXPECT_EQ(jitterFraction(32767) * kJitter, 0.20000000298023224f);
    // The exact count, 768 of 32768 draws, tells the two roundings apart; the end points alone
    // would not.
    int differFromDivision = 0;  // a division by 32767 would round differently for these
    for (int r = 0; r <= 32767; ++r) {
        if (jitterFraction(r) != static_cast<float>(r / 32767.0)) ++differFromDivision;
    }
    EXPECT_EQ(differFromDivision, 768);
}

}  // namespace
