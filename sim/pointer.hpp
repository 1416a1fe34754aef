// Mouse input: the callbacks only record it; the next step reads it.
#pragma once

#include "model/particle.hpp"

// Where the pointer starts, in world units: far beyond any particle's reach.
inline constexpr float kPointerStartX = 500.0f;
inline constexpr float kPointerStartY = 500.0f;

// Pointer state, one writer each.
extern float pointerX, pointerY;  // world units
extern bool attractHeld;          // left button down
extern bool repelHeld;            // right button down

// GLUT's button numbers and states, so this file needs no GL header.
inline constexpr int kLeftButton = 0;
inline constexpr int kRightButton = 2;
inline constexpr int kButtonDown = 0;

void resetPointer();  // back to the start-up values

// A button pressed (down) or let go. Any button but the left and the right changes nothing.
void pressButton(int button, bool down);

// GLUT's mouse callback: pressButton. Where the button was pressed does not matter: a press
// acts where the last drag left the pointer.
void onMouseButton(int button, int state, int x, int y);

// Window pixel (x, y), y down, in a width x height window, to the world point drawn there.
float pointerWorldX(int x, int width);
float pointerWorldY(int y, int height);

// The motion callback's work for a window of the given size; sizes below 1 are ignored.
void movePointer(int x, int y, int width, int height);

// Pulls (left) or pushes (right) a particle within kPointerRadius of the pointer.
void applyPointerForces(Particle& p);
