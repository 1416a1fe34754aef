// plivora-controls: the keys table (app/controls.hpp) as JSON, or with --module as the ES
// module the pages import (controls_table.js), which the web build writes with it.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/controls.hpp"

int main(int argc, char** argv) {
    const bool module = argc > 1 && std::strcmp(argv[1], "--module") == 0;
    const std::string json = controlsJson();
    const std::string out =
        module ? "// Written by the build from app/controls.hpp: edit that table, not this.\n"
                 "export const controls = " +
                     json.substr(0, json.size() - 1) + ";\n"
               : json;
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
}
