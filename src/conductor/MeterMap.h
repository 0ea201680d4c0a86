#pragma once

#include <cstdint>
#include <vector>

#include "base/Status.h"
#include "conductor/TickReach.h"
#include "smf/TimeScale.h"
#include "smf/TrackEventSink.h"

namespace stavix {

class TrackBuffer;

/** One time signature: from `tick` on, `numerator` beats of 1/`denominator` note each. */
struct MeterChange {
    std::int32_t tick = 0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;

    [[nodiscard]] std::int64_t measureLength() const;
    [[nodiscard]] std::int64_t beatLength() const;
};

struct MeasureAndBeat {
    std::int32_t measure = 1;
    std::int32_t beat = 1;
};

/**
 * The time signatures of the conductor track and all measure arithmetic.
 * A permanent 4/4 at tick 0 comes first; later entries stand in the order read.
 * Where a change falls inside a measure, `measureAndBeatAt` and `tickAt`
 * deliberately disagree about the part measure before it.
 */
class MeterMap : private TrackEventSink {
public:
    MeterMap();

    [[nodiscard]] Status readFromTrack(TimeScale scale, TrackBuffer& buffer);
    void reset();
    void append(std::int32_t tick, std::int32_t numerator, std::int32_t exponent);
    void rewind() { cursor_ = 0; }

    [[nodiscard]] std::int32_t numeratorAt(std::int32_t tick) const;
    [[nodiscard]] std::int32_t denominatorAt(std::int32_t tick) const;
    MeasureAndBeat measureAndBeatAt(std::int32_t tick);
    std::int32_t measureAt(std::int32_t tick) { return measureAndBeatAt(tick).measure; }
    std::int32_t beatAt(std::int32_t tick) { return measureAndBeatAt(tick).beat; }
    [[nodiscard]] static std::int32_t offsetInQuarter(std::int32_t tick);
    [[nodiscard]] std::int32_t tickAt(std::int32_t measure, std::int32_t beat, std::int32_t offset) const;

    /** The last measure that begins before `endTick`, or 0 when none does. */
    [[nodiscard]] std::int32_t lastMeasureBefore(std::int32_t endTick) const;

    [[nodiscard]] std::int32_t entryCount() const { return static_cast<std::int32_t>(entries_.size()); }
    [[nodiscard]] const std::vector<MeterChange>& entries() const { return entries_; }

private:
    std::vector<MeterChange> entries_;
    // ends_[i]: the number of the first measure after those that begin under
    // entries 0 to i (the last entry runs on to the largest tick).
    std::vector<std::int64_t> ends_;
    TickReach reach_;
    // The largest of ends_[0] to ends_[i]: out-of-order entries can make ends_
    // fall, and the first end that passes a measure is the first maximum that does.
    std::vector<std::int64_t> endsReach_;
    std::size_t cursor_ = 0;
    std::int32_t memoTick_ = -1;
    MeasureAndBeat memo_;

    [[nodiscard]] const MeterChange& entryAt(std::int32_t tick) const;
    [[nodiscard]] std::int64_t nextTick(std::size_t index) const;
    [[nodiscard]] std::int64_t firstMeasureOf(std::size_t index) const { return index == 0 ? 1 : ends_[index - 1]; }
    void rebuildEnds(std::size_t from);
    [[nodiscard]] std::size_t entryIndexOfMeasure(std::int32_t measure) const;

    void onBegin() override { reset(); }
    bool onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) override;
    void onFinish() override { rewind(); }
};

}  // namespace stavix
