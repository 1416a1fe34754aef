// plivora-replay --gif OUT.gif [--steps A-B] [--force] FILE: the session's steps A to B (all of
// them by default, 60 s of frames at most), one frame a step, drawn in the replay window and
// read back from it, written to OUT.gif; then the program exits.
#pragma once

#include <string>

// True when the command line asks for a GIF (its first argument is --gif).
bool asksForGif(int argc, char** argv);

// Makes the GIF; the exit status: 0 written, 1 when OUT.gif could not be written (or memory
// ran out), 2 when it could not start (usage, FILE, a span past the bound, OUT.gif exists).
int replayToGif(int argc, char** argv, const std::string& help);
