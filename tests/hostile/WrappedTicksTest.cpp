// Ticks that wrap past 2147483647 in a damaged file put meter and key changes
// out of order. The lookups must still answer as a walk along the list from
// the first entry would, and must not walk the list for every question.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/IntMath.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "hostile/LimitedRun.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

// The walks along the list, entry by entry, as the lookups are defined.
std::size_t walkAt(const std::vector<MeterChange>& e, std::int32_t tick) {
    // The walk stops at the first entry that lies after the tick, even if a later one lies before
    // it: with entries at 0, 5000 and 2000, tick 3000 gives entry 0, not 2.
    std::size_t i = 0;
    while (i + 1 < e.size() && e[i + 1].tick <= tick) ++i;
    return i;
}

// Adds up the measures of each meter passed, then counts the rest in the meter where the walk
// stops. The comparison is strict, unlike the one in walkAt: a tick exactly on a change is still
// counted from the entry before it.
MeasureAndBeat walkMeasureAndBeat(const std::vector<MeterChange>& e, std::int32_t tick) {
    std::int64_t measure = 1;
    std::size_t i = 0;
    while (i + 1 < e.size() && e[i + 1].tick < tick) {
        // The subtraction is done in 64 bits, so ticks far apart cannot overflow. Where the next
        // entry lies earlier, the difference is negative.
        measure += quot(std::int64_t{e[i + 1].tick} - e[i].tick, e[i].measureLength());
        ++i;
    }
    const std::int64_t off = std::int64_t{tick} - e[i].tick;
    measure += quot(off, e[i].measureLength());
    // With beats of 960 ticks and four to the measure, an offset of 5000 holds 5 whole beats, and
    // 1 + rem(5, 4) gives beat 2, one measure further on.
    const std::int64_t beat = 1 + rem(quot(off, e[i].beatLength()), e[i].numerator);
    return MeasureAndBeat{clamp32(measure), clamp32(beat)};
}

// The inverse question: the tick of a measure and beat. Here first is the number of the measure at
// which entry i begins.
std::int32_t walkTickAt(const std::vector<MeterChange>& e, std::int32_t measure, std::int32_t beat) {
    std::int64_t first = 1;
    std::size_t i = 0;
    for (; i + 1 < e.size(); ++i) {
        const std::int64_t k = quot(std::int64_t{e[i + 1].tick} - e[i].tick, e[i].measureLength());
        // If the next entry begins exactly at the wanted measure, the walk goes on to it, so that
        // measure is counted in the new meter.
        if (first + k > measure) break;
        first += k;
    }
    // With first 1, measure 3 and measures of 3840 ticks, this adds 7680 ticks to the entry's own,
    // and beat 2 adds one beat length more.
    return clamp32(std::int64_t{e[i].tick} + (measure - first) * e[i].measureLength() +
                   (std::int64_t{beat} - 1) * e[i].beatLength());
}

TEST(HostileWrappedTicks, LookupsAnswerAsTheWalkAlongTheList) {
    // A fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int32_t> tickOf(-40000, 40000);
    std::uniform_int_distribution<int> numeratorOf(1, 7);
    std::uniform_int_distribution<int> exponentOf(0, 4);
    // Measures below 1 are asked for as well, which lie before the first one.
    std::uniform_int_distribution<std::int32_t> measureOf(-3, 60);
    for (int round = 0; round < 200; ++round) {
        MeterMap meters;
        KeyMap keys;
        std::vector<std::int32_t> keyTicks{0};
        // Lists of 1 to 12 changes. The rounds that stay in order are multiples of 3, so theirs
        // have 1, 4, 7 or 10.
        const int count = 1 + round % 12;
        for (int i = 0; i < count; ++i) {
            const std::int32_t tick = round % 3 == 0 ? i * 2000 : tickOf(random);  // a third stay in order
            meters.append(tick, numeratorOf(random), exponentOf(random));
            // The key is i + 1 so that the answer of keyAt can be compared directly with the index
            // that walkAt finds, 0 standing for no appended change reached.
            keys.append(tick, i + 1, 0);
            keyTicks.push_back(tick);
        }
        const std::vector<MeterChange>& e = meters.entries();
        for (int q = 0; q < 60; ++q) {
            const std::int32_t tick = tickOf(random);
            SCOPED_TRACE("round " + std::to_string(round) + ", tick " + std::to_string(tick));
            ASSERT_EQ(meters.numeratorAt(tick), e[walkAt(e, tick)].numerator);
            ASSERT_EQ(keys.keyAt(tick), static_cast<std::int32_t>(walkAt(e, tick)));
            const MeasureAndBeat expected = walkMeasureAndBeat(e, tick);
            const MeasureAndBeat got = meters.measureAndBeatAt(tick);
            ASSERT_EQ(got.measure, expected.measure);
            ASSERT_EQ(got.beat, expected.beat);
            const std::int32_t measure = measureOf(random);
            // Beat 2 instead of 1 brings the beat length into the comparison.
            ASSERT_EQ(meters.tickAt(measure, 2, 0), walkTickAt(e, measure, 2)) << "measure " << measure;
        }
    }
}

