#include "notation/MeasureSegmenter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <utility>

#include "base/IntMath.h"
#include "notation/MeasureGrid.h"
#include "notation/MeasureStarts.h"
#include "track/NoteTrack.h"

namespace stavix {

void MeasureSegmenter::bind(MeasureStarts& starts, NoteTrack& noteTrack, NoteQueue& queue) {
    starts_ = &starts;
    noteTrack_ = &noteTrack;
    queue_ = &queue;
    noteTrack.rewind();
    walk_.bind(queue, starts);
}

Status MeasureSegmenter::segmentMeasures(std::int32_t lastMeasure) { return segmentMeasures(lastMeasure, {}); }

Status MeasureSegmenter::segmentMeasures(std::int32_t lastMeasure, const std::function<void(std::int32_t)>& finalThrough) {
    Status status = NO_ERROR;
    walk_.beginRun(lastMeasure, static_cast<bool>(finalThrough));
    for (std::int32_t m = 1; m <= lastMeasure; ++m) {
        status = segmentMeasure(m);
        if (finalThrough && status == NO_ERROR) {
            const std::int32_t before = walk_.finalMeasure();
            if (walk_.advanceFinalMeasure() > before) {
                // What no later measure changes gets its last cuts before it is written.
                status = splitUnwritableValues(starts_->end(walk_.finalMeasure()));
                if (status != NO_ERROR) return status;
                finalThrough(walk_.finalMeasure());
            }
        }
        // A chord of too many notes stays in the queue, and every later
        // measure's passes stop at it again: the result cannot change.
        if (status == NOTEQUEUE_FULL) return status;
    }
    // The groups that begin after the last measure are never written: a note
    // held far beyond it is not cut into pieces up to its end.
    if (status == NO_ERROR && lastMeasure >= 1) status = splitUnwritableValues(starts_->end(lastMeasure));
    return status;
}

// The passes of one measure, in order. Every pass walks the stretches of the
// queue that can still change (see QueueWalk); the slots of earlier measures
// that it passes over are exactly those on which it would find nothing to do.
// It runs once a measure a track: the passes' walks and what they call are
// inlined into it (flatten).
[[gnu::flatten]] Status MeasureSegmenter::segmentMeasure(std::int32_t measure) {
    measureStart_ = starts_->start(measure);
    measureEnd_ = starts_->end(measure);
    walk_.beginMeasure(measure, measureStart_, measureEnd_);
    template_ = NoteSlot{};

    collectNotes();
    const bool passes = leadStep();
    walk_.coverQueue();
    if (!passes) return NO_ERROR;
    walk_.wakeSettledGroups();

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
    walk_.settleGroups();
    queue_->rewind();
    return NO_ERROR;
}

// The notes that start in this measure enter the queue in note-on order. A
// note's value is the distance to the next note of the track, even when that
// lies in a later measure. Notes before the first measure are passed over.
void MeasureSegmenter::collectNotes() {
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
        walk_.touch(queue_->append(template_));
    }
}

// Silence before the first note of measure 1, or a whole-measure rest for a
// measure 1 without notes (then the measure is complete: returns false).
bool MeasureSegmenter::leadStep() {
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
        walk_.touch(queue_->insertFront(template_));
    }
    queue_->rewind();
    return code != REST_MEASURE;
}

// The longest sounding of the group's slots (0 for none).
std::int32_t MeasureSegmenter::longestInGroup() const {
    std::int32_t longest = 0;
    for (const NoteSlot* s : walk_.group()) longest = std::max(longest, s->lengthTicks);
    return longest;
}

void MeasureSegmenter::insertRest(NoteSlot* after, std::int64_t start, std::int32_t code, std::int64_t length) {
    template_.startTick = clamp32(start);
    template_.pitch = code;
    template_.value = template_.lengthTicks = clamp32(length);
    template_.tieStart = template_.tieEnd = 0;
    if (length > 0) walk_.touch(queue_->insertAfter(template_, after));
}

