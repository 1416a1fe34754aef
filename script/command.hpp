// The trace script: a line-by-line way to drive the step headless and print its exact state.
// One command a line; script/commands.hpp has a row for each, and kTraceLanguage, made from the
// rows, says what each means, as the tools' --help prints it.
#pragma once

#include <cstdint>
#include <string>

// The script language, every command with its meaning (script/commands.cpp makes it).
extern const std::string kTraceLanguage;

// One line, read but not yet carried out.
struct TraceCommand {
    enum class Kind { Nothing, Step, Motion, Button, Window, Restart, Reset, Add, Dump, Digest };
    Kind kind = Kind::Nothing;  // Nothing: a blank line or a comment
    uint32_t steps = 0;         // step N
    int x = 0, y = 0;           // motion X Y: a window pixel, from the top left
    int button = 0, state = 0;  // button B S: GLUT's numbers
    int width = 0, height = 0;  // window W H
    float values[4] = {};       // add X Y PX PY
};
