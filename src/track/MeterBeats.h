#pragma once

#include <cstdint>
#include <vector>

#include "conductor/MeterMap.h"

namespace stavix {

/** A stretch of the piece between two points that every grid of a beat shares. */
struct BeatSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

/** Division rounding toward minus infinity (a positive divisor). */
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

/**
 * The meter as bar lines and beats: the entries in force are found as the
 * meter map finds them, over the running maximum of their ticks.
 */
class MeterBeats {
public:
    /** A tick beyond every piece. */
    static constexpr std::int64_t FAR_AWAY = std::int64_t{1} << 40;

    /**
     * `tripletSpan`: the least length of a beat that chooses a grid (three
     * units of the largest triplet grid given), 0 for none.
     */
    MeterBeats(const MeterMap& meter, std::int64_t tripletSpan);

    /**
     * The beat that chooses a grid, holding `t`: a quarter note from the bar
     * line, or three beats of a compound meter, cut at the bar's end and at
     * the next time signature.
     */
    [[nodiscard]] BeatSpan gridBeatAt(std::int64_t t) const { return spanAt(t, true); }
    /** The beat of the meter holding `t`. */
    [[nodiscard]] BeatSpan meterBeatAt(std::int64_t t) const { return spanAt(t, false); }
    /** Where the bar holding `t` begins. */
    [[nodiscard]] std::int64_t barStartAt(std::int64_t t) const;
    /** Whether the meter in force at `t` counts its beats in threes (6/8, 9/8, 12/8, 3/8). */
    [[nodiscard]] bool compoundAt(std::int64_t t) const;

private:
    std::vector<MeterChange> entries_;
    std::vector<std::int64_t> reach_;
    std::int64_t tripletSpan_;

    [[nodiscard]] std::size_t entryAt(std::int64_t t) const;
    [[nodiscard]] BeatSpan spanAt(std::int64_t t, bool gridBeat) const;
};

}  // namespace stavix
