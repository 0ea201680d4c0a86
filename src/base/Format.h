#pragma once

#include <cstdarg>
#include <iosfwd>
#include <string>

namespace stavix {

/** Appends printf-style formatted text to `out`; the text grows as needed. */
[[gnu::format(printf, 2, 3)]] void appendFormat(std::string& out, const char* format, ...);

/** Formats into a new string. */
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

/** Formats and writes to a console stream. */
[[gnu::format(printf, 2, 3)]] void print(std::ostream& console, const char* format, ...);

[[gnu::format(printf, 2, 0)]] void appendFormatV(std::string& out, const char* format, std::va_list args);

}  // namespace stavix
