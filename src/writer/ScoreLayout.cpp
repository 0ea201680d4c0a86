#include "writer/ScoreLayout.h"

#include <algorithm>

namespace stavix {

namespace {

// Bars per system never exceed this, however sparse the music: a system of
// whole notes still reads as phrases.
constexpr std::int32_t BARS_PER_SYSTEM_MAX = 8;

// How the staves go on a page: the music size, whether the staves are small,
// how many systems stand on a page (the height of h260m holds about nine
// staves of real music in size 16 with the notes above and below them, and
// some 24 small ones), and how many distinct onsets a system holds before
// accidentals and chords on short notes crowd so much that pmxab inserts
// anti-collision spaces (and as many characters of the notes, chord notes and
// rests of the densest staff: chords and accidentals are wide). Within these,
// the corpus's densest systems get at most some five such spaces, so the 125
// systems of a run stay far below the 2500 at which pmxab crashes.
struct PageRule {
    std::int32_t musicSize;
    bool smallStaves;
    std::int32_t systemsPerPage;
    std::int32_t onsetsPerSystem;
    std::int32_t charactersPerSystem;
};

PageRule pageRule(std::int32_t staves) {
    if (staves <= 1) return PageRule{20, false, 8, 24, 200};
    if (staves == 2) return PageRule{20, false, 4, 24, 200};
    if (staves < ScoreLayout::SMALL_STAVES_FROM) return PageRule{16, false, 3, 32, 200};
    // Measured on real pieces: four small staves fit four times on a page, up to eight three times.
    const std::int32_t systemsPerPage = staves == 4 ? 4 : staves <= 8 ? 3 : staves <= 12 ? 2 : 1;
    return PageRule{16, true, systemsPerPage, 40, 240};
}

// Bars per system that hold `perSystem` of a total spread over `bars` bars, rounded.
std::int64_t barsHolding(std::int64_t perSystem, std::int32_t bars, std::int64_t total) {
    return total > 0 ? (perSystem * bars + total / 2) / total : std::int64_t{BARS_PER_SYSTEM_MAX};
}

std::int32_t ceilDivide(std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>((a + b - 1) / b); }

struct PartTotals {
    std::int32_t bars = 0;
    std::int64_t onsets = 0;
    std::int64_t widest = 0;
    std::uint64_t lines = 0;
    std::uint64_t characters = 0;
};

bool fitsOneRun(const ScoreLayout& layout, const PartTotals& totals) {
    return layout.systems <= ScoreLayout::SYSTEM_MAX && layout.pages <= ScoreLayout::PAGE_MAX &&
           totals.lines <= ScoreLayout::PART_LINE_MAX && totals.characters <= ScoreLayout::PART_CHARACTER_MAX;
}

}  // namespace

ScoreLayout ScoreLayout::choose(std::int32_t staves, std::int32_t bars, std::int64_t onsets, std::int64_t widest) {
    const PageRule rule = pageRule(staves);
    ScoreLayout layout;
    layout.musicSize = rule.musicSize;
    layout.smallStaves = rule.smallStaves;
    layout.systemsPerPage = rule.systemsPerPage;
    bars = std::max(bars, 1);
    // As many bars as hold the system's share of onsets, on average over the piece.
    const std::int64_t perSystem = std::min(barsHolding(rule.onsetsPerSystem, bars, onsets),
                                            barsHolding(rule.charactersPerSystem, bars, widest));
    layout.barsPerSystem = static_cast<std::int32_t>(std::clamp<std::int64_t>(perSystem, 1, BARS_PER_SYSTEM_MAX));
    layout.systems = ceilDivide(bars, layout.barsPerSystem);
    // The pages the systems need, filled: where the piece takes more than a
    // page and the bars allow, as many systems as fill every page, so the
    // last page is as full as the others (a short piece keeps its systems).
    layout.pages = ceilDivide(layout.systems, layout.systemsPerPage);
    if (layout.pages > 1)
        layout.systems = std::max(layout.systems, std::min(bars, layout.pages * layout.systemsPerPage));
    return layout;
}

std::vector<ScoreLayout::Part> ScoreLayout::planParts(std::int32_t staves, std::int32_t first,
                                                      std::span<const MeasureExtent> measures) {
    const auto count = static_cast<std::int32_t>(measures.size());
    const auto totalsOf = [&](std::int32_t from, std::int32_t to) {  // measures [from, to) of the span
        PartTotals totals;
        totals.bars = to - from;
        for (std::int32_t i = from; i < to; ++i) {
            const MeasureExtent& e = measures[static_cast<std::size_t>(i)];
            totals.onsets += e.onsets;
            totals.widest += e.widest;
            totals.lines += e.lines;
            totals.characters += e.characters;
        }
        return totals;
    };
    // Parts of about equal length, as few as let every part fit one run:
    // from as many as the totals need, more until each part fits.
    const PartTotals whole = totalsOf(0, count);
    const ScoreLayout single = choose(staves, whole.bars, whole.onsets, whole.widest);
    std::int64_t estimate = 1;
    estimate = std::max<std::int64_t>(estimate, ceilDivide(single.systems, SYSTEM_MAX));
    estimate = std::max<std::int64_t>(estimate, ceilDivide(single.pages, PAGE_MAX));
    estimate = std::max<std::int64_t>(estimate, ceilDivide(static_cast<std::int64_t>(whole.lines), PART_LINE_MAX));
    estimate = std::max<std::int64_t>(estimate,
                                      ceilDivide(static_cast<std::int64_t>(whole.characters), PART_CHARACTER_MAX));
    for (std::int64_t partCount = std::min<std::int64_t>(estimate, std::max(count, 1));;
         partCount = std::min<std::int64_t>(partCount + std::max<std::int64_t>(1, partCount / 8), count)) {
        std::vector<Part> parts;
        bool fits = true;
        for (std::int64_t p = 0; p < partCount && fits; ++p) {
            const auto from = static_cast<std::int32_t>(count * p / partCount);
            const auto to = static_cast<std::int32_t>(count * (p + 1) / partCount);
            const PartTotals totals = totalsOf(from, to);
            Part part{first + from, first + to - 1, choose(staves, totals.bars, totals.onsets, totals.widest)};
            fits = fitsOneRun(part.layout, totals) || to - from <= 1;
            parts.push_back(part);
        }
        if (fits || partCount >= count) return parts;
    }
}

}  // namespace stavix
