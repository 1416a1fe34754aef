/*
 * Decides whether a script's text may be read whole, words the refusals, and makes names fit to
 * print. admitWholeScript tests the size, then has findBinaryData look at the start of the text,
 * and hands back one message led by the program's name. shownName works apart from these: it walks
 * a name one UTF-8 sequence at a time, with utf8Length and reorders choosing which bytes to
 * escape.
 */
#include "script/gate.hpp"

#include <cstdio>
#include <cstring>

// Looks no further than the first kBinaryCheckBytes, so a NUL after them is not found. The result
// is an offset from 0, or npos.
std::size_t findBinaryData(std::string_view start) {
    const std::size_t check = start.size() < kBinaryCheckBytes ? start.size() : kBinaryCheckBytes;
    const void* nul = std::memchr(start.data(), '\0', check);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start.data())
               : std::string_view::npos;
}

std::string binaryDataMessage(std::string_view name, std::uint64_t where) {
    return std::string(name) + " is not a trace script (binary data at byte " +
           std::to_string(where) + ")";
}

std::string tooLargeMessage(std::string_view name) {
    return std::string(name) + " is larger than " + std::string(kWholeScriptLimit.words) +
           ", more than any script this reads whole";
}

const std::string kLineTooLongReason =
    "line longer than " + std::string(kLineLimit.words) + " bytes";

// Size comes first, so an oversized binary text is reported as too large. A text of exactly the
// limit passes, and problem is written only on refusal.
bool admitWholeScript(std::string_view text, std::string_view program, std::string_view name,
                      std::string& problem) {
    if (text.size() > kLargestWholeScript) {
        problem = std::string(program) + ": " + tooLargeMessage(name);
        return false;
    }
    const std::size_t nul = findBinaryData(text);
    if (nul != std::string::npos) {
        problem = std::string(program) + ": " + binaryDataMessage(name, nul);
        return false;
    }
    return true;
}

std::string outOfMemoryMessage(std::string_view program, std::size_t lineNumber) {
    return std::string(program) + ": out of memory at line " + std::to_string(lineNumber);
}

namespace {

// The length of the UTF-8 sequence at `s` (1 to 4), or 0 where the bytes are not one.
std::size_t utf8Length(std::string_view s, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xc2 && lead < 0xe0 ? 2
                         : lead >= 0xe0 && lead < 0xf0 ? 3
                         : lead >= 0xf0 && lead < 0xf5 ? 4
                                                       : 0;
    if (length == 0 || length > s.size()) return 0;
    // The mask strips the length bits from the lead byte. For c3 a9 it keeps 3, and the loop makes
    // (3 << 6) | 0x29 = 0xe9.
    code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(k) & 0x3f);
    }
    // Smallest code for each length: a longer form than needed is refused, as e0 80 80, which
    // decodes to 0, below 0x800. Surrogates are refused too.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) return 0;
    return length;
}

// Unicode's bidirectional controls, which can make a name display in another order than its bytes.
bool reorders(char32_t c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string shownName(std::string_view name, bool quoted) {
    std::string shown = quoted ? "\"" : "";
    const auto escape = [&](std::string_view bytes) {
        for (const char c : bytes) {
            char escaped[8];
            // Without the cast a byte such as 0xe2 could be a negative char and print as ffffffe2.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            shown += escaped;
        }
    };
    for (std::size_t k = 0; k < name.size();) {
        char32_t code = 0;
        const std::size_t length = utf8Length(name.substr(k), code);
        // A malformed sequence gives up one byte only, and decoding resumes at the next. This also
        // keeps k advancing.
        const std::string_view bytes = name.substr(k, length ? length : 1);
        if (length == 0 || code < 0x20 || (code >= 0x7f && code < 0xa0) || reorders(code))
            escape(bytes);
        else if (code == '\\' || (quoted && code == '"'))
            shown += '\\', shown += static_cast<char>(code);
        else
            shown += bytes;
        k += bytes.size();
    }
    if (quoted) shown += '"';
    return shown;
}
