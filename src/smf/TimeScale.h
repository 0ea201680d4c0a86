#pragma once

#include <cstdint>

#include "base/IntMath.h"

namespace stavix {

/**
 * Converts the file's summed delta times into ticks of 960 to the quarter note:
 * tick = (R * ticksPerUnit + units / 2) / units, rounded half up, where R is the
 * raw time from the start of the track. For a division D in ticks per quarter
 * note the pair is (960, D); for SMPTE timing with P ticks per second it is
 * (1920, P), the MIDI default tempo of 120 quarter notes per minute.
 */
struct TimeScale {
    std::uint32_t ticksPerUnit = 960;
    std::uint32_t units = 960;
};

/** Running conversion of a track's raw time to ticks, exact and without overflow. */
class TickClock {
public:
    explicit TickClock(TimeScale scale)
        : scale_(scale),
          factor_(scale.units != 0 && scale.ticksPerUnit % scale.units == 0 ? scale.ticksPerUnit / scale.units : 0) {}

    /** Adds one raw delta time and returns the tick of the event, at most the largest 32-bit tick. */
    std::int32_t advance(std::uint32_t delta) {
        if (delta == 0) return tick_;  // events at the same time, as in a chord
        if (factor_ != 0) {
            // A division that divides the ticks of a unit (480, 240, 96 to the
            // quarter): every raw tick is a whole number of ticks, R * factor.
            raw_ += delta;
            const bool beyond =
                raw_ > (std::uint64_t{1} << 40) || raw_ * factor_ > static_cast<std::uint64_t>(TICK_MAX);
            tick_ = beyond ? TICK_MAX : static_cast<std::int32_t>(raw_ * factor_);
            return tick_;
        }
        // R = whole * units + part, kept so that part * ticksPerUnit never overflows.
        if (delta < scale_.units) {
            part_ += delta;
        } else {
            part_ += delta % scale_.units;
            whole_ += delta / scale_.units;
        }
        if (part_ >= scale_.units) {
            part_ -= scale_.units;
            ++whole_;
        }
        const std::uint64_t ticks = whole_ * scale_.ticksPerUnit +
                                    (std::uint64_t{part_} * scale_.ticksPerUnit + scale_.units / 2) / scale_.units;
        // Times beyond the largest tick stay there: a damaged file's times never run backwards.
        tick_ = whole_ > (std::uint64_t{1} << 40) || ticks > static_cast<std::uint64_t>(TICK_MAX)
                    ? TICK_MAX
                    : static_cast<std::int32_t>(ticks);
        return tick_;
    }

private:
    TimeScale scale_;
    std::uint64_t factor_;  // ticksPerUnit / units where that is a whole number, else 0
    std::uint64_t raw_ = 0;  // R, with a factor
    std::uint64_t whole_ = 0;
    std::uint64_t part_ = 0;
    std::int32_t tick_ = 0;  // the last event's
};

}  // namespace stavix
