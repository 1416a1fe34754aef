/*
 * Writes a command as script text by the same table row that the reader goes by, so both agree on
 * the name and on the number and order of the words.
 */
#include "script/format.hpp"

#include <cstdio>

#include "script/commands.hpp"

std::string formatTraceCommand(const TraceCommand& command) {
    const TraceCommandRow* row = traceCommandOf(command.kind);
    if (row == nullptr) return "";  // Nothing
    std::string line(row->name);
    switch (row->reads) {
        case CommandWords::None:
            break;
        case CommandWords::Count:
            line.append(1, ' ').append(std::to_string(command.steps));
            break;
        case CommandWords::Integers:
        case CommandWords::Sizes:
            // The row's member pointers pick the fields: a window command with width 640 and
            // height 480 gives "window 640 480".
            for (const int TraceCommand::*field : {row->first, row->second})
                line.append(1, ' ').append(std::to_string(command.*field));
            break;
        case CommandWords::Decimals:
            for (const float value : command.values) {
                char number[32];  // nine significant digits read back as the same float
                std::snprintf(number, sizeof number, " %.9g", double{value});
                line += number;
            }
            break;
    }
    return line;
}
