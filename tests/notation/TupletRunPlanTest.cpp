#include "notation/TupletRunPlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "notation/NoteQueue.h"
#include "notation/TokenWriter.h"

namespace stavix {
namespace {

struct Group {
    std::int32_t pitch, value, tuplet;
};

// A run as the text meets it: its first group, the groups it takes, and
// whether it is written as planned pieces.
struct TextRun {
    std::size_t first, groups;
    bool pieces;
    bool operator==(const TextRun&) const = default;
};

void PrintTo(const TextRun& r, std::ostream* os) { *os << "{" << r.first << ", " << r.groups << ", " << r.pieces << "}"; }

struct RunCase {
    std::string name;
    std::vector<Group> groups;  // from the measure start on, one slot each
    std::vector<TextRun> runs;
};

// A run takes the groups of one tuplet mark from its first on, and is
// planned in pieces only where PMX would not read its tokens as written;
// the pieces of a plan fill exactly the time of the groups the run takes.
TEST(TupletRunPlan, RunsAndThePiecesThatFillThem) {
    const std::vector<RunCase> cases = {
        {"triplet_eighths", {{60, 320, 3}, {62, 320, 3}, {64, 320, 3}, {65, 960, 0}}, {{0, 3, false}}},
        {"quintuplet_sixteenths", {{60, 192, 5}, {62, 192, 5}, {64, 192, 5}, {65, 192, 5}, {67, 192, 5}}, {{0, 5, false}}},
        {"rests_before_triplets", {{REST_GAP, 320, 3}, {62, 320, 3}, {64, 320, 3}, {65, 960, 0}}, {{0, 3, false}}},
        {"quarter_tied_into_a_triplet_eighth", {{64, 1280, 3}, {65, 320, 3}, {67, 320, 3}, {REST_TAIL, 1920, 0}},
         {{0, 3, true}}},
        // A change of mark ends a run.
        {"quintuplet_after_a_triplet_with_rests",
         {{63, 320, 3}, {REST_FILL, 640, 3}, {REST_GAP, 384, 5}, {64, 192, 5}, {REST_FILL, 384, 5}, {REST_TAIL, 1920, 0}},
         {{0, 2, false}, {2, 3, false}}},
    };
    for (const RunCase& c : cases) {
        NoteQueue queue;
        std::vector<const NoteSlot*> slots;
        std::int32_t at = 0;
        for (const Group& g : c.groups) {
            NoteSlot slot;
            slot.startTick = at;
            slot.pitch = static_cast<std::int16_t>(g.pitch);
            slot.value = slot.lengthTicks = g.value;
            slot.tuplet = static_cast<std::int8_t>(g.tuplet);
            slots.push_back(queue.append(slot));
            at += g.value;
        }
        TokenWriter tokens;
        TupletRunPlan plan;
        plan.bind(queue);
        plan.startMeasure();
        std::vector<TextRun> runs;
        for (std::size_t i = 0; i < slots.size();) {
            plan.beginAt(slots[i], slots[i], 0, 3840, tokens);
            if (!plan.inRun()) {
                ++i;
                continue;
            }
            TextRun run{i, 0, plan.planned()};
            std::int64_t pieceTicks = 0;
            while (plan.piecesLeft()) pieceTicks += plan.takePiece()->ticks;
            for (; plan.inRun(); plan.groupWritten()) ++run.groups;
            std::int64_t runTicks = 0;
            for (std::size_t k = i; k < i + run.groups && k < slots.size(); ++k) runTicks += slots[k]->value;
            if (run.pieces) {
                EXPECT_EQ(pieceTicks, runTicks) << c.name;
            }
            runs.push_back(run);
            i += std::max<std::size_t>(run.groups, 1);
        }
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}

}  // namespace
}  // namespace stavix
