#pragma once

#include <bit>
#include <cstdint>

#include "base/IntMath.h"

namespace stavix {

/**
 * The plain grid of note values: a 64th (60 ticks) is its unit, and the
 * values and grid levels k are the powers of two up to 64, a whole note
 * being 64 units. The segmentation's value and syncopation rules, and the
 * walk that knows which groups a syncopation split can still cut, count on it.
 */
class MeasureGrid {
public:
    static constexpr std::int64_t UNIT = TICKS_PER_WHOLE / 64;
    /** The shortest plain value (a 64th), in ticks. */
    static constexpr std::int32_t SHORTEST_VALUE = 60;

    /** The largest k whose value (64 / k units) fits in `ticks`; 0 below a 64th. */
    static std::int32_t largestValue(std::int64_t ticks) {
        if (ticks >= TICKS_PER_WHOLE) return 1;
        if (ticks < UNIT) return 0;
        return static_cast<std::int32_t>(64 / std::bit_floor(static_cast<std::uint64_t>(ticks / UNIT)));
    }

    /** The smallest k on whose grid (64 / k units) `position` lies; 0 off the grid. */
    static std::int32_t coarsestGrid(std::int64_t position) {
        if (position % UNIT != 0) return 0;
        const std::int64_t units = position / UNIT;
        if (units % 64 == 0) return 1;
        return 64 >> std::countr_zero(static_cast<std::uint64_t>(units));
    }

    /**
     * Where the syncopation split cuts a group of `value` at `pos` from the
     * measure start: `offset` ticks after the group's start; false where it
     * does not cut it. A group that starts off the beat and runs over a
     * position at least two grid levels stronger (such as the middle of a 4/4
     * measure) is cut there.
     */
    static bool syncopationOffset(std::int64_t pos, std::int32_t value, std::int64_t& offset) {
        const std::int32_t g = coarsestGrid(pos);
        if (g < 4) return false;  // no grid two levels coarser
        // Two units of grid g are 128 / g grid units, a power of two: the
        // division truncates toward zero, also before the measure start.
        const int shift = 7 - std::countr_zero(static_cast<std::uint32_t>(g));
        const std::int64_t units = pos / UNIT;
        const std::int64_t pairs = units >= 0 ? units >> shift : -((-units) >> shift);
        const std::int64_t fromMeasure = (pairs + 1) * (std::int64_t{UNIT} << shift);
        offset = fromMeasure - pos;
        return 0 < offset && offset < value && g / 2 > coarsestGrid(fromMeasure);
    }
};

}  // namespace stavix
