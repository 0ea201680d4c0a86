#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "smf/TimeScale.h"
#include "track/Quantizer.h"
#include "track/ScoreTracks.h"

namespace stavix {

class KeyMap;
class MeterMap;
class NoteTrack;
class TrackBuffer;

/**
 * Makes the tracks read from the file the tracks to write, by the stages
 * that the options ask for, in this order:
 *
 *  1. the key signatures of a staff track, where the conductor track has none
 *     (`trackKeys`): those of the first track with notes that has some;
 *  2. the tracks of a printable score (`score`, ScoreTracks): a track that
 *     plays on several channels split by channel, drum tracks left out
 *     (unless `drums`), the title and the staves named;
 *  3. the quantizer (`quantize`, Quantizer): time and key signatures onto
 *     beats, the notes onto the grids given or chosen;
 *  4. the overlaps of playing taken out of the notes (`trimOverlaps`,
 *     OverlapTrimmer), on the coarsest plain grid given;
 *  5. a keyboard track on two staves where its notes need both clefs
 *     (`score`, HandSplit; never a drum track);
 *  6. every staff the clef of its notes (`score`, StaffClef);
 *  7. the measures that no clef holds written an octave off under octave
 *     lines (`score` in PMX, OctaveLines; never a drum staff);
 *  8. a held note and a moving line of a track as two voices of its staff
 *     (`voices`, VoiceSplit; with `score` never a drum track, and a
 *     keyboard's braced staves only in PMX).
 * Before the quantizer, a piece played with swung eighths is played
 * straight (`swing`, SwingFeel).
 *
 * Each stage reads what the ones before it made: the hands are split from
 * quantized, trimmed notes, the clefs follow the hands, and the two voices
 * of a track keep its clef and octave lines.
 */
class TrackPreparation {
public:
    /** The stages to run; none by default. */
    struct Stages {
        bool trackKeys = false;
        bool score = false;
        bool drums = false;                                 // with `score`: drum tracks kept, as pitched notes
        std::optional<std::vector<QuantizeGrid>> quantize;  // empty: the grids chosen from the music
        bool trimOverlaps = false;
        bool swing = false;
        bool voices = false;
        bool mtx = false;  // the output is M-Tx
    };

    explicit TrackPreparation(Stages stages) : stages_(std::move(stages)) {}

    /**
     * Runs the stages on `tracks`, the notes that the file's track chunks
     * `buffers` gave, and on the conductor maps; the score stages report on
     * the console. Stops at the first stage that fails, with its status.
     */
    [[nodiscard]] Status run(std::span<TrackBuffer> buffers, TimeScale scale, const std::string& stem, MeterMap& meter,
                             KeyMap& keys, std::vector<NoteTrack>& tracks, std::ostream& console);

    /**
     * Where each track made by the score stages comes from in the file, for
     * the words it carries (−1: none); empty when the score stages did not run.
     */
    [[nodiscard]] const std::vector<std::int32_t>& fileTrackOf() const { return fileTrackOf_; }
    /** Whether the piece swung and its swung eighths were played straight. */
    [[nodiscard]] bool swung() const { return swung_; }

private:
    Stages stages_;
    ScoreTracks scoreTracks_;
    std::vector<std::int32_t> fileTrackOf_;
    bool swung_ = false;

    [[nodiscard]] static Status adoptTrackKeys(std::span<TrackBuffer> buffers, TimeScale scale,
                                               std::span<const NoteTrack> tracks, KeyMap& keys);
    void quantize(MeterMap& meter, KeyMap& keys, std::vector<NoteTrack>& tracks) const;
    void trimOverlaps(std::vector<NoteTrack>& tracks) const;
    void swing(const MeterMap& meter, std::vector<NoteTrack>& tracks, std::ostream& console);
    // The hands split and the clefs, octave lines and voices of the score's staves.
    void prepareStaves(MeterMap& meter, std::vector<NoteTrack>& tracks);
};

}  // namespace stavix
