#include "notation/QueueWalk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "conductor/MeterMap.h"
#include "notation/MeasureGrid.h"
#include "notation/MeasureStarts.h"
#include "notation/NoteQueue.h"

namespace stavix {
namespace {

// A queue in 4/4 with a walk over it; slots are added in order.
struct Walked {
    MeterMap meter;
    MeasureStarts starts;
    NoteQueue queue;
    QueueWalk walk;

    Walked() {
        starts.bind(meter);
        walk.bind(queue, starts);
    }

    NoteSlot* add(std::int32_t start, std::int32_t pitch, std::int32_t value) {
        NoteSlot slot;
        slot.startTick = start;
        slot.pitch = static_cast<std::int16_t>(pitch);
        slot.value = value;
        slot.lengthTicks = value;
        return queue.append(slot);
    }

    void begin(std::int32_t measure) {
        walk.beginMeasure(measure, starts.start(measure), starts.end(measure));
        walk.coverQueue();
        walk.wakeSettledGroups();
    }

    // The start ticks of the groups that one pass walks in the measure begun, with their slot counts.
    std::vector<std::pair<std::int32_t, std::size_t>> groups() {
        std::vector<std::pair<std::int32_t, std::size_t>> seen;
        const Status status = walk.walkGroups(QueueWalk::Counting::none, [&](NoteSlot* last) {
            seen.emplace_back(last != nullptr ? last->startTick : -1, walk.group().size());
            return NO_ERROR;
        });
        EXPECT_EQ(status, NO_ERROR);
        return seen;
    }
};

using Groups = std::vector<std::pair<std::int32_t, std::size_t>>;

// A group is a note's slot with the chord members before it; the walk ends
// at the first group that begins at the measure's end.
TEST(QueueWalk, WalksTheGroupsUpToTheMeasureEnd) {
    Walked w;
    w.add(0, 60, 0);
    w.add(0, 64, 1920);
    w.add(1920, 62, 1920);
    w.add(3840, 60, 3840);
    w.begin(1);
    EXPECT_EQ(w.groups(), (Groups{{0, 2}, {1920, 1}}));
}

// Groups that a measure's passes walked and left as they were settle, and
// so do the groups of the measure that no pass would change again: the
// passes of the next measure walk only what can still change. A note that a
// pass has left shorter than its group's value stays in the walk.
TEST(QueueWalk, GroupsLeftUnchangedAreNotWalkedAgain) {
    Walked w;
    for (std::int32_t t = 0; t < 3 * 3840; t += 960) w.add(t, 60 + (t / 960) % 5, 960);
    w.begin(1);
    EXPECT_EQ(w.groups().size(), 4U);
    w.walk.settleGroups();

    w.begin(2);
    Groups second = w.groups();
    ASSERT_EQ(second.size(), 4U);
    EXPECT_EQ(second.front().first, 3840) << "measure 1 settled";
    // A pass shortens the second quarter of measure 2.
    const Status status = w.walk.walkGroups(QueueWalk::Counting::none, [&](NoteSlot* last) {
        if (last == nullptr || last->startTick != 4800) return NO_ERROR;
        last->lengthTicks = 480;
        w.walk.touch(last);
        return NO_ERROR;
    });
    EXPECT_EQ(status, NO_ERROR);
    w.walk.settleGroups();

    w.begin(3);
    Groups third = w.groups();
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(third, (Groups{{4800, 1}, {7680, 1}, {8640, 1}, {9600, 1}, {10560, 1}}));
}

// The settled groups that a measure start can wake are found by the start's
// distance to them modulo a whole note: the syncopation split itself,
// tested at every distance on the 64th grid over four whole notes, agrees.
TEST(QueueWalk, WakesAGroupExactlyWhereTheSyncopationSplitCutsIt) {
    const std::vector<std::int32_t> values = {60, 120, 480, 900, 960, 1440, 1920, 2880, 3840, 7680, TICK_MAX};
    for (std::int64_t distance = 1; distance <= 4 * TICKS_PER_WHOLE; ++distance) {
        if (distance % MeasureGrid::UNIT != 0 && distance % 45 != 0) continue;
        for (const std::int32_t value : values) {
            std::int64_t offset = 0;
            const bool cut = MeasureGrid::syncopationOffset(-distance, value, offset);
            EXPECT_EQ(QueueWalk::wakes(distance, value), cut) << distance << " " << value;
        }
    }
}

// Where the measure starts of the run are known, the measures at the front
// of the queue whose groups all settled and never wake become final, in order.
TEST(QueueWalk, MeasuresBecomeFinalOnceTheirGroupsSettle) {
    Walked w;
    for (std::int32_t t = 0; t < 5 * 3840; t += 960) w.add(t, 60 + (t / 960) % 3, 960);
    w.walk.beginRun(5, true);
    std::vector<std::int32_t> finals;
    for (std::int32_t m = 1; m <= 5; ++m) {
        w.begin(m);
        w.groups();
        w.walk.settleGroups();
        finals.push_back(w.walk.advanceFinalMeasure());
    }
    for (std::size_t i = 0; i < finals.size(); ++i) {
        EXPECT_LT(finals[i], static_cast<std::int32_t>(i) + 1) << "never the measure just segmented";
        if (i > 0) {
            EXPECT_GE(finals[i], finals[i - 1]);
        }
    }
    EXPECT_GE(finals.back(), 3);
}

}  // namespace
}  // namespace stavix
