/*
 * Turns a command into script text by switching on its kind and reading the fields that kind uses;
 * whatever the other fields hold is ignored.
 */
#include "script/format.hpp"

#include <cstdio>

std::string formatTraceCommand(const TraceCommand& command) {
    using Kind = TraceCommand::Kind;
    const auto pair = [](const char* name, int first, int second) {
        return std::string(name) + " " + std::to_string(first) + " " + std::to_string(second);
    };
    switch (command.kind) {
        case Kind::Nothing:
            return "";
        case Kind::Step:
            return "step " + std::to_string(command.steps);
        case Kind::Motion:
            return pair("motion", command.x, command.y);
        case Kind::Button:
            return pair("button", command.button, command.state);
        case Kind::Window:
            return pair("window", command.width, command.height);
        case Kind::Restart:
            return "restart";
        case Kind::Reset:
            return "reset";
        case Kind::Add: {
            // The longest float in this form, such as -1.17549435e-38, takes 15 characters, so
            // four with the word and spaces need 67 and the line is never cut.
            char line[128];  // nine significant digits read back as the same float
            const float* v = command.values;
            std::snprintf(line, sizeof line, "add %.9g %.9g %.9g %.9g", double{v[0]}, double{v[1]},
                          double{v[2]}, double{v[3]});
            return line;
        }
        case Kind::Dump:
            return "dump";
        case Kind::Digest:
            return "digest";
    }
    // Reached only when kind holds a value outside the enumeration; with no default label,
    // compilers can warn about a kind left out above.
    return "";
}
