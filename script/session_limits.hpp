// Every limit the pages and the desktop companions hold a session to, each in one place. The
// build writes them into the site as limits.js (app/tables_export.cpp), so that the pages'
// modules take the same numbers. tests/script/session_limits_test.cpp holds the documents to
// them. The script's own limits, which every reader of a script applies, are script/limits.hpp's.
#pragma once

#include <cstddef>
#include <cstdint>

// The live page keeps its recording in memory: about an hour and a half of steady dragging, far
// more than a link holds.
inline constexpr std::size_t kLongestKeptSession = 8 << 20;

// What the replay page keeps of a script's printing (its dump and digest lines); the rest is
// dropped, since a script of dump lines could otherwise fill the memory the liquid needs.
inline constexpr std::size_t kKeptOutput = 64 << 20;

// The script steps a frame a replay plays at most, doubled from 1.
inline constexpr std::uint32_t kFastestPlayback = 64;

// A GIF's frame is shown this many hundredths: the live pace, 60 a second, as near as a GIF
// may (under 2, browsers play 10).
inline constexpr int kGifDelay = 2;
// The longest GIF, in seconds, and so the most frames (one a step) it has.
inline constexpr int kGifLongestSeconds = 60;
inline constexpr std::uint64_t kGifMostFrames = kGifLongestSeconds * 100 / kGifDelay;
// The part of a 500-row view the liquid can reach, which a GIF shows: its lowest rows, the
// floor up to the ceiling (y 100) and 3 units more.
inline constexpr int kGifRowsOf500 = 344;

// Each limit by the name that limits.js exports it under, which is its name here: a limit added
// above is a row (tests/script/session_limits_test.cpp holds the rows to the limits above).
struct SessionLimit {
    const char* name;
    std::uint64_t value;
};
// A row: the name as the limit is written, so that the two cannot differ.
#define PLIVORA_SESSION_LIMIT(name) \
    { #name, name }
inline constexpr SessionLimit kSessionLimits[] = {
    PLIVORA_SESSION_LIMIT(kLongestKeptSession), PLIVORA_SESSION_LIMIT(kKeptOutput),
    PLIVORA_SESSION_LIMIT(kFastestPlayback),    PLIVORA_SESSION_LIMIT(kGifDelay),
    PLIVORA_SESSION_LIMIT(kGifLongestSeconds),  PLIVORA_SESSION_LIMIT(kGifMostFrames),
    PLIVORA_SESSION_LIMIT(kGifRowsOf500),
};
#undef PLIVORA_SESSION_LIMIT
