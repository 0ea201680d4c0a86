/*
 * Checks the measure arithmetic of a MeterMap: from a tick to its meter, measure and beat, and
 * from a measure, beat and offset back to a tick. One set of tables is run twice, on maps filled
 * from a track and on maps filled by appending, and both must give the same answers. The other
 * tests cover repeated reads, remembered answers, time signatures that are left out, and the last
 * measure of a piece. A quarter is 960 ticks, so the 4/4 that a map starts with has measures of
 * 3840.
 */
#include "conductor/MeterMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "conductor/KeyMap.h"
#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"

namespace stavix {
namespace {

constexpr TimeScale SAME_TICKS{960, 960};  // division 960: one file tick is one tick
constexpr std::int32_t LOWEST_TICK = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t HIGHEST_TICK = std::numeric_limits<std::int32_t>::max();

// The denominator is given as a power of two, as in the MIDI event: exponent 3 means 8. Ticks
// count from the start of the track, not from the change before.
struct Meter {
    std::uint32_t tick;
    int numerator;
    int exponent;
};

// Assigning the bytes is checked with EXPECT, since an ASSERT cannot stand in a function with a
// return value.
Status readInto(MeterMap& map, const test::TrackBuilder& track) {
    TrackBuffer buffer;
    EXPECT_TRUE(buffer.assign(track.body()));
    return map.readFromTrack(SAME_TICKS, buffer);
}

Status readMeters(MeterMap& map, const std::vector<Meter>& meters) {
    test::TrackBuilder track;
    for (const Meter& m : meters) track.timeSignature(m.tick, m.numerator, m.exponent);
    return readInto(map, track);
}

// Nothing is reset here: the changes go behind whatever the map already holds.
void appendMeters(MeterMap& map, const std::vector<Meter>& meters) {
    for (const Meter& m : meters) map.append(static_cast<std::int32_t>(m.tick), m.numerator, m.exponent);
}

struct MeterAt {
    std::int32_t tick, numerator, denominator;
};
struct Position {
    std::int32_t tick, measure, beat;
};
// A question to tickAt and its answer; measure and beat count from 1, the offset is in ticks from
// the beat.
struct Start {
    std::int32_t measure, beat, offset, tick;
};
// One list of changes with the questions asked of it. The three kinds of rows are independent, and
// a table may have few of one kind.
struct ArithmeticTable {
    std::string name;
    std::vector<Meter> meters;
    std::vector<MeterAt> metersAt;
    std::vector<Position> positions;
    std::vector<Start> starts;
};

// The tables are built at the first call and shared by both tests. Divisions drop the fraction
// toward zero, which explains the rows before tick 0: for -961 in 4/4, -961 / 3840 = 0 gives
// measure 1, and -961 / 960 = -1 gives beat 0. Starts beyond the 32-bit range stop at its ends
// instead of wrapping around.
const std::vector<ArithmeticTable>& arithmeticTables() {
    // The meter lookup takes a change at its own tick, but the position there is still counted
    // under the meter before. With 3/4 at 5760, that tick is in 3/4 and yet is measure 2, beat 3
    // of the 4/4; 5761 is beat 1. The measure cut short adds nothing to the count: 5760 / 3840 = 1
    // whole measure, so 3/4 begins as measure 2 again. Beats are counted from the change, modulo
    // the numerator: in 3/2048, tick 4 gives 4 % 3 = 1, beat 2.
    static const std::vector<ArithmeticTable> tables = {
        {"no time signature",
         {},
         {{0, 4, 4}, {-1, 4, 4}, {HIGHEST_TICK, 4, 4}},
         {{0, 1, 1},
          {3839, 1, 4},
          {3840, 2, 1},
          {4800, 2, 2},
          {-1, 1, 1},
          {-961, 1, 0},
          {-3841, 0, 1},
          {-5000, 0, 0},
          {HIGHEST_TICK, 559241, 3},
          {LOWEST_TICK, -559239, -1}},
         {{3, 1, 0, 7680},
          {2, 3, 120, 5880},
          {1, 1, 0, 0},
          {0, 1, 0, -3840},
          {1, 0, 0, -960},
          {-1, 1, 0, -7680},
          {1, 1, -5, -5},
          {HIGHEST_TICK, 1, 0, HIGHEST_TICK},
          {2, 1, HIGHEST_TICK, HIGHEST_TICK},
          {LOWEST_TICK, 1, 0, LOWEST_TICK}}},
        {"3/4 at tick 0",
         {{0, 3, 2}},
         {{0, 3, 4}, {-1, 4, 4}},
         {{0, 1, 1}, {2879, 1, 3}, {2880, 2, 1}},
         {{2, 1, 0, 2880}, {3, 2, 0, 6720}}},
        {"6/8 at tick 0", {{0, 6, 3}}, {{0, 6, 8}}, {{1440, 1, 4}, {2880, 2, 1}}, {{1, 4, 0, 1440}, {2, 1, 0, 2880}}},
        {"1/4 pickup, then 4/4 at 960",
         {{0, 1, 2}, {960, 4, 2}},
         {{959, 1, 4}, {960, 4, 4}},
         {{0, 1, 1}, {959, 1, 1}, {960, 2, 1}, {4799, 2, 4}, {4800, 3, 1}},
         {{1, 1, 0, 0}, {2, 1, 0, 960}, {3, 1, 0, 4800}}},
        {"a single 4/4 at 960",
         {{960, 4, 2}},
         {{960, 4, 4}},
         {{0, 1, 1}, {960, 1, 2}, {961, 1, 1}, {4800, 2, 1}},
         {{1, 1, 0, 960}, {2, 1, 0, 4800}}},
        {"3/4 at 5760, inside the second 4/4 measure",
         {{5760, 3, 2}},
         {{5759, 4, 4}, {5760, 3, 4}},
         {{3840, 2, 1}, {5759, 2, 2}, {5760, 2, 3}, {5761, 2, 1}, {6720, 2, 2}, {8640, 3, 1}},
         {{1, 1, 0, 0}, {2, 1, 0, 5760}, {3, 1, 0, 8640}, {2, 2, 0, 6720}}},
        {"3/4 and 2/4 both at 3840",
         {{3840, 3, 2}, {3840, 2, 2}},
         {{3839, 4, 4}, {3840, 2, 4}},
         {{3840, 2, 1}, {4800, 2, 2}, {5760, 3, 1}},
         {{2, 1, 0, 3840}, {2, 2, 0, 4800}, {3, 1, 0, 5760}}},
        // A beat of 3840 / 2048 = 1 tick, a measure of 3 * 3840 / 2048 = 5 ticks.
        {"3/2048 at tick 0", {{0, 3, 11}}, {{0, 3, 2048}}, {{4, 1, 2}, {5, 2, 3}}, {{1, 3, 0, 2}, {2, 1, 0, 5}}},
    };
    return tables;
}

// The checks are EXPECTs, so one wrong row does not hide the rest; `how` tells in the message
// which way the map was filled.
void checkTable(MeterMap& map, const ArithmeticTable& table, const std::string& how) {
    for (const MeterAt& c : table.metersAt) {
        EXPECT_EQ(map.numeratorAt(c.tick), c.numerator) << table.name << how << ", tick " << c.tick;
        EXPECT_EQ(map.denominatorAt(c.tick), c.denominator) << table.name << how << ", tick " << c.tick;
    }
    for (const Position& c : table.positions) {
        const MeasureAndBeat got = map.measureAndBeatAt(c.tick);
        EXPECT_EQ(got.measure, c.measure) << table.name << how << ", tick " << c.tick;
        EXPECT_EQ(got.beat, c.beat) << table.name << how << ", tick " << c.tick;
    }
    for (const Start& c : table.starts) {
        EXPECT_EQ(map.tickAt(c.measure, c.beat, c.offset), c.tick)
            << table.name << how << ", measure " << c.measure << " beat " << c.beat << " offset " << c.offset;
    }
}

TEST(MeterMap, MeasureArithmeticFromTheConductorTrack) {
    for (const ArithmeticTable& table : arithmeticTables()) {
        MeterMap map;
        ASSERT_EQ(readMeters(map, table.meters), NO_ERROR) << table.name;
        // The permanent 4/4 is the extra one. Two changes at the same tick count as two.
        EXPECT_EQ(map.entryCount(), static_cast<std::int32_t>(table.meters.size()) + 1) << table.name;
        checkTable(map, table, " (read)");
    }
}

TEST(MeterMap, MeasureArithmeticFromAppendedChanges) {
    for (const ArithmeticTable& table : arithmeticTables()) {
        MeterMap map;
        appendMeters(map, table.meters);
        checkTable(map, table, " (appended)");
    }
}

TEST(MeterMap, StartsWithAPermanentFourFourThatSurvivesReset) {
    MeterMap map;
    ASSERT_EQ(map.entryCount(), 1);
    // A change at tick 0 does not overwrite the permanent entry, so reset can bring the 4/4 back.
    map.append(0, 3, 2);
    map.reset();
    ASSERT_EQ(map.entryCount(), 1);
    EXPECT_EQ(map.entries()[0].tick, 0);
    EXPECT_EQ(map.entries()[0].numerator, 4);
    EXPECT_EQ(map.entries()[0].denominator, 4);
}

TEST(MeterMap, ReadingAgainReplacesTheEarlierChanges) {
    MeterMap map;
    ASSERT_EQ(readMeters(map, {{0, 3, 2}, {2880, 6, 3}}), NO_ERROR);
    ASSERT_EQ(map.entryCount(), 3);
    ASSERT_EQ(readMeters(map, {{0, 2, 1}}), NO_ERROR);
    ASSERT_EQ(map.entryCount(), 2);
    // The 6/8 of the first read began at this very tick; 2/2 shows that it is gone.
    EXPECT_EQ(map.numeratorAt(2880), 2);
    EXPECT_EQ(map.denominatorAt(2880), 2);
}

TEST(MeterMap, ReadFromTrackReturnsTheWalkStatus) {
    // A time signature and no end of track: the walk runs past the end of the chunk.
    MeterMap map;
    test::TrackBuilder track;
    // The event is 3/4: numerator 3, exponent 2. It is complete before the bytes run out, so it
    // stays in the map although the read fails.
    track.raw({0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08});
    EXPECT_EQ(readInto(map, track), TRACKBUFFER_OVERRUN);
    EXPECT_EQ(map.numeratorAt(0), 3);
}

TEST(MeterMap, MemoAnswersTheSameTickAndIsClearedByANewRead) {
    MeterMap map;
    ASSERT_EQ(readMeters(map, {}), NO_ERROR);
    const MeasureAndBeat first = map.measureAndBeatAt(5760);
    EXPECT_EQ(first.measure, 2);
    EXPECT_EQ(first.beat, 3);
    const MeasureAndBeat again = map.measureAndBeatAt(5760);
    EXPECT_EQ(again.measure, 2);
    EXPECT_EQ(again.beat, 3);
    EXPECT_EQ(map.measureAt(5760), 2);
    EXPECT_EQ(map.beatAt(5760), 3);
    // Another tick is asked in between, so an answer kept for 5760 must not be given for 4800, nor
    // the other way round.
    EXPECT_EQ(map.beatAt(4800), 2);
    EXPECT_EQ(map.measureAt(5760), 2);

    // In 3/4 from tick 0 the same tick is the downbeat of measure 3.
    ASSERT_EQ(readMeters(map, {{0, 3, 2}}), NO_ERROR);
    EXPECT_EQ(map.measureAt(5760), 3);
    EXPECT_EQ(map.beatAt(5760), 1);

    // Asked before the append, so that an answer for 6720 may already be remembered when the list
    // changes.
    EXPECT_EQ(map.measureAt(6720), 3);
    EXPECT_EQ(map.beatAt(6720), 2);
    // A change appended later is seen by the next question about the same tick.
    map.append(5760, 1, 2);
    // 5760 / 2880 = 2 measures of 3/4, so the 1/4 begins as measure 3; one measure of 960 ticks
    // later, 6720 is measure 4. An old answer would still say measure 3, beat 2.
    EXPECT_EQ(map.measureAt(6720), 4);
    EXPECT_EQ(map.beatAt(6720), 1);

    // A conductor track without time signatures leaves nothing of the old answers.
    ASSERT_EQ(readMeters(map, {}), NO_ERROR);
    EXPECT_EQ(map.measureAt(6720), 2);
    EXPECT_EQ(map.beatAt(6720), 4);
}

// A numerator of 0 makes a measure of no length, and from exponent 12 on a beat is less than one
// tick: 3840 / 4096 = 0, while 3840 / 2048 = 1 is still kept. Such a change gets no entry, and the
// meter before it goes on.
TEST(MeterMap, TimeSignaturesWithoutAMeasureAreIgnored) {
    struct Case {
        int numerator, exponent;
        bool kept;
        std::int32_t numeratorAfter, denominatorAfter;
    } cases[] = {
        {0, 2, false, 3, 4},    {3, 12, false, 3, 4},   {3, 255, false, 3, 4}, {0, 255, false, 3, 4},
        {255, 2, true, 255, 4}, {1, 11, true, 1, 2048}, {1, 0, true, 1, 1},
    };
    for (const Case& c : cases) {
        MeterMap map;
        // 3/4 at 0, the change under test at 2880, 2/4 at 5760: the walk must stay in step.
        ASSERT_EQ(readMeters(map, {{0, 3, 2}, {2880, c.numerator, c.exponent}, {5760, 2, 2}}), NO_ERROR);
        const std::string what = std::to_string(c.numerator) + "/2^" + std::to_string(c.exponent);
        EXPECT_EQ(map.entryCount(), c.kept ? 4 : 3) << what;
        EXPECT_EQ(map.numeratorAt(2880), c.numeratorAfter) << what;
        EXPECT_EQ(map.denominatorAt(2880), c.denominatorAfter) << what;
        EXPECT_EQ(map.numeratorAt(5760), 2) << what;
        EXPECT_EQ(map.entries().back().tick, 5760) << what;
        // Without the middle change the 3/4 runs on to 5760, so measure 3 starts at 2 * 2880. A
        // kept change shifts the count by its own length, so these two checks do not fit it.
        if (!c.kept) {
            EXPECT_EQ(map.tickAt(3, 1, 0), 5760) << what;
            EXPECT_EQ(map.measureAt(5760), 3) << what;
        }
    }

    // With both changes left out, the permanent 4/4 still sets the length of measure 1.
    MeterMap alone;
    ASSERT_EQ(readMeters(alone, {{0, 0, 2}, {0, 4, 12}}), NO_ERROR);
    EXPECT_EQ(alone.entryCount(), 1);
    EXPECT_EQ(alone.tickAt(2, 1, 0), 3840);
}

// The remainder of a division by 960 takes the sign of the tick: -961 gives -1, not 959, and -960
// gives 0.
TEST(MeterMap, OffsetInQuarterKeepsTheSignOfTheTick) {
    struct Case {
        std::int32_t tick, offset;
    } cases[] = {
        {4801, 1},           {4800, 0},           {0, 0}, {959, 959}, {-1, -1}, {-960, 0}, {-961, -1},
        {HIGHEST_TICK, 127}, {LOWEST_TICK, -128},
    };
    for (const Case& c : cases) EXPECT_EQ(MeterMap::offsetInQuarter(c.tick), c.offset) << c.tick;
}

// The end is exclusive: in 4/4, 3840 gives measure 1 and 3841 gives measure 2. What counts is
// where a measure starts, not which measure holds the tick before the end: with 4/4 from 960,
// measure 1 starts at 960, so an end at 960 gives 0. At the highest tick, measure 559241 starts at
// 559240 * 3840 = 2147481600, and the next start would lie beyond the range.
TEST(MeterMap, LastMeasureBeforeIsTheLastMeasureStartingBeforeTheEnd) {
    struct Case {
        std::string name;
        std::vector<Meter> meters;
        std::int32_t endTick, lastMeasure;
    } cases[] = {
        {"4/4, four full measures", {}, 4 * 3840, 4},
        {"4/4, end at the first downbeat", {}, 0, 0},
        {"4/4, end before the start", {}, -1, 0},
        {"4/4, end at the lowest tick", {}, LOWEST_TICK, 0},
        {"4/4, one tick", {}, 1, 1},
        {"4/4, one measure", {}, 3840, 1},
        {"4/4, one tick into measure 2", {}, 3841, 2},
        {"4/4, two measures of eight quarters", {{0, 4, 2}}, 7680, 2},
        {"4/4 up to the highest tick", {}, HIGHEST_TICK, 559241},
        {"3/8, one measure", {{0, 3, 3}}, 1440, 1},
        {"3/8, one tick more", {{0, 3, 3}}, 1441, 2},
        {"2/2, a quarter into measure 5", {{0, 2, 1}}, 4 * 3840 + 960, 5},
        {"4/4 from 960, end at 960", {{960, 4, 2}}, 960, 0},
        {"4/4 from 960, end at 961", {{960, 4, 2}}, 961, 1},
        {"3/4 at 5760, end at the change", {{5760, 3, 2}}, 5760, 1},
        {"3/4 at 5760, one tick after", {{5760, 3, 2}}, 5761, 2},
    };
    for (const Case& c : cases) {
        MeterMap map;
        ASSERT_EQ(readMeters(map, c.meters), NO_ERROR) << c.name;
        EXPECT_EQ(map.lastMeasureBefore(c.endTick), c.lastMeasure) << c.name;
    }
}

}  // namespace
}  // namespace stavix

