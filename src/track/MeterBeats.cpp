/*
 * Finds the bar or beat that holds a tick when the meter changes along the way. The constructor
 * copies the meter's entries and works out the tick from which each is in force. Queries look up
 * their entry there, then count whole bars from that entry's own tick.
 */
#include "track/MeterBeats.h"

#include <algorithm>

#include "base/IntMath.h"

namespace stavix {

namespace {

bool compound(const MeterChange& e) { return e.denominator >= 8 && e.numerator % 3 == 0; }

}  // namespace

MeterBeats::MeterBeats(const MeterMap& meter, std::int64_t tripletSpan)
    : entries_(meter.entries()), tripletSpan_(tripletSpan) {
    reach_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        reach_.push_back(i <= 1 ? entries_[i].tick : std::max<std::int64_t>(reach_.back(), entries_[i].tick));
}

// Needs at least one entry. The search skips the first, which so also governs ticks before it.
// Entries at 0, 960 and 480 reach 0, 960 and 960, so tick 960 gets the third.
std::size_t MeterBeats::entryAt(std::int64_t t) const {
    const auto after = std::upper_bound(reach_.begin() + 1, reach_.end(), t);
    return static_cast<std::size_t>(after - reach_.begin()) - 1;
}

std::int64_t MeterBeats::barStartAt(std::int64_t t) const {
    const MeterChange& e = entries_[entryAt(t)];
    const std::int64_t measure = std::max<std::int64_t>(e.measureLength(), 1);
    return e.tick + floorDiv(t - e.tick, measure) * measure;
}

bool MeterBeats::compoundAt(std::int64_t t) const { return compound(entries_[entryAt(t)]); }

BeatSpan MeterBeats::spanAt(std::int64_t t, bool gridBeat) const {
    const std::size_t i = entryAt(t);
    const std::int64_t stretchEnd = i + 1 == reach_.size() ? FAR_AWAY : reach_[i + 1];
    const MeterChange& e = entries_[i];
    const std::int64_t measure = std::max<std::int64_t>(e.measureLength(), 1);
    const std::int64_t beat = std::max<std::int64_t>(e.beatLength(), 1);
    std::int64_t length = beat;
    if (gridBeat) length = std::max(compound(e) ? 3 * beat : std::int64_t{TICKS_PER_QUARTER}, tripletSpan_);
    const std::int64_t measureStart = e.tick + floorDiv(t - e.tick, measure) * measure;
    BeatSpan span;
    span.start = measureStart + floorDiv(t - measureStart, length) * length;
    // In 7/8 with quarter-note beats, the bar line cuts the fourth to an eighth.
    span.end = std::min({span.start + length, measureStart + measure, stretchEnd});
    return span;
}

}  // namespace stavix
