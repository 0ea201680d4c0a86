#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "track/NoteTrack.h"

namespace stavix {

/**
 * The text of an octave line over one measure of a staff: MusiXTeX's own
 * octave line, passed on by PMX as TeX before a note. The line opens at the
 * measure's first note or rest and closes a note head's width after its last
 * one, so that it never runs across a bar line (where a system may break).
 */
class OctaveLineText {
public:
    /**
     * Appends `text`, the PMX words of one voice in one measure, to `out`
     * under the line of `line`, known to MusiXTeX as line `number`, on a
     * staff of clef `clef` (PMX's letter). A text without a note or rest is
     * appended as it is.
     */
    static void append(std::string& out, std::string_view text, const OctaveLine& line, std::int32_t number, char clef);

    /**
     * Where the line stands, in MusiXTeX's staff positions (the bottom line
     * 0, the top line 8): above the highest note of an 8 line, below the
     * lowest of an 8 bassa line, and off the staff in any case.
     */
    [[nodiscard]] static std::int32_t height(const OctaveLine& line, char clef);
};

}  // namespace stavix
