#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace stavix {

/** Appends printf-style formatted text to `out`; the text grows as needed. */
[[gnu::format(printf, 2, 3)]] void appendFormat(std::string& out, const char* format, ...);

/** Formats into a new string. */
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

/** Formats and writes to a console stream. */
[[gnu::format(printf, 2, 3)]] void print(std::ostream& console, const char* format, ...);

// Direct formatting for the texts written per note and per measure: each
// appends what the printf conversion named beside it writes.

/** "%d" */
void appendDecimal(std::string& out, std::int64_t value);
/** "%+d": a sign always. */
void appendSignedDecimal(std::string& out, std::int64_t value);
/** "%0Nd" with N = `width`: at least `width` characters, the sign included, zeros after the sign. */
void appendZeroPadded(std::string& out, std::int64_t value, int width);
/** The text with its ASCII capitals made small (other bytes as they are), for comparing names. */
std::string lowerCase(std::string_view text);
/** Writes text as it stands to a console stream. */
void writeText(std::ostream& console, std::string_view text);

[[gnu::format(printf, 2, 0)]] void appendFormatV(std::string& out, const char* format, std::va_list args);

}  // namespace stavix
