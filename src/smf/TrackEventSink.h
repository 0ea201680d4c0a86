#pragma once

#include <cstdint>

#include "base/Status.h"
#include "smf/TimeScale.h"

namespace stavix {

class TrackBuffer;

/**
 * The consumer of one track walk. Every hook does nothing by default; a meta
 * event that the consumer does not read itself is dropped by the walk.
 */
class TrackEventSink {
public:
    virtual ~TrackEventSink() = default;
    virtual void onBegin() {}
    virtual void onNoteOff(std::int32_t /*tick*/, std::int32_t /*key*/, std::int32_t /*velocity*/) {}
    virtual void onNoteOn(std::int32_t /*tick*/, std::int32_t /*key*/, std::int32_t /*velocity*/) {}
    virtual void onProgramChange(std::int32_t /*tick*/, std::int32_t /*program*/) {}
    /** Returns true when the consumer has read the body itself. */
    virtual bool onMetaEvent(std::int32_t /*tick*/, std::int32_t /*type*/, std::uint32_t /*length*/,
                             TrackBuffer& /*buffer*/) {
        return false;
    }
    virtual void onEndOfTrack(std::int32_t /*tick*/) {}
    virtual void onFinish() {}

protected:
    /** The MIDI channel (0 to 15) of the channel message whose hook is running. */
    [[nodiscard]] std::int32_t channel() const { return channel_; }

private:
    friend Status walkTrack(TrackBuffer& buffer, TimeScale scale, TrackEventSink& sink);
    std::int32_t channel_ = 0;
};

/**
 * Walks every event of the track from its first byte, with running status
 * (meta and system exclusive events set it too), handing the events that
 * matter to the sink. Returns the buffer's status at the end.
 */
[[nodiscard]] Status walkTrack(TrackBuffer& buffer, TimeScale scale, TrackEventSink& sink);

}  // namespace stavix
