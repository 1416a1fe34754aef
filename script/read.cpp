#include "script/read.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/constants.hpp"
#include "script/commands.hpp"
#include "script/limits.hpp"

namespace {

constexpr int kLargestWindow = static_cast<int>(kWindowLimit.value);
constexpr float kLargestCoordinate = static_cast<float>(kCoordinateLimit.value);
// Keeps the casts of these limits to int and uint32_t from changing their values.
static_assert(kWindowLimit.value <= INT32_MAX && kStepsLimit.value == UINT32_MAX);
// Quoted lines are cut here: enough to recognise the line, never a screenful.
constexpr std::size_t kQuotedBytes = 60;

// '\r' counts as blank, so a line that ends in "\r\n" reads the same as one that ends in '\n'.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The words of a line, up to a word that starts with '#': the rest is a comment.
std::vector<std::string_view> splitWords(std::string_view line) {
    // The words are views into `line` and last only as long as its bytes do.
    std::vector<std::string_view> words;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k]))
            ++k;
        const std::size_t start = k;
        while (k < line.size() && !isBlank(line[k]))
            ++k;
        // Only blanks were left, so there is no word whose first byte could be looked at.
        if (k == start) break;
        // Only a '#' at the start of a word opens a comment: "step 5 # x" gives "step" and "5",
        // but "step 5#x" keeps "5#x" as a word, which is then refused as a number.
        if (line[start] == '#') break;
        words.push_back(line.substr(start, k - start));
    }
    return words;
}

// A whole word as an integer in [low, high]: digits with an optional sign, nothing else.
template <class Int>
std::optional<Int> readInteger(std::string_view word, Int low, Int high, std::string& why) {
    // from_chars takes a '-' but no '+', so one '+' is dropped first. In "+-5" it is kept, so that
    // from_chars refuses the word instead of reading -5.
    if (word.size() > 1 && word.front() == '+' && word[1] != '-') word.remove_prefix(1);
    long long value = 0;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (ec == std::errc::result_out_of_range) {
        why = "number out of range";
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != end) {
        why = "not a whole number";
        return std::nullopt;
    }
    // The value is compared as a long long, before it is narrowed: for a step count, -1 and
    // 4294967296 are refused here instead of wrapping round to 4294967295 and 0.
    if (value < static_cast<long long>(low) || value > static_cast<long long>(high)) {
        why = "number out of range";
        return std::nullopt;
    }
    return static_cast<Int>(value);
}

// A decimal such as -12.5 or 3e-2, rounded to the nearest float; no inf, nan or hex.
bool isDecimal(std::string_view w) {
    // Checks the form before strtof sees the word, since strtof would also take "inf", "nan" and
    // hex and would stop quietly at trailing characters. Digits on either side of the point are
    // enough, so "5." and ".5" pass, while "." and "1e" do not.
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

std::optional<float> readDecimal(std::string_view word, std::string& why) {
    if (!isDecimal(word)) {
        why = "not a decimal number";
        return std::nullopt;
    }
    // strtof rounds to the nearest float in the C locale, as every libc we build with does (not
    // every one has a floating-point from_chars). Beyond the largest float is refused; below
    // the smallest, the rounding to a denormal or to zero is the answer.
    const std::string text(word);
    // strtof sets errno on a range error but does not clear it on success, so an old value would
    // be mistaken for one.
    errno = 0;
    const float value = std::strtof(text.c_str(), nullptr);
    // ERANGE can also mean a result too small for a float, so the infinity decides: "1e39" is
    // refused here, while "1e-50" goes on as zero.
    if (errno == ERANGE && std::isinf(value)) {
        why = "decimal number out of range";
        return std::nullopt;
    }
    if (std::fabs(value) > kLargestCoordinate) {
        why = "coordinate beyond " + std::string(kCoordinateLimit.words) + " either way";
        return std::nullopt;
    }
    return value;
}

// `count` includes the command's own name: for `step` it is 2, so "step" alone gives "missing
// number" and "step 5 6" gives "too many words".
bool wantWords(const std::vector<std::string_view>& words, std::size_t count, std::string& why) {
    if (words.size() == count) return true;
    why = words.size() < count ? "missing number" : "too many words";
    return false;
}

}  // namespace

bool readTraceLine(std::string_view line, TraceCommand& command, std::string& why) {
    command = TraceCommand{};
    if (line.size() > kLongestTraceLine) {
        why = kLineTooLongReason;
        return false;
    }
    const std::vector<std::string_view> words = splitWords(line);
    if (words.empty()) return true;  // blank, or a comment
    const TraceCommandRow* row = traceCommandNamed(words.front());
    if (row == nullptr) {
        why = "unknown command";
        return false;
    }
    if (!wantWords(words, 1 + wordCount(row->reads), why)) return false;
    switch (row->reads) {
        case CommandWords::None:
            break;
        case CommandWords::Count: {
            const auto count =
                readInteger<uint32_t>(words[1], 0, static_cast<uint32_t>(kStepsLimit.value), why);
            if (!count) return false;
            command.steps = *count;
            break;
        }
        case CommandWords::Integers:
        case CommandWords::Sizes: {
            const bool size = row->reads == CommandWords::Sizes;
            const int low = size ? 1 : std::numeric_limits<int>::min();
            const int high = size ? kLargestWindow : std::numeric_limits<int>::max();
            const auto a = readInteger<int>(words[1], low, high, why);
            if (!a) return false;
            const auto b = readInteger<int>(words[2], low, high, why);
            if (!b) return false;
            command.*row->first = *a;
            command.*row->second = *b;
            break;
        }
        case CommandWords::Decimals:
            for (std::size_t k = 0; k < 4; ++k) {
                const auto value = readDecimal(words[k + 1], why);
                if (!value) return false;
                command.values[k] = *value;
            }
            break;
    }
    command.kind = row->kind;
    return true;
}

std::string traceLineError(std::string_view program, std::string_view file, std::size_t lineNumber,
                           std::string_view line, std::string_view why) {
    std::string message(program);
    message += ": ";
    if (file.empty()) {
        message += "line ";
    } else {
        message.append(file);
        message += ':';
    }
    message += std::to_string(lineNumber);
    message += ": ";
    message.append(why);
    message += " \"";
    // Quoted so that no byte of the input acts on a terminal: only printable ASCII as itself.
    for (const char c : line.substr(0, kQuotedBytes)) {
        // Where char is signed, a byte from 0x80 up is negative and would print as more than two
        // hex digits; as unsigned char it fits \xNN.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            message += '\\';
            message += c;
        } else if (u < 0x20 || u >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            message += escaped;
        } else {
            message += c;
        }
    }
    message += line.size() > kQuotedBytes ? "\"...\n" : "\"\n";
    return message;
}
