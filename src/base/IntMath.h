#pragma once

#include <cstdint>
#include <limits>

namespace stavix {

/** Ticks: 960 to the quarter note, counted from the start of the file. */
inline constexpr std::int32_t TICKS_PER_QUARTER = 960;
inline constexpr std::int32_t TICKS_PER_WHOLE = 3840;
inline constexpr std::int32_t TICK_MAX = std::numeric_limits<std::int32_t>::max();

/**
 * Measure arithmetic divides with truncation toward zero and takes remainders
 * with the sign of the dividend, also for positions before the measure start.
 * Both helpers answer 0 for a zero divisor instead of trapping, so that no
 * value a file can produce divides by zero.
 */
constexpr std::int64_t quot(std::int64_t a, std::int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return a == std::numeric_limits<std::int64_t>::min() ? a : -a;
    return a / b;
}

constexpr std::int64_t rem(std::int64_t a, std::int64_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

/** Takes a wide intermediate back to a 32-bit tick or count, saturating. */
constexpr std::int32_t clamp32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace stavix
