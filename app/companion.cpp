/*
 * Turns a program's arguments into a loaded session, then routes its window's keys to what that
 * program does. The arguments come first, as they give the file to load, and startCompanion
 * follows once the window can open. The first two steps end the process on failure, so a return
 * from them means success. GLUT's callbacks carry no context of their own, so the Companion given
 * last is kept in a file-wide variable that the key and idle code read.
 */
#include "app/companion.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/window.hpp"
#include "script/gate.hpp"
#include "script/read_file.hpp"
#include "session/replay_session.hpp"

// A paragraph may open with a line break, which is not part of it.
static const char* paragraph(const char* text) {
    // At most one line break is dropped. An empty text is returned as it is, since its first
    // character is then the terminator.
    return text[0] == '\n' ? text + 1 : text;
}

std::string companionHelp(const char* usage, const char* about, const char* keysAndTitle,
                          const char* exitStatus) {
    about = paragraph(about), keysAndTitle = paragraph(keysAndTitle);
    exitStatus = paragraph(exitStatus);
    return std::string("usage: ") + usage + "\n\n" + about + "\n" +
           "Mouse: hold the left button and move to pull the liquid toward the pointer, the\n"
           "right button to push it away; the middle button moves the pointer without any "
           "force.\n" +
           keysAndTitle +
           "GLUT options after FILE: -display DISPLAY, -geometry WxH+X+Y, -direct, -indirect,\n"
           "-iconic, -gldebug, -sync.\n" +
           "Options: -h, --help this text; --version the version.\n" + exitStatus;
}

void refuseToStart(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(2);
}

static void failWhilePlaying(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

void loadSessionOrRefuse(const char* program, const char* file,
                         void (*print)(const std::string& printed)) {
    const std::string name = shownName(file);
    std::string text, problem;
    if (!readWholeScript(file, name, text, problem)) refuseToStart(program, problem);
    startReplaySession({program, print, failWhilePlaying, windowSize});
    if (!loadReplay(std::move(text), name, problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::exit(2);
    }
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
        // The option was found at argv[1], so a count above 2 means something follows it: `--help
        // x` is refused with exit status 2 before any help is printed.
        if (argc > 2) refuseUsage(program, shownName(argv[1]) + " takes no arguments");
        if (is("--version"))
            std::printf("%s %s\n", program, PLIVORA_VERSION);
        else
            std::fputs(help.c_str(), stdout);
        // What was printed must reach the output: a full disk is a failure, never a success.
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
        std::fprintf(stderr, "%s: cannot write the output\n", program);
        std::exit(1);
    }
    // --force counts only directly before FILE. Where the program does not take it, it stays in
    // place and is refused below as an unknown option.
    if (takesForce && is("--force")) arguments.force = true, ++next;
    if (next >= argc) refuseUsage(program, "missing FILE");
    const char* file = argv[next];
    // A lone "-" passes this test and is taken as FILE.
    if (file[0] == '-' && file[1] != '\0')
        refuseUsage(program, "unknown option " + shownName(file));
    std::string bad;
    if (!onlyGlutOptions(argc, argv, next + 1, bad))
        refuseUsage(program, "unexpected argument " + shownName(bad));
    arguments.file = file;
    return arguments;
}

static Companion running;  // as startCompanion was given it

void idleWhilePaused(bool paused) {
    glutIdleFunc(paused ? nullptr : running.idle);
    // Asked for when pausing too: with the idle callback gone, nothing here would otherwise bring
    // the window up to date with the change.
    glutPostRedisplay();
}

static void act(Control control) {
    // Every entry listed for the control runs, in order; a control with no entry runs none, yet
    // afterKey is still called.
    for (const KeyAction& action : running.keys)
        if (action.control == control) action.act();
    if (running.afterKey) running.afterKey();
}

static void onKey(unsigned char key, int, int) {
    act(controlFor(running.program, key));
}

// GLUT's keys without a character, by the names the keys table gives them.
static void onSpecialKey(int key, int, int) {
    const char* name = key == GLUT_KEY_HOME ? "Home" : key == GLUT_KEY_END ? "End" : "";
    act(controlForKey(running.program, name));
}

void startCompanion(const Companion& companion) {
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    // Copied before the callbacks are registered, since they read it. The copy's `keys` is still a
    // span over the caller's array, which must outlive the main loop.
    running = companion;
    startWindow(companion.idle, companion.motion, companion.mouse, onKey);
    glutSpecialFunc(onSpecialKey);
}

void showTitle(const std::string& title) {
    static std::string shown;
    if (title == shown) return;
    shown = title;
    glutSetWindowTitle(title.c_str());
}
