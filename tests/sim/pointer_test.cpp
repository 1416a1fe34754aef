/*
 * Checks the path from window input to force: pixels become world coordinates, buttons set the two
 * held flags, and applyPointerForces turns both into a displacement. Pointer position and flags
 * are globals shared by these tests, so a test that depends on them starts with resetPointer.
 * Dragging and pressing are independent: movePointer sets the position, onMouseButton only the
 * flags.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "model/constants.hpp"
#include "scene.hpp"
#include "sim/pointer.hpp"

namespace {

TEST(PointerMapping, FollowsTheDrawnView) {
    struct Case {
        int px, py, width, height;
        float x, y;
    };
    // The view is 100 wide, centred on x = 0, and 150 high from y = 0, with pixel rows counted
    // downward: py = 499 of 500 gives 1 / 500 * 150 = 0.3.
    const Case cases[] = {
        {250, 250, 500, 500, 0, 75},
        {0, 0, 500, 500, -50, 150},
        {499, 499, 500, 500, static_cast<float>(249.0 / 500 * 100),
         static_cast<float>(1.0 / 500 * 150)},
        {-250, 750, 500, 500, -100, -75},  // outside the window: not clamped
        {500, 400, 1000, 800, 0, 75},      // a resized window keeps the centre centred
        {0, 800, 1000, 800, -50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.px << ", " << c.py << " in " << c.width << "x" << c.height);
        EXPECT_EQ(pointerWorldX(c.px, c.width), c.x);
        EXPECT_EQ(pointerWorldY(c.py, c.height), c.y);
    }
    EXPECT_FLOAT_EQ(pointerWorldX(499, 500), 49.8f);
    EXPECT_FLOAT_EQ(pointerWorldY(499, 500), 0.3f);
}

TEST(PointerMapping, TakesAnyIntAndIgnoresAnEmptyWindow) {
    resetPointer();
    // Both extremes land far on the negative side, since a large py means far below the floor.
    // Taking half the width from INT_MIN in int arithmetic would overflow.
    movePointer(INT_MIN, INT_MAX, 500, 500);
    EXPECT_TRUE(std::isfinite(pointerX));
    EXPECT_TRUE(std::isfinite(pointerY));
    EXPECT_LT(pointerX, -1e8f);
    EXPECT_LT(pointerY, -1e8f);
    movePointer(100, 100, 0, 500);
    // Had this call been accepted, pixel 100 of 500 would give x = -30 and fail the check below.
    movePointer(100, 100, 500, -1);
    EXPECT_LT(pointerX, -1e8f);  // unchanged
}

TEST(PointerButtons, LeftAttractsRightRepelsOthersNothing) {
    struct Case {
        int button, state;
        bool attract, repel;
    };
    const Case cases[] = {
        {0, 0, true, false},  {2, 0, false, true},  {1, 0, false, false},
        {7, 0, false, false}, {0, 1, false, false}, {-1, 0, false, false},
    };
    for (const Case& c : cases) {
        // Without a reset for each case, a flag set by an earlier press would still be held.
        resetPointer();
        onMouseButton(c.button, c.state, 123, 456);
        EXPECT_EQ(attractHeld, c.attract) << c.button << " " << c.state;
        EXPECT_EQ(repelHeld, c.repel) << c.button << " " << c.state;
        EXPECT_EQ(pointerX, 500.0f);  // a press does not move the pointer
    }
}

class PointerForces : public ::testing::Test {
  protected:
    void SetUp() override { resetPointer(); }
    static Particle at(float x, float y) {
        Particle p{};
        p.x = x;
        p.y = y;
        return p;
    }
};

TEST_F(PointerForces, NothingBeforeTheFirstDrag) {
    // The reset leaves the pointer at x = 500, far beyond the force's radius of 25 from this
    // particle, so holding the button alone does nothing.
    onMouseButton(kLeftButton, kButtonDown, 0, 0);
    Particle p = at(0, 50);
    applyPointerForces(p);
    EXPECT_EQ(p.dispX, 0.0f);
    EXPECT_EQ(p.dispY, 0.0f);
}

TEST_F(PointerForces, ActStrictlyInsideTheRadius) {
    pointerX = 0;
    pointerY = 50;
    struct Case {
        bool attract, repel;
        float x, y;
        float dispX, dispY;
    };
    // The force is the offset from the pointer divided by 256, toward it or away from it. The
    // excluded edge is 15 * 15 + 20 * 20 = 625 = 25 * 25.
    const Case cases[] = {
        {true, false, 10, 50, -10.0f / 256, 0},
        {false, true, 10, 50, 10.0f / 256, 0},
        {true, false, 15, 70, 0, 0},  // d2 exactly 625: outside
        {true, false, 0, 74.9f, 0, static_cast<float>(-(74.9f - 50.0f) / 256.0)},
        {false, false, 10, 50, 0, 0},  // middle button drag: no force
        {true, true, 10, 50, 0, 0},    // both cancel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attract << c.repel << " " << c.x << ", " << c.y);
        attractHeld = c.attract;
        repelHeld = c.repel;
        Particle p = at(c.x, c.y);
        applyPointerForces(p);
        EXPECT_EQ(p.dispX, c.dispX);
        EXPECT_EQ(p.dispY, c.dispY);
    }
}

TEST_F(PointerForces, MiddleDragMovesThePointerButExertsNothing) {
    onMouseButton(1, kButtonDown, 0, 0);
    movePointer(250, 250, 500, 500);
    EXPECT_EQ(pointerX, 0.0f);
    EXPECT_EQ(pointerY, 75.0f);
    // One unit from the pointer is well within reach, so a zero here can only mean that no force
    // is held.
    Particle p = at(1, 75);
    applyPointerForces(p);
    EXPECT_EQ(p.dispX, 0.0f);
}

TEST_F(PointerForces, ReleasingLeftLeavesRight) {
    movePointer(250, 250, 500, 500);
    onMouseButton(kLeftButton, kButtonDown, 0, 0);
    onMouseButton(kRightButton, kButtonDown, 0, 0);
    onMouseButton(kLeftButton, 1, 0, 0);
    Particle p = at(4, 75);
    applyPointerForces(p);
    // Were the left button still held, the two forces would cancel to 0 instead of leaving the
    // push to the right.
    EXPECT_EQ(p.dispX, 4.0f / 256);
}

}  // namespace
