// Reading a trace script from a file or standard input: a line at a time in bounded memory,
// or whole up to a size limit. Both refuse binary data near the start, where a script that
// is not one shows itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A NUL byte within this many bytes of the start means the file is not a trace script.
inline constexpr std::size_t kBinaryCheckBytes = 4096;
// The largest script that is read whole (by the replay, which checks every line before it
// plays): far beyond any recorded session, well below what a machine holds.
inline constexpr std::size_t kLargestWholeScript = std::size_t{256} << 20;

struct LineReader {
    std::FILE* in = nullptr;
    char buffer[1 << 16];
    std::size_t at = 0, filled = 0;
    std::uint64_t consumed = 0;  // bytes of the input before buffer[at]
    bool ended = false;
};

enum class LineRead { Line, End, TooLong, Binary, Failed };

// The next line into `line`, without its '\n'. TooLong: over kLongestTraceLine bytes.
// Binary: a NUL byte at offset `where` within the first kBinaryCheckBytes. Failed: the
// system's reason is in errno.
LineRead readLine(LineReader& reader, std::string& line, std::uint64_t& where);

// The whole of `path` (standard input when null) into `text`, at most kLargestWholeScript
// bytes; false with the reason in `problem`, which names the file as `name`.
bool readWholeScript(const char* path, const std::string& name, std::string& text,
                     std::string& problem);

// "NAME is not a trace script (binary data at byte N)"
std::string binaryDataMessage(const std::string& name, std::uint64_t where);
