// The neighbour, pressure and relaxation passes on small hand-made scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scene.hpp"
#include "sim/fast/kernels.hpp"
#include "sim/neighbors.hpp"
#include "sim/relax.hpp"
#include "sim/step.hpp"

namespace {

class Liquid : public ::testing::Test {
  protected:
    void SetUp() override { clearScene(); }
};

TEST_F(Liquid, LonePairPullsTogether) {
    addResting(0, 50);
    addResting(3, 50);
    findNeighborsPlain();
    computePressures();
    relaxPairsPlain();
    const Particle& a = particles[0];
    const Particle& b = particles[1];
    ASSERT_EQ(a.neighbors.size(), 1u);
    EXPECT_TRUE(b.neighbors.empty());
    const Neighbor& record = a.neighbors[0];
    EXPECT_EQ(record.dist, 3.0f);
    EXPECT_EQ(record.i, 0u);
    EXPECT_EQ(record.j, 1u);
    EXPECT_EQ(record.q, 0.5f);
    EXPECT_EQ(record.q2, 0.25f);
    for (const Particle* p : {&a, &b}) {
        EXPECT_EQ(p->density, 0.25f);
        EXPECT_EQ(p->nearDensity, 0.125f);
        EXPECT_EQ(p->pressure, -0.04875f);
        EXPECT_EQ(p->nearPressure, 0.00625f);
        EXPECT_EQ(p->dispY, 0.0f);
    }
    EXPECT_EQ(b.dispX, -0.045624997f);
    EXPECT_EQ(a.dispX, 0.045624997f);
}

// The radius and the floats either side of it, whatever the radius is.
constexpr float kRadius = kInteractionRadius;
const float kJustInside = std::nextafter(kRadius, 0.0f);
const float kJustPast = std::nextafter(kRadius, 2 * kRadius);

TEST_F(Liquid, PairsAreAcceptedOnlyStrictlyInsideTheRadius) {
    struct Case {
        const char* name;
        float dx, dy;
        bool accepted;
    };
    const float within = kRadius * 5 / 6;  // each axis within the radius, the pair beyond it
    const Case cases[] = {
        {"exactly the radius across", kRadius, 0, false},
        {"exactly the radius up", 0, kRadius, false},
        {"exactly the radius down", 0, -kRadius, false},
        {"the float below the radius across", kJustInside, 0, true},
        {"5/6 of the radius on both axes", within, within, false},
        {"the float past the radius across", kJustPast, 0, false},
        {"2/3 of the radius on both axes", kRadius * 2 / 3, kRadius * 2 / 3, true},
        {"coincident", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearScene();
        addResting(0, 50);
        addResting(c.dx, 50 + c.dy);
        findNeighborsPlain();
        EXPECT_EQ(particles[0].neighbors.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(particles[1].density > 0.0f, c.accepted);
        EXPECT_EQ(particles[0].density, particles[1].density);
    }
}

// At the float below the radius (6 today; the name is the test's) the kernel's weight is the
// kernel at that distance: tiny, where the radius is the kernel's range, as it is today.
TEST_F(Liquid, NearlySixApartHasATinyWeight) {
    addResting(0, 50);
    addResting(kJustInside, 50);
    findNeighborsPlain();
    const Neighbor& record = particles[0].neighbors.at(0);
    EXPECT_EQ(record.dist, kJustInside);
    EXPECT_FLOAT_EQ(record.q, static_cast<float>(1.0 - kJustInside / kKernelRange));
    EXPECT_GT(record.q, 0.0f);
    EXPECT_LT(record.q, 1e-6f);
}

TEST_F(Liquid, LoneParticleHasRestPressure) {
    addResting(0, 50);
    stepParticles();
    EXPECT_EQ(particles[0].density, 0.0f);
    EXPECT_EQ(particles[0].pressure, -0.049999997f);
    EXPECT_NE(particles[0].pressure, -0.05f);
    EXPECT_EQ(particles[0].nearPressure, 0.0f);
}

// A cluster whose indices are shuffled against position: lists still come out in increasing j,
// each pair once, and the highest index holds nothing.
TEST_F(Liquid, ListsHoldEachPairOnceInIncreasingJ) {
    const float xs[] = {3, -2, 0, 4, 1, -3, 2, -1};
    const float ys[] = {1, 0, 3, -1, -2, 2, 0, 1};
    for (int k = 0; k < 8; ++k)
        addResting(xs[k], 50 + ys[k]);
    findNeighborsPlain();
    size_t records = 0;
    for (uint32_t i = 0; i < particles.size(); ++i) {
        const auto& list = particles[i].neighbors;
        records += list.size();
        for (size_t k = 0; k < list.size(); ++k) {
            EXPECT_EQ(list[k].i, i);
            EXPECT_GT(list[k].j, i);
            if (k > 0) {
                EXPECT_GT(list[k].j, list[k - 1].j);
            }
        }
    }
    EXPECT_TRUE(particles.back().neighbors.empty());
    EXPECT_GT(particles.back().density, 0.0f);
    size_t closePairs = 0;
    for (int a = 0; a < 8; ++a) {
        for (int b = a + 1; b < 8; ++b) {
            const float dx = xs[b] - xs[a], dy = ys[b] - ys[a];
            if (dx * dx + dy * dy < kRadius * kRadius) ++closePairs;
        }
    }
    EXPECT_EQ(records, closePairs);
}

TEST_F(Liquid, CoincidentPairSeparatesAlongTheVertical) {
    addResting(10, 50);
    addResting(10, 50);
    findNeighborsPlain();
    const Neighbor& record = particles[0].neighbors.at(0);
    EXPECT_EQ(record.dist, 0.0f);
    EXPECT_EQ(record.q, 1.0f);
    EXPECT_EQ(record.q2, 1.0f);
    computePressures();
    relaxPairsPlain();
    // Both densities 1: D = 2 * (1 - 10) * 0.005 + 2 * 0.05 = 0.01 > 0, so b goes up, a down.
    const float strength = particles[1].dispY;
    EXPECT_NEAR(strength, 0.01f, 1e-8);
    EXPECT_EQ(particles[0].dispY, -strength);
    EXPECT_EQ(particles[0].dispX, 0.0f);
    EXPECT_EQ(particles[1].dispX, 0.0f);

    for (int k = 0; k < 200; ++k)
        stepParticles();
    for (const Particle& p : particles) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_TRUE(std::isfinite(p.dispX) && std::isfinite(p.dispY));
    }
    EXPECT_NE(particles[0].y, particles[1].y);
}

TEST_F(Liquid, EmptyListLeavesDisplacementAsItWas) {
    addResting(0, 50).dispX = 0.25f;
    particles[0].dispY = -0.5f;
    findNeighborsPlain();
    computePressures();
    relaxPairsPlain();
    EXPECT_EQ(particles[0].dispX, 0.25f);
    EXPECT_EQ(particles[0].dispY, -0.5f);
}

// The fast form forms the kernel with a product instead of the division; that is exact only if
// the two round alike for every distance a pair can have, so all of them are tried.
TEST(Neighbors, KernelByTheReciprocalIsTheDivisionForEveryDistance) {
    uint32_t last;
    const float six = 6.0f;
    std::memcpy(&last, &six, sizeof last);
    uint64_t differ = 0;
    for (uint32_t bits = 0; bits <= last; ++bits) {  // every float from +0 to 6
        float r;
        std::memcpy(&r, &bits, sizeof r);
        const float divided = static_cast<float>(1.0 - static_cast<double>(r) / kKernelRange);
        const float multiplied =
            static_cast<float>(1.0 - static_cast<double>(r) * kInverseKernelRange);
        differ += bitsOf(divided) != bitsOf(multiplied);
    }
    EXPECT_EQ(differ, 0u);
}

}  // namespace
