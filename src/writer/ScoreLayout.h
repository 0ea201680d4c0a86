#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace stavix {

/**
 * The page layout of a printable score: how many systems and pages the
 * measures go on, in which music size, chosen from the number of staves and
 * how dense the music is, within what one pmxab run takes. A piece that no
 * single run takes is cut into parts, each laid out on its own, their bar
 * numbers continuing those of the piece.
 */
struct ScoreLayout {
    /** pmxab crashes past these: systems and pages of one file, anti-collision spaces over the piece. */
    static constexpr std::int32_t SYSTEM_MAX = 125;
    static constexpr std::int32_t PAGE_MAX = 75;
    /** What one part may fill of pmxab's line and character limits (the rest is the header's and a margin). */
    static constexpr std::uint64_t PART_LINE_MAX = 9000;
    static constexpr std::uint64_t PART_CHARACTER_MAX = 124000;
    /** Staves from which they are printed small, so that two systems stand on a page up to twelve staves. */
    static constexpr std::int32_t SMALL_STAVES_FROM = 4;

    std::int32_t pages = 0;
    std::int32_t systems = 0;
    std::int32_t musicSize = 16;
    bool smallStaves = false;
    std::int32_t barsPerSystem = 0;
    std::int32_t systemsPerPage = 0;

    /**
     * The layout of `bars` measures on `staves` staves with `onsets` distinct
     * note onsets among them and, added over the measures, `widest`
     * characters of the notes and rests of each measure's densest staff.
     */
    static ScoreLayout choose(std::int32_t staves, std::int32_t bars, std::int64_t onsets, std::int64_t widest);

    /** What one measure adds to a file: its lines, characters, distinct note onsets and densest staff's notes. */
    struct MeasureExtent {
        std::uint64_t lines = 0;
        std::uint64_t characters = 0;
        std::int64_t onsets = 0;
        std::int64_t widest = 0;
    };
    struct Part;
    /**
     * The measures `first` on, one extent each, as parts that one pmxab run
     * takes each: one part where the whole fits, else parts of about equal
     * length, each within the systems, pages, lines and characters of a run.
     */
    static std::vector<Part> planParts(std::int32_t staves, std::int32_t first,
                                       std::span<const MeasureExtent> measures);
};

/** One part of a score: its first and last measure and its layout. */
struct ScoreLayout::Part {
    std::int32_t first = 0;
    std::int32_t last = 0;
    ScoreLayout layout;
};

}  // namespace stavix
