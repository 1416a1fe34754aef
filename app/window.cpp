#include "app/window.hpp"

#include "app/glut.hpp"

#include <cstring>

#include "model/constants.hpp"

void openWindow(int* argc, char** argv, const char* title) {
    glutInit(argc, argv);  // the command line is GLUT's
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(kStartWindowSize, kStartWindowSize);
    glutCreateWindow(title);
}

bool onlyGlutOptions(int argc, char** argv, int first, std::string& bad) {
    static const char* const withValue[] = {"-display", "-geometry"};
    static const char* const alone[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};
    for (int k = first; k < argc; ++k) {
        bool known = false;
        for (const char* option : withValue) {
            if (std::strcmp(argv[k], option) == 0 && k + 1 < argc) known = true;
        }
        if (known) {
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
