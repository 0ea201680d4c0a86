#include "notation/QueueWalk.h"

#include <algorithm>
#include <array>
#include <bit>

#include "base/IntMath.h"
#include "notation/MeasureGrid.h"
#include "notation/MeasureStarts.h"

namespace stavix {

void QueueWalk::bind(NoteQueue& queue, MeasureStarts& starts) {
    queue_ = &queue;
    starts_ = &starts;
    residuesKnown_ = false;
}

void QueueWalk::beginRun(std::int32_t lastMeasure, bool findFinal) {
    residuesKnown_ = false;
    if (findFinal) findResidueReach(lastMeasure);
}

void QueueWalk::beginMeasure(std::int32_t measure, std::int32_t start, std::int32_t end) {
    measure_ = measure;
    measureStart_ = start;
    measureEnd_ = end;
    walkLimit_ = nullptr;
}

void QueueWalk::coverQueue() {
    if (!regions_.empty() || queue_->empty()) return;
    regions_.push_back(Region{queue_->first(), nullptr, true});
    NoteQueue::marks(queue_->first()).regionFirst = true;
}

// The region takes in the group that begins at its end (and the stretch
// behind it, if another region begins there): that group will be walked now.
void QueueWalk::absorbNext(Region& region) {
    NoteSlot* s = region.end;
    if (s == nullptr) return;
    NoteQueue::marks(s).settled = 0;
    if (NoteQueue::marks(s).regionFirst) {
        for (Region& other : regions_) {
            if (!other.live || other.first != s || &other == &region) continue;
            other.live = false;
            NoteQueue::marks(s).regionFirst = false;
            region.end = other.end;
            return;
        }
    }
    while (s != queue_->sentinel() && s->value == 0) s = s->next;
    if (s != queue_->sentinel()) s = s->next;
    region.end = s == queue_->sentinel() ? nullptr : s;
    if (region.end != nullptr && NoteQueue::marks(region.end).regionFirst) absorbNext(region);
}

// Before the passes: the settled groups that this measure's syncopation split
// will cut become stretches to walk again. A settled group's split depends only
// on its distance to the measure start modulo a whole note, and on its value:
// a group has met every residue of the measure starts since it settled, so
// only the groups settled after the last measure with this start's residue
// need the test.
void QueueWalk::wakeSettledGroups() {
    const std::size_t residue = residueOf(measureStart_);
    const std::int32_t seen = residueSeen_[residue];
    residueSeen_[residue] = measure_;
    auto from = std::upper_bound(settled_.begin(), settled_.end(), seen,
                                 [](std::int32_t m, const SettledGroup& g) { return m < g.measure; });
    // Those that settled ahead in the measure before were tested against this measure's start then.
    for (auto it = from; it != settled_.end() && it->measure < measure_; ++it) {
        // The group's start and value, kept beside it, are those of its
        // last slot while it stays settled; a woken group no longer counts.
        if (!wakes(std::int64_t{measureStart_} - it->startTick, it->value)) continue;
        if (NoteQueue::marks(it->first).settled != it->id) continue;
        // "rp" is never split: a settled whole-measure rest stays settled, so
        // that the measures around it can become final.
        if (it->last->pitch == REST_MEASURE) continue;
        NoteQueue::marks(it->first).settled = 0;
        ++settledStale_;
        NoteSlot* end = it->last->next == queue_->sentinel() ? nullptr : it->last->next;
        regions_.push_back(Region{it->first, end, true});
        NoteQueue::marks(it->first).regionFirst = true;
    }
    // The passes walk the stretches in their order along the queue.
    std::sort(regions_.begin(), regions_.end(), [](const Region& a, const Region& b) {
        return NoteQueue::marks(a.first).order < NoteQueue::marks(b.first).order;
    });
}

namespace {

// For a group `distance` ticks before the measure start, on the grid of 64ths:
// the value beyond which the syncopation split cuts it. Behind the start the
// split depends only on the distance modulo a whole note (64 grid units) and
// on the value; none: the largest value.
struct WakeValues {
    std::array<std::int32_t, 64> beyond{};
    // The different values in increasing order, and with each the distances
    // (a bit for each) whose value it is or lies below it.
    std::array<std::int32_t, 64> sorted{};
    std::array<std::uint64_t, 64> below{};
    std::size_t different = 0;
    WakeValues() {
        std::array<std::size_t, 64> order{};
        for (std::size_t i = 0; i < beyond.size(); ++i) {
            const std::int64_t distance = MeasureGrid::UNIT * static_cast<std::int64_t>(i == 0 ? beyond.size() : i);
            std::int64_t offset = 0;
            const bool split = MeasureGrid::syncopationOffset(-distance, TICK_MAX, offset);
            beyond[i] = split ? static_cast<std::int32_t>(offset) : TICK_MAX;
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return beyond[a] < beyond[b]; });
        std::uint64_t bits = 0;
        for (const std::size_t i : order) {
            bits |= std::uint64_t{1} << i;
            if (different == 0 || sorted[different - 1] != beyond[i]) ++different;
            sorted[different - 1] = beyond[i];
            below[different - 1] = bits;
        }
    }
    // The smallest of the values: a group no longer never wakes.
    [[nodiscard]] std::int32_t least() const { return sorted[0]; }
    // The distances, in grid units modulo a whole note, at which a group of `value` wakes.
    [[nodiscard]] std::uint64_t wakingDistances(std::int32_t value) const {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < different && sorted[k] < value; ++k) bits = below[k];
        return bits;
    }
};

