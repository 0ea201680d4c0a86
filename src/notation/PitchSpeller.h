#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace stavix {

/**
 * Spells a key number as a note letter and accidental in the key signature in
 * force, with an accidental memory for the current and the previous measure:
 * an altered note is marked once per measure and octave, and a return to the
 * scale note is marked again, also in the measure after the alteration. The
 * marks are relative to the key signature, as PMX reads them with its "Ar"
 * setting (written in every header): a scale note is the bare letter, "s"
 * raises and "f" lowers it by a half step, "n" restores the signature's note.
 */
class PitchSpeller {
public:
    /** Octave rows of the memory: one for every key number a data byte can carry. */
    static constexpr int OCTAVE_ROWS = 22;
    static constexpr int DEGREES = 7;
    /** The accidental of every letter and octave row: 0, 1 (sharp), -1 (flat) or not known (2). */
    using Memory = std::array<std::array<std::int8_t, DEGREES>, OCTAVE_ROWS>;

    /** Letter and mark of `keyNumber` (1 to 255) under `keySignature`. */
    std::string spell(std::int32_t keyNumber, std::int32_t keySignature);
    /** The same, put at the end of `text`. */
    void appendSpelling(std::string& text, std::int32_t keyNumber, std::int32_t keySignature);

    /**
     * The key number of the written letter without its accidental, whose
     * octave is the written one: 71 for a B sharp of key 72, 72 for a C flat
     * of key 71; the key number itself for other notes.
     */
    static std::int32_t writtenKey(std::int32_t keyNumber, std::int32_t keySignature);
    /** The staff step of the written note: 7 per octave, 0 for the C of the lowest octave. */
    static std::int32_t writtenStep(std::int32_t keyNumber, std::int32_t keySignature);

    /**
     * Writes `keyNumber`, a note of the C major scale, as its natural letter
     * with the mark that makes it natural under `keySignature` ("cf" where
     * the signature has C sharp): for a note whose own letter lies below
     * every octave that the typesetter writes (B sharp of C0). The next note
     * of that letter and octave in the measure is marked, whatever it is.
     */
    void appendNatural(std::string& text, std::int32_t keyNumber, std::int32_t keySignature);

    /** At the start of every measure: the current memory becomes the previous one. */
    void startMeasure();
    /**
     * After a chord that holds two notes of this one's letter and octave:
     * the typesetter's accidental there is not known, so the next note of
     * that letter and octave in the measure is marked, whatever it is.
     */
    void forgetAccidental(std::int32_t keyNumber, std::int32_t keySignature);

    /** The octave of the note last spelled: its written key number / 12 (from 0 to 21 for a data byte). */
    std::int32_t writtenOctave = 0;

    /** The mark the last spelling wrote ('s', 'f' or 'n'), else 0. */
    char writtenMark = 0;
    /**
     * After a spelling of a scale note without mark that is the first note of
     * its letter and octave in the measure: the memory's cell (octave row × 7
     * + letter), else -1. An alteration that the typesetter carries over the
     * bar line from another voice would reach it.
     */
    std::int32_t bareCell = -1;

    /** Whether `spell` marks the note even where the memory holds its accidental ("n" for a scale note). */
    bool markAlways = false;

    Memory currentAccidentals{};
    Memory previousAccidentals{};

    /**
     * Where a measure's text may be cut into bars of its own, a bar line
     * clears the typesetter's accidentals, so a note that leaves its mark out
     * because an earlier one in the measure set it would read otherwise in a
     * later bar. `cutCount` is the number of cut places met so far in the
     * measure, and every alteration keeps the count it was set at. After a
     * `spell` that left a mark out for the memory, `reliedCell` is the
     * memory's cell (octave row × 7 + letter, else -1), `reliedSetAt` the
     * count it was set at and `reliedMark` the mark that it stands for.
     */
    std::int32_t cutCount = 0;
    std::array<std::array<std::int32_t, DEGREES>, OCTAVE_ROWS> setAtCut{};
    std::int32_t reliedCell = -1;
    std::int32_t reliedSetAt = 0;
    char reliedMark = 0;

private:
    std::array<std::array<bool, DEGREES>, OCTAVE_ROWS> seen_{};  // the cells met in the measure
};

}  // namespace stavix
