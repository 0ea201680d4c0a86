#include "notation/MeasureNotator.h"

#include <algorithm>
#include <bitset>
#include <utility>
#include <bit>

#include "base/IntMath.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "track/NoteTrack.h"

namespace stavix {

void MeasureNotator::bind(MeterMap& meterMap, KeyMap& keyMap, NoteTrack& noteTrack, NoteQueue& queue,
                          std::int32_t numberedTiesFlag) {
    meterMap_ = &meterMap;
    keyMap_ = &keyMap;
    noteTrack_ = &noteTrack;
    meterMap.rewind();
    keyMap.rewind();
    noteTrack.rewind();
    queue_ = &queue;
    barStarts_ = {};
    residuesKnown_ = false;
    tokens.numberedTies = numberedTiesFlag;
}

Status MeasureNotator::segmentMeasures(std::int32_t lastMeasure) { return segmentMeasures(lastMeasure, {}); }

Status MeasureNotator::segmentMeasures(std::int32_t lastMeasure, const std::function<void(std::int32_t)>& finalThrough) {
    Status status = NO_ERROR;
    residuesKnown_ = false;
    if (finalThrough) findResidueReach(lastMeasure);
    for (std::int32_t m = 1; m <= lastMeasure; ++m) {
        status = segmentMeasure(m);
        if (finalThrough && status == NO_ERROR) {
            const std::int32_t before = finalMeasure_;
            if (advanceFinalMeasure() > before) {
                // What no later measure changes gets its last cuts before it is written.
                status = splitUnwritableValues(barEnd(finalMeasure_));
                if (status != NO_ERROR) return status;
                finalThrough(finalMeasure_);
            }
        }
        // A chord of too many notes stays in the queue, and every later
        // measure's passes stop at it again: the result cannot change.
        if (status == NOTEQUEUE_FULL) return status;
    }
    // The groups that begin after the last measure are never written: a note
    // held far beyond it is not cut into pieces up to its end.
    if (status == NO_ERROR && lastMeasure >= 1) status = splitUnwritableValues(barEnd(lastMeasure));
    return status;
}

// The passes of one measure, in order. Every pass walks the stretches of the
// queue that can still change (see walkGroups); the slots of earlier measures
// that it passes over are exactly those on which it would find nothing to do.
// It runs once a measure a track: the passes' walks and what they call are
// inlined into it (flatten).
[[gnu::flatten]] Status MeasureNotator::segmentMeasure(std::int32_t measure) {
    measure_ = measure;
    walkLimit_ = nullptr;
    measureStart_ = barTick(measure);
    measureEnd_ = barEnd(measure);
    template_ = NoteSlot{};

    collectNotes();
    const bool passes = leadStep();
    if (regions_.empty() && !queue_->empty()) {
        regions_.push_back(Region{queue_->first(), nullptr, true});
        NoteQueue::marks(queue_->first()).regionFirst = true;
    }
    if (!passes) return NO_ERROR;
    wakeSettledGroups();
    std::sort(regions_.begin(), regions_.end(), [](const Region& a, const Region& b) {
        return NoteQueue::marks(a.first).order < NoteQueue::marks(b.first).order;
    });

    Status status = fillPass(REST_FILL);
    if (status == NO_ERROR && noteTrack_->arpeggioMode == 1) status = arpeggioPass();
    if (status == NO_ERROR) status = overlapPass();
    if (status == NO_ERROR && refillNeeded_) status = fillPass(REST_REFILL);
    if (status == NO_ERROR) gapPassAndTail();
    // The tuplet pass, the triplet cuts and the tuplet pass again that
    // clears the marks of plain groups; the syncopation split, the value
    // splits, and once more the tuplet pass and the value splits, which work
    // on one group at a time and run in one walk. Where the first tuplet
    // pass finds no group that one of the cuts after it would cut, none of
    // them changes anything: they are left out.
    bool cutsAhead = false;
    if (status == NO_ERROR) status = tupletMarksAndCuts(cutsAhead);
    if (status == NO_ERROR && cutsAhead) status = syncopationSplit();
    if (status == NO_ERROR && cutsAhead) status = valueSplits();
    if (status == NO_ERROR && cutsAhead) status = tupletMarksAndValueSplits();
    if (status != NO_ERROR) return status;
    settleGroups();
    queue_->rewind();
    return NO_ERROR;
}

// The measure starts are asked for again and again around the measures being
// cut and written: the recent ones are kept.
std::int32_t MeasureNotator::barTick(std::int32_t measure) {
    BarStart& kept = barStarts_[static_cast<std::uint32_t>(measure) % barStarts_.size()];
    if (kept.measure != measure) kept = BarStart{measure, meterMap_->tickAt(measure, 1, 0)};
    return kept.tick;
}

std::int32_t MeasureNotator::barEnd(std::int32_t measure) { return barTick(clamp32(std::int64_t{measure} + 1)); }

void MeasureNotator::touch(NoteSlot* slot) {
    NoteQueue::marks(slot).changed = measure_;
}

// The notes that start in this measure enter the queue in note-on order. A
// note's value is the distance to the next note of the track, even when that
// lies in a later measure. Notes before the first measure are passed over.
void MeasureNotator::collectNotes() {
    for (;;) {
        const NoteEvent* e = noteTrack_->current();
        if (e == nullptr || e->startTick >= measureEnd_) return;
        if (e->startTick < measureStart_) {
            noteTrack_->advance();
            continue;
        }
        template_.startTick = e->startTick;
        template_.pitch = e->keyNumber;
        template_.lengthTicks = e->lengthTicks;
        const std::int32_t start = e->startTick;
        const std::int32_t length = e->lengthTicks;
        const NoteEvent* n = noteTrack_->advance();
        template_.value = n != nullptr ? clamp32(std::int64_t{n->startTick} - start) : length;
        template_.tieStart = 0;
        template_.tieEnd = 0;
        touch(queue_->append(template_));
    }
}

// Silence before the first note of measure 1, or a whole-measure rest for a
// measure 1 without notes (then the measure is complete: returns false).
bool MeasureNotator::leadStep() {
    queue_->rewind();
    const NoteSlot* f = queue_->current();
    std::int32_t code;
    std::int64_t d;
    if (f == nullptr || f->startTick >= measureEnd_) {
        code = REST_MEASURE;
        d = std::int64_t{measureEnd_} - measureStart_;
    } else {
        code = REST_LEAD;
        d = std::int64_t{f->startTick} - measureStart_;
    }
    if (d > 0) {
        template_.startTick = measureStart_;
        template_.pitch = code;
        template_.value = template_.lengthTicks = clamp32(d);
        template_.tieStart = template_.tieEnd = 0;
        touch(queue_->insertFront(template_));
    }
    queue_->rewind();
    return code != REST_MEASURE;
}

// The group walk, group by group until a group begins at or after the
// measure's end. `action` gets the group's last slot (null for an open group)
// with the group in groupSlots_ and, where only its notes count, those in
// counted_ (empty where none count). The walk covers the stretches
// that can still change, in their order along the queue.
template <typename Action>
Status MeasureNotator::walkGroups(Counting counting, Action action) {
    walkEnded_ = false;
    for (Region& region : regions_) {
        if (!region.live) continue;
        const Status status = walkRegion(region, counting, action);
        if (status != NO_ERROR || walkEnded_) return status;
    }
    return NO_ERROR;
}

template <typename Action>
Status MeasureNotator::walkRegion(Region& region, Counting counting, Action action) {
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

// A pass's walk ends at `slot` (null: at the end of the queue); no group from
// there on has been seen by every pass of this measure.
void MeasureNotator::endWalkAt(NoteSlot* slot) {
    walkEnded_ = true;
    if (slot == nullptr) return;
    if (walkLimit_ == nullptr || NoteQueue::marks(slot).order < NoteQueue::marks(walkLimit_).order) walkLimit_ = slot;
}

// An extra step of the cursor inside a pass, which may pass the region's end.
void MeasureNotator::stepCursor() {
    if (region_ != nullptr && region_->end != nullptr && queue_->current() == region_->end) absorbNext(*region_);
    queue_->advance();
}

// The region takes in the group that begins at its end (and the stretch
// behind it, if another region begins there): that group will be walked now.
void MeasureNotator::absorbNext(Region& region) {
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

// The longest sounding of the group's slots (0 for none).
std::int32_t MeasureNotator::longestInGroup() const {
    std::int32_t longest = 0;
    for (const NoteSlot* s : groupSlots_) longest = std::max(longest, s->lengthTicks);
    return longest;
}

void MeasureNotator::insertRest(NoteSlot* after, std::int64_t start, std::int32_t code, std::int64_t length) {
    template_.startTick = clamp32(start);
    template_.pitch = code;
    template_.value = template_.lengthTicks = clamp32(length);
    template_.tieStart = template_.tieEnd = 0;
    if (length > 0) touch(queue_->insertAfter(template_, after));
}

// Afterwards no group's value reaches past the end of its longest slot: the
// silence up to the next group (or the bar line) is a rest of its own.
Status MeasureNotator::fillPass(std::int32_t code) {
    return walkGroups(Counting::none, [&](NoteSlot* last) {
        if (last == nullptr) return NO_ERROR;
        const std::int32_t longest = longestInGroup();
        if (longest >= last->value) return NO_ERROR;
        const std::int32_t groupValue = last->value;
        last->value = longest;
        touch(last);
        const std::int64_t start = std::int64_t{last->startTick} + longest;
        insertRest(last, start, code, std::min<std::int64_t>(std::int64_t{groupValue} - longest, measureEnd_ - start));
        stepCursor();
        return NO_ERROR;
    });
}

// The open group at the end of the track's notes (the queue ends in chord
// members: continuations of a note held longer than the others, or notes never
// closed) closes where its notes end; notes never closed sound on to the
// track's end, or for a 64th when the track ends where they start. Returns
// the group's last slot; null while more notes of the track are to come, which
// will close the group.
NoteSlot* MeasureNotator::closeAtTrackEnd() {
    if (groupSlots_.empty() || noteTrack_->current() != nullptr) return nullptr;
    NoteSlot* const last = groupSlots_.back();
    std::int64_t latest = last->startTick;
    for (const NoteSlot* s : groupSlots_)
        if (s->pitch >= 0) latest = std::max(latest, std::int64_t{s->startTick} + s->lengthTicks);
    std::int64_t span = latest - last->startTick;
    if (span <= 0) {
        span = std::int64_t{noteTrack_->endTick} - last->startTick;
        if (span <= 0) span = SHORTEST_VALUE;
        for (NoteSlot* s : groupSlots_) {
            if (s->pitch < 0 || s->lengthTicks != 0) continue;
            s->lengthTicks = clamp32(span);
            touch(s);
        }
    }
    last->value = clamp32(span);
    touch(last);
    return last;
}

// Plucked and struck instruments: a note that rings into the next group is
// simply shortened to the group's value, without ties.
Status MeasureNotator::arpeggioPass() {
    return walkGroups(Counting::notes, [&](NoteSlot* last) {
        if (last == nullptr) last = closeAtTrackEnd();
        const std::int32_t groupValue = last != nullptr ? last->value : 0;
        for (NoteSlot* s : counted_) {
            if (s->lengthTicks <= groupValue) continue;
            s->lengthTicks = groupValue;
            touch(s);
        }
        return NO_ERROR;
    });
}

// Afterwards every note of a group sounds exactly as long as the group's cut:
// the rest of a longer note becomes a tied continuation where the cut falls,
// so a held note becomes a tied chord member of every later group it
// overlaps, and no group reaches past the bar line.
Status MeasureNotator::overlapPass() {
    refillNeeded_ = false;
    return walkGroups(Counting::notes, [&](NoteSlot* last) {
        // The open group at the end of the queue ends this walk, but once it
        // is closed here the refill walks on into the continuations it gets:
        // the refill runs. Else the refill walks the groups of this walk, and
        // nothing later in it changes a group already walked: the refill has
        // work only if a group's slots all end before its value now.
        if (last == nullptr) refillNeeded_ = true;
        const Status status = overlapGroup(last);
        if (status == NO_ERROR && !refillNeeded_ && !groupSlots_.empty() && groupSlots_.back()->value != 0)
            refillNeeded_ = longestInGroup() < groupSlots_.back()->value;
        return status;
    });
}

Status MeasureNotator::overlapGroup(NoteSlot* last) {
    if (last == nullptr) {
        // Closed here, the group's cuts are walked on like any others: the
        // walk goes on after its closing slot.
        last = closeAtTrackEnd();
        if (last != nullptr) queue_->setCursor(last);
    }
    std::int32_t shortest = TICK_MAX;
    std::int32_t longest = 0;
    std::size_t iShort = 0;
    std::size_t iLong = 0;
    // A note never closed (length 0) beside notes that sound does not
    // set the cut: it is written with the group's first piece, while the
    // others are cut at their ends and at the bar line as usual.
    for (std::size_t i = 0; i < counted_.size(); ++i) {
        if (counted_[i]->lengthTicks > 0 && counted_[i]->lengthTicks < shortest) {
            shortest = counted_[i]->lengthTicks;
            iShort = i;
        }
        if (counted_[i]->lengthTicks > longest) {
            longest = counted_[i]->lengthTicks;
            iLong = i;
        }
    }
    if (longest == 0 && !counted_.empty()) shortest = 0;  // nothing sounds: nothing to cut
    if (last == nullptr) return NOTEQUEUE_OVERRUN;
    const std::int32_t groupValue = last->value;
    const std::int64_t cut =
        std::min({std::int64_t{shortest}, std::int64_t{measureEnd_} - last->startTick, std::int64_t{groupValue}});
    // A note never closed (length 0) closing a group that reaches past the
    // bar line would leave the later splits nothing that sounds past their
    // cut: the longest note takes the closing slot, as when the note never
    // closed stands earlier in the chord.
    const bool heldIntoLast = last->lengthTicks == 0 && last->pitch >= 0 && longest > 0 &&
                              std::int64_t{groupValue} > std::int64_t{measureEnd_} - last->startTick;
    if (heldIntoLast) {
        NoteSlot& held = *counted_[iLong];
        std::swap(last->pitch, held.pitch);
        std::swap(last->lengthTicks, held.lengthTicks);
        std::swap(last->tieStart, held.tieStart);
        std::swap(last->tieEnd, held.tieEnd);
        touch(last);
        touch(&held);
    }
    // Nothing to cut (a zero-length note, or a group whose last slot lies
    // beyond the bar line): cutting would only repeat the same pieces.
    if (cut <= 0) return NO_ERROR;
    // (Where the longest note has just taken the closing slot, it stays there.)
    if (!heldIntoLast && iShort != 0 && shortest < groupValue) {
        // The longest note moves into the shortest's slot; the shortest's
        // fields stay parked in the template.
        NoteSlot& a = *counted_[iShort];
        NoteSlot& b = *counted_[iLong];
        template_.pitch = a.pitch;
        template_.lengthTicks = a.lengthTicks;
        template_.tieStart = a.tieStart;
        template_.tieEnd = a.tieEnd;
        a.pitch = b.pitch;
        a.lengthTicks = b.lengthTicks;
        a.tieStart = b.tieStart;
        a.tieEnd = b.tieEnd;
        b.pitch = template_.pitch;
        b.lengthTicks = template_.lengthTicks;
        b.tieStart = template_.tieStart;
        b.tieEnd = template_.tieEnd;
        touch(&a);
        touch(&b);
    }
    const auto cut32 = static_cast<std::int32_t>(cut);
    const bool lastContinued = last->pitch >= 0 && last->lengthTicks > cut32;
    NoteSlot* firstContinuation = nullptr;
    for (auto it = counted_.rbegin(); it != counted_.rend(); ++it) {
        NoteSlot& s = **it;
        if (s.lengthTicks <= cut32) continue;
        template_.startTick = clamp32(std::int64_t{s.startTick} + cut32);
        template_.pitch = s.pitch;
        template_.value = s.value > 0 ? s.value - cut32 : 0;
        template_.lengthTicks = s.lengthTicks - cut32;
        if (s.value > 0) s.value = cut32;
        s.lengthTicks = cut32;
        if (s.pitch > 0) {
            template_.tieEnd = TIE_CUT;
            s.tieStart = TIE_CUT;
        } else {
            template_.tieEnd = 0;
            s.tieStart = 0;
        }
        touch(&s);
        NoteSlot* const continuation = queue_->insertAfter(template_, last);
        touch(continuation);
        if (firstContinuation == nullptr) firstContinuation = continuation;
    }
    // A note held on while the group's last slot ends at the cut: its
    // continuation closes a group of its own with the rest of the group's
    // value, instead of joining the next group with the time between lost.
    if (firstContinuation != nullptr && !lastContinued && cut32 < groupValue) {
        firstContinuation->value = groupValue - cut32;
        last->value = cut32;
        touch(last);
    } else if (firstContinuation != nullptr && cut32 == groupValue) {
        // The group's value ends at the cut, and a note is held on past
        // it (the last slot's own, or an earlier one): where nothing starts
        // as the held note goes on, its continuation closes a group of its
        // own up to the next onset, or it would join a later group, the
        // time between lost.
        const NoteSlot* const next = firstContinuation->next;
        std::int64_t nextOnset = -1;
        if (next != queue_->sentinel()) {
            nextOnset = next->startTick;
        } else if (const NoteEvent* e = noteTrack_->current()) {
            nextOnset = e->startTick;
        }
        if (nextOnset > firstContinuation->startTick) {
            firstContinuation->value = clamp32(nextOnset - firstContinuation->startTick);
            touch(firstContinuation);
        }
    }
    return NO_ERROR;
}

// Silence between a group's end and the next slot becomes a rest, and the
// measure is filled with a rest after its last slot.
void MeasureNotator::gapPassAndTail() {
    walkEnded_ = false;
    for (Region& region : regions_) {
        if (region.live) gapPassInRegion(region);
        if (walkEnded_) return;
    }
}

// The pairs of consecutive slots of one stretch, up to the slot after it; at
// the end of the queue, the tail rest.
void MeasureNotator::gapPassInRegion(Region& region) {
    queue_->setCursor(region.first);
    NoteSlot* prev = queue_->current();
    for (;;) {
        NoteSlot* const c = queue_->current();
        if (c == nullptr || c->startTick >= measureEnd_) {
            endWalkAt(c);
            break;
        }
        if (c == region.end) break;
        NoteSlot* cur = queue_->advance();
        if (cur == nullptr) {
            endWalkAt(nullptr);
            break;
        }
        const std::int64_t end = std::int64_t{prev->startTick} + prev->value;
        if (prev->value > 0 && end < cur->startTick)
            insertRest(prev, end, REST_GAP, std::min(cur->startTick, measureEnd_) - end);
        prev = cur;
    }
    if (!walkEnded_ || prev == nullptr || prev->startTick >= measureEnd_) return;
    const std::int64_t e = std::int64_t{prev->startTick} + prev->value;
    if (e < measureEnd_) insertRest(prev, e, e > measureStart_ ? REST_TAIL : REST_MEASURE, measureEnd_ - e);
}

// The grid of 60 ticks (a 64th) is the finest: the values and grid levels k
// are the powers of two up to 64, and a whole note is 64 such units.
constexpr std::int64_t GRID_UNIT = TICKS_PER_WHOLE / 64;

std::int32_t MeasureNotator::largestValue(std::int64_t ticks) {
    // The largest k whose value (64 / k units) fits in `ticks`.
    if (ticks >= TICKS_PER_WHOLE) return 1;
    if (ticks < GRID_UNIT) return 0;
    return static_cast<std::int32_t>(64 / std::bit_floor(static_cast<std::uint64_t>(ticks / GRID_UNIT)));
}

std::int32_t MeasureNotator::coarsestGrid(std::int64_t position) {
    // The smallest k on whose grid (64 / k units) `position` lies.
    if (position % GRID_UNIT != 0) return 0;
    const std::int64_t units = position / GRID_UNIT;
    if (units % 64 == 0) return 1;
    return 64 >> std::countr_zero(static_cast<std::uint64_t>(units));
}

// Groups whose start, value or end is off the plain grid of 60 ticks are
// triplets (not a multiple of 3) or quintuplets (not a multiple of 5); a group
// on that grid loses a mark it was given before a split changed its value.
void MeasureNotator::markTuplets(const NoteSlot* last) {
    const std::int32_t s = last != nullptr ? last->startTick : 0;
    const std::int32_t v = last != nullptr ? last->value : 0;
    // The end lies on a grid whenever the start and the value do.
    std::int32_t mark = 0;
    if (v % 3 != 0 || s % 3 != 0) {
        mark = 3;
    } else if (v % 5 != 0 || s % 5 != 0) {
        mark = 5;
    }
    for (NoteSlot* slot : groupSlots_) {
        if (slot->tuplet == mark) continue;
        slot->tuplet = mark;
        touch(slot);
    }
}

// The marks, the triplet cuts, then the marks again: a piece that a cut left
// plain is no longer marked. Whether the first marking clears the marks of
// plain groups or not is the same to the cuts, which are made only in groups
// off the grid of 15 ticks, marked 3; and the second marking changes nothing
// where nothing was cut.
// `cutsAhead` tells whether, after the first marking, some group would be
// cut by the triplet cuts, the syncopation split or the value splits. Where
// none is, the cuts and the passes after them change nothing: the marking
// is the same every time for a group that no cut changed.
Status MeasureNotator::tupletMarksAndCuts(bool& cutsAhead) {
    bool candidates = false;  // a triplet group begins in this measure
    Status status = walkGroups(Counting::all, [&](NoteSlot* last) {
        markTuplets(last);
        if (last != nullptr && last->tuplet == 3 && last->startTick >= measureStart_ && last->startTick < measureEnd_)
            candidates = true;
        if (!cutsAhead && last != nullptr) {
            std::int64_t at = 0;
            cutsAhead = tripletCutPoint(*last, at) || syncopationCut(*last, at) || cutsValue(*last);
        }
        return NO_ERROR;
    });
    bool cut = false;
    if (status == NO_ERROR && candidates) status = walkGroups(Counting::all, [&](NoteSlot* last) {
        std::int64_t at = 0;
        if (last != nullptr && tripletCutPoint(*last, at)) {
            splitGroup(at, last);
            cut = true;
        }
        return NO_ERROR;
    });
    if (status == NO_ERROR && cut) status = walkGroups(Counting::all, [&](NoteSlot* last) {
        markTuplets(last);
        return NO_ERROR;
    });
    return status;
}

// The marks, then the value splits of a group that they leave plain. The
// pieces of a plain group lie on the grid of 15 ticks, as it does, and stay plain.
Status MeasureNotator::tupletMarksAndValueSplits() {
    return walkGroups(Counting::all, [&](NoteSlot* last) {
        markTuplets(last);
        splitValue(last);
        return NO_ERROR;
    });
}


// A triplet group of this measure with one end on the grid of 15 ticks and
// the other off it (a triplet note run on into plain time, or a rest after
// triplets up to a plain position) is cut at the quarter boundary, counted
// from the measure's start, nearest the off-grid end on the group's side:
// the last one before an off-grid end, the first one after an off-grid start.
// The piece between that boundary and the end on the grid is plain. A group
// as long as one triplet note (such as a triplet half note on the beat) is
// left whole: cut, it would no longer fit the run of its triplet.
bool MeasureNotator::tripletCutPoint(const NoteSlot& last, std::int64_t& at) const {
    const std::int64_t s = last.startTick;
    const std::int64_t e = s + last.value;
    if (last.tuplet != 3 || last.pitch == REST_MEASURE || s < measureStart_ || s >= measureEnd_) return false;
    // One note of a triplet (a third of a plain value) is written as it is.
    for (std::int32_t third = TICKS_PER_WHOLE / 3; third >= 20; third /= 2)
        if (last.value == third) return false;
    const bool startOnGrid = rem(s, 15) == 0;
    const bool endOnGrid = rem(e, 15) == 0;
    if (startOnGrid && !endOnGrid) {
        at = measureStart_ + quot(e - 1 - measureStart_, TICKS_PER_QUARTER) * TICKS_PER_QUARTER;
    } else if (!startOnGrid && endOnGrid) {
        at = measureStart_ + (quot(s - measureStart_, TICKS_PER_QUARTER) + 1) * TICKS_PER_QUARTER;
    } else {
        return false;
    }
    // The last slot must sound past the cut, or it would give no piece.
    return s < at && at < e && last.lengthTicks > at - s;
}

// Whether one value digit with its dots writes the group's value exactly: a
// plain value u, u dotted or, for a note, u double-dotted (the dots add u/2
// and u/4, so 1560 ticks, a quarter, an eighth and a 32nd, are none of them);
// values below a 64th are left as they are. `u` gets the largest plain value.
bool MeasureNotator::writableValue(const NoteSlot& last, std::int32_t& u) {
    u = 0;
    if (last.tuplet != 0 || last.pitch == REST_MEASURE || last.value < SHORTEST_VALUE) return true;
    u = TICKS_PER_WHOLE / largestValue(last.value);
    return last.value == u || last.value == u * 3 / 2 || (last.pitch > 0 && last.value == u * 7 / 4);
}

// Afterwards one value digit with its dots writes every unmarked group's
// value: any other value is cut after its largest plain value, tied as a
// split, and the rest is tested in turn. Runs once the track's measures are
// segmented, since their passes still change the values of earlier measures.
// A group whose last slot sounds no longer than that plain value (a note never
// closed) gives no piece to cut and is left.
// The slots of a group are listed only for a group that is cut.
Status MeasureNotator::splitUnwritableValues(std::int64_t before) {
    NoteSlot* const sentinel = queue_->sentinel();
    for (NoteSlot* s = queue_->first(); s != sentinel && s->startTick < before;) {
        NoteSlot* const first = s;
        NoteSlot* last = nullptr;
        for (std::size_t count = 0; s != sentinel; s = s->next, ++count) {
            if (count == MAX_GROUP_SLOTS) {
                queue_->setCursor(s);
                return NOTEQUEUE_FULL;
            }
            if (s->value != 0) {
                last = s;
                break;
            }
        }
        if (last == nullptr) break;  // an open group at the queue's end
        std::int32_t u = 0;
        if (!writableValue(*last, u) && last->lengthTicks > u) {
            groupSlots_.clear();
            for (NoteSlot* g = first; g != last; g = g->next) groupSlots_.push_back(g);
            groupSlots_.push_back(last);
            splitGroup(std::int64_t{last->startTick} + u, last);
        }
        s = last->next;  // the pieces of a cut are tested in turn
    }
    queue_->rewind();
    return NO_ERROR;
}

// Cuts the group at tick `at` into tied pieces that follow it in its own order.
void MeasureNotator::splitGroup(std::int64_t at, NoteSlot* last) {
    // A closing slot that ends before the split (a note never closed, of
    // length 0) hands the rest of the group's value to the pieces: the
    // last of them closes their group.
    const std::int64_t offset = at - last->startTick;
    const bool handsOn = last->value > offset && last->lengthTicks <= offset;
    const std::int32_t handed = handsOn ? clamp32(std::int64_t{last->value} - offset) : 0;
    NoteSlot* closingPiece = nullptr;
    for (auto it = groupSlots_.rbegin(); it != groupSlots_.rend(); ++it) {
        NoteSlot& s = **it;
        const std::int32_t a = clamp32(std::int64_t{s.lengthTicks} - (at - s.startTick));
        template_.startTick = clamp32(at);
        template_.pitch = s.pitch;
        template_.lengthTicks = a;
        template_.value = s.value > 0 ? a : 0;
        if (s.value > 0) s.value -= a;
        s.lengthTicks -= a;
        if (a != 0) touch(&s);
        if (a > 0) {
            if (s.pitch > 0) {
                template_.tieStart = s.tieStart;
                template_.tieEnd = TIE_SPLIT;
                s.tieStart = TIE_SPLIT;
            } else {
                template_.tieStart = template_.tieEnd = 0;
                s.tieStart = 0;
            }
            NoteSlot* const piece = queue_->insertAfter(template_, last);
            touch(piece);
            if (closingPiece == nullptr) closingPiece = piece;
        }
    }
    if (handsOn && closingPiece != nullptr) {
        last->value = clamp32(offset);
        closingPiece->value = handed;
        touch(last);
        touch(closingPiece);
    }
}

// Where a group that starts off the beat and runs over a position at least two
// grid levels stronger (such as the middle of a 4/4 measure) is split, measured
// from this measure's start; false where it is not split.
bool MeasureNotator::syncopationOffset(std::int64_t pos, std::int32_t value, std::int64_t& offset) {
    const std::int32_t g = coarsestGrid(pos);
    if (g < 4) return false;  // no grid two levels coarser
    // Two units of grid g are 128 / g grid units, a power of two: the
    // division truncates toward zero, also before the measure start.
    const int shift = 7 - std::countr_zero(static_cast<std::uint32_t>(g));
    const std::int64_t units = pos / GRID_UNIT;
    const std::int64_t pairs = units >= 0 ? units >> shift : -((-units) >> shift);
    const std::int64_t fromMeasure = (pairs + 1) * (std::int64_t{GRID_UNIT} << shift);
    offset = fromMeasure - pos;
    return 0 < offset && offset < value && g / 2 > coarsestGrid(fromMeasure);
}

bool MeasureNotator::syncopationPoint(std::int32_t startTick, std::int32_t value, std::int64_t& at) const {
    std::int64_t offset = 0;
    const bool split = syncopationOffset(std::int64_t{startTick} - measureStart_, value, offset);
    at = std::int64_t{startTick} + offset;
    return split;
}

bool MeasureNotator::readsWhole(std::int64_t pos, std::int32_t value) {
    constexpr std::int32_t QUARTER = TICKS_PER_WHOLE / 4;
    return coarsestGrid(pos) == 8 && (value == QUARTER || value == QUARTER * 3 / 2);
}

// Whether the syncopation split cuts the group closed by `last`, and where.
bool MeasureNotator::syncopationCut(const NoteSlot& last, std::int64_t& at) const {
    // "rp" is one whole bar, however long: a measure rest is never split.
    if (last.pitch == REST_MEASURE) return false;
    if (keepsReadableSyncopations && last.pitch > 0 && readsWhole(std::int64_t{last.startTick} - measureStart_, last.value))
        return false;
    return syncopationPoint(last.startTick, last.value, at);
}

Status MeasureNotator::syncopationSplit() {
    return walkGroups(Counting::all, [&](NoteSlot* last) {
        std::int64_t at = 0;
        if (last != nullptr && syncopationCut(*last, at)) splitGroup(at, last);
        return NO_ERROR;
    });
}

// Afterwards an unmarked note's value is at most double-dotted (a rest's at
// most dotted), and no part beyond the largest value is shorter than half of
// it; longer values become chains of tied pieces. Values below a 64th stay,
// and so does a whole-measure rest, which "rp" writes whatever its length.
Status MeasureNotator::valueSplits() {
    return walkGroups(Counting::all, [&](NoteSlot* last) {
        splitValue(last);
        return NO_ERROR;
    });
}

namespace {

// The value split of a group of `value`, a note's or a rest's: the largest
// plain value that fits (where the cut falls), whether the part beyond it is
// shorter than half of it, and whether the value is longer than that plain
// value with its dots; nothing for a value below a 64th.
struct ValueCut {
    std::int32_t at = 0;
    bool shortRest = false;
    bool tooLong = false;
};

ValueCut valueCutOf(std::int32_t value, bool note) {
    const std::int32_t v = MeasureNotator::largestValue(value);
    if (v == 0) return {};
    const std::int32_t u = TICKS_PER_WHOLE >> std::countr_zero(static_cast<std::uint32_t>(v));  // v is a power of two
    return ValueCut{u, MeasureNotator::largestValue(std::int64_t{value} - u) > 2 * v,
                    value > (note ? u * 7 / 4 : u * 6 / 4)};
}

// Whether the split cuts a value at all, worked out once for the values up to two whole notes.
constexpr std::int32_t CUT_TABLE_VALUES = 2 * TICKS_PER_WHOLE;

struct CutValues {
    std::array<std::bitset<CUT_TABLE_VALUES>, 2> cut;  // [0] rests, [1] notes
    CutValues() {
        for (std::int32_t value = 0; value < CUT_TABLE_VALUES; ++value)
            for (const bool note : {false, true}) {
                const ValueCut c = valueCutOf(value, note);
                cut[note ? 1 : 0][static_cast<std::size_t>(value)] = c.shortRest || c.tooLong;
            }
    }
};

const CutValues cutValues;

}  // namespace

bool MeasureNotator::cutsValue(const NoteSlot& last) {
    if (last.tuplet != 0 || last.pitch == REST_MEASURE) return false;
    const bool note = last.pitch > 0;
    if (last.value >= 0 && last.value < CUT_TABLE_VALUES)
        return cutValues.cut[note ? 1 : 0][static_cast<std::size_t>(last.value)];
    const ValueCut cut = valueCutOf(last.value, note);
    return cut.shortRest || cut.tooLong;
}

void MeasureNotator::splitValue(NoteSlot* last) {
    if (last == nullptr || !cutsValue(*last)) return;
    const bool note = last->pitch > 0;
    ValueCut cut = valueCutOf(last->value, note);
    if (cut.shortRest) {
        splitGroup(std::int64_t{last->startTick} + cut.at, last);
        if (last->tuplet != 0) return;
        cut = valueCutOf(last->value, note);
    }
    if (cut.tooLong) splitGroup(std::int64_t{last->startTick} + cut.at, last);
}

}  // namespace stavix

namespace stavix {

// Before the passes: the settled groups that this measure's syncopation split
// will cut become stretches to walk again. A settled group's split depends only
// on its distance to the measure start modulo a whole note, and on its value:
// a group has met every residue of the measure starts since it settled, so
// only the groups settled after the last measure with this start's residue
// need the test.
void MeasureNotator::wakeSettledGroups() {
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
            const std::int64_t distance = GRID_UNIT * static_cast<std::int64_t>(i == 0 ? beyond.size() : i);
            std::int64_t offset = 0;
            const bool split = MeasureNotator::syncopationOffset(-distance, TICK_MAX, offset);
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
bool MeasureNotator::wakes(std::int64_t distance, std::int32_t value) {
    if (distance <= 0) {
        std::int64_t offset = 0;
        return syncopationOffset(-distance, value, offset);
    }
    if (distance % GRID_UNIT != 0) return false;
    return value > wakeValues.beyond[static_cast<std::size_t>((distance / GRID_UNIT) % 64)];
}

// After the passes: every group that they visited and left unchanged, that
// begins before this measure (so that its syncopation test was one from
// behind, as all later ones are) and is not the queue's last group, settles;
// the others stay in stretches that the next measure walks again.
void MeasureNotator::settleGroups() {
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
bool MeasureNotator::settlesAhead(std::int32_t earliest, std::int32_t latest, const NoteSlot& last) const {
    if (earliest < measureStart_ || latest >= measureEnd_ || last.value <= 0 || last.lengthTicks != last.value)
        return false;
    const std::int64_t end = std::int64_t{last.startTick} + last.value;
    if (end > measureEnd_ || last.next->startTick != end) return false;
    return last.pitch == REST_MEASURE || !wakes(std::int64_t{measureEnd_} - last.startTick, last.value);
}

// The residues of the measures after measure `in`: those of the residue
// steps from the first whose last measure comes after it (its index; the
// number of steps where there is none).
std::size_t MeasureNotator::residueStepAfter(std::int32_t in) const {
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
bool MeasureNotator::neverWakes(const NoteSlot& last, std::size_t after) const {
    if (last.value <= wakeValues.least() || last.pitch == REST_MEASURE) return true;
    if (!residuesKnown_) return false;
    if (after == residueSteps_.size()) return true;
    const ResidueStep* const step = &residueSteps_[after];
    // A measure start wakes the group only at a distance on the grid of 64ths.
    if (step->offGrid) return false;
    const std::size_t start = residueOf(last.startTick);
    if (start % GRID_UNIT != 0) return true;
    const auto shift = static_cast<int>(start / GRID_UNIT);
    return (std::rotr(step->onGrid, shift) & wakeValues.wakingDistances(last.value)) == 0;
}

std::size_t MeasureNotator::residueOf(std::int64_t tick) {
    const std::int64_t r = tick % TICKS_PER_WHOLE;
    return static_cast<std::size_t>(r < 0 ? r + TICKS_PER_WHOLE : r);
}

// Every residue at which a measure of the run starts, with the last measure
// that starts there.
void MeasureNotator::findResidueReach(std::int32_t lastMeasure) {
    std::vector<std::int32_t> last(TICKS_PER_WHOLE, 0);
    for (std::int32_t m = 1; m <= lastMeasure && m > 0; ++m) last[residueOf(meterMap_->tickAt(m, 1, 0))] = m;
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
        const bool offGrid = reach.residue % GRID_UNIT != 0;
        const std::uint64_t bit = offGrid ? 0 : std::uint64_t{1} << (reach.residue / GRID_UNIT);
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
std::int32_t MeasureNotator::lastNeverWaking() const {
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
std::int32_t MeasureNotator::advanceFinalMeasure() {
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
        const std::int32_t end = barTick(finalMeasure_ + 2);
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
