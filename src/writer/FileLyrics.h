#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Status.h"
#include "smf/TimeScale.h"
#include "track/TrackLyrics.h"

namespace stavix {

class LyricsList;
class MeasureTexts;
class MeterMap;
class NoteTrack;
class StaffPlan;
class TrackBuffer;

/**
 * The lyrics that the MIDI file carries, written as M-Tx lyrics lines under
 * the staves whose notes they fall on.
 *
 * A track's syllables belong to its own staff when it has one of its own
 * (not a shared pair); the syllables of a track without notes (a karaoke
 * "Words" track, an engraver's lyrics track) go to the single staff on whose
 * onsets most of them fall, the nearest track before them on equal counts,
 * then the nearest after. Each syllable takes the nearest onset of its staff
 * within LYRIC_TOLERANCE, in order; one that finds none joins the syllable before it.
 *
 * M-Tx gives every note of a lyrics line's staff a syllable, tied notes
 * included, and a note under a slur none. So every measure's line has one
 * word part per note: the syllable sung at its onset, or, for a tied
 * continuation or a note without a syllable, a void part: a further hyphen
 * within a word ("bro--ken"), an extension line after a word ("heart_"), a
 * hard blank "~" before the first syllable of the line. Words joined by
 * hyphens ("Hap-py"); a word that goes on into the next measure ends the line
 * with a hyphen. A measure with no syllable of its own has no line.
 */
class FileLyrics {
public:
    /** Ticks within which a syllable finds its note: a sixteenth. */
    static constexpr std::int32_t LYRIC_TOLERANCE = 240;

    /**
     * Reads the sung text of every track: lyric events, else (in a file named
     * ".kar" or with a karaoke header) the text events of the words.
     */
    [[nodiscard]] Status read(TimeScale scale, std::span<TrackBuffer> buffers, const std::string& inputName);

    [[nodiscard]] bool empty() const;

    /**
     * Follows the tracks where the score stages made other tracks of the
     * file's: `fileTrackOf[k]` is the file track that track k of the score
     * came from (−1: none). The words of a file track that became one track
     * with notes stay with it; those of a track whose notes went to several
     * (its channels, a keyboard's hands) or to none belong to no staff of
     * their own and go where their onsets fall.
     */
    void follow(const std::vector<std::int32_t>& fileTrackOf, std::span<const NoteTrack> tracks);

    /**
     * Appends to `lyrics` one entry for every staff of `plan` in every
     * measure from 1 to `lastMeasure`; an entry that begins with a blank
     * writes nothing. `texts`: the tracks' measure texts.
     */
    void place(LyricsList& lyrics, const StaffPlan& plan, std::span<const NoteTrack> tracks,
               std::span<const MeasureTexts> texts, MeterMap& meter, std::int32_t lastMeasure) const;

    /** What one note group of a measure text is to the lyrics. */
    struct Group {
        bool fresh = true;  // some note of it starts here (no tie arrives at all of them)
        bool sung = true;   // it takes a part of the line (M-Tx: no note under an open slur)
    };
    /**
     * The note groups of a measure text in order, with the ties ("sN") and
     * slurs ("(" ... ")") still open from the measures before.
     */
    static std::vector<Group> groupsOf(std::string_view text, std::vector<std::int32_t>& openTies, std::int32_t& slurs);

    /** The M-Tx lyrics line of one measure: a syllable (or none) for every group; `inWord` carries a word on. */
    static std::string lineOf(const std::vector<Group>& groups, const std::vector<const Syllable*>& sung, bool& inWord);

private:
    std::vector<std::vector<Syllable>> tracks_;
};

}  // namespace stavix
