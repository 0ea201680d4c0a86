#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "notation/PitchSpeller.h"

namespace stavix {

/**
 * Writes one slot as a token of PMX/M-Tx note text (head, value digit and
 * dots, octave, tuplet mark, ties) and carries what runs from token to token
 * through a track: the accidental memory, the tie numbers and the open tuplet.
 */
class TokenWriter {
public:
    /**
     * One written note of a planned run of tuplet groups: a whole group or a
     * tied piece of it, one unit of the run or two (marked "D"). The first
     * piece of a span carries the span's value and count.
     */
    struct TupletPiece {
        std::int32_t ticks;
        std::int32_t spanTotal;  // the value of the whole span at its first piece, else 0
        std::int32_t spanCount;  // the units of the span at its first piece, else 0
        bool doubled;
        bool groupEnd;  // the group's last piece
        std::int32_t mark = 0;  // 3 or 5 for a tuplet note; 0 for a plain value
        bool skipped = false;   // a rest that the rest before it takes in: nothing is written
        char stem = 0;          // a stem direction ('u' or 'l') that the note must carry, else 0
    };

    /**
     * Whether the run of tuplet groups of these values (mark 3 or 5), written
     * one token each from the open tuplet on, gives PMX tuplets of notes of
     * one unit or two that close exactly with the run.
     */
    [[nodiscard]] bool runReadsRight(const std::vector<std::int32_t>& values, std::int32_t tuplet) const;
    /**
     * The same run, written so: whether one of the tuplets that it begins
     * holds rests only (`rests`: for each value, whether its group is a rest),
     * which PMX cannot set; `begun` gets the number of tuplets it begins.
     */
    [[nodiscard]] bool runBeginsRestTuplet(const std::vector<std::int32_t>& values, const std::vector<bool>& rests,
                                           std::int32_t tuplet, std::int32_t& begun) const;
    /**
     * Cuts a run of tuplet groups (mark 3 or 5) into spans that PMX reads as
     * written: one unit for the run (the values' common divisor, a value of
     * the mark's table down to a 32nd's), spans of as many units as the mark,
     * every group cut into tied pieces of one or two units where it is longer
     * or crosses a span's end. False (and no pieces) where the unit is off
     * the table or the run fills no whole number of spans.
     */
    static bool planTupletSpans(const std::vector<std::int32_t>& values, std::int32_t tuplet,
                                std::vector<TupletPiece>& pieces);


    /** Whether one value digit without dots writes `ticks`. */
    [[nodiscard]] static bool plainValue(std::int64_t ticks);

    /** One token of note text for a slot; the next call overwrites it. */
    const std::string& formatToken(std::int32_t pitch, std::int32_t value, std::int32_t tuplet,
                                   std::int32_t keySignature, std::int32_t tieStart, std::int32_t tieEnd);
    /** The same token, put at the end of `text`. */
    void appendToken(std::string& text, std::int32_t pitch, std::int32_t value, std::int32_t tuplet,
                     std::int32_t keySignature, std::int32_t tieStart, std::int32_t tieEnd);
    /** Takes (mode > 0), finds (0) or releases (< 0) the tie number of a key; 0 when there is none. */
    std::int32_t useTieSlot(std::int32_t keyNumber, std::int32_t mode);
    /**
     * After a group's tokens: the tie numbers that its ties ended are free
     * again. Within a group they are not, since its text runs backwards: a
     * tie begun there on a number just ended would reach PMX before the end.
     */
    void endGroup() {
        if (!anyTieEnding_) return;
        anyTieEnding_ = false;
        for (std::size_t n = 0; n < tieSlots.size(); ++n)
            if (tieEnding_[n]) {
                tieSlots[n] = 0;
                tieEnding_[n] = false;
            }
    }
    /** After a token that belongs to no tuplet: the open tuplet is closed. */
    void closeTuplet() {
        tripletState = 0;
        tupletRoom = 0;
    }

    /** Where the triplet notes of the measure pass are printed; none by default. */
    void setConsole(std::ostream& console) { console_ = &console; }

    /** Middle C, from which PMX begins counting relative octaves. */
    static constexpr std::int32_t MIDDLE_C = 60;
    /**
     * The key number a token writes for `pitch`: the keys below 12 have no
     * octave in PMX and are written an octave up.
     */
    static std::int32_t writtenPitch(std::int32_t pitch) { return pitch > 0 && pitch < 12 ? pitch + 12 : pitch; }
    /** The staff step of the note a token writes for `pitch` (7 per octave, 7 for C0). */
    static std::int32_t staffStep(std::int32_t pitch, std::int32_t keySignature);
    /** Whether PMX takes a tie on a note of staff step `step` in the clef of this staff. */
    [[nodiscard]] bool tieWritable(std::int32_t step) const { return step < (bassClef ? BASS_TIE_LIMIT : TREBLE_TIE_LIMIT); }

    std::array<std::int32_t, 10> tieSlots{};
    PitchSpeller speller;
    std::int32_t tripletState = 0;
    // The tuplets begun in the measure being written.
    std::int32_t tupletsBegun = 0;
    // The open tuplet: the value of its first note and how many such notes it still takes.
    std::int32_t tupletUnit = 0;
    std::int32_t tupletRoom = 0;
    // The value of the next note when it belongs to the same run of tuplet notes, else 0.
    std::int32_t tupletNextValue = 0;
    // A token placed by a span plan, else null: its piece gives the digit,
    // the count and the "D".
    const TupletPiece* plannedPiece = nullptr;
    std::int32_t numberedTies = 1;
    // For a chord member: the key number of the note written just before it
    // in the text (the next note of its group), else 0.
    std::int32_t chordReference = 0;
    // The key number of the last note written in the text before the group
    // being written, and the key signature it was written in: a later tuplet
    // note without octave digit counts from it.
    std::int32_t previousNote = MIDDLE_C;
    std::int32_t previousKey = 0;
    // For a chord's main note: the accidentals written on its other notes;
    // -1 for a note that is no chord's.
    std::int32_t chordMarks = -1;
    // For M-Tx, at the first note of a voice: a later tuplet note there
    // takes the tuplet's value digit before its octave, since prepmx puts
    // an octave of its own into a first note without a value digit.
    bool valueBeforeOctave = false;
    // The staff's clef is the bass clef.
    bool bassClef = false;
    // The accidental mark of the last token (else 0).
    char tokenMark = 0;
    // Notes below C0 (keys 1 to 11) written an octave up so far.
    std::int64_t notesRaised = 0;

private:
    std::array<bool, 10> tieEnding_{};  // ended in the group being written
    bool anyTieEnding_ = false;
    // PMX takes no tie from G8 up in the treble clef, from A7 up in the bass clef.
    static constexpr std::int32_t TREBLE_TIE_LIMIT = 67;
    static constexpr std::int32_t BASS_TIE_LIMIT = 61;
    // The octave prepmx gives the first note of a voice in each clef.
    static constexpr std::int32_t MTX_TREBLE_OCTAVE = 4;
    static constexpr std::int32_t MTX_BASS_OCTAVE = 3;
    static void appendOctaveMarks(std::string& t, std::int32_t step, std::int32_t reference);
    void printTripletNote(std::int64_t ticks, std::int64_t value, std::int32_t row);

    std::int32_t tupletCount_ = 3;  // the count written after "x" at the open tuplet's first note
    char tupletDigit_ = 0;          // and the value digit written there
    std::string tokenText_;
    std::string consoleText_;
    std::ostream* console_ = nullptr;
};

}  // namespace stavix
