#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "notation/MeasureNotator.h"

namespace stavix {

/**
 * The note text of one track for every measure of a run, built ahead of the
 * writing: what the track's notator gives for each measure from 1 to the
 * last, the texts of the written measures with their note-group counts, and
 * the notes the token writing prints on the console in each measure. A track
 * never built (one without notes) gives an empty text and no groups.
 */
class MeasureTexts {
public:
    struct Measure {
        std::string_view text;
        std::string_view consoleNotes;
        std::int32_t groups = 0;
        // Where the text may be cut into bars, when the notator finds cut places.
        std::span<const MeasureNotator::TextCut> cuts;
        std::span<const MeasureNotator::TextReliance> reliances;
    };

    /**
     * Takes every measure from 1 to `lastMeasure` off the notator's queue, in
     * order; measures before `startMeasure` are worked through without text.
     */
    void build(MeasureNotator& notator, std::int32_t startMeasure, std::int32_t lastMeasure);

    /**
     * Segments the notator's measures up to `lastMeasure` and takes each
     * measure's text as soon as no later measure can change it, so that the
     * queue holds only the measures still open: the same texts as
     * segmentMeasures and then build. Returns the segmentation's status; the
     * texts are complete only when it is NO_ERROR.
     */
    [[nodiscard]] Status segmentAndBuild(MeasureNotator& notator, std::int32_t startMeasure, std::int32_t lastMeasure);

    /** Measure `measure` (counted from 1); the text is empty unless it is written. */
    [[nodiscard]] Measure measure(std::int32_t measure) const;

    /** The notes below C0 that the written measures write an octave up. */
    [[nodiscard]] std::int64_t notesRaised() const { return notesRaised_; }

    /**
     * The two tracks of a staff: `first` is the voice written first where
     * both have notes in a measure, and one that has notes alone is the
     * staff's only voice. PMX carries an accidental over the bar line from a
     * voice's last bar into its next one; where a voice holds the other
     * track than in the bar before, an alteration there reaches notes that
     * this track's own accidental memory left unmarked: those notes are
     * given a natural.
     */
    static void shareCarriedAccidentals(MeasureTexts& first, MeasureTexts& second);

private:
    void begin(std::int32_t startMeasure, std::int32_t lastMeasure);
    void add(MeasureNotator& notator, std::int32_t measure, std::ostringstream& console);
    void finish();

    struct Notes {
        std::int32_t measure;
        std::size_t end;
    };

    std::int32_t startMeasure_ = 1;
    std::string text_;
    std::vector<std::size_t> textEnds_;  // per written measure, from startMeasure_ on
    std::vector<std::int32_t> groups_;
    std::string notes_;
    std::vector<Notes> noteEnds_;  // only the measures that print notes, in order
    std::string measureText_;      // the text of the measure being taken
    std::vector<std::uint32_t> beamsAt_;  // where forced beams went into it
    // With cut places: those of every written measure and its notes that
    // lean on an accidental, and where each measure's end.
    std::vector<MeasureNotator::TextCut> cuts_;
    std::vector<std::size_t> cutEnds_;
    std::vector<MeasureNotator::TextReliance> reliances_;
    std::vector<std::size_t> relianceEnds_;
    mutable std::size_t noteHint_ = 0;  // where `measure` last found its place in noteEnds_
    // Per written measure of a track that shares its staff: the memory
    // cells altered at its end, and its notes written without mark (a cell
    // and the place for a natural).
    std::vector<std::uint16_t> alteredCells_;
    std::vector<std::size_t> alteredEnds_;
    std::vector<MeasureNotator::TextReliance> bareNotes_;
    std::vector<std::size_t> bareEnds_;
    std::int64_t notesRaised_ = 0;

    [[nodiscard]] std::span<const std::uint16_t> alteredCells(std::size_t index) const;
    [[nodiscard]] std::span<const MeasureNotator::TextReliance> bareNotes(std::size_t index) const;
    // Puts a natural at each of `places` (each a measure index and an
    // offset in its text, in order) and moves what lies after them.
    void insertNaturals(const std::vector<std::pair<std::size_t, std::uint32_t>>& places);
};

}  // namespace stavix
