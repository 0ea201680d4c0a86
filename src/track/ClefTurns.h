#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "track/NoteTrack.h"

namespace stavix {

class MeterMap;

/** A clef change inside a measure: before the notes that start at `tick`. */
struct ClefTurn {
    std::int32_t measure = 0;
    std::int32_t tick = 0;
    char clef = 0;
};

/**
 * Clef changes inside measures, for a staff whose notes leap further within
 * a measure than either clef holds (a run over four octaves, a guitar
 * strumming across two clefs, a hand leaping down and back). The clefs at
 * the bar lines come from the staff's clef plan; a measure changes clef at
 * most twice, at a beat where a note starts and none is held across, and
 * only where the change saves more than it costs: a turn costs as much as
 * a clef change at a bar line, more than two far notes. A measure that ends
 * in the clef the next one begins with spares that bar line its change.
 */
class ClefTurns {
public:
    /** What a turn costs, as a clef change at a bar line does. */
    static constexpr std::int64_t TURN_COST = 50;
    /** A staff gets turns only where more than this share of its notes, in per cent, lie far off in its plan. */
    static constexpr std::int64_t FAR_SHARE = 2;

    /**
     * The turns of a staff of `notes` (in start order) whose measures 1 to
     * `last` begin in `clefs` (index 0 as measure 1, treble or bass); none in
     * a measure under an octave line (`lines`, by measure, may be empty).
     */
    [[nodiscard]] static std::vector<ClefTurn> plan(std::span<const NoteEvent> notes, MeterMap& meter,
                                                    const std::vector<char>& clefs,
                                                    const std::vector<OctaveLine>& lines);

    /**
     * The turns that `plan` finds, for a staff whose plan leaves more than
     * FAR_SHARE per cent of its notes far off; none for the others.
     */
    [[nodiscard]] static std::vector<ClefTurn> forStaff(std::span<const NoteEvent> notes, MeterMap& meter,
                                                        const std::vector<char>& clefs,
                                                        const std::vector<OctaveLine>& lines);
};

}  // namespace stavix
