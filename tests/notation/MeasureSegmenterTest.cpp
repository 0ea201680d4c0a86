#include "notation/MeasureSegmenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "conductor/MeterMap.h"
#include "notation/MeasureStarts.h"
#include "notation/NoteQueue.h"
#include "track/NoteTrack.h"

namespace stavix {
namespace {

// (start, pitch, value, length, tieStart, tieEnd, tuplet) of each slot that begins before `before`.
using Row = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

std::vector<Row> rows(const NoteQueue& queue, std::int64_t before = INT64_MAX) {
    std::vector<Row> out;
    for (const NoteSlot* s = queue.first(); s != queue.sentinel() && s->startTick < before; s = s->next)
        out.emplace_back(s->startTick, s->pitch, s->value, s->lengthTicks, s->tieStart, s->tieEnd, s->tuplet);
    return out;
}

struct Segmented {
    MeterMap meter;
    MeasureStarts starts;
    NoteTrack track;
    NoteQueue queue;
    MeasureSegmenter segmenter;

    Segmented() {
        meter.append(4 * 3840, 3, 2);  // from measure 5 on, 3/4
        starts.bind(meter);
    }
    void bind() { segmenter.bind(starts, track, queue); }
};

// Only the groups that begin before the given tick are cut, and each
// piece of a cut is tested in turn: 600 ticks are an eighth and a 32nd.
TEST(MeasureSegmenter, CutsUnwritableValuesBeforeATickOnly) {
    Segmented s;
    s.bind();
    for (const std::int32_t start : {0, 1560}) {
        NoteSlot slot;
        slot.startTick = start;
        slot.pitch = 60;
        slot.value = slot.lengthTicks = 1560;
        s.queue.append(slot);
    }
    ASSERT_EQ(s.segmenter.splitUnwritableValues(1000), NO_ERROR);
    const std::vector<Row> expected = {{0, 60, 960, 960, TIE_SPLIT, 0, 0},
                                       {960, 60, 480, 480, TIE_SPLIT, TIE_SPLIT, 0},
                                       {1440, 60, 120, 120, 0, TIE_SPLIT, 0},
                                       {1560, 60, 1560, 1560, 0, 0, 0}};
    EXPECT_EQ(rows(s.queue), expected);
}

// A measure reported final keeps its slots, as they were then, to the end
// of the run: syncopations, notes held over bar lines, triplets and a
// change of meter among them.
TEST(MeasureSegmenter, FinalMeasuresKeepTheirSlots) {
    Segmented s;
    std::int32_t t = 0;
    for (std::int32_t i = 0; i < 60; ++i) {
        const std::int32_t length = (i % 7 == 3) ? 2880 : (i % 5 == 1) ? 320 : (i % 3 == 0) ? 480 : 1440;
        s.track.openNote(t, 60 + (i * 5) % 17);
        s.track.closeNote(t + length, 60 + (i * 5) % 17);
        t += (i % 5 == 1) ? 320 : (i % 4 == 2) ? 720 : 960;
    }
    s.track.endTick = t + 3840;
    const std::int32_t last = s.meter.lastMeasureBefore(s.track.endTick);
    s.bind();
    std::vector<std::pair<std::int32_t, std::vector<Row>>> finals;
    ASSERT_EQ(s.segmenter.segmentMeasures(last, [&](std::int32_t k) {
        finals.emplace_back(k, rows(s.queue, s.starts.end(k)));
    }), NO_ERROR);
    ASSERT_GE(finals.size(), 2U);
    EXPECT_LT(finals.front().first, finals.back().first);
    for (const auto& [k, slots] : finals) EXPECT_EQ(rows(s.queue, s.starts.end(k)), slots) << "measure " << k;
}

}  // namespace
}  // namespace stavix
