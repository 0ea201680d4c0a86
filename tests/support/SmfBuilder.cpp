/*
 * Assembles Standard MIDI Files in memory. The event methods queue bytes with an absolute tick, a
 * rank and an insertion number; body() later sorts a copy and turns ticks into deltas, so events
 * can be added in any time order. bytes() puts the header before the track chunks and works out
 * their lengths, and writeTo() stores the result. A false track count or a raw body lets a test
 * build a damaged file.
 */
#include "support/SmfBuilder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace stavix::test {

// Splits the value into groups of seven bits, lowest first, then writes them in reverse with bit 7
// set on all but the last. 480 gives the groups 60 and 03 and so the bytes 83 60. Five groups hold
// all 32 bits, and 0 still writes one byte because the loop body runs before the test.
void appendVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 0) {
        --n;
        out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
}

void TrackBuilder::add(std::uint32_t tick, int order, std::vector<std::uint8_t> bytes) {
    events_.push_back(Event{tick, order, events_.size(), std::move(bytes)});
}

TrackBuilder& TrackBuilder::meta(std::uint32_t tick, int type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> bytes{0xFF, static_cast<std::uint8_t>(type)};
    appendVarLen(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    add(tick, 0, std::move(bytes));
    return *this;
}

TrackBuilder& TrackBuilder::name(const std::string& text, std::uint32_t tick) {
    return meta(tick, 0x03, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// `exponent` is the power of two of the denominator: 6 and 3 make 6/8.
TrackBuilder& TrackBuilder::timeSignature(std::uint32_t tick, int numerator, int exponent) {
    return meta(tick, 0x58, {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(exponent), 24, 8});
}

// Flats are negative sharps: -3 is stored as the byte FD.
TrackBuilder& TrackBuilder::keySignature(std::uint32_t tick, int sharps, int minor) {
    return meta(tick, 0x59, {static_cast<std::uint8_t>(sharps), static_cast<std::uint8_t>(minor)});
}

TrackBuilder& TrackBuilder::noteOn(std::uint32_t tick, int key, int velocity, int channel) {
    add(tick, 3,
        {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)});
    return *this;
}

// Rank 2 puts a note-off before a note-on, rank 3, at the same tick, so a repeated key is released
// before it is struck again.
TrackBuilder& TrackBuilder::noteOff(std::uint32_t tick, int key, int channel) {
    add(tick, 2, {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0x40});
    return *this;
}

TrackBuilder& TrackBuilder::note(std::uint32_t tick, int key, std::uint32_t length, int velocity, int channel) {
    noteOn(tick, key, velocity, channel);
    return noteOff(tick + length, key, channel);
}

TrackBuilder& TrackBuilder::program(std::uint32_t tick, int programNumber, int channel) {
    add(tick, 1, {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(programNumber)});
    return *this;
}

TrackBuilder& TrackBuilder::end(std::uint32_t tick) {
    endTick_ = tick;
    return *this;
}

// From here on body() returns these bytes alone; queued events and the end tick no longer count.
TrackBuilder& TrackBuilder::raw(const std::vector<std::uint8_t>& body) {
    raw_ = true;
    rawBody_ = body;
    return *this;
}

std::vector<std::uint8_t> TrackBuilder::body() const {
    if (raw_) return rawBody_;
    std::vector<Event> sorted = events_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.order != b.order) return a.order < b.order;
        return a.sequence < b.sequence;
    });
    std::vector<std::uint8_t> out;
    std::uint32_t now = 0;
    for (const Event& e : sorted) {
        appendVarLen(out, e.tick - now);
        now = e.tick;
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    // An end before the last event is moved up to that event; otherwise the unsigned difference
    // below would wrap to a huge delta. A negative endTick_ means that no end was given.
    const std::uint32_t endTick = endTick_ >= 0 ? static_cast<std::uint32_t>(std::max<std::int64_t>(endTick_, now)) : now;
    appendVarLen(out, endTick - now);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    return out;
}

// The reference points into a vector and may dangle after the next track() call, so finish one
// track before starting another.
TrackBuilder& SmfBuilder::track() { return tracks_.emplace_back(); }

SmfBuilder& SmfBuilder::announceTracks(int count) {
    announced_ = count;
    return *this;
}

std::vector<std::uint8_t> SmfBuilder::bytes() const {
    const int count = announced_ >= 0 ? announced_ : static_cast<int>(tracks_.size());
    std::vector<std::uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format_),
                                  static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count),
                                  static_cast<std::uint8_t>(division_ >> 8), static_cast<std::uint8_t>(division_)};
    for (const TrackBuilder& t : tracks_) {
        const std::vector<std::uint8_t> body = t.body();
        const auto n = static_cast<std::uint32_t>(body.size());
        // The length is that of the built body, raw ones included, with the high byte first: 300
        // bytes give 00 00 01 2C.
        out.insert(out.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

void SmfBuilder::writeTo(const std::string& path) const {
    const std::vector<std::uint8_t> data = bytes();
    std::ofstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot write " + path);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace stavix::test
