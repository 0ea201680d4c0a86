#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "track/ClefTurns.h"

namespace stavix {

class MeterMap;
class NoteTrack;

/**
 * The staves of the score, as the writers set them: the instruments from the
 * top of the page down, each with its staves, each staff with the tracks
 * whose notes it holds, its clef, its name and its M-Tx style; and the title.
 * Built once from the tracks, after every stage that prepares them.
 *
 * Every track with notes has a staff, but two neighbouring share-marked
 * tracks share one as its two voices, also where one of them has no notes.
 * PMX finds these pairs walking from the last track up (a marked track pairs
 * with the marked one before it), M-Tx walking from the first down (with the
 * one after it): an odd run of marked tracks leaves its first track alone in
 * PMX and its last in M-Tx. A pair is named after the track its walk meets
 * first, without the share mark and what follows it; a staff of one track
 * keeps the track's name.
 *
 * A staff's clef, without a clef of its own, comes from the mean key offset
 * of its notes: bass below BASS_BELOW, and for a pair the halved sum of its
 * tracks' offsets weighted by their note counts. The score stages give a
 * track a clef of its own (and both tracks of a pair they make of one track,
 * its held and its moving voice), and the staff then follows its clef plan
 * measure by measure; they also brace a keyboard's right hand with the left
 * hand after it, two staves of one instrument (either of them may hold two
 * voices).
 */
class StaffPlan {
public:
    /** The walk that finds the pairs: PMX's from the last track, M-Tx's from the first. */
    enum class Walk { fromLast, fromFirst };

    /** A staff's mean key offset below this gives it the bass clef. */
    static constexpr std::int32_t BASS_BELOW = -3;

    struct Staff {
        /** The tracks whose notes it holds: one, or a pair's two with the later track first. */
        std::vector<std::int32_t> voices;
        /** The clef from the mean key offset: treble 't' or bass 'b'. */
        char meanClef = 't';
        /** With a clef of its own: the clef of every measure (index 0 as measure 1), else empty. */
        std::vector<char> clefs;
        /** A staff of one voice whose notes leap further than a clef holds: its clef changes inside measures. */
        std::vector<ClefTurn> turns;
        std::string name;

        [[nodiscard]] bool paired() const { return voices.size() == 2; }
        [[nodiscard]] bool holds(std::int32_t track) const;
        /** The clef of a measure: its plan's, else the clef of the mean offset. */
        [[nodiscard]] char clefAt(std::int32_t measure) const;
    };

    /** The staves `firstStaff` on of an instrument: one, or a keyboard's two. */
    struct Instrument {
        std::size_t firstStaff = 0;
        std::size_t staffCount = 1;
    };

    /**
     * The plan of the tracks (the conductor track first), walked as `walk`;
     * `meter` places the notes of a staff with a clef of its own in measures.
     */
    [[nodiscard]] static StaffPlan build(std::span<const NoteTrack> tracks, MeterMap& meter, Walk walk);

    [[nodiscard]] const std::vector<Staff>& staves() const { return staves_; }
    [[nodiscard]] const std::vector<Instrument>& instruments() const { return instruments_; }
    [[nodiscard]] std::int32_t staffCount() const { return static_cast<std::int32_t>(staves_.size()); }
    /** The title: the conductor track's name, as the score stages left it. */
    [[nodiscard]] const std::string& title() const { return title_; }

    /** For every track, whether its staff has the bass clef of the mean offsets. */
    [[nodiscard]] std::vector<bool> bassClefTracks() const;
    /** For every track, whether it shares its staff with another. */
    [[nodiscard]] std::vector<bool> pairedTracks() const;
    /** For every track, whether its staff changes clef inside a measure (at the cut places of its text). */
    [[nodiscard]] std::vector<bool> clefTurnTracks() const;

    /**
     * The M-Tx styles: Solo or Bass for a pair, Singer or Bass for a staff by
     * its clef; Keys for a keyboard's two staves and Staff for a staff of
     * another clef are styles that the preamble defines.
     */
    enum class MtxStyle { singer, bass, solo, keys, staff };
    /** The M-Tx style of an instrument whose first written measure is `measure`. */
    [[nodiscard]] MtxStyle mtxStyle(const Instrument& instrument, std::int32_t measure) const;
    /** The style's word: "Singer", "Bass", "Solo", "Keys" or "Staff". */
    [[nodiscard]] static const char* mtxStyleWord(MtxStyle style);

private:
    std::vector<Staff> staves_;
    std::vector<Instrument> instruments_;
    std::string title_;
    std::size_t trackCount_ = 0;
};

}  // namespace stavix
