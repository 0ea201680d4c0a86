#include "conductor/KeyMap.h"

#include <algorithm>

#include "smf/TrackBuffer.h"

namespace stavix {

KeyMap::KeyMap() { entries_.push_back(KeyChange{}); }

Status KeyMap::readFromTrack(TimeScale scale, TrackBuffer& buffer) { return walkTrack(buffer, scale, *this); }

void KeyMap::reset() {
    entries_.resize(1);
    tickReach_.resize(1);
    cursor_ = 0;
}

void KeyMap::append(std::int32_t tick, std::int32_t sharps, std::int32_t minorKey) {
    tickReach_.push_back(entries_.size() == 1 ? tick : std::max(tickReach_.back(), tick));
    entries_.push_back(KeyChange{tick, sharps, minorKey});
}

bool KeyMap::onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t, TrackBuffer& buffer) {
    if (type != 0x59) return false;
    const auto sharps = static_cast<std::int8_t>(buffer.readByte());
    const std::int32_t minorKey = buffer.readByte();
    append(tick, sharps, minorKey);
    return true;
}

// From the first entry on, the entry reached while the following one's tick
// is at most `tick`: the one before the first whose running maximum passes it.
std::int32_t KeyMap::keyAt(std::int32_t tick) const {
    const auto after = std::upper_bound(tickReach_.begin() + 1, tickReach_.end(), tick);
    return entries_[static_cast<std::size_t>(after - tickReach_.begin()) - 1].sharps;
}

}  // namespace stavix
