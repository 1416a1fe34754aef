/*
 * Sets up the one GLUT window and its callbacks, hands pixel positions to the pointer code and
 * checks leftover command-line arguments. openWindow must run before startWindow, because GLUT
 * attaches callbacks to the current window and the view needs that window's context. The window
 * size is asked of GLUT at each use, so a resize needs no state kept here.
 */
#include "app/window.hpp"

#include "app/glut.hpp"

#include <cstring>

#ifndef __EMSCRIPTEN__
#include "app/desktop_identity.hpp"
#endif
#include "app/draw.hpp"
#include "model/constants.hpp"
#include "model/initial_block.hpp"
#include "sim/pointer.hpp"

void openWindow(int* argc, char** argv, const char* title) {
    glutInit(argc, argv);  // the command line is GLUT's
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(kStartWindowSize, kStartWindowSize);
    glutCreateWindow(title);
#ifndef __EMSCRIPTEN__
    identifyWindowToDesktop();  // a browser's page has its own name and icon
#endif
}

void startWindow(void (*idle)(), void (*motion)(int, int), void (*mouse)(int, int, int, int),
                 void (*key)(unsigned char, int, int)) {
    glutDisplayFunc(display);
    glutIdleFunc(idle);
    glutMotionFunc(motion);
    glutMouseFunc(mouse);
    // The other callbacks go in unchecked; a caller without keys passes null here.
    if (key) glutKeyboardFunc(key);
    initView();
    buildInitialBlock();
}

void movePointerToPixel(int x, int y) {
    movePointer(x, y, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
}

void windowSize(int& width, int& height) {
    width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
}

bool onlyGlutOptions(int argc, char** argv, int first, std::string& bad) {
    static const char* const withValue[] = {"-display", "-geometry"};
    static const char* const alone[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};
    for (int k = first; k < argc; ++k) {
        bool known = false;
        for (const char* option : withValue) {
            // An option that ends the command line has no value to take, so it stays unknown: a
            // final "-display" is returned in `bad`.
            if (std::strcmp(argv[k], option) == 0 && k + 1 < argc) known = true;
        }
        if (known) {
            // The value is skipped unread, whatever it looks like; GLUT is left to judge it.
            ++k;  // its value
            continue;
        }
        for (const char* option : alone)
            known = known || std::strcmp(argv[k], option) == 0;
        if (!known) {
            bad = argv[k];
            return false;
        }
    }
    return true;
}
