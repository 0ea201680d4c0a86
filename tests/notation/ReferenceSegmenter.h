#pragma once

#include <cstdint>
#include <vector>

#include "base/Status.h"
#include "notation/NoteQueue.h"

namespace stavix {
class MeterMap;
class NoteTrack;
}  // namespace stavix

namespace stavix::test {

/** The measure segmentation that re-walks every earlier measure's slots in every measure. */
class ReferenceSegmenter {
public:
    void bind(MeterMap& meterMap, NoteTrack& noteTrack, NoteQueue& queue);
    [[nodiscard]] Status segmentMeasures(std::int32_t lastMeasure);
    [[nodiscard]] Status segmentMeasure(std::int32_t measure);
    /** The value cuts of the groups that begin before tick `before` (the end of the last measure). */
    [[nodiscard]] Status splitUnwritableValues(std::int64_t before);

private:
    enum class Counting { none, notes, all };
    static constexpr std::size_t MAX_GROUP_SLOTS = 255;

    MeterMap* meterMap_ = nullptr;
    NoteTrack* noteTrack_ = nullptr;
    std::int32_t measureStart_ = 0;
    std::int32_t measureEnd_ = 0;
    NoteQueue* queue_ = nullptr;
    NoteSlot template_;
    std::vector<NoteSlot*> groupSlots_;
    std::vector<NoteSlot*> counted_;

    template <typename Action>
    Status walkGroups(Counting counting, Action action);

    void collectNotes();
    bool leadStep();
    Status fillPass(std::int32_t code);
    NoteSlot* closeAtTrackEnd();
    Status arpeggioPass();
    Status overlapPass();
    void gapPassAndTail();
    Status tupletPass(bool clearPlain);
    Status tripletCut();
    Status syncopationSplit();
    Status valueSplits();
    void splitGroup(std::int64_t at, NoteSlot* last);
    void insertRest(NoteSlot* after, std::int64_t start, std::int32_t code, std::int64_t length);
};

}  // namespace stavix::test
