// Reading the trace script: a line into a command, and the message for a line refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "script/command.hpp"
#include "script/gate.hpp"

// Reads one line. A line it cannot read returns false with the reason in `why`.
bool readTraceLine(std::string_view line, TraceCommand& command, std::string& why);

// The one-line message for a refused line, as `program: FILE:N: why "the line"`, or with
// `line N` where the script came from standard input (an empty `file`); `file` is shown as
// it is given (shownName makes it safe). The quote is cut at
// 60 bytes and shows every byte outside printable ASCII as \xNN.
std::string traceLineError(std::string_view program, std::string_view file, std::size_t lineNumber,
                           std::string_view line, std::string_view why);

// The line of `script` that starts at `offset`, without its '\n'; `offset` moves past it.
inline std::string_view nextTraceLine(std::string_view script, std::size_t& offset) {
    const std::size_t end = script.find('\n', offset);
    const std::size_t stop = end == std::string_view::npos ? script.size() : end;
    const std::string_view line = script.substr(offset, stop - offset);
    offset = end == std::string_view::npos ? script.size() : end + 1;
    return line;
}

// Splits `script` into lines, each without its '\n', calling `visit(lineNumber, line)` until
// it returns false or the lines run out.
template <class Visit>
void forEachTraceLine(std::string_view script, Visit visit) {
    std::size_t lineNumber = 0;
    for (std::size_t offset = 0; offset < script.size();)
        if (!visit(++lineNumber, nextTraceLine(script, offset))) return;
}
