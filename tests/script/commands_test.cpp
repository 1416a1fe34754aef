// The command table against what is written about it: the manual page's list of commands and
// docs/scripts.md's example of each name the table's commands, with their words, in its order,
// and no other; so a command added to the table and not to them (or the other way) fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "documents.hpp"
#include "script/commands.hpp"
#include "script/read.hpp"
#include "tool_runner.hpp"

namespace {

std::string lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The lines of `text` from the first that is `from` up to the next that starts with `until`.
std::vector<std::string> linesBetween(const std::string& text, const std::string& from,
                                      const std::string& until) {
    std::vector<std::string> lines;
    bool inside = false;
    forEachTraceLine(text, [&](std::size_t, std::string_view line) {
        if (inside && line.starts_with(until)) return false;
        if (inside) lines.emplace_back(line);
        inside = inside || line == from;
        return true;
    });
    return lines;
}

// Each row as the manual page heads its entry: `.BI name " words"`, or `.B name` alone.
std::vector<std::string> tableAsManualHeads() {
    std::vector<std::string> heads;
    for (const TraceCommandRow& row : traceCommandRows())
        heads.push_back(row.words.empty() ? ".B " + std::string(row.name)
                                          : ".BI " + std::string(row.name) + " \" " +
                                                lowercase(row.words) + "\"");
    return heads;
}

TEST(CommandTable, TheManualPageListsEachCommandWithItsWords) {
    const std::vector<std::string> section = linesBetween(
        readFile(PLIVORA_SOURCE_DIR "/docs/man/plivora-trace.1"), ".SH SCRIPT LANGUAGE", ".SH");
    ASSERT_FALSE(section.empty()) << "no SCRIPT LANGUAGE section";
    std::vector<std::string> heads;  // the line after each .TP
    for (std::size_t k = 0; k + 1 < section.size(); ++k)
        if (section[k] == ".TP") heads.push_back(section[k + 1]);
    EXPECT_EQ(heads, tableAsManualHeads());
}

// The example in docs/scripts.md is a script: each of its lines reads, and its commands are the
// table's, one each, in the table's order.
TEST(CommandTable, TheScriptsDocumentShowsEachCommandOnce) {
    std::vector<std::string> example;
    forEachTraceLine(documentedExample(), [&](std::size_t, std::string_view line) {
        example.emplace_back(line);
        return true;
    });
    ASSERT_FALSE(example.empty()) << "no example script";
    std::vector<std::string> shown, listed;
    for (const std::string& line : example) {
        TraceCommand command;
        std::string why;
        EXPECT_TRUE(readTraceLine(line, command, why)) << why << ": " << line;
        if (command.kind != TraceCommand::Kind::Nothing)
            shown.emplace_back(traceCommandOf(command.kind)->name);
    }
    for (const TraceCommandRow& row : traceCommandRows())
        listed.emplace_back(row.name);
    EXPECT_EQ(shown, listed);
}

// Each row's name finds that row and its kind finds it too: no two rows share either, and a
// name differing only in case, or a part of a name, is no command. The words --help names are
// as many as are read.
TEST(CommandTable, NamesAndKindsFindTheirOwnRow) {
    for (const TraceCommandRow& row : traceCommandRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(traceCommandNamed(row.name), &row);
        EXPECT_EQ(traceCommandOf(row.kind), &row);
        std::string upper(row.name);
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        EXPECT_EQ(traceCommandNamed(upper), nullptr);
        // Only the whole name: neither a part of it nor more.
        const std::string name(row.name);
        std::string shorter = name;
        shorter.pop_back();
        for (const std::string& near : {name.substr(0, 1), shorter, name + "s", " " + name})
            EXPECT_EQ(traceCommandNamed(near), nullptr) << near;
        std::size_t named = row.words.empty() ? 0 : 1;
        for (const char c : row.words)
            named += c == ' ';
        EXPECT_EQ(named, wordCount(row.reads)) << row.words;
    }
    EXPECT_EQ(traceCommandOf(TraceCommand::Kind::Nothing), nullptr);
    EXPECT_EQ(traceCommandNamed(""), nullptr);
}

}  // namespace