const WakeValues wakeValues;

}  // namespace

// Whether the syncopation split cuts a group of `value` that begins `distance`
// ticks before the measure start (a settled group always begins before it).
bool QueueWalk::wakes(std::int64_t distance, std::int32_t value) {
    if (distance <= 0) {
        std::int64_t offset = 0;
        return MeasureGrid::syncopationOffset(-distance, value, offset);
    }
    if (distance % MeasureGrid::UNIT != 0) return false;
    return value > wakeValues.beyond[static_cast<std::size_t>((distance / MeasureGrid::UNIT) % 64)];
}

// After the passes: every group that they visited and left unchanged, that
// begins before this measure (so that its syncopation test was one from
// behind, as all later ones are) and is not the queue's last group, settles;
// the others stay in stretches that the next measure walks again.
void QueueWalk::settleGroups() {
    std::vector<Region>& kept = keptRegions_;
    kept.clear();
    bool beyond = false;  // past the point where a walk ended
    NoteSlot* const sentinel = queue_->sentinel();
    // The residues still to come for the groups that settle behind (unchanged
    // by this measure's passes) and ahead (counted as settled in the next).
    const std::size_t stepBehind = residueStepAfter(measure_);
    const std::size_t stepAhead = residueStepAfter(measure_ + 1);
    for (Region& region : regions_) {
        if (!region.live) continue;
        NoteQueue::marks(region.first).regionFirst = false;
        NoteSlot* run = nullptr;
        NoteSlot* s = region.first;
        while (s != sentinel && s != region.end) {
            NoteSlot* const first = s;
            NoteSlot* last = nullptr;
            bool changed = false;
            std::int32_t latest = first->startTick;
            std::int32_t earliest = first->startTick;
            std::int32_t shortest = first->lengthTicks;
            std::int32_t longest = first->lengthTicks;
            while (s != sentinel) {
                if (s == region.end && s != first) absorbNext(region);
                beyond = beyond || s == walkLimit_;
                changed = changed || NoteQueue::marks(s).changed == measure_;
                latest = std::max(latest, s->startTick);
                earliest = std::min(earliest, s->startTick);
                shortest = std::min(shortest, s->lengthTicks);
                longest = std::max(longest, s->lengthTicks);
                NoteSlot* const here = s;
                s = s->next;
                if (here->value != 0) {
                    last = here;
                    break;
                }
            }
            const bool walkedBehind = !changed && latest < measureStart_;
            const bool settles = !beyond && last != nullptr && last->next != sentinel &&
                                 (walkedBehind || (shortest == longest && settlesAhead(earliest, latest, *last)));
            if (!settles) {
                if (run == nullptr) run = first;
                continue;
            }
            if (run != nullptr) kept.push_back(Region{run, first, true});
            run = nullptr;
            // A group settled ahead stands as one that the next measure's passes left unchanged.
            const std::int32_t in = walkedBehind ? measure_ : measure_ + 1;
            if (neverWakes(*last, walkedBehind ? stepBehind : stepAhead)) continue;
            NoteQueue::marks(first).settled = nextSettleId_;
            NoteQueue::marks(first).settledIn = in;
            (walkedBehind ? settled_ : settledAhead_)
                .push_back(SettledGroup{first, last, last->startTick, last->value, in, nextSettleId_++});
        }
        if (run != nullptr) kept.push_back(Region{run, region.end, true});
    }
    // The list stays in order of the measures: those settled ahead count as
    // settled in the next measure, after all others.
    settled_.insert(settled_.end(), settledAhead_.begin(), settledAhead_.end());
    settledAhead_.clear();
    for (const Region& region : kept) NoteQueue::marks(region.first).regionFirst = true;
    regions_.swap(kept);
    region_ = nullptr;

    // Forget the groups that woke up, once they are many.
    if (settledStale_ > 1024 && settledStale_ * 2 > settled_.size()) {
        std::erase_if(settled_, [](const SettledGroup& g) { return NoteQueue::marks(g.first).settled != g.id; });
        settledStale_ = 0;
    }
}

