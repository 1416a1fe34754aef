// What the tests read of the documents.
#pragma once

#include <string>

#include "tool_runner.hpp"

// The example script of docs/scripts.md, its block's lines as they stand there; "" without one.
inline std::string documentedExample() {
    const std::string notes = readFile(PLIVORA_SOURCE_DIR "/docs/scripts.md");
    const std::size_t section = notes.find("## The headless trace tool");
    if (section == std::string::npos) return "";
    const std::size_t open = notes.find("```\n", section), close = notes.find("```", open + 4);
    if (close == std::string::npos) return "";
    return notes.substr(open + 4, close - open - 4);
}

// A document's text with every run of blanks and line breaks as one space, so that a phrase is
// found however the lines of the document break it.
inline std::string documentText(const std::string& relative) {
    std::string text;
    for (const char c : readFile(std::string(PLIVORA_SOURCE_DIR) + "/" + relative)) {
        const bool blank = c == ' ' || c == '\t' || c == '\n';
        if (!blank)
            text += c;
        else if (text.empty() || text.back() != ' ')
            text += ' ';
    }
    return text;
}
