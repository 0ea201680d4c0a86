#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Status.h"
#include "notation/NoteQueue.h"

namespace stavix {

class MeasureStarts;

/**
 * The walk of a track's segmentation passes over its note queue, which keeps
 * the segmentation linear in the track's length. The passes of a measure walk
 * only the stretches of the queue that can still change: the recent measures
 * at its end (the tail), and earlier groups that a syncopation split has just
 * woken. Every other group is settled: no pass changes it again, except a
 * syncopation split at a measure start whose distance to it, modulo a whole
 * note, it has not met since it settled. From what stays settled the walk
 * also tells which measures at the front of the queue have become final.
 */
class QueueWalk {
public:
    /** Which of a group's slots a pass counts (the group's notes, or all of its slots). */
    enum class Counting { none, notes, all };
    static constexpr std::size_t MAX_GROUP_SLOTS = 255;

    QueueWalk() = default;
    QueueWalk(const QueueWalk&) = delete;
    QueueWalk& operator=(const QueueWalk&) = delete;

    void bind(NoteQueue& queue, MeasureStarts& starts);
    /**
     * Before the measures 1 to `lastMeasure` are segmented: with `findFinal`
     * the measure starts of the run are looked at, so that the walk can tell
     * which measures become final and which settled groups never wake.
     */
    void beginRun(std::int32_t lastMeasure, bool findFinal);
    /** Before the passes of `measure`, which runs from tick `start` to `end`. */
    void beginMeasure(std::int32_t measure, std::int32_t start, std::int32_t end);
    /** Where no stretch is open (the first measure), the whole queue is one. */
    void coverQueue();
    /**
     * Before the passes: the settled groups that this measure's syncopation
     * split will cut become stretches to walk again.
     */
    void wakeSettledGroups();
    /**
     * After the passes: every group that they walked and left unchanged, that
     * begins before this measure and is not the queue's last, settles.
     */
    void settleGroups();
    /**
     * After the passes of a measure: the last measure from the front of the
     * queue on whose slots no later measure's passes can change (only ever
     * growing; 0 for none). Only after beginRun with `findFinal`.
     */
    std::int32_t advanceFinalMeasure();
    [[nodiscard]] std::int32_t finalMeasure() const { return finalMeasure_; }

    /**
     * The group walk of a pass, group by group, over the stretches that can
     * still change in their order along the queue, until a group begins at or
     * after the measure's end. `action` gets the group's last slot (null for
     * an open group) with the group in group() and, where only its notes
     * count, those in counted() (empty where none count); the queue's cursor
     * stands on that last slot (on the sentinel for an open group).
     */
    template <typename Action>
    Status walkGroups(Counting counting, Action action);
    /**
     * The pairs of consecutive slots of each stretch, up to the slot after
     * it, until a slot begins at or after the measure's end: `pair` gets the
     * earlier and the later slot. Returns the last slot walked where the
     * walk ended so, else null.
     */
    template <typename Pair>
    NoteSlot* walkPairs(Pair pair);
    /** An extra step of the cursor inside a pass, which may pass the stretch's end. */
    void stepCursor() {
        if (region_ != nullptr && region_->end != nullptr && queue_->current() == region_->end) absorbNext(*region_);
        queue_->advance();
    }
    /** A pass changed or made `slot`. */
    void touch(NoteSlot* slot) const { NoteQueue::marks(slot).changed = measure_; }

    [[nodiscard]] const std::vector<NoteSlot*>& group() const { return groupSlots_; }
    [[nodiscard]] const std::vector<NoteSlot*>& counted() const { return counted_; }

    /** Whether the syncopation split at a measure start cuts a group of `value` that begins `distance` ticks before it. */
    [[nodiscard]] static bool wakes(std::int64_t distance, std::int32_t value);

private:
    struct Region {
        NoteSlot* first;
        NoteSlot* end;  // the first slot after the stretch; null for the end of the queue (the tail)
        bool live;
    };
    struct SettledGroup {
        NoteSlot* first;
        NoteSlot* last;
        std::int32_t startTick;  // the last slot's start and value
        std::int32_t value;
        std::int32_t measure;  // the measure in whose passes it last stayed unchanged
        std::uint32_t id;
    };
    // For the measures taken off the queue as they become final: the residues
    // at which some measure of the run starts, with the last such measure.
    struct ResidueReach {
        std::int32_t residue;
        std::int32_t lastMeasure;
    };
    // For each measure that is the last to start at some residue, the
    // residues whose last measure is this one or a later one: those at
    // which a measure still starts after any measure before it. On the grid
    // of 64ths a bit for each; `offGrid` where any lies off that grid.
    struct ResidueStep {
        std::int32_t lastMeasure;
        std::uint64_t onGrid;
        bool offGrid;
    };

