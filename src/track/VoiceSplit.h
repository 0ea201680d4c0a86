#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "track/NoteTrack.h"

namespace stavix {

class MeterMap;

/**
 * A held note and a moving line of one track written as two voices of its
 * staff, so that the held note is written whole instead of tied into every
 * note that moves under or over it.
 *
 * A note is held where a later note of the track starts while it sounds (a
 * pedal or a held bass, a top note held over repeated notes, a chord held
 * under a melody), or where a note of its own chord ends while it sounds on;
 * the others move. Measure by measure, the measures where writing the held
 * notes apart saves more tied notes than the rests it adds to the two voices
 * are written as two voices: there the held notes take the upper voice where
 * they lie above the moving ones, else the lower; every other measure is one
 * voice, the upper, as before. A note stays in the voice of the measure where
 * it starts.
 */
class VoiceSplit {
public:
    /** A track with fewer notes keeps one voice. */
    static constexpr std::size_t MIN_NOTES = 8;
    /** What a rest that the second voice adds costs, against one tied note saved. */
    static constexpr std::int32_t REST_COST = 1;
    /** The held notes of a measure written apart may keep at most this share of its ties among themselves (1 / N). */
    static constexpr std::int32_t HELD_TIES_SHARE = 2;

    /** The notes of each voice, in start order. */
    struct Voices {
        std::vector<NoteEvent> upper;
        std::vector<NoteEvent> lower;
    };

    /**
     * The notes (in start order) divided between two voices where some
     * measures gain by it, else none.
     */
    [[nodiscard]] static std::optional<Voices> voices(std::span<const NoteEvent> notes, MeterMap& meter);

    /**
     * The tied notes that `notes` would be written with in one voice: for each
     * note that another note's start or end or a bar line cuts, its pieces.
     * (Cuts by a note's value alone, at a beat or into writable values, are
     * not counted: they are the same in one voice and in two.)
     */
    [[nodiscard]] static std::int64_t tiedNotes(std::span<const NoteEvent> notes, MeterMap& meter);

    /**
     * Every track that gains by two voices becomes two tracks that share its
     * staff (both marked as a share of it, under its name, with its clef): the
     * upper voice in its place, the lower right after it. Tracks that already
     * share a staff and the tracks next to them, arpeggio tracks and those set
     * in `oneStaff` keep one voice, and so do a keyboard's hands on braced
     * staves unless `hands`. `from`, where given, holds for each track where it
     * comes from and gets the same for the track made. Returns how many tracks
     * were split.
     */
    static std::int32_t splitTracks(std::vector<NoteTrack>& tracks, MeterMap& meter, const std::vector<bool>& oneStaff,
                                    bool hands, std::vector<std::size_t>* from = nullptr);
};

}  // namespace stavix
