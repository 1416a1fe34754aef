// Running the trace script: commands carried out on the one store, from the script's start.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "script/command.hpp"

// The state every script starts from: the initial block, the pointer as at start-up, a window
// of the starting size.
void startTrace();

// Carries out a command that was read, appending what it prints to `out`.
void runTraceCommand(const TraceCommand& command, std::string& out);

// Reads and carries out one line; a line it cannot read changes nothing and returns false.
bool runTraceLine(std::string_view line, std::string& out, std::string& why);

// startTrace, then every line of `script`, handing what each line prints to `print`; stops at
// the first refused line. Returns the exit status: 0, or 2 with the message in `err`.
int runTraceScript(std::string_view script, const std::function<void(std::string_view)>& print,
                   std::string& err);
int runTraceScript(std::string_view script, std::string& out, std::string& err);

// The digest line that `digest` prints for the store as it stands.
std::string digestLine();
