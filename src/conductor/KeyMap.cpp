#include "conductor/KeyMap.h"

#include <algorithm>

#include "smf/TrackBuffer.h"

namespace stavix {

KeyMap::KeyMap() { entries_.push_back(KeyChange{}); }

Status KeyMap::readFromTrack(TimeScale scale, TrackBuffer& buffer) { return walkTrack(buffer, scale, *this); }

void KeyMap::reset() {
    entries_.resize(1);
    ordered_ = true;
    cursor_ = 0;
}

void KeyMap::append(std::int32_t tick, std::int32_t sharps, std::int32_t minorKey) {
    ordered_ = ordered_ && tick >= entries_.back().tick;
    entries_.push_back(KeyChange{tick, sharps, minorKey});
}

bool KeyMap::onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t, TrackBuffer& buffer) {
    if (type != 0x59) return false;
    const auto sharps = static_cast<std::int8_t>(buffer.readByte());
    const std::int32_t minorKey = buffer.readByte();
    append(tick, sharps, minorKey);
    return true;
}

// The last entry in list order whose tick is at most `tick`.
std::int32_t KeyMap::keyAt(std::int32_t tick) const {
    if (!ordered_) {
        std::size_t i = 0;
        while (i + 1 < entries_.size() && entries_[i + 1].tick <= tick) ++i;
        return entries_[i].sharps;
    }
    const auto after = std::upper_bound(entries_.begin() + 1, entries_.end(), tick,
                                        [](std::int32_t t, const KeyChange& e) { return t < e.tick; });
    return (after - 1)->sharps;
}

}  // namespace stavix
