/*
 * Pins the results of quot, rem and clamp32, including operands for which plain C++ division is
 * undefined: a zero divisor gives 0 and 0, and the smallest 64-bit value divided by -1 gives
 * itself with remainder 0.
 */
#include "base/IntMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace stavix {
namespace {

TEST(IntMath, TruncatesTowardZeroAndKeepsTheSignOfTheDividend) {
    struct Case {
        std::int64_t a, b, q, r;
    } cases[] = {
        {7, 2, 3, 1},   {-7, 2, -3, -1}, {7, -2, -3, 1}, {-3360, 1920, -1, -1440},
        {5, 0, 0, 0},   {std::numeric_limits<std::int64_t>::min(), -1, std::numeric_limits<std::int64_t>::min(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quot(c.a, c.b), c.q) << c.a << " / " << c.b;
        EXPECT_EQ(rem(c.a, c.b), c.r) << c.a << " % " << c.b;
    }
    EXPECT_EQ(clamp32(std::int64_t{1} << 40), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(clamp32(-(std::int64_t{1} << 40)), std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace stavix
