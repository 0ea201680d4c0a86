#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/Status.h"
#include "notation/NoteQueue.h"
#include "notation/QueueWalk.h"

namespace stavix {

class MeasureStarts;
class NoteTrack;

/**
 * The segmentation of one track: cuts its notes measure by measure into
 * slots of the note queue (notes, chord members, rests, tied pieces, tuplet
 * marks), pass after pass, each pass walking the queue with the QueueWalk.
 */
class MeasureSegmenter {
public:
    MeasureSegmenter() = default;
    MeasureSegmenter(const MeasureSegmenter&) = delete;
    MeasureSegmenter& operator=(const MeasureSegmenter&) = delete;

    /** The measure starts of the track's meter, its notes, and the queue that takes their slots. */
    void bind(MeasureStarts& starts, NoteTrack& noteTrack, NoteQueue& queue);

    [[nodiscard]] Status segmentMeasures(std::int32_t lastMeasure);
    /**
     * The same, and after each measure `finalThrough(k)` with the last measure
     * k whose slots no later measure's passes can change any more (only ever
     * growing): their text can be taken off the queue then, in order.
     */
    [[nodiscard]] Status segmentMeasures(std::int32_t lastMeasure, const std::function<void(std::int32_t)>& finalThrough);
    [[nodiscard]] Status segmentMeasure(std::int32_t measure);
    /**
     * Cuts every unmarked group that begins before tick `before` (all of them
     * by default) and whose value no value digit with dots writes into tied
     * pieces that they do. Only for measures that no later measure's passes
     * change: segmentMeasures runs it on the measures that become final and,
     * after the last measure, on the rest of the measures; the groups after
     * the last measure, which no text takes, stay as they are.
     */
    [[nodiscard]] Status splitUnwritableValues(std::int64_t before = INT64_MAX);
    /** Whether a group closed by `last` is written exactly; `u` gets its largest plain value. */
    static bool writableValue(const NoteSlot& last, std::int32_t& u);

    /**
     * Whether a syncopation that reads whole is left whole: a note of a
     * quarter or a dotted quarter that starts on an eighth off the beat (the
     * e8 e4 e8 of a tune), which the syncopation split would otherwise tie
     * where it passes the middle of the bar.
     */
    void keepReadableSyncopations(bool keep) { keepsReadableSyncopations_ = keep; }
    /** Whether such a note, `value` long from `pos` after the measure start, reads whole. */
    [[nodiscard]] static bool readsWhole(std::int64_t pos, std::int32_t value);

private:
    MeasureStarts* starts_ = nullptr;
    QueueWalk walk_;
    NoteTrack* noteTrack_ = nullptr;
    NoteQueue* queue_ = nullptr;
    std::int32_t measureStart_ = 0;
    bool keepsReadableSyncopations_ = false;
    std::int32_t measureEnd_ = 0;
    // The measure's template slot: a field that a step does not write keeps
    // whatever it last held, within one measure's segmentation.
    NoteSlot template_;
    bool refillNeeded_ = false;  // after the overlap pass: whether the refill pass can find work
    std::vector<NoteSlot*> cutSlots_;  // the group that splitUnwritableValues cuts

    void collectNotes();
    bool leadStep();
    Status fillPass(std::int32_t code);
    NoteSlot* closeAtTrackEnd();
    Status arpeggioPass();
    Status overlapPass();
    Status overlapGroup(NoteSlot* last);
    [[nodiscard]] std::int32_t longestInGroup() const;
    void gapPassAndTail();
    void markTuplets(const NoteSlot* last);
    Status tupletMarksAndCuts(bool& cutsAhead);
    Status tupletMarksAndValueSplits();
    Status syncopationSplit();
    Status valueSplits();
    void splitValue(NoteSlot* last);
    /** Whether the value splits cut the group closed by `last`. */
    [[nodiscard]] static bool cutsValue(const NoteSlot& last);
    [[nodiscard]] bool syncopationPoint(std::int32_t startTick, std::int32_t value, std::int64_t& at) const;
    [[nodiscard]] bool syncopationCut(const NoteSlot& last, std::int64_t& at) const;
    [[nodiscard]] bool tripletCutPoint(const NoteSlot& last, std::int64_t& at) const;
    void splitGroup(std::int64_t at, NoteSlot* last, const std::vector<NoteSlot*>& slots);
    void insertRest(NoteSlot* after, std::int64_t start, std::int32_t code, std::int64_t length);
};

}  // namespace stavix
