// Writing the trace script: a command as the one line that reads back as the same command.
#pragma once

#include <string>

#include "script/command.hpp"

// The line without its '\n'; a Nothing command is the empty line.
std::string formatTraceCommand(const TraceCommand& command);
