#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace stavix {

class MeterMap;

/**
 * The start ticks of a meter's measures. They are asked for again and again
 * around the measures being cut and written: the recent ones are kept.
 */
class MeasureStarts {
public:
    void bind(const MeterMap& meterMap);
    [[nodiscard]] std::int32_t start(std::int32_t measure);
    /** Where a measure ends: the next one's start (the last measure's own start stands for it). */
    [[nodiscard]] std::int32_t end(std::int32_t measure);

private:
    struct Kept {
        std::int32_t measure = std::numeric_limits<std::int32_t>::min();
        std::int32_t tick = 0;
    };

    const MeterMap* meterMap_ = nullptr;
    // As many as the measures that a track in work typically holds open, and more.
    std::array<Kept, 256> kept_{};
};

}  // namespace stavix
