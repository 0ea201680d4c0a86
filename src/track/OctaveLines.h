#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "track/NoteTrack.h"

namespace stavix {

class MeterMap;

/**
 * Octave lines for the notes that no clef holds: a staff whose measures lie
 * above the treble staff's reach (G6 and up need four ledger lines) is
 * written an octave lower under an "8" line, one below the bass staff's
 * (F1 and down) an octave higher under an "8 bassa" line.
 *
 * Each line begins and ends inside its measure, so that no system break cuts
 * it. The lines and the clefs are planned together, measure by measure (the
 * cheapest path through the piece): a measure costs the ledger lines of its
 * notes as written, a far note much more, a line a little, a clef change
 * more than two far notes; the treble staff takes the 8 line and the bass
 * staff the 8 bassa line, so that a line is written only where a clef
 * change cannot serve. A note held across a bar line keeps its octave: the
 * two measures have the same line or none.
 */
class OctaveLines {
public:
    /** MusiXTeX keeps this many octave lines open at a time, unless told otherwise: so many staves take lines. */
    static constexpr std::int32_t MAX_STAVES = 6;

    /** What a measure under a line costs: less than the one far note it saves. */
    static constexpr std::int64_t LINE_COST = 12;
    /** What a line that begins or ends at a bar line costs besides, so that lines do not come and go note by note. */
    static constexpr std::int64_t LINE_MOVE_COST = 5;
    /** What a clef change costs: more than two far notes. */
    static constexpr std::int64_t CLEF_CHANGE_COST = 50;

    /**
     * The octaves of every measure from 1 to `last` (index 0 unused, 0 where
     * the measure has no line) for a staff of `notes` (in start order) on
     * the treble or bass staff. A note counts in the measure where it
     * starts; a note that no event closed is held to `endTick`.
     */
    [[nodiscard]] static std::vector<std::int8_t> plan(std::span<const NoteEvent> notes, MeterMap& meter,
                                                       std::int32_t last, std::int32_t endTick);

    /**
     * The staves that gain most from lines (at most MAX_STAVES; not the
     * share-marked ones, nor those `oneStaff` marks as drums) get them: their
     * notes are written an octave off where a measure has a line, and
     * `octaveLines` and `octaveLineNumber` say where. Returns how many staves
     * have lines.
     */
    static std::int32_t assign(std::span<NoteTrack> tracks, MeterMap& meter, const std::vector<bool>& drums = {});

    /** The key a note of `key` is written as in a measure of `octaves`. */
    [[nodiscard]] static std::int32_t writtenKey(std::int32_t key, std::int32_t octaves) { return key - 12 * octaves; }
};

}  // namespace stavix
