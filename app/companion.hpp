// What plivora-record and plivora-replay share beyond plivora's window: their command line,
// the keys, a pause that leaves the processor idle, and the title as the status.
#pragma once

#include <string>

// The --help text: usage, what the program does, the mouse, its keys and title, GLUT's
// options, its exit status.
std::string companionHelp(const char* usage, const char* about, const char* keysAndTitle,
                          const char* exitStatus);

struct CompanionArguments {
    const char* file = nullptr;
    bool force = false;  // --force, where the program takes it
};

// Reads `program [--force] FILE [GLUT options]`. -h or --help prints `help`, --version the
// version, and exit 0; a missing or extra argument or an unknown option prints one line and
// exits 2. GLUT's own options after FILE are left for glutInit.
CompanionArguments readCompanionArguments(int argc, char** argv, const char* program,
                                          const std::string& help, bool takesForce);

// A one-line message on standard error, then exit status 2, before any window opens.
[[noreturn]] void refuseToStart(const char* program, const std::string& message);

// While paused no step runs and GLUT has no idle callback, so the process waits for events; a
// frame is drawn only when the window needs one.
void idleWhilePaused(bool paused);

// Once the window is open: closing it returns from GLUT's main loop, like q, instead of
// exiting; the callbacks (display, then these); the scene and the white background.
void startCompanion(void (*idle)(), void (*motion)(int, int), void (*mouse)(int, int, int, int),
                    void (*key)(unsigned char, int, int));

// The window's title, set only when it changes.
void showTitle(const std::string& title);
