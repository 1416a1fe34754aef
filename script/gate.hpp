// What every reader of a trace script checks before it runs a line (the tool a line at a
// time, the replays whole, the replay page from the browser), and the words each refusal
// and failure is said in, so that every reader says the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/limits.hpp"

// Binary data shows within the first bytes, before a line of it runs.
inline constexpr std::size_t kBinaryCheckBytes = kBinaryCheckLimit.value;
inline constexpr std::size_t kLargestWholeScript = kWholeScriptLimit.value;
inline constexpr std::size_t kLongestTraceLine = kLineLimit.value;

// Where the first NUL byte lies among the first kBinaryCheckBytes of `start`, or npos.
std::size_t findBinaryData(std::string_view start);

// Whether `text`, a script to be read whole, is one: at most kLargestWholeScript bytes, with no
// binary data at its start. If not, false with `program: ` and the message in `problem`. Each
// way in checks a script once: the replay page here, plivora-replay while it reads the file.
bool admitWholeScript(std::string_view text, std::string_view program, std::string_view name,
                      std::string& problem);

// Each message names the input as `name`, as shownName gives it.
// "NAME is not a trace script (binary data at byte N)"
std::string binaryDataMessage(std::string_view name, std::uint64_t where);
// "NAME is larger than 256 MiB, more than any script this reads whole"
std::string tooLargeMessage(std::string_view name);
// Why a line is refused when it is over kLongestTraceLine bytes.
extern const std::string kLineTooLongReason;
// "PROGRAM: out of memory at line N"
std::string outOfMemoryMessage(std::string_view program, std::size_t lineNumber);

// A file name as the messages show it: control characters (C0, DEL, C1), the characters that
// reorder text (bidi embeddings, overrides, isolates and marks) and bytes that are not UTF-8
// each as \xNN, and a backslash as \\, so that no name acts on a terminal or reorders the
// words around it. `quoted` puts it between double quotes (a quote inside as \").
std::string shownName(std::string_view name, bool quoted = false);
