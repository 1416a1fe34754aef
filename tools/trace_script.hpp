// The trace script: a line-by-line way to drive the step headless and print its exact state.
//
//   step N          N steps (0 <= N <= 4294967295), the four passes without drawing
//   motion X Y      the motion callback at window pixel X, Y of a 500 x 500 window
//   button B S      the mouse-button callback with GLUT's button B and state S
//   reset           empty the store; the pointer state is kept
//   add X Y PX PY   append a particle at (X, Y) with previous position (PX, PY)
//   dump            one line per particle: i x y prevX prevY velX velY dispX dispY
//                   density nearDensity pressure nearPressure n
//
// Blank lines and lines starting with '#' are ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The state every script starts from: the initial block, the pointer as at start-up.
void startTrace();

// Carries out one line, appending what it prints to `out`. A line it cannot read changes
// nothing and returns false with the reason in `why`.
bool runTraceLine(std::string_view line, std::string& out, std::string& why);

// The one-line message for a refused line: its number, the reason and the line quoted.
std::string traceLineError(std::size_t lineNumber, std::string_view line, std::string_view why);

// startTrace, then every line of `script`; stops at the first refused line. Returns the exit
// status: 0, or 2 with the message in `err`.
int runTraceScript(std::string_view script, std::string& out, std::string& err);
