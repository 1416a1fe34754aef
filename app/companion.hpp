// What plivora-record and plivora-replay share beyond plivora's window: their command line,
// the keys, and a step that a pause holds back.
#pragma once

// The mouse and keys as both companions' --help gives them.
extern const char* const kMouseAndKeys;

// Reads `program FILE [GLUT options]`. --help prints `help` and exits 0; a missing or extra
// argument or an unknown option prints one line and exits 2. Returns FILE.
const char* companionFile(int argc, char** argv, const char* program, const char* help);

// A one-line message on standard error, then exit status 2, before any window opens.
[[noreturn]] void refuseToStart(const char* program, const char* message, const char* file,
                                const char* reason);

// Space pauses and resumes: a paused frame is drawn but runs no step.
extern bool paused;

// Runs one step unless paused; true when it ran.
bool stepUnlessPaused();

// Makes closing the window return from GLUT's main loop, like q, instead of exiting.
void returnFromMainLoopOnClose();

// The keys: q or Esc leave the main loop; space toggles the pause; r calls `restart`.
void handleKey(unsigned char key, void (*restart)());