    NoteQueue* queue_ = nullptr;
    MeasureStarts* starts_ = nullptr;
    std::int32_t measure_ = 0;
    std::int32_t measureStart_ = 0;
    std::int32_t measureEnd_ = 0;
    // The group being walked: every slot, and the slots a pass counts.
    std::vector<NoteSlot*> groupSlots_;
    std::vector<NoteSlot*> counted_;
    std::vector<Region> regions_;
    std::vector<Region> keptRegions_;  // settleGroups' new regions_, kept for its next use
    Region* region_ = nullptr;
    bool walkEnded_ = false;  // the walk met a group at or after the measure's end, or the queue's end
    NoteSlot* walkLimit_ = nullptr;  // the earliest slot at which a walk of this measure ended
    std::vector<SettledGroup> settled_;  // in order of their measures
    std::vector<SettledGroup> settledAhead_;
    std::size_t settledStale_ = 0;
    std::uint32_t nextSettleId_ = 1;
    // The last measure whose start lay at each residue modulo a whole note.
    std::vector<std::int32_t> residueSeen_ = std::vector<std::int32_t>(4096, 0);
    std::vector<ResidueReach> residueReach_;
    bool residuesKnown_ = false;  // residueReach_ lists the measure starts of this run
    std::vector<ResidueStep> residueSteps_;
    std::int32_t finalMeasure_ = 0;  // the measures up to it are final
    std::uint64_t retryOrder_ = 0;    // the place of the slot after the next measure when it was not final
    std::int32_t retrySettled_ = 0;   // and the latest measure in which one of its groups settled

    template <typename Action>
    Status walkRegion(Region& region, Counting counting, Action action);
    template <typename Pair>
    NoteSlot* walkPairsInRegion(Region& region, Pair pair);
    // A walk ends at `slot` (null: at the end of the queue); no group from
    // there on has been seen by every pass of this measure.
    void endWalkAt(NoteSlot* slot) {
        walkEnded_ = true;
        if (slot == nullptr) return;
        if (walkLimit_ == nullptr || NoteQueue::marks(slot).order < NoteQueue::marks(walkLimit_).order)
            walkLimit_ = slot;
    }
    void absorbNext(Region& region);
    void findResidueReach(std::int32_t lastMeasure);
    [[nodiscard]] std::int32_t lastNeverWaking() const;
    [[nodiscard]] std::size_t residueStepAfter(std::int32_t in) const;
    [[nodiscard]] bool neverWakes(const NoteSlot& last, std::size_t after) const;
    [[nodiscard]] bool settlesAhead(std::int32_t earliest, std::int32_t latest, const NoteSlot& last) const;
    static std::size_t residueOf(std::int64_t tick);
};

template <typename Action>
Status QueueWalk::walkGroups(Counting counting, Action action) {
    walkEnded_ = false;
    for (Region& region : regions_) {
        if (!region.live) continue;
        const Status status = walkRegion(region, counting, action);
        if (status != NO_ERROR || walkEnded_) return status;
    }
    return NO_ERROR;
}

template <typename Action>
Status QueueWalk::walkRegion(Region& region, Counting counting, Action action) {
    region_ = &region;
    queue_->setCursor(region.first);
    for (;;) {
        NoteSlot* s = queue_->current();
        // A group that begins at or after the measure's end ends the whole walk.
        if (s == nullptr || s->startTick >= measureEnd_) {
            endWalkAt(s);
            return NO_ERROR;
        }
        if (s == region.end) return NO_ERROR;
        groupSlots_.clear();
        counted_.clear();
        // The group's slots are stepped through here; the cursor is left on
        // its last slot (on the sentinel for an open group) for the action.
        NoteSlot* const sentinel = queue_->sentinel();
        NoteSlot* last = nullptr;
        for (; s != sentinel; s = s->next) {
            if (s == region.end) absorbNext(region);  // the group runs on into the next stretch
            // Where every slot counts, the group's slots are the counted ones.
            if (counting == Counting::all && groupSlots_.size() == MAX_GROUP_SLOTS) {
                queue_->setCursor(s);
                return NOTEQUEUE_FULL;
            }
            groupSlots_.push_back(s);
            if (counting == Counting::notes && s->pitch >= 0) {
                if (counted_.size() == MAX_GROUP_SLOTS) {
                    queue_->setCursor(s);
                    return NOTEQUEUE_FULL;
                }
                counted_.push_back(s);
            }
            if (s->value != 0) {
                last = s;
                break;
            }
        }
        queue_->setCursor(s);
        const Status status = action(last);
        if (status != NO_ERROR) return status;
        queue_->advance();
    }
}

template <typename Pair>
NoteSlot* QueueWalk::walkPairs(Pair pair) {
    walkEnded_ = false;
    for (Region& region : regions_) {
        if (!region.live) continue;
        NoteSlot* const last = walkPairsInRegion(region, pair);
        if (walkEnded_) return last;
    }
    return nullptr;
}

template <typename Pair>
NoteSlot* QueueWalk::walkPairsInRegion(Region& region, Pair pair) {
    queue_->setCursor(region.first);
    NoteSlot* prev = queue_->current();
    for (;;) {
        NoteSlot* const c = queue_->current();
        if (c == nullptr || c->startTick >= measureEnd_) {
            endWalkAt(c);
            break;
        }
        if (c == region.end) break;
        NoteSlot* const cur = queue_->advance();
        if (cur == nullptr) {
            endWalkAt(nullptr);
            break;
        }
        pair(prev, cur);
        prev = cur;
    }
    return prev;
}

}  // namespace stavix
