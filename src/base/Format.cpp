/*
 * Appends numbers and printf-style text to strings, or writes text to a stream. The variadic
 * functions hand their argument lists to one shared formatter, while the decimal functions parse
 * no format: they write the sign themselves and pass the unsigned magnitude to one digit writer.
 */
#include "base/Format.h"

#include <cctype>

#include <charconv>
#include <cstdio>
#include <ostream>

namespace stavix {

// Tries a stack buffer first: 255 characters fit, and a longer text is formatted again straight
// into `out`. The first pass reads a copy because it uses up its list. No argument may point into
// `out`, whose text can move as it grows.
void appendFormatV(std::string& out, const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed <= 0) return;
    if (static_cast<std::size_t>(needed) < sizeof small) {
        out.append(small, static_cast<std::size_t>(needed));
        return;
    }
    const std::size_t old = out.size();
    // One character more than the text, for the null that vsnprintf writes; the last resize drops
    // it.
    out.resize(old + static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(out.data() + old, static_cast<std::size_t>(needed) + 1, format, args);
    out.resize(old + static_cast<std::size_t>(needed));
}

namespace {

// The longest decimal of a 64-bit integer, its sign included.
constexpr std::size_t DECIMAL_ROOM = 20;

// Writes the decimal digits of `value` (without sign) at the end of `out`.
void appendDigits(std::string& out, std::uint64_t value) {
    if (value < 10) {  // octaves and tie numbers: one digit
        out += static_cast<char>('0' + value);
        return;
    }
    const std::size_t old = out.size();
    // The largest value, 18446744073709551615, just fits, so the error code of to_chars needs no
    // check.
    out.resize(old + DECIMAL_ROOM);
    const auto end = std::to_chars(out.data() + old, out.data() + out.size(), value).ptr;
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Negates in unsigned arithmetic: the lowest int64 gives 9223372036854775808 without signed
// overflow.
std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

std::size_t digitCount(std::uint64_t value) {
    std::size_t count = 1;
    for (; value >= 10; value /= 10) ++count;
    return count;
}

}  // namespace

void appendDecimal(std::string& out, std::int64_t value) {
    if (value < 0) out += '-';
    appendDigits(out, magnitude(value));
}

void appendSignedDecimal(std::string& out, std::int64_t value) {
    out += value < 0 ? '-' : '+';
    appendDigits(out, magnitude(value));
}

// The sign uses up one place: -5 at width 3 leaves 2, gets one zero and becomes "-05". Longer
// numbers are never cut.
void appendZeroPadded(std::string& out, std::int64_t value, int width) {
    if (value < 0) {
        out += '-';
        --width;
    }
    const std::uint64_t digits = magnitude(value);
    const auto length = static_cast<int>(digitCount(digits));
    if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
    appendDigits(out, digits);
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // The cast matters: std::tolower is undefined for negative values other than EOF, which bytes
    // above 127 can be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

void writeText(std::ostream& console, std::string_view text) {
    console.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void appendFormat(std::string& out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    appendFormatV(out, format, args);
    va_end(args);
}

std::string formatText(const char* format, ...) {
    std::string out;
    std::va_list args;
    va_start(args, format);
    appendFormatV(out, format, args);
    va_end(args);
    return out;
}

void print(std::ostream& console, const char* format, ...) {
    std::string out;
    std::va_list args;
    va_start(args, format);
    appendFormatV(out, format, args);
    va_end(args);
    console.write(out.data(), static_cast<std::streamsize>(out.size()));
}

}  // namespace stavix