// Afterwards no group's value reaches past the end of its longest slot: the
// silence up to the next group (or the bar line) is a rest of its own.
Status MeasureSegmenter::fillPass(std::int32_t code) {
    return walk_.walkGroups(QueueWalk::Counting::none, [&](NoteSlot* last) {
        if (last == nullptr) return NO_ERROR;
        const std::int32_t longest = longestInGroup();
        if (longest >= last->value) return NO_ERROR;
        const std::int32_t groupValue = last->value;
        last->value = longest;
        walk_.touch(last);
        const std::int64_t start = std::int64_t{last->startTick} + longest;
        insertRest(last, start, code, std::min<std::int64_t>(std::int64_t{groupValue} - longest, measureEnd_ - start));
        walk_.stepCursor();
        return NO_ERROR;
    });
}

// The open group at the end of the track's notes (the queue ends in chord
// members: continuations of a note held longer than the others, or notes never
// closed) closes where its notes end; notes never closed sound on to the
// track's end, or for a 64th when the track ends where they start. Returns
// the group's last slot; null while more notes of the track are to come, which
// will close the group.
NoteSlot* MeasureSegmenter::closeAtTrackEnd() {
    if (walk_.group().empty() || noteTrack_->current() != nullptr) return nullptr;
    NoteSlot* const last = walk_.group().back();
    std::int64_t latest = last->startTick;
    for (const NoteSlot* s : walk_.group())
        if (s->pitch >= 0) latest = std::max(latest, std::int64_t{s->startTick} + s->lengthTicks);
    std::int64_t span = latest - last->startTick;
    if (span <= 0) {
        span = std::int64_t{noteTrack_->endTick} - last->startTick;
        if (span <= 0) span = MeasureGrid::SHORTEST_VALUE;
        for (NoteSlot* s : walk_.group()) {
            if (s->pitch < 0 || s->lengthTicks != 0) continue;
            s->lengthTicks = clamp32(span);
            walk_.touch(s);
        }
    }
    last->value = clamp32(span);
    walk_.touch(last);
    return last;
}

// Plucked and struck instruments: a note that rings into the next group is
// simply shortened to the group's value, without ties.
Status MeasureSegmenter::arpeggioPass() {
    return walk_.walkGroups(QueueWalk::Counting::notes, [&](NoteSlot* last) {
        if (last == nullptr) last = closeAtTrackEnd();
        const std::int32_t groupValue = last != nullptr ? last->value : 0;
        for (NoteSlot* s : walk_.counted()) {
            if (s->lengthTicks <= groupValue) continue;
            s->lengthTicks = groupValue;
            walk_.touch(s);
        }
        return NO_ERROR;
    });
}

// Afterwards every note of a group sounds exactly as long as the group's cut:
// the rest of a longer note becomes a tied continuation where the cut falls,
// so a held note becomes a tied chord member of every later group it
// overlaps, and no group reaches past the bar line.
Status MeasureSegmenter::overlapPass() {
    refillNeeded_ = false;
    return walk_.walkGroups(QueueWalk::Counting::notes, [&](NoteSlot* last) {
        // The open group at the end of the queue ends this walk, but once it
        // is closed here the refill walks on into the continuations it gets:
        // the refill runs. Else the refill walks the groups of this walk, and
        // nothing later in it changes a group already walked: the refill has
        // work only if a group's slots all end before its value now.
        if (last == nullptr) refillNeeded_ = true;
        const Status status = overlapGroup(last);
        if (status == NO_ERROR && !refillNeeded_ && !walk_.group().empty() && walk_.group().back()->value != 0)
            refillNeeded_ = longestInGroup() < walk_.group().back()->value;
        return status;
    });
}

