// A trace script played a frame at a time, as plivora-replay and the replay page play it.
// Every line is read before anything plays, so a script that cannot be read never starts.
// Then each frame carries out the script's next steps (one, or more at a higher speed) and
// the lines before them; lines other than steps run within a time budget, so that a run of
// thousands of dump lines spreads over frames instead of freezing one. The script is kept as
// its text, not as commands: the text is the smaller of the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Playback {
    std::string text;            // the whole script
    std::size_t offset = 0;      // where its next line starts
    std::size_t lineNumber = 0;  // of the line before `offset`
    uint32_t stepsLeft = 0;      // of the step line being played
    uint64_t stepsPlayed = 0;    // the script's steps so far
    uint64_t stepsInScript = 0;  // all of them
};

extern Playback playback;  // the one script being played

// Reads `text` whole; a script that is not one (larger than kLargestWholeScript, binary data
// near its start, a line that cannot be read) returns false with the trace tool's message for
// it, `program: FILE:N: ...`, naming the script as `file` (as shownName gives it).
bool loadPlayback(std::string text, std::string_view program, std::string_view file,
                  std::string& error);

// The script's start again: startTrace, and its first line next.
void rewindPlayback();

bool playbackEnded();  // every line carried out

// Carries out the script up to `steps` more of its steps, with the lines before each, and
// other lines for at most about 10 ms; what they print is appended to `out`.
void playFrame(uint32_t steps, std::string& out);
