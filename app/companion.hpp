// What plivora-record and plivora-replay share beyond plivora's window: their command line, a
// session loaded before the window opens, the keys, a pause that leaves the processor idle, and
// the title as the status.
#pragma once

#include <span>
#include <string>

#include "app/controls.hpp"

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

// The session in `file` read whole into the replay session before any window opens, what it
// prints handed to `print` (null: dropped); a file that cannot be read or is not a script (the
// message names its line) is refused there, in one line, exit status 2. Memory that runs out
// while it plays is said in one line, exit status 1.
void loadSessionOrRefuse(const char* program, const char* file,
                         void (*print)(const std::string& printed));

// While paused no step runs and GLUT has no idle callback, so the process waits for events; a
// frame is drawn only when the window needs one.
void idleWhilePaused(bool paused);

// What a program does for one control of its own in the keys table (app/controls.hpp).
struct KeyAction {
    Control control;
    void (*act)();
};

struct Companion {
    Program program;  // whose keys, in the keys table
    void (*idle)();
    void (*motion)(int, int);
    void (*mouse)(int, int, int, int);
    std::span<const KeyAction> keys;  // what its controls do; a control not here does nothing
    void (*afterKey)() = nullptr;     // after every key, whatever it did: the title, say
};

// Once the window is open: closing it returns from GLUT's main loop, like q, instead of
// exiting; the callbacks (display, then these); the scene and the white background. Every key,
// with a character or without one (Home, End), is found in the keys table under the program
// and does what `keys` gives for its control.
void startCompanion(const Companion& companion);

// The window's title, set only when it changes.
void showTitle(const std::string& title);
