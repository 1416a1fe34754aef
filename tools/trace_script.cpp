/*
 * Turns script text into calls on the simulation, one line at a time, and collects the printed
 * state as text. The whole-script function resets the world, cuts off each line and hands it to
 * the line function, which splits it into words, checks the count, parses the numbers and only
 * then acts. The particles and pointer are program-wide state, so lines take effect in order and
 * build on one another. Helpers report a refusal by filling in a reason, which becomes a numbered
 * message and ends the run with status 2.
 */
#include "tools/trace_script.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "model/initial_block.hpp"
#include "model/store.hpp"
#include "sim/pointer.hpp"
#include "sim/step.hpp"

namespace {

constexpr int kTraceWindow = 500;  // the script's window is always 500 x 500

// Counting '\r' as blank keeps a CRLF line's ending from sticking to its last word.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The words are views into `line`, so they last only as long as its characters do.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k]))
            ++k;
        const std::size_t start = k;
        while (k < line.size() && !isBlank(line[k]))
            ++k;
        // Trailing blanks leave k == start; skipping that case means no word is ever empty, which
        // runTraceLine relies on when it takes words.front().front().
        if (k > start) words.push_back(line.substr(start, k - start));
    }
    return words;
}

// A whole word as an integer in [low, high]: digits with an optional leading '-', nothing else.
template <class Int>
std::optional<Int> readInteger(std::string_view word, Int low, Int high, std::string& why) {
    // Parsed wider than Int so that -1 for an unsigned count is reported as out of range, not as
    // malformed. Both bounds must fit in a long long.
    long long value = 0;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (ec == std::errc::result_out_of_range) {
        why = "number out of range";
        return std::nullopt;
    }
    // "12x" parses as 12 but stops at the x, so ptr falls short of end and the word is refused.
    if (ec != std::errc() || ptr != end) {
        why = "not a whole number";
        return std::nullopt;
    }
    if (value < static_cast<long long>(low) || value > static_cast<long long>(high)) {
        why = "number out of range";
        return std::nullopt;
    }
    return static_cast<Int>(value);
}

// A decimal such as -12.5 or 3e-2, rounded to the nearest float; no inf, nan or hex.
bool isDecimal(std::string_view w) {
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "-"
    // fail.
    std::size_t k = 0;
    if (k < w.size() && (w[k] == '-' || w[k] == '+')) ++k;
    std::size_t digits = 0;
    while (k < w.size() && w[k] >= '0' && w[k] <= '9')
        ++k, ++digits;
    if (k < w.size() && w[k] == '.') {
        ++k;
        while (k < w.size() && w[k] >= '0' && w[k] <= '9')
            ++k, ++digits;
    }
    if (digits == 0) return false;
    if (k < w.size() && (w[k] == 'e' || w[k] == 'E')) {
        ++k;
        if (k < w.size() && (w[k] == '-' || w[k] == '+')) ++k;
        std::size_t exponentDigits = 0;
        while (k < w.size() && w[k] >= '0' && w[k] <= '9')
            ++k, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return k == w.size();
}

// The shape is checked first because from_chars alone would accept "inf" and "nan". What can still
// fail afterwards is size: "1e50" is well formed but exceeds a float.
std::optional<float> readDecimal(std::string_view word, std::string& why) {
    if (!isDecimal(word)) {
        why = "not a decimal number";
        return std::nullopt;
    }
    if (word.front() == '+') word.remove_prefix(1);  // from_chars takes no plus sign
    float value = 0.0f;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || ptr != word.data() + word.size()) {
        why = "decimal number out of range";
        return std::nullopt;
    }
    return value;
}

