/*
 * Holds the table of script commands and answers from it every lookup by name or kind. A row's
 * lambda carries its command out on the global particle store, the pointer or the run state; the
 * size that window leaves in that state is what later motion lines are mapped through. Dump and
 * digest alone write to the output string. The help text is built from the same rows during static
 * start-up.
 */
#include "script/commands.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/digest.hpp"
#include "model/store.hpp"
#include "script/limits.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"
#include "sim/step.hpp"

namespace {

using Kind = TraceCommand::Kind;
using State = TraceRunState;

// Appends one line a particle in store order, so the leading number is the particle's index. Nine
// significant digits are enough to tell any two floats apart, so runs that differ in the last bit
// give different dumps.
void appendDump(std::string& out) {
    // The longest line takes under 250 bytes: two counts of at most 20 digits and twelve numbers
    // of at most 16 characters, with their spaces.
    char buffer[512];
    for (std::size_t k = 0; k < particles.size(); ++k) {
        const Particle& p = particles[k];
        const int length = std::snprintf(
            buffer, sizeof buffer,
            "%zu %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %zu\n", k, double{p.x},
            double{p.y}, double{p.prevX}, double{p.prevY}, double{p.velX}, double{p.velY},
            double{p.dispX}, double{p.dispY}, double{p.density}, double{p.nearDensity},
            double{p.pressure}, double{p.nearPressure}, p.neighbors.size());
        // snprintf returns the length the whole line needs, even when it had to cut it, so this
        // count is right only while the buffer holds every line.
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

// A string_view cannot be joined to a literal with +, so the help texts below take their limits as
// strings.
std::string words(const ScriptLimit& limit) {
    return std::string(limit.words);
}

}  // namespace

// Static in here, so that the rows exist before any other file's static start-up asks for them.
std::span<const TraceCommandRow> traceCommandRows() {
    // Built on the first call and kept until the program ends, so pointers to rows and views into
    // their help stay valid. Designated initialisers must follow the order of the struct's
    // members, and a member left out takes its default.
    static const TraceCommandRow table[] = {
        {.kind = Kind::Step,
         .name = "step",
         .words = "N",
         .reads = CommandWords::Count,
         .run =
             [](const TraceCommand& c, State&, std::string&) {
                 // The whole count runs within one call. Even at 4294967295 steps the counter
                 // stops on reaching the count and does not wrap.
                 for (uint32_t k = 0; k < c.steps; ++k)
                     stepParticles();
             },
         .help = "N steps (0 <= N <= " + words(kStepsLimit) + "), without drawing"},
        {.kind = Kind::Motion,
         .name = "motion",
         .words = "X Y",
         .reads = CommandWords::Integers,
         .first = &TraceCommand::x,
         .second = &TraceCommand::y,
         .run = [](const TraceCommand& c, State& s,
                   std::string&) { movePointer(c.x, c.y, s.width, s.height); },
         .help = "the mouse dragged to window pixel (X, Y), counted from the top left"},
        {.kind = Kind::Button,
         .name = "button",
         .words = "B S",
         .reads = CommandWords::Integers,
         .first = &TraceCommand::button,
         .second = &TraceCommand::state,
         .run = [](const TraceCommand& c, State&,
                   std::string&) { pressButton(c.button, c.state == kButtonDown); },
         .help = "GLUT mouse button B (0 left, 1 middle, 2 right), state S (0 down, 1 up);\n"
                 "any other B (GLUT gives the wheel as 3 and 4) moves nothing, and any\n"
                 "S but 0 is up"},
        {.kind = Kind::Window,
         .name = "window",
         .words = "W H",
         .reads = CommandWords::Sizes,
         .first = &TraceCommand::width,
         .second = &TraceCommand::height,
         .run = [](const TraceCommand& c, State& s,
                   std::string&) { s.width = c.width, s.height = c.height; },
         .help = "the window's size from here on (1 to " + words(kWindowLimit) +
                 "; 500 x 500 at start)"},
        {.kind = Kind::Restart,
         .name = "restart",
         .reads = CommandWords::None,
         .run = [](const TraceCommand&, State&, std::string&) { restartScene(); },
         .help = "the initial block again, pointer and buttons as at start-up; the\n"
                 "window keeps its size"},
        {.kind = Kind::Reset,
         .name = "reset",
         .reads = CommandWords::None,
         .run = [](const TraceCommand&, State&, std::string&) { particles.clear(); },
         .help = "empty the store (the pointer is kept)"},
        {.kind = Kind::Add,
         .name = "add",
         .words = "X Y PX PY",
         .reads = CommandWords::Decimals,
         .run =
             [](const TraceCommand& c, State&, std::string&) {
                 // The values lie in the order of the line's words: position first, then previous
                 // position.
                 const float* v = c.values;
                 particles.push_back(particleAt(v[0], v[1], v[2], v[3]));
             },
         .help = "append a particle at (X, Y) with previous position (PX, PY), each\nwithin " +
                 words(kCoordinateLimit) + " either way"},
        {.kind = Kind::Dump,
         .name = "dump",
         .reads = CommandWords::None,
         .run = [](const TraceCommand&, State&, std::string& out) { appendDump(out); },
         .help = "every particle: i x y prevX prevY velX velY dispX dispY\n"
                 "density nearDensity pressure nearPressure neighbours"},
        {.kind = Kind::Digest,
         .name = "digest",
         .reads = CommandWords::None,
         .run = [](const TraceCommand&, State&, std::string& out) { out += digestLine(); },
         .help = "digest 0x and the whole state's 64-bit digest in 16 hex digits"},
    };
    return table;
}

namespace {

// The rows as --help prints them: the name and words in a column 16 wide, each line of the
// help after them.
std::string language() {
    // With the two spaces in front, the help starts after 18 characters on each line.
    constexpr std::size_t kColumn = 16;
    std::string text;
    for (const TraceCommandRow& row : traceCommandRows()) {
        std::string head(row.name);
        if (!row.words.empty()) head.append(1, ' ').append(row.words);
        // Pads a short head and would cut one longer than the column. The longest now, "add X Y PX
        // PY", has 13 characters, which leaves three spaces before its help.
        head.resize(kColumn, ' ');
        std::string_view help = row.help;
        // The test of first gives a row with empty help its one line, with the name on it.
        for (bool first = true; first || !help.empty(); first = false) {
            const std::size_t end = help.find('\n');
            text.append(2, ' ');
            if (first)
                text.append(head);
            else
                text.append(kColumn, ' ');
            // Without a further '\n', end is npos: substr then takes all that is left, and the
            // empty view set next ends the loop. A '\n' at the very end of a help text adds no
            // blank line.
            text.append(help.substr(0, end)).append(1, '\n');
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    text.append(
        "A # starts a comment, on a line of its own or after a command; blank lines are\n"
        "ignored. A line is at most ");
    return text.append(kLineLimit.words).append(" bytes.\n");
}

}  // namespace

// The match is exact and minds case: "Step" finds nothing. The pointer is into the static table,
// so the caller must not free it.
const TraceCommandRow* traceCommandNamed(std::string_view name) {
    for (const TraceCommandRow& row : traceCommandRows())
        if (row.name == name) return &row;
    return nullptr;
}

const TraceCommandRow* traceCommandOf(TraceCommand::Kind kind) {
    for (const TraceCommandRow& row : traceCommandRows())
        if (row.kind == kind) return &row;
    return nullptr;
}

// Start-up order between files is not fixed, so another file's static initialiser cannot count on
// this text being made yet.
const std::string kTraceLanguage = language();

std::string digestLine() {
    // The line takes 26 characters and its closing NUL. Zeros pad the digest to 16 digits, so 0x2a
    // prints as 0x000000000000002a.
    char line[32];
    std::snprintf(line, sizeof line, "digest 0x%016llx\n",
                  static_cast<unsigned long long>(stateDigest(particles)));
    return line;
}
