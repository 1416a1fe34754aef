// Reads a whole file, or standard input when `path` is null, into `text`; on failure returns
// false with the system's reason in `problem`.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

inline bool readWholeFile(const char* path, std::string& text, std::string& problem) {
    FILE* in = path ? std::fopen(path, "rb") : stdin;
    if (in == nullptr) {
        problem = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    if (failed) problem = std::strerror(errno);
    if (in != stdin) std::fclose(in);
    return !failed;
}