// A group of this measure, all of whose slots sound as long as its value,
// that the next measure's passes would walk only to leave it as it is: it
// lies within the measure, the next slot begins where it ends (so no gap or
// tail rest comes between them), and the next measure's syncopation split,
// from behind, does not cut it. With its slots as long as its value the fill,
// arpeggio and overlap passes find nothing to do; the tuplet marks and the
// value splits leave a group as they found it the second time.
bool QueueWalk::settlesAhead(std::int32_t earliest, std::int32_t latest, const NoteSlot& last) const {
    if (earliest < measureStart_ || latest >= measureEnd_ || last.value <= 0 || last.lengthTicks != last.value)
        return false;
    const std::int64_t end = std::int64_t{last.startTick} + last.value;
    if (end > measureEnd_ || last.next->startTick != end) return false;
    return last.pitch == REST_MEASURE || !wakes(std::int64_t{measureEnd_} - last.startTick, last.value);
}

// The residues of the measures after measure `in`: those of the residue
// steps from the first whose last measure comes after it (its index; the
// number of steps where there is none).
std::size_t QueueWalk::residueStepAfter(std::int32_t in) const {
    const auto step = std::upper_bound(residueSteps_.begin(), residueSteps_.end(), in,
                                       [](std::int32_t m, const ResidueStep& r) { return m < r.lastMeasure; });
    return static_cast<std::size_t>(step - residueSteps_.begin());
}

// Whether a group that settles with its last slot `last`, as unchanged by
// the passes of a measure `in`, stays as it is to the end of the run;
// `after` is residueStepAfter(in). From behind, a syncopation split falls
// some way after the group's start: a group no longer than the least such
// way never wakes, nor one that no measure after `in` wakes, where the
// measure starts of the run are known (a whole-measure rest never wakes).
bool QueueWalk::neverWakes(const NoteSlot& last, std::size_t after) const {
    if (last.value <= wakeValues.least() || last.pitch == REST_MEASURE) return true;
    if (!residuesKnown_) return false;
    if (after == residueSteps_.size()) return true;
    const ResidueStep* const step = &residueSteps_[after];
    // A measure start wakes the group only at a distance on the grid of 64ths.
    if (step->offGrid) return false;
    const std::size_t start = residueOf(last.startTick);
    if (start % MeasureGrid::UNIT != 0) return true;
    const auto shift = static_cast<int>(start / MeasureGrid::UNIT);
    return (std::rotr(step->onGrid, shift) & wakeValues.wakingDistances(last.value)) == 0;
}

std::size_t QueueWalk::residueOf(std::int64_t tick) {
    const std::int64_t r = tick % TICKS_PER_WHOLE;
    return static_cast<std::size_t>(r < 0 ? r + TICKS_PER_WHOLE : r);
}

// Every residue at which a measure of the run starts, with the last measure
// that starts there.
void QueueWalk::findResidueReach(std::int32_t lastMeasure) {
    std::vector<std::int32_t> last(TICKS_PER_WHOLE, 0);
    for (std::int32_t m = 1; m <= lastMeasure && m > 0; ++m) last[residueOf(starts_->start(m))] = m;
    residueReach_.clear();
    for (std::size_t r = 0; r < last.size(); ++r)
        if (last[r] != 0) residueReach_.push_back(ResidueReach{static_cast<std::int32_t>(r), last[r]});
    finalMeasure_ = 0;
    retryOrder_ = 0;
    retrySettled_ = 0;
    // By their last measures, each step with the residues whose last measure
    // is its own or a later one: gathered from the latest back.
    residueSteps_.clear();
    for (const ResidueReach& reach : residueReach_) {
        const bool offGrid = reach.residue % MeasureGrid::UNIT != 0;
        const std::uint64_t bit = offGrid ? 0 : std::uint64_t{1} << (reach.residue / MeasureGrid::UNIT);
        residueSteps_.push_back(ResidueStep{reach.lastMeasure, bit, offGrid});
    }
    std::sort(residueSteps_.begin(), residueSteps_.end(),
              [](const ResidueStep& a, const ResidueStep& b) { return a.lastMeasure < b.lastMeasure; });
    for (std::size_t i = residueSteps_.size(); i-- > 1;) {
        residueSteps_[i - 1].onGrid |= residueSteps_[i].onGrid;
        residueSteps_[i - 1].offGrid = residueSteps_[i - 1].offGrid || residueSteps_[i].offGrid;
    }
    residuesKnown_ = true;
}

