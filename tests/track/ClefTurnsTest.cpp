#include "track/ClefTurns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "conductor/MeterMap.h"
#include "track/NoteTrack.h"
#include "track/StaffClef.h"

namespace stavix {
namespace {

constexpr std::int32_t EIGHTH = 480;  // at 960 ticks a quarter

// Eighth notes one after the other from `tick`, eight to a 4/4 measure.
void addLine(std::vector<NoteEvent>& notes, std::int32_t tick, std::initializer_list<std::int32_t> keys) {
    for (const std::int32_t key : keys) {
        notes.push_back(NoteEvent{tick, key, EIGHTH, true});
        tick += EIGHTH;
    }
}

TEST(ClefTurns, TurnsAtABeatOnlyWhereTheMeasureLeapsBeyondItsClef) {
    struct Turn {
        std::int32_t measure;
        std::int32_t tick;
        char clef;
    };
    struct Case {
        const char* what;
        std::vector<NoteEvent> notes;
        std::vector<char> clefs;  // index 0 as measure 1
        std::vector<Turn> turns;
    };
    std::vector<Case> cases;
    {
        // A run of sixteenths down over four octaves in one measure: bass from its third beat on.
        Case c{"a run over four octaves", {}, {'t', 't'}, {{1, 1920, 'b'}}};
        std::int32_t tick = 0;
        for (const std::int32_t key : {96, 91, 88, 84, 79, 76, 72, 67, 60, 55, 52, 48, 43, 40, 36, 31}) {
            c.notes.push_back(NoteEvent{tick, key, EIGHTH / 2, true});
            tick += EIGHTH / 2;
        }
        cases.push_back(c);
    }
    {
        // A hand leaping down for two beats and back: bass for those beats only.
        Case c{"a leap and back", {}, {'t', 't', 't'}, {{1, 960, 'b'}, {1, 2880, 't'}}};
        addLine(c.notes, 0, {76, 79});
        // Two beats of octaves low in the bass.
        for (std::int32_t k = 0; k < 4; ++k) {
            const std::int32_t key = std::vector<std::int32_t>{36, 40, 43, 38}[static_cast<std::size_t>(k)];
            c.notes.push_back(NoteEvent{960 + k * EIGHTH, key, EIGHTH, true});
            c.notes.push_back(NoteEvent{960 + k * EIGHTH, key + 12, EIGHTH, true});
        }
        addLine(c.notes, 2880, {79, 84});
        addLine(c.notes, 3840, {76, 77, 79, 81, 83, 84, 83, 81});
        cases.push_back(c);
    }
    {
        // Low and high notes on alternate beats: a change at every beat would flap; none.
        Case c{"no flapping", {}, {'t', 't'}, {}};
        addLine(c.notes, 0, {38, 40, 79, 81, 36, 38, 81, 83});
        cases.push_back(c);
    }
    {
        // One far note does not pay for a change.
        Case c{"one far note", {}, {'t', 't'}, {}};
        addLine(c.notes, 0, {72, 74, 76, 77, 50, 74, 72, 71});
        cases.push_back(c);
    }
    {
        // A low note held across the third beat keeps the measure in its clef.
        Case c{"a note held across the beat", {}, {'t', 't'}, {}};
        addLine(c.notes, 0, {76, 79, 84, 79});
        c.notes.push_back(NoteEvent{1440, 72, 1920, true});
        addLine(c.notes, 1920, {36, 40, 43, 38});
        cases.push_back(c);
    }
    {
        // Under an octave line the measure keeps its clef.
        Case c{"a measure under an octave line", {}, {'t', 't'}, {}};
        addLine(c.notes, 0, {76, 79, 84, 79, 36, 40, 43, 38});
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        MeterMap meter;
        std::vector<OctaveLine> lines;
        if (std::string(c.what) == "a measure under an octave line") lines = {OctaveLine{}, OctaveLine{1, 30, 40}};
        const std::vector<ClefTurn> turns = ClefTurns::plan(c.notes, meter, c.clefs, lines);
        ASSERT_EQ(turns.size(), c.turns.size()) << c.what;
        for (std::size_t k = 0; k < turns.size(); ++k) {
            EXPECT_EQ(turns[k].measure, c.turns[k].measure) << c.what;
            EXPECT_EQ(turns[k].tick, c.turns[k].tick) << c.what;
            EXPECT_EQ(turns[k].clef, c.turns[k].clef) << c.what;
        }
    }
}

TEST(ClefTurns, ATurnIntoTheNextMeasuresClefSparesItsBarLineChange) {
    // The measure leaps down on its third beat and the next measure is in
    // bass: one turn, the bar line then needs none.
    std::vector<NoteEvent> notes;
    addLine(notes, 0, {72, 74, 76, 77});
    addLine(notes, 1920, {43, 41, 40, 38});
    addLine(notes, 3840, {36, 38, 40, 41, 43, 45, 47, 48});
    MeterMap meter;
    const std::vector<ClefTurn> turns = ClefTurns::plan(notes, meter, {'t', 't', 'b'}, {});
    ASSERT_EQ(turns.size(), 1U);
    EXPECT_EQ(turns[0].clef, 'b');
    EXPECT_EQ(turns[0].tick, 1920);
}

TEST(ClefTurns, OnlyAStaffWithManyFarNotesTurns) {
    // One measure of a leap among many that its clef holds: the staff keeps its plan.
    std::vector<NoteEvent> notes;
    addLine(notes, 0, {76, 79, 84, 79, 36, 40, 43, 38});
    std::vector<char> clefs(2, 't');
    MeterMap meter;
    EXPECT_EQ(ClefTurns::forStaff(notes, meter, clefs, {}).size(), 1U);
    for (std::int32_t m = 1; m < 60; ++m) addLine(notes, m * 3840, {72, 74, 76, 77, 79, 77, 76, 74});
    clefs.assign(61, 't');
    EXPECT_TRUE(ClefTurns::forStaff(notes, meter, clefs, {}).empty());
}

}  // namespace
}  // namespace stavix
