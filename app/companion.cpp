#include "app/companion.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/glut.hpp"
#include "app/window.hpp"

const char* const kMouseAndKeys =
    "Mouse: hold the left button and move to pull the liquid toward the pointer, the right\n"
    "button to push it away; the middle button moves the pointer without any force.\n";

bool paused = false;
static void (*idleCallback)() = nullptr;

void refuseToStart(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(2);
}

static void refuseUsage(const char* program, const std::string& message) {
    refuseToStart(program, message + " (try " + program + " --help)");
}

CompanionArguments readCompanionArguments(int argc, char** argv, const char* program,
                                          const std::string& help, bool takesForce) {
    CompanionArguments arguments;
    int next = 1;
    const auto is = [&](const char* option) {
        return next < argc && std::strcmp(argv[next], option) == 0;
    };
    if (is("--help") || is("-h") || is("--version")) {
        if (argc > 2) refuseUsage(program, std::string(argv[1]) + " takes no arguments");
        if (is("--version"))
            std::printf("%s %s\n", program, PLIVORA_VERSION);
        else
            std::fputs(help.c_str(), stdout);
        std::exit(0);
    }
    if (takesForce && is("--force")) arguments.force = true, ++next;
    if (next >= argc) refuseUsage(program, "missing FILE");
    const char* file = argv[next];
    if (file[0] == '-' && file[1] != '\0')
        refuseUsage(program, std::string("unknown option ") + file);
    std::string bad;
    if (!onlyGlutOptions(argc, argv, next + 1, bad))
        refuseUsage(program, "unexpected argument " + bad);
    arguments.file = file;
    return arguments;
}

void startIdling(void (*idle)()) {
    idleCallback = idle;
    glutIdleFunc(paused ? nullptr : idle);
}

void setPaused(bool pause) {
    paused = pause;
    glutIdleFunc(paused ? nullptr : idleCallback);
    glutPostRedisplay();
}

void returnFromMainLoopOnClose() {
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
}

void showTitle(const std::string& title) {
    static std::string shown;
    if (title == shown) return;
    shown = title;
    glutSetWindowTitle(title.c_str());
}
