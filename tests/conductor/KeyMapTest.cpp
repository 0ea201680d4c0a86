/*
 * Checks how a KeyMap is filled and which key it then gives for a tick. The tests build a small
 * track, pass its bytes to the map through one helper and compare the entry list and the lookups
 * with expected values; entries appended by hand are tried beside entries read. The map starts
 * with a permanent entry of no sharps at tick 0, so the expected counts are one more than the key
 * signatures put in.
 */
#include "conductor/KeyMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "conductor/MeterMap.h"
#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"

namespace stavix {
namespace {

constexpr TimeScale SAME_TICKS{960, 960};  // division 960: one file tick is one tick
// The ends of the 32-bit tick range: the lookup must have an answer far outside the piece too.
constexpr std::int32_t LOWEST_TICK = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t HIGHEST_TICK = std::numeric_limits<std::int32_t>::max();

// The buffer ends with this call while the map is asked afterwards, so the map's entries must not
// depend on it. The check is an EXPECT because gtest's ASSERT macros do not compile in a function
// that returns a value.
Status readInto(KeyMap& map, const test::TrackBuilder& track) {
    TrackBuffer buffer;
    EXPECT_TRUE(buffer.assign(track.body()));
    return map.readFromTrack(SAME_TICKS, buffer);
}

TEST(KeyMap, WithoutKeySignaturesThereAreNoSharpsOrFlats) {
    KeyMap map;
    test::TrackBuilder track;
    track.name("Conductor").timeSignature(0, 3, 2).end(7680);
    ASSERT_EQ(readInto(map, track), NO_ERROR);
    ASSERT_EQ(map.entryCount(), 1);
    EXPECT_EQ(map.entries()[0].tick, 0);
    EXPECT_EQ(map.entries()[0].minorKey, 0);
    for (std::int32_t tick : {0, 7680, -1, LOWEST_TICK, HIGHEST_TICK}) EXPECT_EQ(map.keyAt(tick), 0) << tick;
}

// The first byte is two's complement: 0xFD is 253 - 256 = -3, and 0x80 is -128. The second stays
// within 0 to 255, so 0xFF gives 255 and not -1. Values beyond seven sharps or flats are passed
// on, not clamped.
TEST(KeyMap, TakesTheFirstByteSignedAndTheSecondUnsigned) {
    struct Case {
        int sharpsByte, minorByte;
        std::int32_t sharps, minorKey;
    } cases[] = {
        {0xFD, 0x00, -3, 0}, {0xF9, 0x01, -7, 1},   {0x07, 0x00, 7, 0},     {0x00, 0x01, 0, 1},
        {0xFF, 0x00, -1, 0}, {0x80, 0x00, -128, 0}, {0x7F, 0xFF, 127, 255},
    };
    for (const Case& c : cases) {
        KeyMap map;
        test::TrackBuilder track;
        track.keySignature(0, c.sharpsByte, c.minorByte);
        ASSERT_EQ(readInto(map, track), NO_ERROR);
        // A key at tick 0 is added behind the permanent entry instead of replacing it, hence index
        // 1 below.
        ASSERT_EQ(map.entryCount(), 2) << c.sharpsByte;
        EXPECT_EQ(map.keyAt(0), c.sharps) << c.sharpsByte;
        EXPECT_EQ(map.keyAt(HIGHEST_TICK), c.sharps) << c.sharpsByte;
        EXPECT_EQ(map.entries()[1].minorKey, c.minorKey) << c.sharpsByte;
        // Before tick 0 only the permanent first entry applies.
        EXPECT_EQ(map.keyAt(-1), 0) << c.sharpsByte;
    }
}

TEST(KeyMap, AKeyAppliesFromItsOwnTick) {
    KeyMap map;
    test::TrackBuilder track;
    track.keySignature(7680, 2);
    ASSERT_EQ(readInto(map, track), NO_ERROR);
    EXPECT_EQ(map.keyAt(0), 0);
    // The last tick before the change still has the old key.
    EXPECT_EQ(map.keyAt(7679), 0);
    EXPECT_EQ(map.keyAt(7680), 2);
    EXPECT_EQ(map.keyAt(HIGHEST_TICK), 2);
}

TEST(KeyMap, OfTwoKeysAtOneTickTheLaterReadWins) {
    struct Probe {
        std::int32_t tick, sharps;
    };
    // 3839 and 3840 lie on either side of the doubled change; the 2 sharps read first must not
    // show at either.
    const Probe probes[] = {{3839, 1}, {3840, -4}, {7679, -4}, {7680, 5}};

    KeyMap read;
    test::TrackBuilder track;
    track.keySignature(0, 1).keySignature(3840, 2).keySignature(3840, -4).keySignature(7680, 5);
    ASSERT_EQ(readInto(read, track), NO_ERROR);
    // Both keys at 3840 stay in the list, 1 + 4 = 5 entries, so the lookup has to go past the
    // first of them.
    EXPECT_EQ(read.entryCount(), 5);

    KeyMap appended;
    appended.append(0, 1, 0);
    appended.append(3840, 2, 0);
    appended.append(3840, -4, 0);
    appended.append(7680, 5, 0);
    EXPECT_EQ(appended.entryCount(), 5);

    for (const Probe& p : probes) {
        EXPECT_EQ(read.keyAt(p.tick), p.sharps) << p.tick;
        EXPECT_EQ(appended.keyAt(p.tick), p.sharps) << p.tick;
    }
}

TEST(KeyMap, ReadsTwoBytesWhateverTheDeclaredLength) {
    // Key signature 02 00 with a third body byte 0x81; then, by the builder, delta 0 and a key
    // signature of 3 sharps, and delta 0 and a 3/4 time signature.
    test::TrackBuilder track;
    track.meta(0, 0x59, {0x02, 0x00, 0x81}).keySignature(0, 3).timeSignature(0, 3, 2);

    // The key map takes 0x81 0x00 as the next delta time, 128 ticks.
    KeyMap keys;
    // The high bit of 0x81 says that another byte follows, so the delta is 1 * 128 + 0. The
    // builder's zero delta is used up as that second byte, and the walk is in step again at the
    // next event.
    ASSERT_EQ(readInto(keys, track), NO_ERROR);
    ASSERT_EQ(keys.entryCount(), 3);
    EXPECT_EQ(keys.entries()[1].tick, 0);
    EXPECT_EQ(keys.entries()[2].tick, 128);
    EXPECT_EQ(keys.keyAt(127), 2);
    EXPECT_EQ(keys.keyAt(128), 3);

    // The meter map drops the three declared bytes and sees its time signature at tick 0.
    MeterMap meters;
    // A new buffer over the same bytes, so that this walk starts at the first byte as well.
    TrackBuffer buffer;
    ASSERT_TRUE(buffer.assign(track.body()));
    ASSERT_EQ(meters.readFromTrack(SAME_TICKS, buffer), NO_ERROR);
    ASSERT_EQ(meters.entryCount(), 2);
    EXPECT_EQ(meters.entries()[1].tick, 0);
    EXPECT_EQ(meters.numeratorAt(0), 3);
}

TEST(KeyMap, ReadingAgainStartsFromThePermanentEntry) {
    KeyMap map;
    test::TrackBuilder first;
    first.keySignature(0, -2).keySignature(3840, 4);
    ASSERT_EQ(readInto(map, first), NO_ERROR);
    ASSERT_EQ(map.entryCount(), 3);

    test::TrackBuilder second;
    second.keySignature(960, 1);
    ASSERT_EQ(readInto(map, second), NO_ERROR);
    ASSERT_EQ(map.entryCount(), 2);
    // The second track has no key at tick 0, so anything left of the first read would show here as
    // -2.
    EXPECT_EQ(map.keyAt(0), 0);
    EXPECT_EQ(map.keyAt(3840), 1);

    map.reset();
    EXPECT_EQ(map.entryCount(), 1);
    EXPECT_EQ(map.keyAt(3840), 0);
}

TEST(KeyMap, ReadFromTrackReturnsTheWalkStatus) {
    KeyMap map;
    test::TrackBuilder track;
    // 0xFE is -2 sharps. The bytes end right after the event, so the walk fails, but the key it
    // had already read stays in the map.
    track.raw({0x00, 0xFF, 0x59, 0x02, 0xFE, 0x01});  // no end of track
    EXPECT_EQ(readInto(map, track), TRACKBUFFER_OVERRUN);
    EXPECT_EQ(map.keyAt(0), -2);
}

}  // namespace
}  // namespace stavix
