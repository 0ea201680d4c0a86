#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"
#include "notation/NoteQueue.h"
#include "track/NoteTrack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace stavix {
namespace {

class MeasureNotatorTextBuild : public ::testing::Test {
protected:
    void SetUp() override {
        notator.bind(meter, keys, track, queue, 1);
        notator.setConsole(console);
    }

    void add(std::int32_t startTick, std::int32_t pitch, std::int32_t value, std::int32_t tuplet = 0,
             std::int32_t tieStart = 0, std::int32_t tieEnd = 0) {
        NoteSlot slot;
        slot.startTick = startTick;
        slot.pitch = pitch;
        slot.value = value;
        slot.lengthTicks = value;
        slot.tuplet = tuplet;
        slot.tieStart = tieStart;
        slot.tieEnd = tieEnd;
        queue.append(slot);
        queue.rewind();
    }

    std::string build(std::int32_t measure, std::int32_t expectedCount) {
        std::string out = "left over";
        EXPECT_EQ(notator.buildMeasureText(out, measure, true), expectedCount) << "measure " << measure;
        return out;
    }

    MeterMap meter;
    KeyMap keys;
    NoteTrack track;
    NoteQueue queue;
    MeasureNotator notator;
    std::ostringstream console;
};

TEST_F(MeasureNotatorTextBuild, RestsAreWrittenButNotCounted) {
    add(0, REST_LEAD, 1920);
    add(1920, REST_FILL, 1920);
    add(3840, REST_MEASURE, 3840);
    EXPECT_EQ(build(1, 0), "r2 r2 ");
    EXPECT_EQ(build(2, 0), "rp ");
    EXPECT_TRUE(queue.empty());
}

TEST_F(MeasureNotatorTextBuild, ChordPutsItsClosingNoteFirstAndMembersInReverse) {
    add(0, 64, 0);
    add(0, 67, 0);
    add(0, 60, 960);
    EXPECT_EQ(build(1, 1), "c44 zg4 ze4 ");
    EXPECT_TRUE(queue.empty());
}

// PMX reads no octave digit 0 in a chord note: such a note is placed by
// octave marks from the note written before it (texts checked with pmxab's
// MIDI output: 33 21, 45 21, 24 23, 33 24 21).
TEST_F(MeasureNotatorTextBuild, ChordNoteInOctaveZeroIsPlacedByMarks) {
    add(0, 21, 0);
    add(0, 33, 3840);
    add(3840, 21, 0);
    add(3840, 45, 3840);
    add(7680, 23, 0);
    add(7680, 24, 3840);
    add(11520, 21, 0);
    add(11520, 24, 0);
    add(11520, 33, 3840);
    EXPECT_EQ(build(1, 1), "a01 za- ");
    EXPECT_EQ(build(2, 1), "a02 za-- ");
    EXPECT_EQ(build(3, 1), "c01 zb ");
    EXPECT_EQ(build(4, 1), "a01 zc1 za ");
}

TEST_F(MeasureNotatorTextBuild, UnwrittenMeasureConsumesItsSlotsAndCarriesTheState) {
    add(0, 61, 960);
    add(960, 64, 2880, 0, 1, 0);
    add(3840, 64, 960, 0, 0, 1);
    add(4800, 60, 2880);
    std::string out = "left over";
    EXPECT_EQ(notator.buildMeasureText(out, 1, false), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(queue.current()->startTick, 3840);
    EXPECT_EQ(notator.tokens.tieSlots[1], 64);
    // The tie ends with the number the silent measure took; 60 follows the 61 before it.
    EXPECT_EQ(build(2, 2), "e44 s1 cn2d4 ");
    EXPECT_EQ(notator.tokens.tieSlots[1], 0);
}

// PMX carries the accidentals of a bar into the next one where the key
// changes at its bar line (checked with pmxab's MIDI output: "fs04 / K+0+2
// f04" plays a G), so the scale note after an alteration of its letter is
// marked there as after any alteration: "fn04" is the key's F sharp.
TEST_F(MeasureNotatorTextBuild, KeyIsTheOneInForceAtTheMeasureStart) {
    keys.append(100, 2, 0);
    add(0, 66, 3840);
    add(3840, 66, 3840);
    add(7680, 66, 3840);
    EXPECT_EQ(build(1, 1), "fs04 ");
    EXPECT_EQ(build(2, 1), "fn04 ");
    EXPECT_EQ(build(3, 1), "f04 ");
}

TEST_F(MeasureNotatorTextBuild, ChordMemberAtTheEndOfTheQueueStandsAlone) {
    add(0, 60, 960);
    add(960, 64, 0);
    EXPECT_EQ(build(1, 1), "c44 ze4 ");
    EXPECT_TRUE(queue.empty());
}

TEST_F(MeasureNotatorTextBuild, OnlyTheFirstSlotOfAGroupIsComparedWithTheMeasureEnd) {
    add(100, 62, 960);
    add(3000, 60, 0);
    add(3900, 64, 960);
    add(4000, 67, 960);
    add(8000, 69, 960);
    EXPECT_EQ(build(1, 2), "d44 e44 zc4 ");
    EXPECT_EQ(queue.current()->pitch, 67);
    // Measure 3 begins at 7680: the slot left before it is taken all the same.
    EXPECT_EQ(build(3, 2), "g44 a44 ");
}

// PMX hangs a "z" chord note on the last main note before it, so a rest
// cannot carry one: the note just before the rest takes the rest's value.
TEST_F(MeasureNotatorTextBuild, RestWithChordNotesGivesItsValueToTheLastOfThem) {
    add(0, 76, 0);  // a zero-length note on its own over a fill rest
    add(0, REST_FILL, 960);
    add(960, 64, 0);  // two zero-length notes: the later one closes the chord
    add(960, 67, 0);
    add(960, REST_FILL, 960);
    add(1920, 60, 960, 0, 1, 0);
    add(2880, 60, 0, 0, 0, 1);  // a held note tied through a gap rest
    add(2880, REST_GAP, 960);
    EXPECT_EQ(build(1, 4), "e45 g44 ze4 c44 s1 c44 s1 ");
    EXPECT_EQ(notator.tokens.tieSlots[1], 0);
    EXPECT_TRUE(queue.empty());
}

// Checked with pmxab's MIDI output: "c44x3D d4" plays c for two thirds of a
// quarter and d for one third.
TEST_F(MeasureNotatorTextBuild, TripletQuarterBeforeATripletEighthIsADoubledEighth) {
    add(0, 60, 640, 3);
    add(640, 62, 320, 3);
    add(960, 64, 0, 3);  // a chord of a triplet quarter and a triplet eighth, then an eighth
    add(960, 67, 640, 3);
    add(1600, 65, 320, 3);
    add(1920, 67, 640, 3);  // the last note of the measure: nothing follows within it
    add(2560, 69, 640, 3);
    add(3200, 71, 640, 3);
    add(3840, 72, 320, 3);  // the next measure's first note is no reason to double
    add(4160, 74, 640, 3);
    EXPECT_EQ(build(1, 7), "c44x3D d4 g44x3D ze4 f4 g24x3 a4 b4 ");
    EXPECT_EQ(build(2, 2), "c45x3 d5D ");
}

TEST_F(MeasureNotatorTextBuild, TupletTokensAreAlwaysSeparated) {
    // A triplet chord: the member gets no value and no blank of its own.
    add(0, 60, 0, 3);
    add(0, 64, 320, 3);
    add(320, 62, 320, 3);
    add(640, 64, 320, 3);
    add(960, 65, 960);
    // A tied triplet: the tie mark ends the token.
    add(1920, 60, 320, 3, 1, 0);
    add(2240, 60, 320, 3, 0, 1);
    add(2560, 62, 320, 3);
    EXPECT_EQ(build(1, 7), "e44x3 zc4 d4 e4 f44 c44x3  s1 c4  s1 d4 ");
    EXPECT_EQ(console.str(), "320*320:2 320*320:2 ");
}

TEST_F(MeasureNotatorTextBuild, TripletMarkedMeasureRestEndsWithABlank) {
    add(0, REST_MEASURE, 3840, 3);
    add(3840, REST_MEASURE, 960, 3);
    add(4800, 60, 2880);
    EXPECT_EQ(build(1, 0), "rp ");
    EXPECT_EQ(build(2, 1), "rp c2d4 ");
}

TEST_F(MeasureNotatorTextBuild, QuintupletSixteenthsAreSeparatedAndMarkedOnce) {
    std::int32_t tick = 0;
    for (const std::int32_t pitch : {60, 62, 64, 65, 67}) {
        add(tick, pitch, 192, 5);
        tick += 192;
    }
    EXPECT_EQ(build(1, 5), "c44x5 d4 e4 f4 g4 ");
    EXPECT_EQ(console.str(), "");
}

TEST_F(MeasureNotatorTextBuild, LongMeasureTextIsNotCut) {
    for (int i = 0; i < 300; ++i) add(0, 60, 0);
    add(0, 60, 960);
    std::string expected = "c44 ";
    for (int i = 0; i < 300; ++i) expected += "zc4 ";
    EXPECT_EQ(build(1, 1), expected);
}

// PMX hangs a chord note's accidental on the other notes of its letter and
// octave (checked with pmxab's MIDI output: "g44 zgs4" plays two G sharps):
// a chord of G and G sharp marks both, and the next G sharp is marked again.
TEST_F(MeasureNotatorTextBuild, ChordNotesOfOneLetterAndOctaveAreAllMarked) {
    // A unison is no clash.
    add(0, 67, 0);
    add(0, 67, 3840);
    EXPECT_EQ(build(1, 1), "g04 zg4 ");
    add(3840, 67, 0);
    add(3840, 68, 960);
    add(4800, 68, 960);
    add(5760, 67, 960);
    add(6720, 68, 960);
    EXPECT_EQ(build(2, 4), "gs44 zgn4 gs44 gn44 gs44 ");
}

// Where M-Tx may cut a measure into bars: at a group after a plain one or
// where a run of tuplets closes, not inside the run; the notes that leave
// out a sharp written earlier in the measure are listed with where it goes.
TEST_F(MeasureNotatorTextBuild, CutPlacesAndNotesLeaningOnAnAccidental) {
    notator.findCuts = true;
    add(0, 66, 960);
    add(960, 60, 320, 3);
    add(1280, 62, 320, 3);
    add(1600, 64, 320, 3);
    add(1920, 66, 0);  // a chord member that leans on the sharp
    add(1920, 69, 960);
    add(2880, 66, 960);
    const std::string text = build(1, 6);
    EXPECT_EQ(text, "fs44 c44x3 d4 e4 a44 zf4  f44 ");
    std::vector<std::pair<std::int32_t, std::uint32_t>> cuts;
    for (const MeasureNotator::TextCut& c : notator.cuts()) cuts.emplace_back(c.tick, c.offset);
    const std::vector<std::pair<std::int32_t, std::uint32_t>> expected = {{960, 5}, {1920, 17}, {2880, 26}};
    EXPECT_EQ(cuts, expected);
    ASSERT_EQ(notator.reliances().size(), 2U);
    EXPECT_EQ(text.substr(notator.reliances()[0].offset - 1, 1), "f");
    EXPECT_EQ(notator.reliances()[0].offset, 23U);
    EXPECT_EQ(notator.reliances()[1].offset, 27U);
    for (const MeasureNotator::TextReliance& r : notator.reliances()) {
        EXPECT_EQ(r.setAt, 0) << "the sharp stands before the first cut";
        EXPECT_EQ(r.mark, 's');
        EXPECT_EQ(r.cell, notator.reliances()[0].cell);
    }
    EXPECT_FALSE(MeasureNotator::restsWhole(text));

    add(3840, REST_MEASURE, 3840);
    const std::string rest = build(2, 0);
    EXPECT_EQ(rest, "rp ");
    EXPECT_TRUE(notator.cuts().empty());
    EXPECT_TRUE(notator.reliances().empty());
    EXPECT_TRUE(MeasureNotator::restsWhole(rest));

    // Without tie numbers a tied note begins with its slur: the mark still goes after the letter.
    notator.tokens.numberedTies = 0;
    add(7680, 66, 960);
    add(8640, 66, 960, 0, 1, 0);
    add(9600, 66, 1920, 0, 0, 1);
    const std::string tied = build(3, 3);
    EXPECT_EQ(tied, "fs44  ( f44 f24 )  ");
    ASSERT_EQ(notator.reliances().size(), 2U);
    EXPECT_EQ(tied.substr(notator.reliances()[0].offset - 1, 1), "f");
    EXPECT_EQ(notator.reliances()[0].offset, 9U);
    EXPECT_EQ(notator.reliances()[1].offset, 13U);
}

TEST_F(MeasureNotatorTextBuild, NoCutPlacesWithoutTheirSearch) {
    add(0, 66, 960);
    add(960, 66, 960);
    const std::string text = build(1, 2);
    EXPECT_EQ(text, "fs44 f44 ");
    EXPECT_TRUE(notator.cuts().empty());
    EXPECT_TRUE(notator.reliances().empty());
    EXPECT_FALSE(MeasureNotator::restsWhole(text));
}

// Runs of tuplets that token by token would not read as written, planned by
// position (every text checked with pmxab and its MIDI output): spans of 3
// or 5 units on the plain grid, plain values between them, one rest for a
// span of rests only, and a stem direction on a quintuplet's only note at
// its edge. A slot is start, pitch (below 0 a rest), value, tuplet mark.
TEST(MeasureNotatorTextPlan, TupletRunsAreWrittenAsPmxReadsThem) {
    struct Slot {
        std::int32_t start;
        std::int32_t pitch;
        std::int32_t value;
        std::int32_t tuplet;
    };
    struct PlanCase {
        const char* what;
        std::vector<Slot> slots;
        std::string text;
    };
    const PlanCase cases[] = {
        {"a quintuplet after a triplet with rests: no tuplet left open",
         {{0, 63, 320, 3}, {320, REST_FILL, 640, 3}, {960, REST_GAP, 384, 5}, {1344, 64, 192, 5},
          {1536, REST_FILL, 384, 5}, {1920, REST_TAIL, 1920, 0}},
         "ef44x3 rD r4x5D en4 rD r2 "},
        {"a rest from the plain grid onto a triplet position",
         {{0, REST_LEAD, 960, 0}, {960, 61, 120, 0}, {1080, REST_FILL, 200, 3}, {1280, 71, 160, 3},
          {1440, REST_FILL, 480, 0}, {1920, REST_TAIL, 1920, 0}},
         "r4 cs34 r3 r1x3 b4D r8 r2 "},
        {"a quarter tied into a triplet eighth",
         {{0, 64, 1280, 3}, {1280, 65, 320, 3}, {1600, 67, 320, 3}, {1920, REST_TAIL, 1920, 0}},
         "e44 s1 e44x3  s1 f4 g4 r2 "},
        {"silence from the plain grid is written plain, a tuplet of rests as one rest",
         {{0, REST_LEAD, 3200, 3}, {3200, 69, 80, 3}, {3280, REST_TAIL, 560, 3}},
         "r2d r1 r1x3 a4 r r8 "},
        {"a quintuplet's only note first among rests",
         {{0, 60, 48, 5}, {48, REST_FILL, 3792, 5}},
         "c14ux5 rD rD r1 r8 r4 r2 "},
        {"a quintuplet's only note last among rests",
         {{0, REST_LEAD, 192, 5}, {192, 76, 48, 5}, {240, REST_TAIL, 240, 0}, {480, REST_TAIL, 480, 0},
          {960, REST_TAIL, 960, 0}, {1920, REST_TAIL, 1920, 0}},
         "r1x5D rD e5l r1 r8 r4 r2 "},
    };
    for (const PlanCase& c : cases) {
        MeterMap meter;
        KeyMap keys;
        NoteTrack track;
        NoteQueue queue;
        MeasureNotator notator;
        notator.bind(meter, keys, track, queue, 1);
        for (const Slot& s : c.slots) {
            NoteSlot slot;
            slot.startTick = s.start;
            slot.pitch = s.pitch;
            slot.value = slot.lengthTicks = s.value;
            slot.tuplet = s.tuplet;
            queue.append(slot);
        }
        queue.rewind();
        std::string out;
        notator.buildMeasureText(out, 1, true);
        EXPECT_EQ(out, c.text) << c.what;
        EXPECT_TRUE(queue.empty()) << c.what;
    }
}

// A tie of the plan's pieces keeps the group's own ties at its ends, and a
// quintuplet span prints no triplet note on the console.
TEST_F(MeasureNotatorTextBuild, PlannedQuintupletPiecesAreTiedAndPrintNoNote) {
    add(0, 60, 576, 5);
    add(576, 62, 384, 5);
    add(960, 64, 2880, 0);
    EXPECT_EQ(build(1, 3), "c44x5D  s1 c4  s1 d4D e2d4 ");
    EXPECT_EQ(console.str(), "");
}

// Sixteen triplets in one voice's bar (pmxab sets and plays wrong notes from
// ten on): neighbouring spans of one kind become one tuplet of 24 notes at
// the most, eight spans, four, two, in the order they come.
TEST_F(MeasureNotatorTextBuild, ManyTupletsInABarAreJoined) {
    for (std::int32_t span = 0; span < 16; ++span) {
        const std::int32_t at = span * 240;
        if (span == 15) {
            add(at, REST_FILL, 240, 3);
            continue;
        }
        add(at, 60, 80, 3);
        add(at + 80, 62, 80, 3);
        add(at + 160, 64, 80, 3);
    }
    const std::string text = build(1, 45);
    const auto notes = [](int spans) {
        std::string rest;
        for (int i = 1; i < spans; ++i) rest += "c4 d4 e4 ";
        return "d4 e4 " + rest;
    };
    EXPECT_EQ(text, "c24x24 " + notes(8) + "c44x12 " + notes(4) + "c84x6 " + notes(2) + "c14x3 " + notes(1) + "r1 ");
}

}  // namespace
}  // namespace stavix
