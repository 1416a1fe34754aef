/*
 * Reads a script from a C stream in one of two ways. readLine hands out a line at a time and keeps
 * its place in the LineReader between calls, so one reader must serve a stream from its first line
 * to its last. readWholeScript gathers the entire input into one string and stops as soon as it
 * proves too large or binary.
 */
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
            // `any` tells a last line without '\n' from the end: "a" gives Line and then End, and
            // "a\n" gives the same two.
            if (reader.ended) return any ? LineRead::Line : LineRead::End;
            reader.filled = std::fread(reader.buffer, 1, sizeof reader.buffer, reader.in);
            reader.at = 0;
            if (reader.filled == 0) {
                if (std::ferror(reader.in)) return LineRead::Failed;
                reader.ended = true;
                continue;
            }
            // fread fills the buffer unless the input ends, so the first fill holds the first
            // kBinaryCheckBytes: all of them are looked at before line 1 runs.
            if (reader.consumed == 0) {
                const std::size_t nul = findBinaryData({reader.buffer, reader.filled});
                if (nul != std::string_view::npos) {
                    where = nul;
                    reader.at = reader.filled;  // nothing of it is a line
                    reader.ended = true;
                    return LineRead::Binary;
                }
            }
        }
        const char* start = reader.buffer + reader.at;
        const std::size_t left = reader.filled - reader.at;
        const void* newline = std::memchr(start, '\n', left);
        const std::size_t take = newline ? static_cast<const char*>(newline) - start : left;
        any = true;
        // The buffer is no larger than the limit, so an overlong line has begun in an earlier
        // fill, and `line` holds that beginning for the message. A line of exactly 65536 bytes
        // passes.
        if (line.size() + take > kLongestTraceLine) return LineRead::TooLong;
        line.append(start, take);
        const std::size_t used = take + (newline ? 1 : 0);
        reader.at += used, reader.consumed += used;
        if (newline) return LineRead::Line;
    }
}

// Appends to `text`, whose earlier contents would count towards the limit and the binary check, so
// it should come in empty. On failure it keeps what was read so far.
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
        const std::size_t before = text.size();
        // Tested before the append, so `text` never grows past the limit by reading.
        if (before + got > kLargestWholeScript) {
            problem = tooLargeMessage(name);
            ok = false;
            break;
        }
        text.append(buffer, got);
        // Binary data shows in the first bytes, before a device such as /dev/zero has filled
        // the memory.
        const std::size_t nul =
            before < kBinaryCheckBytes ? findBinaryData(text) : std::string::npos;
        if (nul != std::string::npos) {
            problem = binaryDataMessage(name, nul);
            ok = false;
        }
    }
    if (ok && std::ferror(in)) {
        problem = "cannot read " + name + ": " + std::strerror(errno);
        ok = false;
    }
    // Standard input belongs to the process and stays open.
    if (in != stdin) std::fclose(in);
    return ok;
}
