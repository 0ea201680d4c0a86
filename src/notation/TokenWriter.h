#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "notation/PitchSpeller.h"

namespace stavix {

/**
 * Writes one slot as a token of PMX/M-Tx note text (head, value digit and
 * dots, octave, tuplet mark, ties) and carries what runs from token to token
 * through a track: the accidental memory, the tie numbers and the open tuplet.
 */
class TokenWriter {
public:
    /** One token of note text for a slot; the next call overwrites it. */
    const std::string& formatToken(std::int32_t pitch, std::int32_t value, std::int32_t tuplet,
                                   std::int32_t keySignature, std::int32_t tieStart, std::int32_t tieEnd);
    /** Takes (mode > 0), finds (0) or releases (< 0) the tie number of a key; 0 when there is none. */
    std::int32_t useTieSlot(std::int32_t keyNumber, std::int32_t mode);
    /** After a token that belongs to no tuplet: the open tuplet is closed. */
    void closeTuplet() {
        tripletState = 0;
        tupletRoom = 0;
    }

    /** Where the triplet notes of the measure pass are printed; none by default. */
    void setConsole(std::ostream& console) { console_ = &console; }

    std::array<std::int32_t, 10> tieSlots{};
    PitchSpeller speller;
    std::int32_t tripletState = 0;
    // The open tuplet: the value of its first note and how many such notes it still takes.
    std::int32_t tupletUnit = 0;
    std::int32_t tupletRoom = 0;
    // The value of the next note when it belongs to the same run of tuplet notes, else 0.
    std::int32_t tupletNextValue = 0;
    std::int32_t numberedTies = 1;
    // For a chord member: the key number of the note written just before it
    // in the text (the next note of its group), else 0.
    std::int32_t chordReference = 0;

private:
    void appendOctaveMarks(std::string& t, std::int32_t pitch, std::int32_t keySignature) const;

    std::string tokenText_;
    std::string consoleText_;
    std::ostream* console_ = nullptr;
};

}  // namespace stavix
