#include "script/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "script/read.hpp"

LineRead readLine(LineReader& reader, std::string& line, std::uint64_t& where) {
    line.clear();
    bool any = false;
    while (true) {
        if (reader.at == reader.filled) {
            if (reader.ended) return any ? LineRead::Line : LineRead::End;
            reader.filled = std::fread(reader.buffer, 1, sizeof reader.buffer, reader.in);
            reader.at = 0;
            if (reader.filled == 0) {
                if (std::ferror(reader.in)) return LineRead::Failed;
                reader.ended = true;
                continue;
            }
        }
        const char* start = reader.buffer + reader.at;
        const std::size_t left = reader.filled - reader.at;
        const void* newline = std::memchr(start, '\n', left);
        const std::size_t take = newline ? static_cast<const char*>(newline) - start : left;
        if (reader.consumed < kBinaryCheckBytes) {
            const std::size_t check =
                std::min<std::uint64_t>(take, kBinaryCheckBytes - reader.consumed);
            if (const void* nul = std::memchr(start, '\0', check)) {
                where = reader.consumed +
                        static_cast<std::size_t>(static_cast<const char*>(nul) - start);
                return LineRead::Binary;
            }
        }
        any = true;
        if (line.size() + take > kLongestTraceLine) return LineRead::TooLong;
        line.append(start, take);
        const std::size_t used = take + (newline ? 1 : 0);
        reader.at += used, reader.consumed += used;
        if (newline) return LineRead::Line;
    }
}

bool readWholeScript(const char* path, const std::string& name, std::string& text,
                     std::string& problem) {
    std::FILE* in = path ? std::fopen(path, "rb") : stdin;
    if (in == nullptr) {
        problem = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    std::size_t got;
    bool ok = true;
    while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        // Binary data shows in the first bytes, before a device such as /dev/zero has filled
        // the memory.
        const std::size_t before = text.size();
        if (before < kBinaryCheckBytes) {
            const std::size_t check = std::min(got, kBinaryCheckBytes - before);
            if (const void* nul = std::memchr(buffer, '\0', check)) {
                problem = binaryDataMessage(
                    name,
                    before + static_cast<std::size_t>(static_cast<const char*>(nul) - buffer));
                ok = false;
                break;
            }
        }
        if (before + got > kLargestWholeScript) {
            problem = name + " is larger than 256 MiB, more than any script this reads whole";
            ok = false;
        } else {
            text.append(buffer, got);
        }
    }
    if (ok && std::ferror(in)) {
        problem = "cannot read " + name + ": " + std::strerror(errno);
        ok = false;
    }
    if (in != stdin) std::fclose(in);
    return ok;
}

std::string binaryDataMessage(const std::string& name, std::uint64_t where) {
    return name + " is not a trace script (binary data at byte " + std::to_string(where) + ")";
}
