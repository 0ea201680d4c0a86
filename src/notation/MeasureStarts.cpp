/*
 * Serves measure start ticks from a direct-mapped cache over the meter map, which bind() must set
 * first.
 */
#include "notation/MeasureStarts.h"

#include "base/IntMath.h"
#include "conductor/MeterMap.h"

namespace stavix {

void MeasureStarts::bind(const MeterMap& meterMap) {
    meterMap_ = &meterMap;
    kept_ = {};
}

std::int32_t MeasureStarts::start(std::int32_t measure) {
    // Measures 256 apart share an entry: 257 replaces 1.
    Kept& kept = kept_[static_cast<std::uint32_t>(measure) % kept_.size()];
    if (kept.measure != measure) kept = Kept{measure, meterMap_->tickAt(measure, 1, 0)};
    return kept.tick;
}

// Widened first, so adding 1 cannot overflow.
std::int32_t MeasureStarts::end(std::int32_t measure) { return start(clamp32(std::int64_t{measure} + 1)); }

}  // namespace stavix
