#pragma once

#include <cstddef>
#include <string_view>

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
};

}  // namespace stavix
