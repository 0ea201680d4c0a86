#include "notation/MeasureGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace stavix {
namespace {

// Where the syncopation split cuts a group, counted from the measure start:
// a group off the beat that runs over the next place one grid level
// stronger than its start, where that place is two levels stronger, is cut
// there, also before the measure start; a group on the beat, or one that
// ends at that place, is not.
TEST(MeasureGrid, SyncopationOffset) {
    struct Case {
        std::int64_t pos;
        std::int32_t value;
        bool cut;
        std::int64_t offset;
    };
    const std::vector<Case> cases = {
        {1440, 960, true, 480},   // off the second beat, over the half bar
        {1440, 480, false, 0},    // ends on the half bar
        {480, 1920, false, 0},    // the beat after it is only one level stronger
        {960, 1920, false, 0},    // on the beat
        {720, 960, true, 240},    // a sixteenth before the second beat
        {0, 7680, false, 0},      // the bar line
        // Before the measure start the count of places truncates toward
        // zero: a group a beat and a half before it is cut at the bar line.
        {-1440, 1920, true, 1440},
        {-1440, 1440, false, 0},
        {90, 3840, false, 0},  // off the 64th grid
    };
    for (const Case& c : cases) {
        std::int64_t offset = 0;
        EXPECT_EQ(MeasureGrid::syncopationOffset(c.pos, c.value, offset), c.cut) << c.pos << " " << c.value;
        if (c.cut) {
            EXPECT_EQ(offset, c.offset) << c.pos << " " << c.value;
        }
    }
}

}  // namespace
}  // namespace stavix
