// The sessions' limits table (script/session_limits.hpp) against its other forms: the site's
// limits.js, which the build makes from it, has each limit at the programs' value; and the
// documents, the pages' words and the manual pages say each limit as the table has it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "documents.hpp"
#include "script/session_limits.hpp"
#include "tool_runner.hpp"

namespace {

// The names the header declares a limit under, each line `inline constexpr TYPE NAME = ...`,
// read from its text: what the table of rows must hold, and no more.
std::set<std::string> declaredLimits() {
    // Read line by line rather than by std::regex, whose inlined code GCC's sanitizer build
    // warns of.
    const std::string header = readFile(PLIVORA_SOURCE_DIR "/script/session_limits.hpp");
    const std::string start = "\ninline constexpr ";
    std::set<std::string> names;
    for (std::size_t at = header.find(start); at != std::string::npos;
         at = header.find(start, at + 1)) {
        const std::size_t end = header.find('\n', at + 1);
        const std::string line = header.substr(at + 1, end - at - 1);
        const std::size_t equals = line.find(" = ");
        if (equals == std::string::npos || line.find('[') < equals) continue;  // the rows
        const std::size_t name = line.rfind(' ', equals - 1) + 1;
        if (line[name] == 'k') names.insert(line.substr(name, equals - name));
    }
    return names;
}

// The module's `export const NAME = VALUE;` lines, by name.
std::map<std::string, std::uint64_t> exportsOf(const std::string& module) {
    std::map<std::string, std::uint64_t> exports;
    const std::string start = "export const ";
    for (std::size_t at = module.find(start); at != std::string::npos;
         at = module.find(start, at + 1)) {
        const std::size_t name = at + start.size(), equals = module.find(" = ", name);
        if (equals == std::string::npos) break;
        exports[module.substr(name, equals - name)] =
            std::strtoull(module.c_str() + equals + 3, nullptr, 10);
    }
    return exports;
}

// The build's own step, the program that writes the module, run natively: every limit the
// header declares is in the module, at the value the C++ has, and nothing else is.
TEST(SessionLimits, TheSitesModuleHasEachLimitAtTheProgramsValue) {
    std::map<std::string, std::uint64_t> table;
    for (const SessionLimit& limit : kSessionLimits)
        table[limit.name] = limit.value;
    const std::set<std::string> declared = declaredLimits();
    ASSERT_GE(declared.size(), 7u) << "the header's declarations not read";
    std::set<std::string> rows;
    for (const auto& [name, value] : table)
        rows.insert(name);
    EXPECT_EQ(rows, declared) << "a limit of the header without its row, or a row of none";
    const std::string out = scratchPath("limits.js");
    const std::string command = std::string("'" PLIVORA_TABLES "' limits.js > '") + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(exportsOf(readFile(out)), table);
    std::remove(out.c_str());
}

TEST(SessionLimits, TheDocumentsSayEachLimitAsTheTableDoes) {
    const auto n = [](std::uint64_t value) { return std::to_string(value); };
    const auto mib = [&](std::uint64_t bytes) { return n(bytes >> 20) + " MiB"; };
    static_assert(kLongestKeptSession % (1 << 20) == 0 && kKeptOutput % (1 << 20) == 0);
    const struct {
        const char* document;
        std::string says;
    } cases[] = {
        {"app/web/index.html", "reached its limit of " + mib(kLongestKeptSession)},
        {"docs/web.md", mib(kLongestKeptSession) + ", nearly two hours of steady dragging"},
        {"app/web/replay.html", "first " + mib(kKeptOutput) + ", the rest was not kept"},
        {"docs/web.md", "the first " + mib(kKeptOutput) + " of it is kept"},
        {"docs/web.md", "(1 to " + n(kFastestPlayback) + "), . takes a step"},
        {"docs/scripts.md", "steps a frame, up to " + n(kFastestPlayback) + " |"},
        {"README.md", "steps a frame, up to " + n(kFastestPlayback) + " |"},
        {"docs/man/plivora-replay.1", "steps a frame, from 1 to " + n(kFastestPlayback) + "."},
        {"app/replay_main.cpp", "steps a frame (1 to " + n(kFastestPlayback) + ")"},
        {"app/controls.hpp", "double the script steps a frame, up to " + n(kFastestPlayback)},
        {"docs/man/plivora-replay.1", "each shown " + n(kGifDelay) + " hundredths of a second"},
        {"docs/web.md", "shown " + n(kGifDelay) + " hundredths of a second"},
        {"app/replay_main.cpp", n(kGifDelay) + " hundredths each"},
        {"docs/man/plivora-replay.1", "A GIF holds at most " + n(kGifLongestSeconds) +
                                          " seconds of frames, " + n(kGifMostFrames) + " steps"},
        {"docs/man/plivora-replay.1",
         "a span past " + n(kGifLongestSeconds) + " seconds of frames"},
        {"README.md", "at most " + n(kGifLongestSeconds) + " s (" + n(kGifMostFrames) + " steps)"},
        {"docs/web.md", "at most " + n(kGifLongestSeconds) + " s of frames"},
        {"app/replay_main.cpp", n(kGifLongestSeconds) + " s of frames at most"},
        {"app/replay_main.cpp", "the span passes " + n(kGifLongestSeconds) + " s of frames"},
        {"docs/man/plivora-replay.1", "lowest " + n(kGifRowsOf500) + " of 500 rows"},
        {"README.md", "lowest " + n(kGifRowsOf500) + " of its 500 rows"},
        {"README.md", "500 × " + n(kGifRowsOf500) + " pixels or 250 × " + n(kGifRowsOf500 / 2)},
        {"docs/web.md", "the lowest " + n(kGifRowsOf500) + " of the view's 500 rows"},
        {"docs/web.md", "500 × " + n(kGifRowsOf500) + " pixels, or 250 × " + n(kGifRowsOf500 / 2)},
        {"app/replay_main.cpp", "lowest " + n(kGifRowsOf500) + " of 500 rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_NE(documentText(c.document).find(c.says), std::string::npos) << c.says;
    }
}

}  // namespace