Status MeasureSegmenter::overlapGroup(NoteSlot* last) {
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
    for (std::size_t i = 0; i < walk_.counted().size(); ++i) {
        if (walk_.counted()[i]->lengthTicks > 0 && walk_.counted()[i]->lengthTicks < shortest) {
            shortest = walk_.counted()[i]->lengthTicks;
            iShort = i;
        }
        if (walk_.counted()[i]->lengthTicks > longest) {
            longest = walk_.counted()[i]->lengthTicks;
            iLong = i;
        }
    }
    if (longest == 0 && !walk_.counted().empty()) shortest = 0;  // nothing sounds: nothing to cut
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
        NoteSlot& held = *walk_.counted()[iLong];
        std::swap(last->pitch, held.pitch);
        std::swap(last->lengthTicks, held.lengthTicks);
        std::swap(last->tieStart, held.tieStart);
        std::swap(last->tieEnd, held.tieEnd);
        walk_.touch(last);
        walk_.touch(&held);
    }
    // Nothing to cut (a zero-length note, or a group whose last slot lies
    // beyond the bar line): cutting would only repeat the same pieces.
    if (cut <= 0) return NO_ERROR;
    // (Where the longest note has just taken the closing slot, it stays there.)
    if (!heldIntoLast && iShort != 0 && shortest < groupValue) {
        // The longest note moves into the shortest's slot; the shortest's
        // fields stay parked in the template.
        NoteSlot& a = *walk_.counted()[iShort];
        NoteSlot& b = *walk_.counted()[iLong];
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
        walk_.touch(&a);
        walk_.touch(&b);
    }
    const auto cut32 = static_cast<std::int32_t>(cut);
    const bool lastContinued = last->pitch >= 0 && last->lengthTicks > cut32;
    NoteSlot* firstContinuation = nullptr;
    for (auto it = walk_.counted().rbegin(); it != walk_.counted().rend(); ++it) {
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
        walk_.touch(&s);
        NoteSlot* const continuation = queue_->insertAfter(template_, last);
        walk_.touch(continuation);
        if (firstContinuation == nullptr) firstContinuation = continuation;
    }
    // A note held on while the group's last slot ends at the cut: its
    // continuation closes a group of its own with the rest of the group's
    // value, instead of joining the next group with the time between lost.
    if (firstContinuation != nullptr && !lastContinued && cut32 < groupValue) {
        firstContinuation->value = groupValue - cut32;
        last->value = cut32;
        walk_.touch(last);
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
            walk_.touch(firstContinuation);
        }
    }
    return NO_ERROR;
}

// Silence between a group's end and the next slot becomes a rest, and the
// measure is filled with a rest after its last slot.
void MeasureSegmenter::gapPassAndTail() {
    NoteSlot* const last = walk_.walkPairs([&](NoteSlot* prev, NoteSlot* cur) {
        const std::int64_t end = std::int64_t{prev->startTick} + prev->value;
        if (prev->value > 0 && end < cur->startTick)
            insertRest(prev, end, REST_GAP, std::min(cur->startTick, measureEnd_) - end);
    });
    // The walk ends where the measure or the queue does: at the queue's end
    // the tail rest follows the last slot.
    if (last == nullptr || last->startTick >= measureEnd_) return;
    const std::int64_t e = std::int64_t{last->startTick} + last->value;
    if (e < measureEnd_) insertRest(last, e, e > measureStart_ ? REST_TAIL : REST_MEASURE, measureEnd_ - e);
}

