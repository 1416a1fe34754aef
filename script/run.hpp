// Running the trace script: commands carried out on the one store, from the script's start.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "script/command.hpp"
#include "script/commands.hpp"

// The state every script starts from: the initial block, the pointer as at start-up, a window
// of the starting size.
void startTrace();

// The window that `motion` lines map through, as the lines so far have left it; a snapshot
// keeps it and puts it back.
void traceWindowSize(int& width, int& height);
void setTraceWindowSize(int width, int height);

// Carries out a command that was read, appending what it prints to `out`.
void runTraceCommand(const TraceCommand& command, std::string& out);

// Reads and carries out one line; a line it cannot read changes nothing and returns false.
bool runTraceLine(std::string_view line, std::string& out, std::string& why);

// What a script prints, handed on a line's worth at a time.
using TracePrint = std::function<void(std::string_view)>;

// The trace tool's loop: startTrace, then each line of `in` as it is read, a line at a time
// in bounded memory, what it prints handed to `print` at once; it stops at the first line
// that cannot be read or run. Messages name the input as `name` and a line as FILE:N, or as
// "line N" where `file` is empty. Returns the exit status: 0; 2 when the input or a line
// cannot be read; 1 when memory runs out; its one-line message is in `err`.
int runTraceInput(std::FILE* in, std::string_view name, std::string_view file,
                  const TracePrint& print, std::string& err);

// The same loop over a script held in memory, named as standard input is.
int runTraceScript(std::string_view script, const TracePrint& print, std::string& err);
int runTraceScript(std::string_view script, std::string& out, std::string& err);

// digestLine(), the line that `digest` prints, is the commands' own (script/commands.hpp).