// Nine significant digits are enough to recover a float exactly, so two dumps differ whenever
// finite values do.
void appendDump(std::string& out) {
    char buffer[512];
    for (std::size_t k = 0; k < particles.size(); ++k) {
        const Particle& p = particles[k];
        const int length = std::snprintf(
            buffer, sizeof buffer,
            "%zu %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %zu\n", k, double{p.x},
            double{p.y}, double{p.prevX}, double{p.prevY}, double{p.velX}, double{p.velY},
            double{p.dispX}, double{p.dispY}, double{p.density}, double{p.nearDensity},
            double{p.pressure}, double{p.nearPressure}, p.neighbors.size());
        // The buffer cannot truncate: twelve floats take at most 15 characters each, such as
        // -1.23456789e-38, and with two 20-digit counts and the separators a line stays under 240.
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

// `count` includes the command word itself, so "step 5" is 2.
bool wantWords(const std::vector<std::string_view>& words, std::size_t count, std::string& why) {
    if (words.size() == count) return true;
    why = words.size() < count ? "missing number" : "too many words";
    return false;
}

}  // namespace

// Clearing first keeps particles from an earlier script in the same process out of the new run.
void startTrace() {
    particles.clear();
    resetPointer();
    buildInitialBlock();
}

// Each branch finishes reading its arguments before it touches the simulation, so a refused line
// leaves no half-done change. Keep that order when adding a command.
bool runTraceLine(std::string_view line, std::string& out, std::string& why) {
    const std::vector<std::string_view> words = splitWords(line);
    if (words.empty() || words.front().front() == '#') return true;
    const std::string_view command = words.front();

    if (command == "step") {
        if (!wantWords(words, 2, why)) return false;
        const auto count = readInteger<uint32_t>(words[1], 0, UINT32_MAX, why);
        if (!count) return false;
        for (uint32_t k = 0; k < *count; ++k)
            stepParticles();
        return true;
    }
    if (command == "motion" || command == "button") {
        if (!wantWords(words, 3, why)) return false;
        constexpr int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
        const auto a = readInteger<int>(words[1], low, high, why);
        if (!a) return false;
        const auto b = readInteger<int>(words[2], low, high, why);
        if (!b) return false;
        if (command == "motion") {
            movePointer(*a, *b, kTraceWindow, kTraceWindow);
        } else {
            onMouseButton(*a, *b, 0, 0);
        }
        return true;
    }
    if (command == "reset") {
        if (!wantWords(words, 1, why)) return false;
        // Unlike startTrace, this leaves the pointer as it was and builds no block.
        particles.clear();
        return true;
    }
    if (command == "add") {
        if (!wantWords(words, 5, why)) return false;
        float values[4];
        for (int k = 0; k < 4; ++k) {
            const auto value = readDecimal(words[static_cast<std::size_t>(k) + 1], why);
            if (!value) return false;
            values[k] = *value;
        }
        // The braces initialise the fields that add does not supply, which dump would otherwise
        // print as indeterminate values.
        Particle p{};
        p.x = values[0];
        p.y = values[1];
        p.prevX = values[2];
        p.prevY = values[3];
        particles.push_back(p);
        return true;
    }
    if (command == "dump") {
        if (!wantWords(words, 1, why)) return false;
        appendDump(out);
        return true;
    }
    why = "unknown command";
    return false;
}

std::string traceLineError(std::size_t lineNumber, std::string_view line, std::string_view why) {
    std::string message = "plivora-trace: line " + std::to_string(lineNumber) + ": ";
    message.append(why);
    message += ": \"";
    for (const char c : line) {  // quoted so that no byte of the input acts on the terminal
        // Where char is signed, a byte such as 0xC3 is negative and would pass the < 0x20 test; as
        // unsigned, UTF-8 text is kept unescaped.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            message += '\\';
            message += c;
        } else if (u < 0x20 || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            message += escaped;
        } else {
            message += c;
        }
    }
    message += "\"\n";
    return message;
}

// Output from lines before a refused one stays in `out`.
int runTraceScript(std::string_view script, std::string& out, std::string& err) {
    startTrace();
    std::size_t lineNumber = 0;
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        // A last line without '\n' gives npos, and npos + 1 would wrap to 0, removing nothing and
        // looping forever.
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++lineNumber;
        std::string why;
        if (!runTraceLine(line, out, why)) {
            err += traceLineError(lineNumber, line, why);
            return 2;
        }
    }
    return 0;
}