// Groups whose start, value or end is off the plain grid of 60 ticks are
// triplets (not a multiple of 3) or quintuplets (not a multiple of 5); a group
// on that grid loses a mark it was given before a split changed its value.
void MeasureSegmenter::markTuplets(const NoteSlot* last) {
    const std::int32_t s = last != nullptr ? last->startTick : 0;
    const std::int32_t v = last != nullptr ? last->value : 0;
    // The end lies on a grid whenever the start and the value do.
    std::int32_t mark = 0;
    if (v % 3 != 0 || s % 3 != 0) {
        mark = 3;
    } else if (v % 5 != 0 || s % 5 != 0) {
        mark = 5;
    }
    for (NoteSlot* slot : walk_.group()) {
        if (slot->tuplet == mark) continue;
        slot->tuplet = mark;
        walk_.touch(slot);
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
Status MeasureSegmenter::tupletMarksAndCuts(bool& cutsAhead) {
    bool candidates = false;  // a triplet group begins in this measure
    Status status = walk_.walkGroups(QueueWalk::Counting::all, [&](NoteSlot* last) {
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
    if (status == NO_ERROR && candidates) status = walk_.walkGroups(QueueWalk::Counting::all, [&](NoteSlot* last) {
        std::int64_t at = 0;
        if (last != nullptr && tripletCutPoint(*last, at)) {
            splitGroup(at, last, walk_.group());
            cut = true;
        }
        return NO_ERROR;
    });
    if (status == NO_ERROR && cut) status = walk_.walkGroups(QueueWalk::Counting::all, [&](NoteSlot* last) {
        markTuplets(last);
        return NO_ERROR;
    });
    return status;
}

// The marks, then the value splits of a group that they leave plain. The
// pieces of a plain group lie on the grid of 15 ticks, as it does, and stay plain.
Status MeasureSegmenter::tupletMarksAndValueSplits() {
    return walk_.walkGroups(QueueWalk::Counting::all, [&](NoteSlot* last) {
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
bool MeasureSegmenter::tripletCutPoint(const NoteSlot& last, std::int64_t& at) const {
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
bool MeasureSegmenter::writableValue(const NoteSlot& last, std::int32_t& u) {
    u = 0;
    if (last.tuplet != 0 || last.pitch == REST_MEASURE || last.value < MeasureGrid::SHORTEST_VALUE) return true;
    u = TICKS_PER_WHOLE / MeasureGrid::largestValue(last.value);
    return last.value == u || last.value == u * 3 / 2 || (last.pitch > 0 && last.value == u * 7 / 4);
}

// Afterwards one value digit with its dots writes every unmarked group's
// value: any other value is cut after its largest plain value, tied as a
// split, and the rest is tested in turn. Runs once the track's measures are
// segmented, since their passes still change the values of earlier measures.
// A group whose last slot sounds no longer than that plain value (a note never
// closed) gives no piece to cut and is left.
// The slots of a group are listed only for a group that is cut.
Status MeasureSegmenter::splitUnwritableValues(std::int64_t before) {
    NoteSlot* const sentinel = queue_->sentinel();
    for (NoteSlot* s = queue_->first(); s != sentinel && s->startTick < before;) {
        NoteSlot* const first = s;
        NoteSlot* last = nullptr;
        for (std::size_t count = 0; s != sentinel; s = s->next, ++count) {
            if (count == QueueWalk::MAX_GROUP_SLOTS) {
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
            cutSlots_.clear();
            for (NoteSlot* g = first; g != last; g = g->next) cutSlots_.push_back(g);
            cutSlots_.push_back(last);
            splitGroup(std::int64_t{last->startTick} + u, last, cutSlots_);
        }
        s = last->next;  // the pieces of a cut are tested in turn
    }
    queue_->rewind();
    return NO_ERROR;
}

// Cuts the group at tick `at` into tied pieces that follow it in its own order.
void MeasureSegmenter::splitGroup(std::int64_t at, NoteSlot* last, const std::vector<NoteSlot*>& slots) {
    // A closing slot that ends before the split (a note never closed, of
    // length 0) hands the rest of the group's value to the pieces: the
    // last of them closes their group.
    const std::int64_t offset = at - last->startTick;
    const bool handsOn = last->value > offset && last->lengthTicks <= offset;
    const std::int32_t handed = handsOn ? clamp32(std::int64_t{last->value} - offset) : 0;
    NoteSlot* closingPiece = nullptr;
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
        NoteSlot& s = **it;
        const std::int32_t a = clamp32(std::int64_t{s.lengthTicks} - (at - s.startTick));
        template_.startTick = clamp32(at);
        template_.pitch = s.pitch;
        template_.lengthTicks = a;
        template_.value = s.value > 0 ? a : 0;
        if (s.value > 0) s.value -= a;
        s.lengthTicks -= a;
        if (a != 0) walk_.touch(&s);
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
            walk_.touch(piece);
            if (closingPiece == nullptr) closingPiece = piece;
        }
    }
    if (handsOn && closingPiece != nullptr) {
        last->value = clamp32(offset);
        closingPiece->value = handed;
        walk_.touch(last);
        walk_.touch(closingPiece);
    }
}

bool MeasureSegmenter::syncopationPoint(std::int32_t startTick, std::int32_t value, std::int64_t& at) const {
    std::int64_t offset = 0;
    const bool split = MeasureGrid::syncopationOffset(std::int64_t{startTick} - measureStart_, value, offset);
    at = std::int64_t{startTick} + offset;
    return split;
}

bool MeasureSegmenter::readsWhole(std::int64_t pos, std::int32_t value) {
    constexpr std::int32_t QUARTER = TICKS_PER_WHOLE / 4;
    return MeasureGrid::coarsestGrid(pos) == 8 && (value == QUARTER || value == QUARTER * 3 / 2);
}

// Whether the syncopation split cuts the group closed by `last`, and where.
bool MeasureSegmenter::syncopationCut(const NoteSlot& last, std::int64_t& at) const {
    // "rp" is one whole bar, however long: a measure rest is never split.
    if (last.pitch == REST_MEASURE) return false;
    if (keepsReadableSyncopations_ && last.pitch > 0 && readsWhole(std::int64_t{last.startTick} - measureStart_, last.value))
        return false;
    return syncopationPoint(last.startTick, last.value, at);
}

Status MeasureSegmenter::syncopationSplit() {
    return walk_.walkGroups(QueueWalk::Counting::all, [&](NoteSlot* last) {
        std::int64_t at = 0;
        if (last != nullptr && syncopationCut(*last, at)) splitGroup(at, last, walk_.group());
        return NO_ERROR;
    });
}

// Afterwards an unmarked note's value is at most double-dotted (a rest's at
// most dotted), and no part beyond the largest value is shorter than half of
// it; longer values become chains of tied pieces. Values below a 64th stay,
// and so does a whole-measure rest, which "rp" writes whatever its length.
Status MeasureSegmenter::valueSplits() {
    return walk_.walkGroups(QueueWalk::Counting::all, [&](NoteSlot* last) {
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
    const std::int32_t v = MeasureGrid::largestValue(value);
    if (v == 0) return {};
    const std::int32_t u = TICKS_PER_WHOLE >> std::countr_zero(static_cast<std::uint32_t>(v));  // v is a power of two
    return ValueCut{u, MeasureGrid::largestValue(std::int64_t{value} - u) > 2 * v,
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

bool MeasureSegmenter::cutsValue(const NoteSlot& last) {
    if (last.tuplet != 0 || last.pitch == REST_MEASURE) return false;
    const bool note = last.pitch > 0;
    if (last.value >= 0 && last.value < CUT_TABLE_VALUES)
        return cutValues.cut[note ? 1 : 0][static_cast<std::size_t>(last.value)];
    const ValueCut cut = valueCutOf(last.value, note);
    return cut.shortRest || cut.tooLong;
}

void MeasureSegmenter::splitValue(NoteSlot* last) {
    if (last == nullptr || !cutsValue(*last)) return;
    const bool note = last->pitch > 0;
    ValueCut cut = valueCutOf(last->value, note);
    if (cut.shortRest) {
        splitGroup(std::int64_t{last->startTick} + cut.at, last, walk_.group());
        if (last->tuplet != 0) return;
        cut = valueCutOf(last->value, note);
    }
    if (cut.tooLong) splitGroup(std::int64_t{last->startTick} + cut.at, last, walk_.group());
}

}  // namespace stavix
