#include <gtest/gtest.h>

#include <cstdint>

#include "smf/TimeScale.h"

namespace stavix {
namespace {

// The tick of every event after `count` deltas of `delta` raw ticks each.
std::int32_t tickAfter(TimeScale scale, std::uint32_t delta, int count) {
    TickClock clock(scale);
    std::int32_t tick = 0;
    for (int i = 0; i < count; ++i) tick = clock.advance(delta);
    return tick;
}

TEST(TimeScale, TheDefaultIsOneTickPerTick) {
    const TimeScale scale;
    EXPECT_EQ(scale.ticksPerUnit, 960u);
    EXPECT_EQ(scale.units, 960u);
    EXPECT_EQ(tickAfter(scale, 123, 1), 123);
}

TEST(TimeScale, AQuarterNoteOfTheFileIs960TicksAtEveryDivision) {
    for (std::uint32_t division : {1u, 24u, 96u, 120u, 192u, 240u, 384u, 480u, 960u, 1000u, 1024u, 1920u, 32767u}) {
        const TimeScale scale{960, division};
        EXPECT_EQ(tickAfter(scale, division, 1), 960) << division;
        EXPECT_EQ(tickAfter(scale, division, 4), 3840) << division;
        // the same quarter in single raw ticks does not drift
        EXPECT_EQ(tickAfter(scale, 1, static_cast<int>(division)), 960) << division;
    }
}

TEST(TimeScale, PartsOfATickAreRoundedHalfUpFromTheStartOfTheTrack) {
    struct Case {
        std::uint32_t division;
        std::uint32_t delta;
        int count;
        std::int32_t tick;
    } cases[] = {
        {384, 1, 1, 3},      // 2.5 rounds up
        {384, 2, 1, 5},      // 5 exactly
        {384, 96, 1, 240},   // a sixteenth
        {384, 128, 1, 320},  // a triplet eighth
        {384, 1, 2, 5},      // two single ticks are 5, not 3 + 3
        {1000, 1, 1, 1},     // 0.96
        {1000, 1, 10, 10},   // 9.6
        {1000, 1, 25, 24},   // 24
        {1024, 1, 1, 1},     // 0.9375
        {1024, 256, 1, 240}, {1024, 512, 3, 1440}, {480, 1, 1, 2},
        {96, 1, 1, 10},      {96, 7, 3, 210},      {1920, 1, 1, 1},  // 0.5 rounds up
        {1920, 1, 3, 2},                                             // 1.5 rounds up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tickAfter(TimeScale{960, c.division}, c.delta, c.count), c.tick)
            << c.division << ": " << c.count << " x " << c.delta;
    }
}

TEST(TimeScale, SmpteTimingCountsTwoQuartersPerSecond) {
    // 25 frames of 40 ticks: 1000 raw ticks a second at the default tempo of 120
    const TimeScale smpte{1920, 25 * 40};
    EXPECT_EQ(tickAfter(smpte, 1000, 1), 1920);
    EXPECT_EQ(tickAfter(smpte, 500, 1), 960);
    EXPECT_EQ(tickAfter(smpte, 1, 1), 2);  // 1.92
    // 30 frames of 80 ticks
    const TimeScale thirty{1920, 30 * 80};
    EXPECT_EQ(tickAfter(thirty, 1200, 1), 960);
    EXPECT_EQ(tickAfter(thirty, 2400, 3), 3 * 1920);
}

TEST(TimeScale, LargeTimesAreExactAndStopAtTheLargestTick) {
    // the largest delta the file can hold, many times over: no overflow in the arithmetic
    EXPECT_EQ(tickAfter(TimeScale{960, 960}, 268435455u, 7), 1879048185);
    EXPECT_EQ(tickAfter(TimeScale{960, 960}, 268435455u, 8), 2147483640);
    // beyond the largest tick the time stays there and never runs backwards
    EXPECT_EQ(tickAfter(TimeScale{960, 960}, 268435455u, 9), 2147483647);
    EXPECT_EQ(tickAfter(TimeScale{960, 960}, 268435455u, 1000), 2147483647);
    EXPECT_EQ(tickAfter(TimeScale{960, 480}, 268435455u, 4), 2147483640);
    EXPECT_EQ(tickAfter(TimeScale{960, 480}, 268435455u, 5), 2147483647);
    EXPECT_EQ(tickAfter(TimeScale{960, 1}, 268435455u, 100000), 2147483647);
    EXPECT_EQ(tickAfter(TimeScale{960, 1}, 2236962u, 1), 2147483520);
    EXPECT_EQ(tickAfter(TimeScale{960, 32767}, 268435455u, 100), 786455998);
}

}  // namespace
}  // namespace stavix
