// Reading a trace script from a file or standard input: a line at a time in bounded memory,
// or whole up to a size limit. Both look at the first bytes for binary data before any line
// is handed on (script/gate.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "script/gate.hpp"

struct LineReader {
    std::FILE* in = nullptr;
    char buffer[1 << 16];
    std::size_t at = 0, filled = 0;
    std::uint64_t consumed = 0;  // bytes of the input before buffer[at]
    bool ended = false;
};

enum class LineRead { Line, End, TooLong, Binary, Failed };

// The next line into `line`, without its '\n'. TooLong: over kLongestTraceLine bytes.
// Binary: a NUL byte at offset `where` within the first kBinaryCheckBytes, found before the
// first line is handed on. Failed: the system's reason is in errno.
LineRead readLine(LineReader& reader, std::string& line, std::uint64_t& where);

// The whole of `path` (standard input when null) into `text`, at most kLargestWholeScript
// bytes; false with the reason in `problem`, which names the file as `name` (as shownName
// gives it).
bool readWholeScript(const char* path, const std::string& name, std::string& text,
                     std::string& problem);
