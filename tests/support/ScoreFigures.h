#pragma once

// Figures of how a written PMX text reads, counted over its notes (chord
// notes included): the notes that start or end a tie, and the notes that lie
// four or more ledger lines away from their staff.

#include <cstddef>
#include <string>
#include <vector>

namespace stavix::test {

struct ScoreFigures {
    std::size_t notes = 0;
    std::size_t tied = 0;                  // notes that start or end a tie
    std::size_t ledger = 0;                // notes with four or more ledger lines
    std::size_t rests = 0;                 // printed rests, whole-measure rests included
    std::vector<std::size_t> staffNotes;   // per staff, the bottom staff first
    std::vector<std::size_t> staffLedger;  // per staff

    /** The largest share of notes with four or more ledger lines on one staff, in per cent. */
    [[nodiscard]] double worstStaffLedgerShare() const;
};

/**
 * Counts the figures of a PMX text: its staves and clefs from the header,
 * clef changes ("Ct", "Cb", ...) in the measures, ties as the slurs "sN"
 * after a note or "(" and ")" around it.
 */
ScoreFigures countScoreFigures(const std::string& pmxText);

double percent(std::size_t part, std::size_t whole);

}  // namespace stavix::test
