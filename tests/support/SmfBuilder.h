#pragma once

// Builds Standard MIDI Files for tests: tracks of events at absolute times in
// the file's own division, written with delta times and explicit statuses.

#include <cstdint>
#include <string>
#include <vector>

namespace stavix::test {

class TrackBuilder {
public:
    TrackBuilder& name(const std::string& text, std::uint32_t tick = 0);
    TrackBuilder& timeSignature(std::uint32_t tick, int numerator, int exponent);
    TrackBuilder& keySignature(std::uint32_t tick, int sharps, int minor = 0);
    /** A note-on and its note-off `length` later. */
    TrackBuilder& note(std::uint32_t tick, int key, std::uint32_t length, int velocity = 80, int channel = 0);
    TrackBuilder& noteOn(std::uint32_t tick, int key, int velocity = 80, int channel = 0);
    TrackBuilder& noteOff(std::uint32_t tick, int key, int channel = 0);
    TrackBuilder& program(std::uint32_t tick, int program, int channel = 0);
    TrackBuilder& meta(std::uint32_t tick, int type, const std::vector<std::uint8_t>& body);
    /** The end-of-track time; without it the track ends at its last event. */
    TrackBuilder& end(std::uint32_t tick);
    /** Replaces the whole chunk body with these bytes (for damaged tracks). */
    TrackBuilder& raw(const std::vector<std::uint8_t>& body);

    [[nodiscard]] std::vector<std::uint8_t> body() const;

private:
    struct Event {
        std::uint32_t tick;
        int order;  // at one tick: meta events, programs, note-offs, note-ons
        std::size_t sequence;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Event> events_;
    std::int64_t endTick_ = -1;
    bool raw_ = false;
    std::vector<std::uint8_t> rawBody_;

    void add(std::uint32_t tick, int order, std::vector<std::uint8_t> bytes);
};

class SmfBuilder {
public:
    explicit SmfBuilder(int division = 480, int format = 1) : division_(division), format_(format) {}

    /** A new track; track 0 is the conductor track. */
    TrackBuilder& track();
    /** Announce a different track count than the tracks written. */
    SmfBuilder& announceTracks(int count);

    [[nodiscard]] std::vector<std::uint8_t> bytes() const;
    void writeTo(const std::string& path) const;

private:
    int division_;
    int format_;
    int announced_ = -1;
    std::vector<TrackBuilder> tracks_;
};

void appendVarLen(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace stavix::test
