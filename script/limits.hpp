// Every limit a trace script is held to, each with its value and the words that say it: the
// messages, --help, the replay page and the manual pages all say a limit in these words, so a
// limit changes here and nowhere else (tests/script/limits_test.cpp holds the documents to it).
#pragma once

#include <cstdint>
#include <string_view>

struct ScriptLimit {
    std::uint64_t value;
    std::string_view words;  // the value as a reader sees it: "65536", or "256 MiB"
};

// A NUL byte within this many bytes of the start means the input is not a trace script.
inline constexpr ScriptLimit kBinaryCheckLimit{4096, "4 KiB"};
// The largest script read whole (by the replays, which check every line before they play):
// far beyond any recorded session, well below what a machine holds.
inline constexpr ScriptLimit kWholeScriptLimit{std::uint64_t{256} << 20, "256 MiB"};
// The longest line, in bytes without its '\n'.
inline constexpr ScriptLimit kLineLimit{65536, "65536"};
// The most steps one `step` line takes: its count is 32 bits.
inline constexpr ScriptLimit kStepsLimit{4294967295, "4294967295"};
// The widest and tallest `window`: no screen has more pixels a side.
inline constexpr ScriptLimit kWindowLimit{1000000, "1000000"};
// The farthest an `add` may place a particle either way: ample for a basin 100 wide, and far
// from where a step's arithmetic overflows.
inline constexpr ScriptLimit kCoordinateLimit{1000000, "1000000"};

// The most a replay's snapshots take together (script/timeline.hpp): where they would take
// more, they are kept farther apart.
inline constexpr ScriptLimit kSnapshotLimit{std::uint64_t{8} << 20, "8 MiB"};

// The most the pair lists of a replay's indexing ahead may grow beside the liquid shown: the
// indexing is work the visitor did not ask for, so where a session's crowd would take more it
// stops, and seeks there play from the snapshots it has, with the memory the liquid shown needs.
inline constexpr ScriptLimit kIndexingLimit{std::uint64_t{256} << 20, "256 MiB"};

namespace limit_words {
// What `words` says, as a number: digits, then " KiB" or " MiB" or nothing; 0 for anything else.
constexpr std::uint64_t meaning(std::string_view words) {
    std::uint64_t value = 0;
    std::size_t k = 0;
    for (; k < words.size() && words[k] >= '0' && words[k] <= '9'; ++k)
        value = value * 10 + static_cast<std::uint64_t>(words[k] - '0');
    const std::string_view unit = words.substr(k);
    return k == 0           ? 0
           : unit.empty()   ? value
           : unit == " KiB" ? value << 10
           : unit == " MiB" ? value << 20
                            : 0;
}
}  // namespace limit_words

// The words of each limit say its value.
static_assert(limit_words::meaning(kBinaryCheckLimit.words) == kBinaryCheckLimit.value);
static_assert(limit_words::meaning(kWholeScriptLimit.words) == kWholeScriptLimit.value);
static_assert(limit_words::meaning(kLineLimit.words) == kLineLimit.value);
static_assert(limit_words::meaning(kStepsLimit.words) == kStepsLimit.value);
static_assert(limit_words::meaning(kWindowLimit.words) == kWindowLimit.value);
static_assert(limit_words::meaning(kCoordinateLimit.words) == kCoordinateLimit.value);
static_assert(limit_words::meaning(kSnapshotLimit.words) == kSnapshotLimit.value);
static_assert(limit_words::meaning(kIndexingLimit.words) == kIndexingLimit.value);
