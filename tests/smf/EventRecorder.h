/*
 * Turns the callbacks of walkTrack into text lines, so that a test can compare a whole walk, order
 * included, with a list of strings. Numbers are written in decimal, separated by single spaces,
 * after a word for the hook. Meta events are normally declined, unless a test sets readMetaType.
 */
#pragma once

// A track-event consumer for tests: writes down every hook call as one line of text.

#include <cstdint>
#include <string>
#include <vector>

#include "smf/TrackBuffer.h"
#include "smf/TrackEventSink.h"

namespace stavix::test {

class EventRecorder : public TrackEventSink {
public:
    std::vector<std::string> calls;
    /** When set, meta events of this type are read by the recorder itself: `readCount` bytes. */
    std::int32_t readMetaType = -1;
    std::uint32_t readCount = 0;
    std::vector<std::uint8_t> readBody;

    void onBegin() override { calls.push_back("begin"); }
    void onNoteOff(std::int32_t tick, std::int32_t key, std::int32_t velocity) override {
        calls.push_back("off " + std::to_string(tick) + " " + std::to_string(key) + " " + std::to_string(velocity));
    }
    void onNoteOn(std::int32_t tick, std::int32_t key, std::int32_t velocity) override {
        calls.push_back("on " + std::to_string(tick) + " " + std::to_string(key) + " " + std::to_string(velocity));
    }
    void onProgramChange(std::int32_t tick, std::int32_t program) override {
        calls.push_back("program " + std::to_string(tick) + " " + std::to_string(program));
    }
    // The line is recorded before the type check, so declined events appear too. The default of -1
    // matches no meta type byte. A further match replaces readBody.
    bool onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) override {
        calls.push_back("meta " + std::to_string(tick) + " " + std::to_string(type) + " " + std::to_string(length));
        if (type != readMetaType) return false;
        readBody = buffer.readBytes(readCount);
        return true;
    }
    void onEndOfTrack(std::int32_t tick) override { calls.push_back("end " + std::to_string(tick)); }
    void onFinish() override { calls.push_back("finish"); }
};

// The copy leaves the caller's bytes intact, since assign is handed an rvalue. Its status is
// dropped here.
inline TrackBuffer bufferOf(const std::vector<std::uint8_t>& bytes) {
    TrackBuffer buffer;
    std::vector<std::uint8_t> copy = bytes;
    (void)buffer.assign(std::move(copy));
    return buffer;
}

}  // namespace stavix::test
