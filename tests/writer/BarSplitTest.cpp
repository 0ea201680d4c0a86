#include "writer/BarSplit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace stavix {
namespace {

using Cut = MeasureNotator::TextCut;
using Reliance = MeasureNotator::TextReliance;

TEST(BarSplitMeter, BarsTakeTheMeasuresNoteValueOrTheCoarsestFinerOne) {
    struct Case {
        std::int32_t ticks;
        std::int32_t denominator;
        bool found;
        std::int32_t numerator;
        std::int32_t barDenominator;
    };
    const Case cases[] = {
        {960, 4, true, 1, 4},   {2880, 4, true, 3, 4},  {1440, 4, true, 3, 8}, {60, 4, true, 1, 64},
        {1920, 8, true, 4, 8},  {3840, 2, true, 2, 2},  {3840, 1, true, 1, 1}, {30, 4, false, 0, 0},
        {0, 4, false, 0, 0},    {1000, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::int32_t n = 0;
        std::int32_t d = 0;
        EXPECT_EQ(BarSplit::meterOf(c.ticks, c.denominator, n, d), c.found) << c.ticks << " in /" << c.denominator;
        if (c.found) {
            EXPECT_EQ(n, c.numerator) << c.ticks;
            EXPECT_EQ(d, c.barDenominator) << c.ticks;
        }
    }
    std::string word;
    BarSplit::appendMeterWord(word, 3, 8);
    EXPECT_EQ(word, "m3/8/0/0 ");
    EXPECT_EQ(BarSplit::meterWordLength(3, 8), word.size());
}

// Sixteen quarter-note-free groups "c44 " … of 4 characters, one every 240 ticks.
struct Sixteenths {
    std::string text;
    std::vector<Cut> cuts;
    Sixteenths() {
        for (std::int32_t i = 0; i < 16; ++i) {
            if (i > 0) cuts.push_back(Cut{240 * i, static_cast<std::uint32_t>(text.size())});
            text += "c14 ";
        }
    }
};

TEST(BarSplitPlan, BarsEndOnTheFurthestBeatThatFitsAndARestIsWrittenInEach) {
    const Sixteenths notes;
    const BarSplit::Voice voices[] = {{notes.text, notes.cuts, {}, false}, {"rp ", {}, {}, true}};
    const BarSplit::Line lines[] = {{0, 1, 0, 0}, {1, 1, 0, 0}};
    std::vector<BarSplit::Bar> bars;
    // 64 characters in all; 41 hold a meter word (9) and two beats (32), not a third.
    ASSERT_TRUE(BarSplit::plan(voices, lines, 3840, 4, 4, 4, 41, BarSplit::Places::cutPlaces, bars));
    ASSERT_EQ(bars.size(), 2U);
    EXPECT_EQ(bars[0].endTick, 1920);
    EXPECT_EQ(bars[0].numerator, 2);
    EXPECT_EQ(bars[0].denominator, 4);
    EXPECT_TRUE(bars[0].meterWord);
    EXPECT_EQ(bars[1].endTick, 3840);
    EXPECT_FALSE(bars[1].meterWord) << "the second bar is counted in the first one's 2/4";

    std::string out;
    BarSplit::appendBar(out, voices[0], 1920, 3840, 3840);
    EXPECT_EQ(out, "c14 c14 c14 c14 c14 c14 c14 c14 ");
    out.clear();
    BarSplit::appendBar(out, voices[1], 1920, 3840, 3840);
    EXPECT_EQ(out, "rp ");
}

TEST(BarSplitPlan, OffTheBeatWhereNoBeatFitsAndNotAtAllWithoutACommonCut) {
    const Sixteenths notes;
    const BarSplit::Voice voices[] = {{notes.text, notes.cuts, {}, false}};
    const BarSplit::Line lines[] = {{0, 1, 0, 0}};
    std::vector<BarSplit::Bar> bars;
    // 12 characters take a meter word (9) and not even a beat: no bar fits.
    EXPECT_FALSE(BarSplit::plan(voices, lines, 3840, 4, 4, 4, 12, BarSplit::Places::cutPlaces, bars));
    EXPECT_TRUE(bars.empty());
    // 24 take three sixteenths after "m3/16/0/0 ", then the bars count in 3/16.
    ASSERT_TRUE(BarSplit::plan(voices, lines, 3840, 4, 4, 4, 24, BarSplit::Places::cutPlaces, bars));
    EXPECT_EQ(bars[0].endTick, 720);
    EXPECT_EQ(bars[0].numerator, 3);
    EXPECT_EQ(bars[0].denominator, 16);
    // A measure that fits whole is no plan.
    EXPECT_FALSE(BarSplit::plan(voices, lines, 3840, 4, 4, 4, 255, BarSplit::Places::cutPlaces, bars));

    // A voice with no cut in the measure (a whole note) leaves no common cut,
    // but a measure segmented anew may end its bars on half beats.
    const BarSplit::Voice held[] = {{notes.text, notes.cuts, {}, false}, {"c03 ", {}, {}, false}};
    const BarSplit::Line two[] = {{0, 1, 0, 0}, {1, 1, 0, 0}};
    EXPECT_FALSE(BarSplit::plan(held, two, 3840, 4, 4, 4, 60, BarSplit::Places::cutPlaces, bars));
    ASSERT_TRUE(BarSplit::plan(held, two, 3840, 4, 4, 4, 60, BarSplit::Places::halfBeats, bars));
    for (const BarSplit::Bar& bar : bars) EXPECT_EQ(bar.endTick % 480, 0) << bar.endTick;
    EXPECT_EQ(bars.back().endTick, 3840);
}

// "fs14 c14 f14 f14 g14 f14 ": the sharp written first carries through the
// measure; a bar cut off after it marks the first such note again, once.
TEST(BarSplitMarks, TheFirstNoteThatLeansOnAnEarlierAccidentalIsMarkedAgain) {
    const std::string text = "fs14 c14 f14 f14 g14 f14 ";
    const std::vector<Cut> cuts = {{240, 5}, {480, 9}, {720, 13}, {960, 17}, {1200, 21}};
    const std::int32_t f4 = 4 * 7 + 3;
    const std::vector<Reliance> reliances = {{0, f4, 10, 's'}, {0, f4, 14, 's'}, {0, f4, 22, 's'}};
    const BarSplit::Voice voice{text, cuts, reliances, false};
    const auto bar = [&](std::int32_t from, std::int32_t to) {
        std::string out;
        BarSplit::appendBar(out, voice, from, to, 1440);
        EXPECT_EQ(out.size(), BarSplit::barLength(voice, from, to, 1440));
        return out;
    };
    EXPECT_EQ(bar(0, 480), "fs14 c14 ") << "the first bar reads as the measure did";
    EXPECT_EQ(bar(480, 1440), "fs14 f14 g14 f14 ");
    EXPECT_EQ(bar(960, 1440), "g14 fs14 ");
    EXPECT_EQ(bar(0, 1440), text);
}

// An accidental written after the cut is the bar's own: nothing to mark again.
TEST(BarSplitMarks, AnAccidentalWrittenInTheBarNeedsNoSecondMark) {
    const std::string text = "c14 fs14 f14 ";
    const std::vector<Cut> cuts = {{240, 4}, {480, 9}};
    const std::vector<Reliance> reliances = {{1, 4 * 7 + 3, 10, 's'}};
    const BarSplit::Voice voice{text, cuts, reliances, false};
    std::string out;
    BarSplit::appendBar(out, voice, 240, 720, 720);
    EXPECT_EQ(out, "fs14 f14 ");
    out.clear();
    BarSplit::appendBar(out, voice, 480, 720, 720);
    EXPECT_EQ(out, "fs14 ");
}

}  // namespace
}  // namespace stavix
