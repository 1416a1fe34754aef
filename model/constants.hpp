// Every number that shapes the scene. World units; one step is the unit of time.
#pragma once

inline constexpr float kGravity = 0.00981f;  // downward displacement per step
inline constexpr float kInteractionRadius = 6.0f;
// The smoothing kernel's divisor, q = 1 - r / 6: its own number, whatever the radius.
inline constexpr double kKernelRange = 6.0;
inline constexpr float kRestDensity = 10.0f;
inline constexpr float kStiffness = 0.005f;
inline constexpr float kNearStiffness = 0.05f;
inline constexpr float kPointerRadius = 25.0f;
inline constexpr float kPointerScale = 0.00390625f;  // 1/256, exact

// Basin and view. The window opens at kStartWindowSize pixels a side; a trace script's
// window starts at that size too.
inline constexpr int kStartWindowSize = 500;
inline constexpr float kFloorY = 0.0f;
inline constexpr float kWallLeft = -50.0f;
inline constexpr float kWallRight = 50.0f;
inline constexpr float kCeilingY = 100.0f;
inline constexpr float kTopY = 150.0f;  // top of the view

// Collision region of the block that juts from the left wall.
inline constexpr float kObstacleRight = -34.0f;
inline constexpr float kObstacleBottom = 9.0f;
inline constexpr float kObstacleTop = 21.0f;

// The drawn outline is smaller than the collision region.
inline constexpr float kOutlineLeft = -48.0f;
inline constexpr float kOutlineRight = -35.0f;
inline constexpr float kOutlineBottom = 10.0f;
inline constexpr float kOutlineTop = 18.0f;

// Initial block.
inline constexpr float kBlockSpacing = 3.0f;
inline constexpr unsigned kBlockCountLimit = 500;  // append while count <= this: 501 particles
inline constexpr float kJitter = 0.2f;
