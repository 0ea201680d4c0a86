/*
 * Joins one track's segmenter and text writer on a shared note queue and table of measure starts,
 * then forwards calls to them.
 */
#include "notation/MeasureNotator.h"

#include "conductor/MeterMap.h"
#include "notation/MeasureGrid.h"

namespace stavix {

void MeasureNotator::bind(MeterMap& meterMap, KeyMap& keyMap, NoteTrack& noteTrack, NoteQueue& queue,
                          std::int32_t numberedTiesFlag) {
    meterMap.rewind();
    starts_.bind(meterMap);
    segmenter_.bind(starts_, noteTrack, queue);
    text_.bind(meterMap, starts_, keyMap, queue);
    tokens.numberedTies = numberedTiesFlag;
}

// A change to only one of the two constants stops the build here.
static_assert(MeasureNotator::SHORTEST_VALUE == MeasureGrid::SHORTEST_VALUE);

// For example, 1000 ticks hold 16 whole units of 60, giving 64 / 16 = 4.
std::int32_t MeasureNotator::largestValue(std::int64_t ticks) { return MeasureGrid::largestValue(ticks); }

std::int32_t MeasureNotator::coarsestGrid(std::int64_t position) { return MeasureGrid::coarsestGrid(position); }

std::int32_t MeasureNotator::buildMeasureText(std::string& out, std::int32_t measure, bool written) {
    // The public flags are copied anew for each measure, so a change after bind still takes
    // effect.
    text_.setOptions(MeasureTextWriter::Options{findCuts, mtxText, sharesStaff});
    return text_.write(out, measure, written);
}

}  // namespace stavix