namespace stavix {
namespace {

// Ticks that wrap around in a damaged file can put a change before an earlier
// one; the lookups then behave as the walk along the list does.
TEST(MeterMapOrder, ChangesOutOfOrderAreLookedUpAlongTheList) {
    // The second change lies before the first, and append keeps the order of the calls instead of
    // sorting.
    MeterMap map;
    map.append(7680, 3, 2);
    map.append(3840, 2, 2);
    EXPECT_EQ(map.numeratorAt(5000), 4);  // the walk stops before 7680
    EXPECT_EQ(map.numeratorAt(8000), 2);  // and reaches the last entry from there
    // The 3/4 begins as measure 3. From 7680 back to 3840 is -3840 / 2880 = -1 measure, so the 2/4
    // begins as measure 2, and measure 3 follows 1920 ticks later: 3840 + 1920 = 5760.
    EXPECT_EQ(map.tickAt(3, 1, 0), 5760);  // two measures under 4/4, one taken back under 3/4
    KeyMap keys;
    keys.append(7680, 3, 0);
    keys.append(3840, -2, 0);
    // The entry at 3840 would apply by its tick, but it is behind the one at 7680, where the walk
    // has stopped.
    EXPECT_EQ(keys.keyAt(5000), 0);
    EXPECT_EQ(keys.keyAt(8000), -2);
}

}  // namespace
}  // namespace stavix
