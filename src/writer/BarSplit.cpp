#include "writer/BarSplit.h"

#include <algorithm>

#include "base/Format.h"

namespace stavix {

namespace {

constexpr std::int32_t TICKS_PER_WHOLE = 3840;
constexpr std::int32_t SHORTEST_BAR = 60;  // a 64th
// Room on a side of a bar for the pieces of a note cut there: their values and ties.
constexpr std::size_t TIE_ROOM = 24;

// The notes of the bar from `from` to `to` whose accidental is marked
// again, in the order of the text: of those that lean on an alteration
// written before the bar, the first of each letter and octave.
void marksOf(const BarSplit::Voice& voice, std::int32_t from, std::int32_t to, std::int32_t measureTicks,
             std::vector<MeasureNotator::TextReliance>& marks) {
    marks.clear();
    if (from <= 0 || voice.repeated) return;
    const auto cut = std::lower_bound(voice.cuts.begin(), voice.cuts.end(), from,
                                      [](const MeasureNotator::TextCut& c, std::int32_t t) { return c.tick < t; });
    const auto barStart = static_cast<std::int32_t>(cut - voice.cuts.begin());
    const std::size_t a = BarSplit::offsetAt(voice, from, measureTicks);
    const std::size_t b = BarSplit::offsetAt(voice, to, measureTicks);
    auto r = std::lower_bound(voice.reliances.begin(), voice.reliances.end(), a,
                              [](const MeasureNotator::TextReliance& x, std::size_t at) { return x.offset < at; });
    for (; r != voice.reliances.end() && r->offset < b; ++r)
        if (r->setAt <= barStart) marks.push_back(*r);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        bool seen = false;
        for (std::size_t k = 0; k < kept; ++k) seen = seen || marks[k].cell == marks[i].cell;
        if (!seen) marks[kept++] = marks[i];
    }
    marks.resize(kept);
}

}  // namespace

void BarSplit::appendBar(std::string& out, const Voice& voice, std::int32_t from, std::int32_t to,
                         std::int32_t measureTicks) {
    if (voice.repeated) {
        out += voice.text;
        return;
    }
    std::vector<MeasureNotator::TextReliance> marks;
    marksOf(voice, from, to, measureTicks, marks);
    std::size_t at = offsetAt(voice, from, measureTicks);
    for (const MeasureNotator::TextReliance& r : marks) {
        out += voice.text.substr(at, r.offset - at);
        out += r.mark;
        at = r.offset;
    }
    out += voice.text.substr(at, offsetAt(voice, to, measureTicks) - at);
}

std::size_t BarSplit::barLength(const Voice& voice, std::int32_t from, std::int32_t to, std::int32_t measureTicks) {
    if (voice.repeated) return voice.text.size();
    std::vector<MeasureNotator::TextReliance> marks;
    marksOf(voice, from, to, measureTicks, marks);
    return offsetAt(voice, to, measureTicks) - offsetAt(voice, from, measureTicks) + marks.size();
}

void BarSplit::appendMeterChange(std::string& out, std::int32_t numerator, std::int32_t denominator,
                                 std::int32_t printedNumerator, std::int32_t printedDenominator) {
    // "m%d/%d/%d/%d "
    out += 'm';
    appendDecimal(out, numerator);
    out += '/';
    appendDecimal(out, denominator);
    out += '/';
    appendDecimal(out, printedNumerator);
    out += '/';
    appendDecimal(out, printedDenominator);
    out += ' ';
}

void BarSplit::appendMeterWord(std::string& out, std::int32_t numerator, std::int32_t denominator) {
    appendMeterChange(out, numerator, denominator, 0, 0);  // nothing printed
}

std::size_t BarSplit::meterWordLength(std::int32_t numerator, std::int32_t denominator) {
    std::string word;
    appendMeterWord(word, numerator, denominator);
    return word.size();
}

std::size_t BarSplit::offsetAt(const Voice& voice, std::int32_t tick, std::int32_t measureTicks) {
    if (tick <= 0) return 0;
    if (tick >= measureTicks) return voice.text.size();
    const auto found = std::lower_bound(voice.cuts.begin(), voice.cuts.end(), tick,
                                        [](const MeasureNotator::TextCut& c, std::int32_t t) { return c.tick < t; });
    return found != voice.cuts.end() ? std::min<std::size_t>(found->offset, voice.text.size()) : voice.text.size();
}

bool BarSplit::meterOf(std::int32_t ticks, std::int32_t denominator, std::int32_t& numerator,
                       std::int32_t& barDenominator) {
    if (ticks <= 0 || denominator <= 0) return false;
    // The measure's own note value where the bar holds a whole number of
    // them, else the coarsest finer one, down to the 64th.
    for (std::int32_t d = denominator; d <= std::max(denominator, TICKS_PER_WHOLE / SHORTEST_BAR); d *= 2) {
        if (TICKS_PER_WHOLE % d != 0) return false;
        if (ticks % (TICKS_PER_WHOLE / d) == 0) {
            numerator = ticks / (TICKS_PER_WHOLE / d);
            barDenominator = d;
            return true;
        }
    }
    return false;
}

