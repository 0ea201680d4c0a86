#include "conductor/KeyMap.h"

#include "smf/TrackBuffer.h"

namespace stavix {

KeyMap::KeyMap() { entries_.push_back(KeyChange{}); }

Status KeyMap::readFromTrack(TimeScale scale, TrackBuffer& buffer) { return walkTrack(buffer, scale, *this); }

void KeyMap::reset() {
    entries_.resize(1);
    cursor_ = 0;
}

void KeyMap::append(std::int32_t tick, std::int32_t sharps, std::int32_t minorKey) {
    entries_.push_back(KeyChange{tick, sharps, minorKey});
}

bool KeyMap::onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t, TrackBuffer& buffer) {
    if (type != 0x59) return false;
    const auto sharps = static_cast<std::int8_t>(buffer.readByte());
    const std::int32_t minorKey = buffer.readByte();
    append(tick, sharps, minorKey);
    return true;
}

std::int32_t KeyMap::keyAt(std::int32_t tick) const {
    std::size_t i = 0;
    while (i + 1 < entries_.size() && entries_[i + 1].tick <= tick) ++i;
    return entries_[i].sharps;
}

}  // namespace stavix
