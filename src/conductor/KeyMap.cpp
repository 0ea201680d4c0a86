/*
 * Gathers the key signatures met while a track is walked and looks up the sharps at a tick; reach_
 * yields indexes into entries_, so both must grow and reset together.
 */
#include "conductor/KeyMap.h"

#include "smf/TrackBuffer.h"

namespace stavix {

KeyMap::KeyMap() { entries_.push_back(KeyChange{}); }

Status KeyMap::readFromTrack(TimeScale scale, TrackBuffer& buffer) { return walkTrack(buffer, scale, *this); }

void KeyMap::reset() {
    entries_.resize(1);
    reach_.reset();
    cursor_ = 0;
}

void KeyMap::append(std::int32_t tick, std::int32_t sharps, std::int32_t minorKey) {
    reach_.append(tick);
    entries_.push_back(KeyChange{tick, sharps, minorKey});
}

bool KeyMap::onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t, TrackBuffer& buffer) {
    if (type != 0x59) return false;
    // The count is a signed byte: 0xFD must become -3, three flats, not 253 sharps.
    const auto sharps = static_cast<std::int8_t>(buffer.readByte());
    const std::int32_t minorKey = buffer.readByte();
    append(tick, sharps, minorKey);
    return true;
}

std::int32_t KeyMap::keyAt(std::int32_t tick) const { return entries_[reach_.indexAt(tick)].sharps; }

}  // namespace stavix