// The latest measure such that a group that settled in its passes, or
// earlier, stays as it is through the rest of the run: a later measure wakes
// a group only when no measure with the same start residue has come since it
// settled, so it never wakes when every residue still to come has been met
// since then.
std::int32_t QueueWalk::lastNeverWaking() const {
    std::int32_t latest = TICK_MAX;
    for (const ResidueReach& reach : residueReach_)
        if (reach.lastMeasure > measure_)
            latest = std::min(latest, residueSeen_[static_cast<std::size_t>(reach.residue)]);
    return latest;
}

// After the passes of a measure: the measures from the front of the queue
// on that are final. A measure's text takes its groups (those that begin
// before its end) and looks at the slot after them; the measure is final
// when no live stretch begins before that slot, every settled group among
// them never wakes, and that slot begins in this measure or earlier (so
// that the queue still begins before the next measure, as it always does).
// No pass reaches back from a stretch, and a settled group changes only once
// woken; so the measure's slots and the slot after them keep their places
// and fields, and its text is the one it would have at the end of the run.
std::int32_t QueueWalk::advanceFinalMeasure() {
    std::uint64_t firstLive = UINT64_MAX;
    for (const Region& region : regions_)
        if (region.live) firstLive = std::min(firstLive, NoteQueue::marks(region.first).order);
    const std::int32_t neverWaking = lastNeverWaking();
    // Now and then the settled groups that no measure will test again are forgotten.
    if (measure_ % 64 == 0) {
        const auto tested = std::upper_bound(settled_.begin(), settled_.end(), neverWaking,
                                             [](std::int32_t m, const SettledGroup& g) { return m < g.measure; });
        const auto forgotten = static_cast<std::size_t>(tested - settled_.begin());
        if (forgotten >= 1024 && 2 * forgotten >= settled_.size()) settled_.erase(settled_.begin(), tested);
    }
    // The measure that was not final last time is walked again only once
    // both things that held it back may have gone: until then a live stretch
    // still begins before the slot after it, or a group that settled as
    // late as before can still wake (a group only settles again later).
    if (firstLive < retryOrder_ || neverWaking < retrySettled_) return finalMeasure_;
    retryOrder_ = 0;
    retrySettled_ = 0;
    NoteSlot* const sentinel = queue_->sentinel();
    NoteSlot* s = queue_->first();
    while (finalMeasure_ + 1 < measure_) {
        const std::int32_t end = starts_->start(finalMeasure_ + 2);
        std::int32_t settledIn = 0;
        bool outlasts = false;  // a group's last slot sounds beyond the group's value
        while (s != sentinel && s->startTick < end) {
            if (NoteQueue::marks(s).settled != 0) settledIn = std::max(settledIn, NoteQueue::marks(s).settledIn);
            while (s != sentinel && s->value == 0) s = s->next;
            if (s != sentinel) {
                outlasts = outlasts || s->lengthTicks > s->value;
                s = s->next;
            }
        }
        if (s == sentinel || s->startTick >= measureEnd_) break;
        // The cuts of values that no digit writes, made as the measure
        // becomes final, would put the pieces of such a slot after the slots
        // that follow it: the measure waits until a pass cuts the slot or the
        // run ends, as its text would otherwise differ from the one of the
        // whole segmentation.
        if (outlasts) {
            retryOrder_ = 0;
            retrySettled_ = 0;
            break;
        }
        if (NoteQueue::marks(s).order > firstLive || settledIn > neverWaking) {
            retryOrder_ = NoteQueue::marks(s).order;
            retrySettled_ = settledIn;
            break;
        }
        ++finalMeasure_;
    }
    return finalMeasure_;
}

}  // namespace stavix
