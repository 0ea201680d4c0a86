#include "smf/TrackEventSink.h"

#include "smf/TrackBuffer.h"

namespace stavix {

Status walkTrack(TrackBuffer& buffer, TimeScale scale, TrackEventSink& sink) {
    buffer.rewind();
    sink.onBegin();
    TickClock clock(scale);
    // Only channel messages set the running status: system exclusive and meta
    // events leave it as it was, so a data byte after one of them continues the
    // last channel message, as the readers of MIDI files commonly take it.
    std::uint8_t channelStatus = 0;
    bool ended = false;
    while (!ended && buffer.status() == NO_ERROR) {
        const std::int32_t tick = clock.advance(buffer.readVarLen());
        const std::uint8_t byte = buffer.readByte();
        std::uint8_t runningStatus = channelStatus;
        if (byte >= 0x80) {
            runningStatus = byte;
            if (byte < 0xF0) {
                channelStatus = byte;
            }
        } else {
            buffer.stepBack();
        }
        sink.channel_ = runningStatus & 0x0F;
        switch (runningStatus & 0xF0) {
            case 0x80: {
                const std::int32_t key = buffer.readByte();
                const std::int32_t velocity = buffer.readByte();
                sink.onNoteOff(tick, key, velocity);
                break;
            }
            case 0x90: {
                const std::int32_t key = buffer.readByte();
                const std::int32_t velocity = buffer.readByte();
                sink.onNoteOn(tick, key, velocity);
                break;
            }
            case 0xA0:
            case 0xB0:
            case 0xE0:
                buffer.readByte();
                buffer.readByte();
                break;
            case 0xC0:
                sink.onProgramChange(tick, buffer.readByte());
                break;
            case 0xD0:
                buffer.readByte();
                break;
            case 0xF0:
                if (runningStatus == 0xF0 || runningStatus == 0xF7) {
                    buffer.skip(buffer.readVarLen());
                } else if (runningStatus == 0xFF) {
                    const std::int32_t type = buffer.readByte();
                    const std::uint32_t length = buffer.readVarLen();
                    if (type == 0x2F) {
                        sink.onEndOfTrack(tick);
                        ended = true;
                    } else if (!sink.onMetaEvent(tick, type, length, buffer)) {
                        buffer.skip(length);
                    }
                } else {
                    ended = true;  // a system common or real-time byte where a status belongs
                }
                break;
            default:
                ended = true;  // data before any status byte
                break;
        }
    }
    sink.onFinish();
    return buffer.status();
}

}  // namespace stavix
