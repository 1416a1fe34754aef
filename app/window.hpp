// The one window every Plivora program opens: 500 x 500, double-buffered RGBA, the fixed view.
#pragma once

#include <string>

// glutInit with the whole command line, then the window with this title.
void openWindow(int* argc, char** argv, const char* title);

// After openWindow, for every program but plivora itself (whose main lists the same steps as
// it is described): the display callback, then these (a null one is not installed), then the
// view and the initial block.
void startWindow(void (*idle)(), void (*motion)(int, int), void (*mouse)(int, int, int, int),
                 void (*key)(unsigned char, int, int));

// The motion callback's work: the pointer to window pixel (x, y), through the window's size
// as it is now, since the pointer follows the drawn view.
void movePointerToPixel(int x, int y);

// The window's size as it is now, in pixels.
void windowSize(int& width, int& height);

// For the companion programs, whose own arguments come first: true when every argument from
// `first` on is one of GLUT's own options (with its value), otherwise false with the first
// that is not in `bad`.
bool onlyGlutOptions(int argc, char** argv, int first, std::string& bad);
