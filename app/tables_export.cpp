// plivora-tables TABLE: a table the pages take from the programs, as the ES module by that name
// which the web build writes into the site: controls_table.js the keys (app/controls.hpp),
// limits.js the sessions' limits (script/session_limits.hpp). With no TABLE, the keys as JSON,
// which the tests of the documents and of the pages read.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/controls.hpp"
#include "script/session_limits.hpp"

static std::string keysModule() {
    const std::string json = controlsJson();
    return "export const controls = " + json.substr(0, json.size() - 1) + ";\n";
}

static std::string limitsModule() {
    std::string module;
    for (const SessionLimit& limit : kSessionLimits)
        module +=
            "export const " + std::string(limit.name) + " = " + std::to_string(limit.value) + ";\n";
    return module;
}

struct Table {
    std::string_view module;  // the file's name in the site
    const char* source;       // where the table stands
    std::string (*exports)();
};

static constexpr Table kTables[] = {
    {"controls_table.js", "app/controls.hpp", keysModule},
    {"limits.js", "script/session_limits.hpp", limitsModule},
};

int main(int argc, char** argv) {
    std::string out;
    if (argc == 1) out = controlsJson();
    for (const Table& table : kTables)
        if (argc == 2 && table.module == argv[1])
            out = std::string("// Written by the build from ") + table.source +
                  ": edit that table, not this.\n" + table.exports();
    if (out.empty()) {
        std::fputs("usage: plivora-tables [controls_table.js | limits.js]\n", stderr);
        return 2;
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
}
