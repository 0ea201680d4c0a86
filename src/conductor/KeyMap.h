#pragma once

#include <cstdint>
#include <vector>

#include "base/Status.h"
#include "conductor/TickReach.h"
#include "smf/TimeScale.h"
#include "smf/TrackEventSink.h"

namespace stavix {

class TrackBuffer;

/** One key signature: sharps above 0, flats below, from `tick` on. */
struct KeyChange {
    std::int32_t tick = 0;
    std::int32_t sharps = 0;
    std::int32_t minorKey = 0;
};

/** The key signatures of the conductor track, after a permanent C major at tick 0. */
class KeyMap : private TrackEventSink {
public:
    KeyMap();

    [[nodiscard]] Status readFromTrack(TimeScale scale, TrackBuffer& buffer);
    void reset();
    void append(std::int32_t tick, std::int32_t sharps, std::int32_t minorKey);
    void rewind() { cursor_ = 0; }
    [[nodiscard]] std::int32_t keyAt(std::int32_t tick) const;

    [[nodiscard]] std::int32_t entryCount() const { return static_cast<std::int32_t>(entries_.size()); }
    [[nodiscard]] const std::vector<KeyChange>& entries() const { return entries_; }

private:
    std::vector<KeyChange> entries_;
    TickReach reach_;
    std::size_t cursor_ = 0;

    void onBegin() override { reset(); }
    bool onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) override;
    void onFinish() override { rewind(); }
};

}  // namespace stavix
