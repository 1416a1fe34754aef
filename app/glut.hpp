// GLUT as each platform has it: freeglut on the desktop, emscripten's own GLUT in the browser
// (which has no freeglut.h). This is the one line of the program that differs between them.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GL/glut.h>
#else
#include <GL/freeglut.h>
#endif
