/*
 * Checks the appending number writers against formatText, which takes printf conversions, and then
 * checks that writeText copies bytes as they are. Each number goes through both ways and the two
 * strings must agree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "base/Format.h"

namespace stavix {
namespace {

constexpr std::int64_t I32_MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t I32_MAX = std::numeric_limits<std::int32_t>::max();

// The direct forms write what their printf conversions write, at the limits too.
TEST(DirectFormatting, MatchesThePrintfConversions) {
    const std::int64_t values[] = {0, 1, -1, 7, -7, 9, 10, -10, 99, 100, -100, 999, 1000, -1000, 123456, I32_MAX, I32_MIN};
    for (const std::int64_t v : values) {
        // Every listed value fits 32 bits, so the cast loses nothing, and %d needs an int.
        const auto i = static_cast<std::int32_t>(v);
        // Text already in the string shows that the call appends and does not overwrite.
        std::string d = "x";
        appendDecimal(d, v);
        EXPECT_EQ(d, formatText("x%d", i)) << v;
        std::string signedText = "K+0";
        appendSignedDecimal(signedText, v);
        EXPECT_EQ(signedText, formatText("K+0%+d", i)) << v;
        // The width counts the sign and never cuts digits: -7 at width 3 gives "-07", 1000 at
        // width 3 stays "1000".
        for (const int width : {1, 3, 5}) {
            std::string padded;
            appendZeroPadded(padded, v, width);
            EXPECT_EQ(padded, formatText("%0*d", width, i)) << v << " width " << width;
        }
    }
}

TEST(DirectFormatting, SixtyFourBitLimits) {
    std::string text;
    appendDecimal(text, std::numeric_limits<std::int64_t>::min());
    text += ' ';
    appendSignedDecimal(text, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(text, "-9223372036854775808 +9223372036854775807");
}

TEST(DirectFormatting, WriteTextKeepsEveryByte) {
    std::ostringstream console;
    writeText(console, std::string_view("a\0b %d\n", 7));
    EXPECT_EQ(console.str(), std::string("a\0b %d\n", 7));
}

}  // namespace
}  // namespace stavix