bool BarSplit::plan(std::span<const Voice> voices, std::span<const Line> lines, std::int32_t measureTicks,
                    std::int32_t denominator, std::int32_t countedNumerator, std::int32_t countedDenominator,
                    std::size_t limit, Places places, std::vector<Bar>& bars) {
    bars.clear();
    if (measureTicks <= 0 || denominator <= 0 || TICKS_PER_WHOLE % denominator != 0) return false;
    const std::int32_t beat = TICKS_PER_WHOLE / denominator;

    const auto isCut = [](const Voice& v, std::int32_t tick) {
        return std::binary_search(v.cuts.begin(), v.cuts.end(), MeasureNotator::TextCut{tick, 0},
                                  [](const MeasureNotator::TextCut& a, const MeasureNotator::TextCut& b) {
                                      return a.tick < b.tick;
                                  });
    };
    std::vector<std::int32_t> common;
    if (places == Places::cutPlaces) {
        // The places where every voice that is not written whole may be cut.
        const Voice* lead = nullptr;
        for (const Voice& v : voices)
            if (!v.repeated && !v.text.empty() && (lead == nullptr || v.cuts.size() < lead->cuts.size())) lead = &v;
        if (lead == nullptr) return false;
        for (const MeasureNotator::TextCut& c : lead->cuts) {
            if (c.tick <= 0 || c.tick >= measureTicks || (!common.empty() && common.back() == c.tick)) continue;
            if (std::all_of(voices.begin(), voices.end(),
                            [&](const Voice& v) { return v.repeated || v.text.empty() || isCut(v, c.tick); }))
                common.push_back(c.tick);
        }
    } else {
        // Every half beat, where a segmentation with these bars ties what crosses them.
        const std::int32_t step = beat % 2 == 0 && (beat / 2) % SHORTEST_BAR == 0 ? beat / 2 : beat;
        if (step % SHORTEST_BAR != 0) return false;
        for (std::int32_t t = step; t < measureTicks; t += step) common.push_back(t);
    }

    // A voice's characters from `from` to `to`: exact at cut places, else
    // what reaches over the stretch with room for the ties of a cut note.
    const auto voiceLength = [&](const Voice& v, std::int32_t from, std::int32_t to) {
        if (places == Places::cutPlaces || v.repeated) return barLength(v, from, to, measureTicks);
        // The text up to the first cut from `to` on, from the last cut up to `from`.
        const std::size_t after = offsetAt(v, to, measureTicks);
        const auto before = [&](std::int32_t tick) {
            const auto found = std::upper_bound(v.cuts.begin(), v.cuts.end(), tick,
                                                [](std::int32_t t, const MeasureNotator::TextCut& c) { return t < c.tick; });
            return tick <= 0 || found == v.cuts.begin() ? std::size_t{0} : std::size_t{(found - 1)->offset};
        };
        std::size_t length = after - std::min(before(from), after);
        if (from > 0 && !isCut(v, from)) length += TIE_ROOM;
        if (to < measureTicks && !isCut(v, to)) length += TIE_ROOM;
        return length;
    };

    // The longest line of a bar from `from` to `to`, without its meter word.
    const auto longest = [&](std::int32_t from, std::int32_t to, bool first) {
        std::size_t most = 0;
        for (const Line& line : lines) {
            std::size_t length = line.fixed + (first ? line.firstExtra : 0);
            for (std::size_t i = line.firstVoice; i < line.firstVoice + line.voiceCount && i < voices.size(); ++i) {
                length += voiceLength(voices[i], from, to);
            }
            most = std::max(most, length);
        }
        return most;
    };
    std::int32_t countedN = countedNumerator;
    std::int32_t countedD = countedDenominator;
    // The bar from `from` to `to` with its meter, when all of its lines fit.
    const auto fitting = [&](std::int32_t from, std::int32_t to, bool first, Bar& bar) {
        if (!meterOf(to - from, denominator, bar.numerator, bar.denominator)) return false;
        bar.endTick = to;
        bar.meterWord = bar.numerator != countedN || bar.denominator != countedD;
        const std::size_t word = bar.meterWord ? meterWordLength(bar.numerator, bar.denominator) : 0;
        return longest(from, to, first) + word <= limit;
    };

    std::int32_t from = 0;
    auto next = common.begin();
    for (bool first = true;; first = false) {
        Bar bar;
        if (fitting(from, measureTicks, first, bar)) {
            bars.push_back(bar);
            return bars.size() > 1;
        }
        // The furthest cut that fits, on a beat where one does.
        Bar best;
        Bar bestOnBeat;
        for (auto c = next; c != common.end(); ++c) {
            if (longest(from, *c, first) > limit) break;  // only grows with the bar
            Bar candidate;
            if (!fitting(from, *c, first, candidate)) continue;
            best = candidate;
            if (*c % beat == 0) bestOnBeat = candidate;
        }
        const Bar& chosen = bestOnBeat.endTick > 0 ? bestOnBeat : best;
        if (chosen.endTick <= from) {
            bars.clear();
            return false;
        }
        bars.push_back(chosen);
        countedN = chosen.numerator;
        countedD = chosen.denominator;
        from = chosen.endTick;
        while (next != common.end() && *next <= from) ++next;
    }
}

}  // namespace stavix