// 200,000 time signatures and as many key signatures, one measure apart, then
// one more of each a measure back (the delta wraps around 2^32): the conductor
// is out of order, and every one of the 200,000 measures asks the maps.
TEST(HostileWrappedTicks, OutOfOrderConductorStaysFast) {
    // Writes a variable-length quantity: seven bits per byte, highest group first, the top bit set
    // on all but the last byte. 3840 becomes 9E 00, and 0 still gives one byte.
    auto varLen = [](std::string& out, std::uint32_t v) {
        std::string groups(1, static_cast<char>(v & 0x7F));
        while ((v >>= 7) != 0) groups.insert(groups.begin(), static_cast<char>(0x80 | (v & 0x7F)));
        out += groups;
    };
    // A track chunk is its tag, the body's length in four bytes, highest first, and the body.
    auto chunk = [](const std::string& body) {
        const auto n = static_cast<std::uint32_t>(body.size());
        return std::string("MTrk") + static_cast<char>(n >> 24) + static_cast<char>(n >> 16) +
               static_cast<char>(n >> 8) + static_cast<char>(n) + body;
    };
    std::string conductor;
    for (int i = 0; i < 200000; ++i) {
        varLen(conductor, i == 0 ? 0 : 3840);
        // The numerator alternates between 3 and 4, so each time signature differs from the one
        // before it.
        conductor += std::string("\xFF\x58\x04", 3) + static_cast<char>(3 + i % 2) + std::string("\x02\x18\x08", 3);
        varLen(conductor, 0);
        conductor += std::string("\xFF\x59\x02", 3) + static_cast<char>(i % 15) + '\0';
    }
    for (std::uint64_t back = (std::uint64_t{1} << 32) - 3840; back > 0;) {
        // A delta time holds at most 0x0FFFFFFF, so the distance of 4,294,963,456 ticks is split
        // over empty text events: 15 with the full value and a last one with 268,431,631.
        const auto d = static_cast<std::uint32_t>(back < 0x0FFFFFFF ? back : 0x0FFFFFFF);
        varLen(conductor, d);
        // The explicit length keeps the zero byte, at which a plain literal would end.
        conductor += std::string("\xFF\x01\x00", 3);
        back -= d;
    }
    // Both deltas are zero, so the 4/4 meter and the key of one sharp fall on the tick just
    // reached.
    conductor += std::string("\x00\xFF\x58\x04\x04\x02\x18\x08\x00\xFF\x59\x02\x01\x00", 14);
    varLen(conductor, 2 * 3840);
    conductor += std::string("\xFF\x2F\x00", 3);
    // One middle C, ended by a delta of 87 40, which is 7 * 128 + 64 = 960 ticks: a quarter note
    // at the header's division of 03 C0.
    const std::string solo("\x00\x90\x3C\x40\x87\x40\x80\x3C\x40\x00\xFF\x2F\x00", 13);
    const std::string file =
        std::string("MThd\x00\x00\x00\x06\x00\x01\x00\x02\x03\xC0", 14) + chunk(conductor) + chunk(solo);

    test::TempDir dir;
    test::writeFile(dir.file("wrapped.mid"), file);
    // The CPU limit is the speed check: walking 200,000 entries for each of 200,000 measures would
    // take up to 40 billion steps, and the kernel would end the child by a signal, so exited would
    // be false.
    const test::ChildOutcome outcome =
        test::convertInChild({"stavix", dir.file("wrapped.mid")}, test::Limits{test::cpuBound(10), 512});
    EXPECT_TRUE(outcome.exited && outcome.exitStatus == 0) << outcome.describe();
}

}  // namespace
}  // namespace stavix
