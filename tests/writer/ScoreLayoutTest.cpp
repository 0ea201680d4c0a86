#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "writer/ScoreLayout.h"

namespace stavix {
namespace {

// From the staves and the density of the music to size, bars per system,
// systems and pages.
TEST(ScoreLayout, ChoosesSizeBarsPerSystemAndPagesFromStavesAndDensity) {
    struct Case {
        const char* what;
        std::int32_t staves;
        std::int32_t bars;
        std::int64_t onsets;
        std::int64_t widest;
        std::int32_t size;
        bool small;
        std::int32_t barsPerSystem;
        std::int32_t systems;
        std::int32_t pages;
    };
    const Case cases[] = {
        // A melody of quarter notes, 4 onsets and 20 characters a bar: six bars
        // a system, eight systems a page in size 20.
        {"sparse melody", 1, 48, 192, 960, 20, false, 6, 8, 1},
        // Whole notes: never more than eight bars a system.
        {"whole notes", 1, 64, 64, 320, 20, false, 8, 8, 1},
        // Sixteenths on two staves: 16 onsets a bar give 24/16, one bar and a half, rounded to 2.
        {"piano sixteenths", 2, 40, 640, 2000, 20, false, 2, 20, 5},
        // Wide chords with accidentals: the characters, not the onsets, decide.
        {"wide chords", 3, 30, 120, 3000, 16, false, 2, 15, 5},
        // Every page filled: 10 systems of 5 bars would leave the fourth page with one; 12 fill it.
        {"last page filled", 3, 50, 320, 1000, 16, false, 5, 12, 4},
        // A piece of one page keeps its systems: 8 bars are not spread over a page of eight.
        {"short piece", 1, 8, 32, 160, 20, false, 6, 2, 1},
        // From four staves on they are small, four systems a page for four:
        // 10 systems of 5 bars need 3 pages, which 12 systems fill.
        {"quartet", 4, 48, 384, 1440, 16, true, 5, 12, 3},
        // Up to eight small staves, three systems a page.
        {"octet", 8, 48, 384, 1440, 16, true, 5, 12, 4},
        // Twelve staves: two systems on a page still (16 onsets a bar: 40/16 rounds to 3 bars).
        {"twelve staves", 12, 40, 640, 1600, 16, true, 3, 14, 7},
        // Thirteen and more: one system a page.
        {"thirteen staves", 13, 40, 640, 1600, 16, true, 3, 14, 14},
        // A dense measure alone: one bar, one system, one page.
        {"one dense bar", 5, 1, 64, 400, 16, true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const ScoreLayout layout = ScoreLayout::choose(c.staves, c.bars, c.onsets, c.widest);
        EXPECT_EQ(layout.musicSize, c.size) << c.what;
        EXPECT_EQ(layout.smallStaves, c.small) << c.what;
        EXPECT_EQ(layout.barsPerSystem, c.barsPerSystem) << c.what;
        EXPECT_EQ(layout.systems, c.systems) << c.what;
        EXPECT_EQ(layout.pages, c.pages) << c.what;
        EXPECT_LE(layout.systems, layout.pages * layout.systemsPerPage) << c.what;
        // No page of a piece of two systems or more holds fewer than two, up to twelve staves.
        if (c.staves <= 12 && layout.systems >= 2) {
            EXPECT_GE(layout.systems, 2 * layout.pages) << c.what;
        }
    }
}

std::vector<ScoreLayout::MeasureExtent> uniform(std::int32_t count, ScoreLayout::MeasureExtent e) {
    return std::vector<ScoreLayout::MeasureExtent>(static_cast<std::size_t>(count), e);
}

// Pieces that one pmxab run takes stay whole; longer ones are cut into parts
// of about equal length, which follow each other without gap or overlap,
// each within the systems, pages, lines and characters of a run.
TEST(ScoreLayout, CutsIntoPartsOnlyWhatOneRunCannotTake) {
    struct Case {
        const char* what;
        std::int32_t staves;
        std::int32_t first;
        std::int32_t measures;
        ScoreLayout::MeasureExtent extent;
        std::size_t parts;
    };
    const Case cases[] = {
        {"short piece", 2, 1, 100, {6, 200, 8, 80}, 1},
        // 1000 dense bars, one a system: eight parts of at most 125 systems.
        {"too many systems", 2, 1, 1000, {6, 400, 24, 250}, 8},
        // 600 bars on 13 staves, two a system on a page each: 300 pages, four parts of 75.
        {"too many pages", 13, 1, 600, {15, 600, 20, 60}, 4},
        // 2000 sparse bars of 12 lines each: 24000 lines, three parts of 8000.
        {"too many lines", 8, 1, 2000, {12, 60, 2, 10}, 3},
        // Long lines: 300 bars of 1000 characters, three parts.
        {"too many characters", 1, 1, 300, {3, 1000, 1, 5}, 3},
        // A range from measure 41 on: the parts begin there.
        {"range", 2, 41, 1000, {6, 400, 24, 250}, 8},
    };
    for (const Case& c : cases) {
        const std::vector<ScoreLayout::MeasureExtent> extents = uniform(c.measures, c.extent);
        const std::vector<ScoreLayout::Part> parts = ScoreLayout::planParts(c.staves, c.first, extents);
        ASSERT_EQ(parts.size(), c.parts) << c.what;
        std::int32_t next = c.first;
        for (const ScoreLayout::Part& part : parts) {
            EXPECT_EQ(part.first, next) << c.what;
            EXPECT_GE(part.last, part.first) << c.what;
            const std::int32_t bars = part.last - part.first + 1;
            EXPECT_LE(part.layout.systems, ScoreLayout::SYSTEM_MAX) << c.what;
            EXPECT_LE(part.layout.pages, ScoreLayout::PAGE_MAX) << c.what;
            EXPECT_LE(c.extent.lines * static_cast<std::uint64_t>(bars), ScoreLayout::PART_LINE_MAX) << c.what;
            EXPECT_LE(c.extent.characters * static_cast<std::uint64_t>(bars), ScoreLayout::PART_CHARACTER_MAX)
                << c.what;
            next = part.last + 1;
        }
        EXPECT_EQ(next, c.first + c.measures) << c.what;
    }
}

}  // namespace
}  // namespace stavix
