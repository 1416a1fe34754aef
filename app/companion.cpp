#include "app/companion.hpp"

#include "app/glut.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/window.hpp"
#include "sim/step.hpp"

const char* const kMouseAndKeys =
    "Mouse: hold the left button and move to pull the liquid toward the pointer, the right\n"
    "button to push it away; the middle button moves the pointer without any force.\n"
    "Keys: q or Esc quit, space pauses and resumes the stepping, r restarts from the block.\n";

bool paused = false;

void refuseToStart(const char* program, const char* message, const char* file, const char* reason) {
    std::fprintf(stderr, "%s: %s%s%s%s%s (try %s --help)\n", program, message, file ? " " : "",
                 file ? file : "", reason ? ": " : "", reason ? reason : "", program);
    std::exit(2);
}

const char* companionFile(int argc, char** argv, const char* program, const char* help) {
    if (argc < 2) refuseToStart(program, "missing FILE", nullptr, nullptr);
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0) {
        if (argc > 2) refuseToStart(program, "--help takes no arguments", nullptr, nullptr);
        std::fputs(help, stdout);
        std::exit(0);
    }
    if (first[0] == '-' && first[1] != '\0')
        refuseToStart(program, "unknown option", first, nullptr);
    std::string bad;
    if (!onlyGlutOptions(argc, argv, 2, bad))
        refuseToStart(program, "unexpected argument", bad.c_str(), nullptr);
    return first;
}

bool stepUnlessPaused() {
    if (paused) return false;
    stepParticles();
    return true;
}

void returnFromMainLoopOnClose() {
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
}

void handleKey(unsigned char key, void (*restart)()) {
    constexpr unsigned char kEscape = 27;
    if (key == 'q' || key == kEscape) glutLeaveMainLoop();
    if (key == ' ') paused = !paused;
    if (key == 'r') restart();
}
