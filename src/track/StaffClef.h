#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace stavix {

class MeterMap;
class NoteTrack;
struct NoteEvent;

/**
 * The clefs a staff can take, by the letters that PMX and M-Tx give them, and
 * how far a note lies from each: counted in ledger lines, from the note's
 * staff position (its letter spelled with sharps) to the clef's five lines.
 */
class StaffClef {
public:
    /** The clefs a score chooses from: treble, bass, octave treble, alto, tenor. */
    static constexpr char TREBLE = 't';
    static constexpr char BASS = 'b';
    static constexpr char OCTAVE_TREBLE = '8';
    static constexpr char ALTO = 'a';
    static constexpr char TENOR = 'n';

    /** A note this far from its staff is hard to read: four or more ledger lines. */
    static constexpr std::int32_t FAR_LEDGERS = 4;

    /** The staff position of a key: seven a octave, C of MIDI octave −1 at 0 (middle C at 28). */
    [[nodiscard]] static std::int32_t staffStep(std::int32_t key);
    /** The ledger lines that key `key` needs on a staff of clef `clef` (0 within the five lines). */
    [[nodiscard]] static std::int32_t ledgerLines(char clef, std::int32_t key);

    /** How hard key `key` is to read in `clef`: its ledger lines, and twenty more where they are FAR_LEDGERS or more. */
    [[nodiscard]] static std::int32_t readingCost(char clef, std::int32_t key);

    /** How many of the notes need FAR_LEDGERS or more ledger lines in `clef`. */
    [[nodiscard]] static std::int64_t farNotes(char clef, std::span<const NoteEvent> notes);

    /**
     * The clef that serves the notes best: the fewest notes far from the
     * staff, then the fewest ledger lines in all, of treble and bass. (The
     * alto and tenor clefs are not chosen: pmxab was seen to crash on an
     * alto staff; nor the octave treble clef, which PMX plays an octave
     * below the written notes.)
     */
    [[nodiscard]] static char choose(std::span<const NoteEvent> notes);

    /**
     * The clef of every measure from 1 to `last` (index 0 stands for measure
     * 1 as well): the clef `home` or treble or bass, the best for the first
     * measures, changed at a bar line
     * only where the measures after it save more than two far notes' worth,
     * so that a staff does not flap between clefs. A note counts in the
     * measure where it starts.
     */
    [[nodiscard]] static std::vector<char> plan(std::span<const NoteEvent> notes, MeterMap& meter,
                                                std::int32_t last, char home);

    /** How many of the notes need FAR_LEDGERS or more ledger lines in the clefs of a plan. */
    [[nodiscard]] static std::int64_t farNotes(const std::vector<char>& plan, std::span<const NoteEvent> notes,
                                               MeterMap& meter);

    /**
     * The plan of a staff whose notes chose `chosen`: that clef at its home
     * where it is treble or bass (else the one of them the notes choose),
     * changed where the music moves.
     */
    [[nodiscard]] static std::vector<char> planStaff(std::span<const NoteEvent> notes, MeterMap& meter,
                                                     std::int32_t last, char chosen);

    /** Gives every track with notes, except the share-marked ones, the clef its notes choose. */
    static void assign(std::span<NoteTrack> tracks);
};

}  // namespace stavix
