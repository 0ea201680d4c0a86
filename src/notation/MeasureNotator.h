#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/Status.h"
#include "notation/MeasureSegmenter.h"
#include "notation/MeasureStarts.h"
#include "notation/MeasureTextWriter.h"
#include "notation/NoteQueue.h"
#include "notation/TokenWriter.h"

namespace stavix {

class KeyMap;
class MeterMap;
class NoteTrack;

/**
 * Per track: the segmentation of its notes into measures of slots
 * (MeasureSegmenter, walking the queue with a QueueWalk) and the note text of
 * each measure (MeasureTextWriter, with its token writer), on one note queue
 * and with one table of measure starts.
 */
class MeasureNotator {
public:
    using TextCut = MeasureTextWriter::TextCut;
    using TextReliance = MeasureTextWriter::TextReliance;
    /** The shortest plain value (a 64th), in ticks. */
    static constexpr std::int32_t SHORTEST_VALUE = 60;

    MeasureNotator() = default;
    MeasureNotator(const MeasureNotator&) = delete;
    MeasureNotator& operator=(const MeasureNotator&) = delete;

    void bind(MeterMap& meterMap, KeyMap& keyMap, NoteTrack& noteTrack, NoteQueue& queue, std::int32_t numberedTies);
    /** Where the triplet notes of the measure pass are printed; none by default. */
    void setConsole(std::ostream& console) { text_.tokens().setConsole(console); }

    [[nodiscard]] Status segmentMeasures(std::int32_t lastMeasure) { return segmenter_.segmentMeasures(lastMeasure); }
    /** See MeasureSegmenter::segmentMeasures. */
    [[nodiscard]] Status segmentMeasures(std::int32_t lastMeasure, const std::function<void(std::int32_t)>& finalThrough) {
        return segmenter_.segmentMeasures(lastMeasure, finalThrough);
    }
    [[nodiscard]] Status segmentMeasure(std::int32_t measure) { return segmenter_.segmentMeasure(measure); }
    [[nodiscard]] Status splitUnwritableValues(std::int64_t before = INT64_MAX) {
        return segmenter_.splitUnwritableValues(before);
    }

    /** Whether a group closed by `last` is written exactly; `u` gets its largest plain value. */
    static bool writableValue(const NoteSlot& last, std::int32_t& u) { return MeasureSegmenter::writableValue(last, u); }
    /** See MeasureGrid. */
    static std::int32_t largestValue(std::int64_t ticks);
    static std::int32_t coarsestGrid(std::int64_t position);

    /**
     * Takes the measure's slots off the queue and, when `written`, puts their
     * text in `out`; returns the number of groups that close with a note.
     */
    std::int32_t buildMeasureText(std::string& out, std::int32_t measure, bool written);
    /** Of the last measure built: see MeasureTextWriter. */
    [[nodiscard]] const std::vector<TextCut>& cuts() const { return text_.cuts(); }
    [[nodiscard]] const std::vector<TextReliance>& reliances() const { return text_.reliances(); }
    [[nodiscard]] const std::vector<TextReliance>& bareNotes() const { return text_.bareNotes(); }
    /** Whether a measure's text is a whole-measure rest alone, which every bar of it repeats. */
    [[nodiscard]] static bool restsWhole(std::string_view text) { return MeasureTextWriter::restsWhole(text); }

    // What the driver sets before the first measure is built.
    /** Whether buildMeasureText finds the cut places of written measures. */
    bool findCuts = false;
    /** Whether the text is M-Tx, which prepmx reads before PMX. */
    bool mtxText = false;
    /** Whether the track shares its staff with another: bareNotes are listed only then. */
    bool sharesStaff = false;
    /** Whether a syncopation that reads whole stays whole: see MeasureSegmenter. */
    void keepReadableSyncopations(bool keep) { segmenter_.keepReadableSyncopations(keep); }

private:
    MeasureStarts starts_;  // asked for by both
    MeasureSegmenter segmenter_;
    MeasureTextWriter text_;

public:
    /** The token writing of this track's measures, with its state. */
    TokenWriter& tokens = text_.tokens();
};

}  // namespace stavix
