// The trace script: a line-by-line way to drive the step headless and print its exact state.
// Its language, one command a line, is kTraceLanguage below: the text that --help prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The script language, every command with its meaning, as the tools print it for --help.
extern const char* const kTraceLanguage;

// One line, read but not yet carried out.
struct TraceCommand {
    enum class Kind { Nothing, Step, Motion, Button, Window, Restart, Reset, Add, Dump, Digest };
    Kind kind = Kind::Nothing;  // Nothing: a blank line or a comment
    uint32_t steps = 0;         // step
    int a = 0, b = 0;           // motion X Y, button B S, window W H
    float values[4] = {};       // add X Y PX PY
};

// Reads one line. A line it cannot read returns false with the reason in `why`.
bool readTraceLine(std::string_view line, TraceCommand& command, std::string& why);

// The state every script starts from: the initial block, the pointer as at start-up, a
// 500 x 500 window.
void startTrace();

// Carries out a command that was read, appending what it prints to `out`.
void runTraceCommand(const TraceCommand& command, std::string& out);

// Reads and carries out one line; a line it cannot read changes nothing and returns false.
bool runTraceLine(std::string_view line, std::string& out, std::string& why);

// The one-line message for a refused line: its number, the reason and the line quoted.
std::string traceLineError(std::size_t lineNumber, std::string_view line, std::string_view why);

// Splits `script` into lines, each without its '\n', calling `visit(lineNumber, line)` until
// it returns false or the lines run out.
template <class Visit>
void forEachTraceLine(std::string_view script, Visit visit) {
    std::size_t lineNumber = 0;
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        if (!visit(++lineNumber, line)) return;
    }
}

// startTrace, then every line of `script`, handing what each line prints to `print`; stops at
// the first refused line. Returns the exit status: 0, or 2 with the message in `err`.
int runTraceScript(std::string_view script, const std::function<void(std::string_view)>& print,
                   std::string& err);
int runTraceScript(std::string_view script, std::string& out, std::string& err);

// The digest line that `digest` prints for the store as it stands.
std::string digestLine();
