#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "notation/MeasureNotator.h"

namespace stavix {

/**
 * Where a clef change goes in the PMX words of one measure of a staff. At
 * the bar line, before the first word, unless the measure opens with a
 * tuplet: pmxab was seen to crash on a clef change there. Such a measure
 * takes its change before its first note that stands outside a tuplet or
 * begins one after the opening one, so that the staff does not wait a whole
 * measure in the clef it leaves.
 */
class ClefChangeText {
public:
    /**
     * In a measure that opens with a tuplet, the offset of the first note
     * after the opening word that stands outside a tuplet or begins one;
     * npos where there is none.
     */
    [[nodiscard]] static std::size_t place(std::string_view text);

    /**
     * Where a clef change `tick` after the measure's start goes in its
     * `text`: at the cut place there (the start of a group after a plain
     * one, or after a tuplet that closes), where a note or rest begins;
     * npos where the text has no such place.
     */
    [[nodiscard]] static std::size_t placeAt(std::string_view text, std::span<const MeasureNotator::TextCut> cuts,
                                             std::int32_t tick);
};

}  // namespace stavix
