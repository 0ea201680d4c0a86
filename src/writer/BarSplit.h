#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/MeasureNotator.h"

namespace stavix {

/**
 * Writes one measure of M-Tx as several bars when a line of it would be
 * longer than prepmx reads: the measure is cut where every voice has a cut
 * place, each bar takes a meter of its own length by a blind meter change
 * (one that PMX counts but does not print), and every note keeps its pitch
 * and onset. The next measure restores its meter blind.
 */
class BarSplit {
public:
    /** One voice of the measure: its text and where it may be cut. */
    struct Voice {
        std::string_view text;
        std::span<const MeasureNotator::TextCut> cuts;
        std::span<const MeasureNotator::TextReliance> reliances;  // by offset
        bool repeated = false;  // a whole-measure rest, written whole in every bar
    };
    /** One line of the paragraph: its voices, and the characters it writes besides them. */
    struct Line {
        std::size_t firstVoice = 0;
        std::size_t voiceCount = 0;
        std::size_t fixed = 0;       // separators, in every bar
        std::size_t firstExtra = 0;  // in the first bar only (a key change)
    };
    /** One bar: where it ends in the measure, its meter, and whether it writes a meter word. */
    struct Bar {
        std::int32_t endTick = 0;
        std::int32_t numerator = 0;
        std::int32_t denominator = 0;
        bool meterWord = false;
    };

    /**
     * Where bars may end: only where every voice's text may be cut as it
     * stands, or on any half beat, for a measure segmented anew with the
     * bars as measures (the lengths are then estimated from the text).
     */
    enum class Places { cutPlaces, halfBeats };

    /**
     * The bars for a measure of `measureTicks` whose meter has `denominator`,
     * every line within `limit` characters: each bar reaches to the furthest
     * cut place that fits, the furthest on a beat where there is one. M-Tx
     * counts in `countedNumerator`/`countedDenominator` before the measure.
     * False where the measure fits whole or no cut places make it fit.
     */
    static bool plan(std::span<const Voice> voices, std::span<const Line> lines, std::int32_t measureTicks,
                     std::int32_t denominator, std::int32_t countedNumerator, std::int32_t countedDenominator,
                     std::size_t limit, Places places, std::vector<Bar>& bars);

    /**
     * The voice's text of the bar from `from` to `to`: its stretch of the
     * measure's text, and in it the first note of each letter and octave
     * that leans on an accidental written before the bar marked again.
     */
    static void appendBar(std::string& out, const Voice& voice, std::int32_t from, std::int32_t to,
                          std::int32_t measureTicks);
    /** The length of appendBar's text. */
    static std::size_t barLength(const Voice& voice, std::int32_t from, std::int32_t to, std::int32_t measureTicks);

    /** The place in the voice's text of the cut at `tick` (0 or the measure's end for its ends). */
    static std::size_t offsetAt(const Voice& voice, std::int32_t tick, std::int32_t measureTicks);

    /** The meter of a bar of `ticks` in a measure of denominator `denominator`; false where none. */
    static bool meterOf(std::int32_t ticks, std::int32_t denominator, std::int32_t& numerator, std::int32_t& barDenominator);

    /** A meter change "m%d/%d/%d/%d ": the meter counted, then the meter printed. */
    static void appendMeterChange(std::string& out, std::int32_t numerator, std::int32_t denominator,
                                  std::int32_t printedNumerator, std::int32_t printedDenominator);
    /** The blind meter change "m%d/%d/0/0 ", and its length. */
    static void appendMeterWord(std::string& out, std::int32_t numerator, std::int32_t denominator);
    static std::size_t meterWordLength(std::int32_t numerator, std::int32_t denominator);
};

}  // namespace stavix
