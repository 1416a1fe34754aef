// Every command of the trace script in one row: its name, its words, how its words are read and
// written back, how it is carried out and what --help says of it. Reading (read.cpp), writing
// (format.cpp), running (run.cpp) and the language's text all go by these rows, so a command is
// added here; tests/script/commands_test.cpp holds the manual page and docs/scripts.md to them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "script/command.hpp"

// How a command's words after its name read, and where in TraceCommand they go.
enum class CommandWords {
    None,      // nothing after the name
    Count,     // one whole number, 0 to kStepsLimit: `steps`
    Integers,  // two whole numbers of any int: `first` and `second`
    Sizes,     // two whole numbers, 1 to kWindowLimit: `first` and `second`
    Decimals,  // four decimals, each within kCoordinateLimit either way: `values`
};

// What running a script keeps besides the store: the window that `motion` lines map through.
struct TraceRunState {
    int width = 0, height = 0;
};

struct TraceCommandRow {
    TraceCommand::Kind kind;
    std::string_view name;
    std::string_view words = {};  // as --help names them: "N", "X Y", "" for none
    CommandWords reads;
    int TraceCommand::*first = nullptr;  // Integers and Sizes: where the two numbers go
    int TraceCommand::*second = nullptr;
    void (*run)(const TraceCommand& command, TraceRunState& state, std::string& out) = nullptr;
    std::string help;  // --help's lines after the name and words, '\n' between them
};

// The rows, in the order --help, the manual page and docs/scripts.md list them.
std::span<const TraceCommandRow> traceCommandRows();
// The row of a command's name or kind; null for a name that is none (and for Kind::Nothing).
const TraceCommandRow* traceCommandNamed(std::string_view name);
const TraceCommandRow* traceCommandOf(TraceCommand::Kind kind);

// How many words follow the name.
constexpr std::size_t wordCount(CommandWords reads) {
    return reads == CommandWords::None       ? 0
           : reads == CommandWords::Count    ? 1
           : reads == CommandWords::Decimals ? 4
                                             : 2;
}

// The digest line that `digest` prints for the store as it stands.
std::string digestLine();
