// The one window every Plivora program opens: 500 x 500, double-buffered RGBA, the fixed view.
#pragma once

#include <string>

// glutInit with the whole command line, then the window with this title.
void openWindow(int* argc, char** argv, const char* title);

// For the companion programs, whose own arguments come first: true when every argument from
// `first` on is one of GLUT's own options (with its value), otherwise false with the first
// that is not in `bad`.
bool onlyGlutOptions(int argc, char** argv, int first, std::string& bad);
