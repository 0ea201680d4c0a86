#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "base/Status.h"
#include "cli/TrackJobs.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureTexts.h"
#include "writer/ScoreWriter.h"

namespace stavix {

class KeyMap;
class NoteTrack;
class StaffPlan;

/**
 * The measure texts of every track. Once the conductor maps and the note
 * lists are prepared, every track with notes is cut into measures and its
 * texts are built on its own, the tracks side by side on the track jobs: the
 * work of a track reads only the maps and its note list. (A track without
 * notes is never written: its measures would be rests held until the end of
 * the run, and its segmentation cannot fail.) In M-Tx, where the writer plans
 * a measure as bars that its texts cannot be cut into, the tracks are
 * segmented again with those bars as measures.
 */
class TrackSegmentation {
public:
    /** How often at most the tracks are segmented with bars as measures, the bars too long halved each time. */
    static constexpr int BAR_ROUNDS = 4;

    /** The texts of `tracks`, one (empty until segmented) for each. */
    TrackSegmentation(KeyMap& keys, std::span<NoteTrack> tracks, const StaffPlan& plan, const TrackJobs& jobs,
                      bool mtxMode, std::int32_t numberedTies);
    /** Whether a syncopation that reads whole stays whole (a score to print): see MeasureSegmenter. */
    void keepReadableSyncopations(bool keep) { readableSyncopations_ = keep; }

    /** The texts of the measures as they are, for the writer to bind. */
    [[nodiscard]] std::span<const MeasureTexts> texts() const { return texts_; }

    /**
     * Segments every track from measure `first` to `last` of `meter` for the
     * staves of `writer` (the ties PMX takes depend on the staff's clef, and
     * the two voices of a staff meet in the typesetter's accidentals), then
     * reports every track's import on the console in order, up to the first
     * that failed, whose status it returns. `lastTrackWithNotes`: the last
     * track reported with notes.
     */
    [[nodiscard]] Status segment(ScoreWriter& writer, MeterMap& meter, std::int32_t first, std::int32_t last,
                                 std::ostream& console, std::int32_t& lastTrackWithNotes);

    /**
     * M-Tx: plans the measures that go out as several bars, and where their
     * texts cannot be cut as they stand, segments the tracks again with those
     * bars as measures (a bar whose line still comes out too long halved, and
     * the tracks segmented once more, BAR_ROUNDS times at most); where the
     * bars do not segment, the measures as they are, once more. The writer
     * then holds the texts to write.
     */
    void segmentBars(ScoreWriter& writer, MeterMap& meter, std::int32_t first, std::int32_t last,
                     std::int32_t lastTrackWithNotes);

    /** The texts that the writer writes. */
    [[nodiscard]] std::span<const MeasureTexts> written() const {
        return barredTexts_.empty() ? std::span<const MeasureTexts>(texts_) : barredTexts_;
    }

    /**
     * The meter map `result` with the bars of the barred measures as measures
     * of their own, and in `firstBarOf` the measure of it where each measure
     * of the piece (1 to `last`, and the one after) begins. Only for a map
     * whose changes all fall on bar lines in order of their ticks, and bars of
     * a power of two: false (and nothing made) for another.
     */
    [[nodiscard]] static bool barMeter(MeterMap& meter, const std::vector<ScoreWriter::BarredMeasure>& barred,
                                       std::int32_t last, MeterMap& result, std::vector<std::int32_t>& firstBarOf);

private:
    KeyMap& keys_;
    std::span<NoteTrack> tracks_;
    const StaffPlan& plan_;
    const TrackJobs& jobs_;
    bool mtxMode_;
    std::int32_t numberedTies_;
    bool readableSyncopations_ = false;
    std::vector<std::size_t> worked_;  // the tracks with notes
    std::vector<bool> bassClef_;
    std::vector<bool> paired_;
    std::vector<bool> clefTurns_;
    std::vector<MeasureTexts> texts_;
    MeterMap barredMeter_;
    std::vector<MeasureTexts> barredTexts_;

    std::vector<TrackJobs::Outcome> run(const ScoreWriter& writer, MeterMap& meter, std::vector<MeasureTexts>& into,
                                        std::int32_t first, std::int32_t last) const;
};

}  // namespace stavix
