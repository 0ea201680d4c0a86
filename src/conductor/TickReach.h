#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace stavix {

/**
 * Finds the entry of a conductor map that is in force at a tick, as the walk
 * from the first entry finds it: while the following entry's tick is at most
 * (or below) the tick, move on. Wrapped ticks in a damaged file can put
 * entries out of order, so the search halves the running maximum of the
 * entries' ticks (from the second entry on), which keeps its order: the first
 * entry whose tick passes a bound is the first whose running maximum does.
 */
class TickReach {
public:
    void reset() { reach_.resize(1); }
    void append(std::int32_t tick) { reach_.push_back(reach_.size() == 1 ? tick : std::max(reach_.back(), tick)); }

    /** The entry reached while the following one's tick is at most `tick`. */
    [[nodiscard]] std::size_t indexAt(std::int32_t tick) const {
        return static_cast<std::size_t>(std::upper_bound(reach_.begin() + 1, reach_.end(), tick) - reach_.begin()) - 1;
    }
    /** The entry reached while the following one's tick is below `tick`. */
    [[nodiscard]] std::size_t indexBefore(std::int32_t tick) const {
        return static_cast<std::size_t>(std::lower_bound(reach_.begin() + 1, reach_.end(), tick) - reach_.begin()) - 1;
    }

private:
    std::vector<std::int32_t> reach_{0};  // the first entry's place; never searched
};

}  // namespace stavix
