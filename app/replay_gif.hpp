// plivora-replay --gif OUT.gif [--steps A-B] [--force] FILE: the session's steps A to B (by
// default the whole session, or its first 60 s of frames, as the replay page takes them), one
// frame a step, drawn in the replay window and read back from it, written to OUT.gif; then the
// program exits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifRequest {
    const char* path = nullptr;  // OUT.gif
    bool force = false;          // OUT.gif may be replaced
    bool spanGiven = false;      // --steps A-B, both from 1
    uint64_t from = 1, to = 0;
};

// Makes the GIF of the script `file`; `glut` is the program's name and GLUT's options, ending
// in a null, `glutCount` of them. The exit status: 0 written, 1 when OUT.gif could not be
// written (or memory ran out), 2 when it could not start (FILE, a span past the bound or the
// script, OUT.gif exists).
int replayToGif(const GifRequest& request, const char* file, int& glutCount,
                std::vector<char*>& glut);
