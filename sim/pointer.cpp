/*
 * Turns mouse events into four shared globals, and those into particle displacements. Button
 * events set the held flags, and drags move the pointer through the pixel-to-world mapping.
 * applyPointerForces then reads all four for one particle, adding to its displacement and leaving
 * its position alone.
 */
#include "sim/pointer.hpp"

#include "model/constants.hpp"

float pointerX = kPointerStartX;
float pointerY = kPointerStartY;
bool attractHeld = false;
bool repelHeld = false;

void resetPointer() {
    pointerX = kPointerStartX;
    pointerY = kPointerStartY;
    attractHeld = false;
    repelHeld = false;
}

void pressButton(int button, bool down) {
    if (button == kLeftButton) attractHeld = down;
    if (button == kRightButton) repelHeld = down;
}

void onMouseButton(int button, int state, int /*x*/, int /*y*/) {
    pressButton(button, state == kButtonDown);
}

// In double, so that any int (INT_MIN included) maps without overflow.
float pointerWorldX(int x, int width) {
    const double w = width;
    // Width 400, x 300: centred is 100, a quarter of the span right of world 0.
    const double centred = static_cast<double>(x) - w / 2.0;
    const double span = static_cast<double>(kWallRight) - kWallLeft;
    return static_cast<float>(centred / w * span);
}

float pointerWorldY(int y, int height) {
    const double h = height;
    const double up = h - static_cast<double>(y);
    return static_cast<float>(up / h * kTopY);
}

void movePointer(int x, int y, int width, int height) {
    if (width < 1 || height < 1) return;  // a minimised window has no pixels to map
    pointerX = pointerWorldX(x, width);
    pointerY = pointerWorldY(y, height);
}

// The force is proportional to the offset, so it vanishes at the pointer and peaks just inside the
// radius.
void applyPointerForces(Particle& p) {
    const float ox = p.x - pointerX;
    const float oy = p.y - pointerY;
    const double oxd = ox, oyd = oy;
    const float d2 = static_cast<float>(oxd * oxd + oyd * oyd);
    const bool near = d2 < kPointerRadius * kPointerRadius;
    if (attractHeld && near) {
        p.dispX = static_cast<float>(p.dispX - oxd * kPointerScale);
        p.dispY = static_cast<float>(p.dispY - oyd * kPointerScale);
    }
    // Not an else: with both buttons held, pull and push cancel, up to float rounding.
    if (repelHeld && near) {
        p.dispX = static_cast<float>(p.dispX + oxd * kPointerScale);
        p.dispY = static_cast<float>(p.dispY + oyd * kPointerScale);
    }
}
