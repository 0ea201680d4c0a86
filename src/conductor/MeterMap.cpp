#include "conductor/MeterMap.h"

#include <algorithm>

#include "base/IntMath.h"
#include "smf/TrackBuffer.h"

namespace stavix {

std::int64_t MeterChange::measureLength() const {
    return quot(std::int64_t{numerator} * TICKS_PER_WHOLE, denominator);
}

std::int64_t MeterChange::beatLength() const { return quot(TICKS_PER_WHOLE, denominator); }

MeterMap::MeterMap() {
    entries_.push_back(MeterChange{});
    rebuildEnds(0);
}

// Whole measures under each entry, summed: the stretch of an entry that is
// followed by another ends at that entry's tick.
void MeterMap::rebuildEnds(std::size_t from) {
    ends_.resize(entries_.size());
    endsReach_.resize(entries_.size());
    for (std::size_t i = from; i < entries_.size(); ++i) {
        ends_[i] = firstMeasureOf(i) + quot(nextTick(i) - entries_[i].tick, entries_[i].measureLength());
        endsReach_[i] = i == 0 ? ends_[i] : std::max(endsReach_[i - 1], ends_[i]);
    }
}

Status MeterMap::readFromTrack(TimeScale scale, TrackBuffer& buffer) { return walkTrack(buffer, scale, *this); }

void MeterMap::reset() {
    entries_.resize(1);
    reach_.reset();
    rebuildEnds(0);
    cursor_ = 0;
    memoTick_ = -1;
}

void MeterMap::append(std::int32_t tick, std::int32_t numerator, std::int32_t exponent) {
    const std::int32_t denominator = exponent >= 0 && exponent < 31 ? std::int32_t{1} << exponent : 0;
    reach_.append(tick);
    entries_.push_back(MeterChange{tick, numerator, denominator});
    rebuildEnds(entries_.size() - 2);
    memoTick_ = -1;
}

// A time signature whose numerator is 0 or whose beat would be shorter than a
// tick defines no measure; it is ignored and the meter before it stays.
bool MeterMap::onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t, TrackBuffer& buffer) {
    if (type != 0x58) return false;
    const std::int32_t numerator = buffer.readByte();
    const std::int32_t exponent = buffer.readByte();
    buffer.readByte();
    buffer.readByte();
    if (numerator > 0 && exponent < 12) append(tick, numerator, exponent);
    return true;
}

std::int64_t MeterMap::nextTick(std::size_t index) const {
    return index + 1 < entries_.size() ? entries_[index + 1].tick : TICK_MAX;
}

// The first entry whose stretch ends after the measure; past the last, the last.
std::size_t MeterMap::entryIndexOfMeasure(std::int32_t measure) const {
    const auto under = std::upper_bound(endsReach_.begin(), endsReach_.end(), std::int64_t{measure});
    return under == endsReach_.end() ? entries_.size() - 1 : static_cast<std::size_t>(under - endsReach_.begin());
}

const MeterChange& MeterMap::entryAt(std::int32_t tick) const { return entries_[reach_.indexAt(tick)]; }

std::int32_t MeterMap::numeratorAt(std::int32_t tick) const { return entryAt(tick).numerator; }

std::int32_t MeterMap::denominatorAt(std::int32_t tick) const { return entryAt(tick).denominator; }

MeasureAndBeat MeterMap::measureAndBeatAt(std::int32_t tick) {
    if (tick == memoTick_) return memo_;
    // At a change's own tick the stretch before it is still in force: the
    // entry in force is the last one whose successor lies at or after the tick.
    const std::size_t i = reach_.indexBefore(tick);
    const MeterChange& e = entries_[i];
    const std::int64_t off = std::int64_t{tick} - e.tick;
    const std::int64_t measure = firstMeasureOf(i) + quot(off, e.measureLength());
    const std::int64_t beat = 1 + rem(quot(off, e.beatLength()), e.numerator);
    memoTick_ = tick;
    memo_ = MeasureAndBeat{clamp32(measure), clamp32(beat)};
    return memo_;
}

std::int32_t MeterMap::offsetInQuarter(std::int32_t tick) {
    return static_cast<std::int32_t>(rem(tick, TICKS_PER_QUARTER));
}

std::int32_t MeterMap::tickAt(std::int32_t measure, std::int32_t beat, std::int32_t offset) const {
    // The entry under which the measure begins: the first whose stretch ends
    // after it. A part measure at the end of a stretch belongs to the measure
    // begun before it. Past the last entry the meter runs on.
    const std::size_t i = entryIndexOfMeasure(measure);
    const MeterChange& e = entries_[i];
    return clamp32(std::int64_t{e.tick} + (measure - firstMeasureOf(i)) * e.measureLength() + offset +
                   (std::int64_t{beat} - 1) * e.beatLength());
}

std::int32_t MeterMap::lastMeasureBefore(std::int32_t endTick) const {
    // tickAt grows with the measure number, so the last measure is found by halving.
    std::int32_t low = 0;
    std::int32_t high = TICK_MAX;
    while (low < high) {
        const std::int32_t mid = low + (high - low) / 2 + 1;
        if (tickAt(mid, 1, 0) < endTick) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

}  // namespace stavix
