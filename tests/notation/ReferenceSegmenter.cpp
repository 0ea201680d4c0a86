// The straightforward measure segmentation: every pass of every measure walks
// the whole queue from its front. It is the reference against which the
// notator's own segmentation, which visits only what can still change, is
// checked slot for slot.

#include "notation/ReferenceSegmenter.h"

#include <algorithm>
#include <utility>

#include "base/IntMath.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"
#include "track/NoteTrack.h"

namespace stavix::test {

namespace {

// The value and grid level by their definitions, one level after another:
// the notator works them out from the bits of the 64th count.
std::int32_t largestValue(std::int64_t ticks) {
    for (std::int32_t k = 1; k <= 64; k *= 2)
        if (quot(ticks, TICKS_PER_WHOLE / k) > 0) return k;
    return 0;
}

std::int32_t coarsestGrid(std::int64_t position) {
    for (std::int32_t k = 1; k <= 64; k *= 2)
        if (rem(position, TICKS_PER_WHOLE / k) == 0) return k;
    return 0;
}

}  // namespace

void ReferenceSegmenter::bind(MeterMap& meterMap, NoteTrack& noteTrack, NoteQueue& queue) {
    meterMap_ = &meterMap;
    noteTrack_ = &noteTrack;
    noteTrack.rewind();
    queue_ = &queue;
}

Status ReferenceSegmenter::segmentMeasures(std::int32_t lastMeasure) {
    Status status = NO_ERROR;
    for (std::int32_t m = 1; m <= lastMeasure; ++m) status = segmentMeasure(m);
    if (status == NO_ERROR && lastMeasure >= 1)
        status = splitUnwritableValues(meterMap_->tickAt(lastMeasure + 1, 1, 0));
    return status;
}

// After the last measure, every unmarked group that begins in the measures
// (before `before`) and whose value no value digit with dots writes is cut
// after its largest plain value, and the pieces are tested in turn. A group
// whose last slot sounds no longer than that is left.
Status ReferenceSegmenter::splitUnwritableValues(std::int64_t before) {
    queue_->rewind();
    for (;;) {
        if (queue_->current() == nullptr || queue_->current()->startTick >= before) break;
        groupSlots_.clear();
        NoteSlot* last = nullptr;
        while (NoteSlot* s = queue_->current()) {
            if (groupSlots_.size() == MAX_GROUP_SLOTS) return NOTEQUEUE_FULL;
            groupSlots_.push_back(s);
            if (s->value != 0) {
                last = s;
                break;
            }
            queue_->advance();
        }
        if (last != nullptr && last->tuplet == 0 && last->pitch != REST_MEASURE && last->value >= 60) {
            const std::int32_t u = TICKS_PER_WHOLE / MeasureNotator::largestValue(last->value);
            const bool written =
                last->value == u || last->value == u * 3 / 2 || (last->pitch > 0 && last->value == u * 7 / 4);
            if (!written && last->lengthTicks > u) splitGroup(std::int64_t{last->startTick} + u, last);
        }
        queue_->advance();
    }
    queue_->rewind();
    return NO_ERROR;
}

// The passes of one measure, in order. Every pass walks the whole queue from
// its front, so the slots of earlier measures are walked again with this
// measure's bounds; the syncopation split can still cut them there.
Status ReferenceSegmenter::segmentMeasure(std::int32_t measure) {
    measureStart_ = meterMap_->tickAt(measure, 1, 0);
    measureEnd_ = meterMap_->tickAt(clamp32(std::int64_t{measure} + 1), 1, 0);
    template_ = NoteSlot{};

    collectNotes();
    if (!leadStep()) return NO_ERROR;

    Status status = fillPass(REST_FILL);
    if (status == NO_ERROR && noteTrack_->arpeggioMode == 1) status = arpeggioPass();
    if (status == NO_ERROR) status = overlapPass();
    if (status == NO_ERROR) status = fillPass(REST_REFILL);
    if (status == NO_ERROR) gapPassAndTail();
    if (status == NO_ERROR) status = tupletPass(false);
    if (status == NO_ERROR) status = tripletCut();
    if (status == NO_ERROR) status = tupletPass(true);
    if (status == NO_ERROR) status = syncopationSplit();
    if (status == NO_ERROR) status = valueSplits();
    if (status == NO_ERROR) status = tupletPass(true);
    if (status == NO_ERROR) status = valueSplits();
    if (status != NO_ERROR) return status;
    queue_->rewind();
    return NO_ERROR;
}

// The notes that start in this measure enter the queue in note-on order. A
// note's value is the distance to the next note of the track, even when that
// lies in a later measure. Notes before the first measure are passed over.
void ReferenceSegmenter::collectNotes() {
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
        queue_->append(template_);
    }
}

// Silence before the first note of measure 1, or a whole-measure rest for a
// measure 1 without notes (then the measure is complete: returns false).
bool ReferenceSegmenter::leadStep() {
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
        queue_->insertFront(template_);
    }
    queue_->rewind();
    return code != REST_MEASURE;
}

// The group walk: from the front of the queue, group by group, until a group
// begins at or after the measure's end. `action` gets the group's last slot
// (null for an open group) with the group in groupSlots_ and counted_.
template <typename Action>
Status ReferenceSegmenter::walkGroups(Counting counting, Action action) {
    queue_->rewind();
    for (;;) {
        NoteSlot* s = queue_->current();
        if (s == nullptr || s->startTick >= measureEnd_) return NO_ERROR;
        groupSlots_.clear();
        counted_.clear();
        NoteSlot* last = nullptr;
        while ((s = queue_->current()) != nullptr) {
            groupSlots_.push_back(s);
            if (counting == Counting::all || (counting == Counting::notes && s->pitch >= 0)) {
                if (counted_.size() == MAX_GROUP_SLOTS) return NOTEQUEUE_FULL;
                counted_.push_back(s);
            }
            if (s->value != 0) {
                last = s;
                break;
            }
            queue_->advance();
        }
        const Status status = action(last);
        if (status != NO_ERROR) return status;
        queue_->advance();
    }
}

void ReferenceSegmenter::insertRest(NoteSlot* after, std::int64_t start, std::int32_t code, std::int64_t length) {
    template_.startTick = clamp32(start);
    template_.pitch = code;
    template_.value = template_.lengthTicks = clamp32(length);
    template_.tieStart = template_.tieEnd = 0;
    if (length > 0) queue_->insertAfter(template_, after);
}

// Afterwards no group's value reaches past the end of its longest slot: the
// silence up to the next group (or the bar line) is a rest of its own.
Status ReferenceSegmenter::fillPass(std::int32_t code) {
    return walkGroups(Counting::none, [&](NoteSlot* last) {
        if (last == nullptr) return NO_ERROR;
        std::int32_t longest = 0;
        for (const NoteSlot* s : groupSlots_) longest = std::max(longest, s->lengthTicks);
        if (longest >= last->value) return NO_ERROR;
        const std::int32_t groupValue = last->value;
        last->value = longest;
        const std::int64_t start = std::int64_t{last->startTick} + longest;
        insertRest(last, start, code, std::min<std::int64_t>(std::int64_t{groupValue} - longest, measureEnd_ - start));
        queue_->advance();
        return NO_ERROR;
    });
}

// The open group at the end of the track's notes closes where its notes end;
// notes never closed sound on to the track's end, or for a 64th when the
// track ends where they start. Null while more notes of the track are to come.
NoteSlot* ReferenceSegmenter::closeAtTrackEnd() {
    if (groupSlots_.empty() || noteTrack_->current() != nullptr) return nullptr;
    NoteSlot* const last = groupSlots_.back();
    std::int64_t latest = last->startTick;
    for (const NoteSlot* s : groupSlots_)
        if (s->pitch >= 0) latest = std::max(latest, std::int64_t{s->startTick} + s->lengthTicks);
    std::int64_t span = latest - last->startTick;
    if (span <= 0) {
        span = std::int64_t{noteTrack_->endTick} - last->startTick;
        if (span <= 0) span = MeasureNotator::SHORTEST_VALUE;
        for (NoteSlot* s : groupSlots_)
            if (s->pitch >= 0 && s->lengthTicks == 0) s->lengthTicks = clamp32(span);
    }
    last->value = clamp32(span);
    return last;
}

// Plucked and struck instruments: a note that rings into the next group is
// simply shortened to the group's value, without ties.
Status ReferenceSegmenter::arpeggioPass() {
    return walkGroups(Counting::notes, [&](NoteSlot* last) {
        if (last == nullptr) last = closeAtTrackEnd();
        const std::int32_t groupValue = last != nullptr ? last->value : 0;
        for (NoteSlot* s : counted_) s->lengthTicks = std::min(s->lengthTicks, groupValue);
        return NO_ERROR;
    });
}

// Afterwards every note of a group sounds exactly as long as the group's cut:
// the rest of a longer note becomes a tied continuation where the cut falls,
// so a held note becomes a tied chord member of every later group it
// overlaps, and no group reaches past the bar line.
Status ReferenceSegmenter::overlapPass() {
    return walkGroups(Counting::notes, [&](NoteSlot* last) {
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
            NoteSlot* const continuation = queue_->insertAfter(template_, last);
            if (firstContinuation == nullptr) firstContinuation = continuation;
        }
        // A note held on while the group's last slot ends at the cut: its
        // continuation closes a group of its own with the rest of the group's value.
        if (firstContinuation != nullptr && !lastContinued && cut32 < groupValue) {
            firstContinuation->value = groupValue - cut32;
            last->value = cut32;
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
            }
        }
        return NO_ERROR;
    });
}

// Silence between a group's end and the next slot becomes a rest, and the
// measure is filled with a rest after its last slot.
void ReferenceSegmenter::gapPassAndTail() {
    queue_->rewind();
    NoteSlot* prev = queue_->current();
    for (;;) {
        const NoteSlot* c = queue_->current();
        if (c == nullptr || c->startTick >= measureEnd_) break;
        NoteSlot* cur = queue_->advance();
        if (cur == nullptr) break;
        const std::int64_t end = std::int64_t{prev->startTick} + prev->value;
        if (prev->value > 0 && end < cur->startTick)
            insertRest(prev, end, REST_GAP, std::min(cur->startTick, measureEnd_) - end);
        prev = cur;
    }
    if (prev == nullptr || prev->startTick >= measureEnd_) return;
    const std::int64_t e = std::int64_t{prev->startTick} + prev->value;
    if (e < measureEnd_) insertRest(prev, e, e > measureStart_ ? REST_TAIL : REST_MEASURE, measureEnd_ - e);
}

// Groups whose start, value or end is off the plain grid of 60 ticks are
// triplets (not a multiple of 3) or quintuplets (not a multiple of 5); with
// `clearPlain`, a group on that grid loses an earlier mark.
Status ReferenceSegmenter::tupletPass(bool clearPlain) {
    return walkGroups(Counting::all, [&](NoteSlot* last) {
        const std::int64_t s = last != nullptr ? last->startTick : 0;
        const std::int64_t v = last != nullptr ? last->value : 0;
        std::int32_t mark = 0;
        if (rem(v, 3) != 0 || rem(s, 3) != 0 || rem(s + v, 3) != 0) {
            mark = 3;
        } else if (rem(v, 5) != 0 || rem(s, 5) != 0 || rem(s + v, 5) != 0) {
            mark = 5;
        }
        if (mark != 0 || clearPlain)
            for (NoteSlot* slot : groupSlots_) slot->tuplet = mark;
        return NO_ERROR;
    });
}

// A triplet group of this measure with one end on the grid of 15 ticks and the
// other off it is cut at the last quarter boundary (from the measure's start)
// before an off-grid end, or at the first one after an off-grid start, where
// that lies inside the group and the last slot sounds past it; a group as long
// as one triplet note is left whole.
Status ReferenceSegmenter::tripletCut() {
    return walkGroups(Counting::all, [&](NoteSlot* last) {
        if (last == nullptr || last->tuplet != 3 || last->pitch == REST_MEASURE) return NO_ERROR;
        const std::int64_t s = last->startTick;
        const std::int64_t e = s + last->value;
        if (s < measureStart_ || s >= measureEnd_) return NO_ERROR;
        for (const std::int32_t third : {1280, 640, 320, 160, 80, 40, 20})
            if (last->value == third) return NO_ERROR;
        std::int64_t at = 0;
        if (rem(s, 15) == 0 && rem(e, 15) != 0) {
            at = measureStart_ + quot(e - 1 - measureStart_, 960) * 960;
        } else if (rem(s, 15) != 0 && rem(e, 15) == 0) {
            at = measureStart_ + (quot(s - measureStart_, 960) + 1) * 960;
        } else {
            return NO_ERROR;
        }
        if (s < at && at < e && last->lengthTicks > at - s) splitGroup(at, last);
        return NO_ERROR;
    });
}

// Cuts the group at tick `at` into tied pieces that follow it in its own order.
void ReferenceSegmenter::splitGroup(std::int64_t at, NoteSlot* last) {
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
            if (closingPiece == nullptr) closingPiece = piece;
        }
    }
    if (handsOn && closingPiece != nullptr) {
        last->value = clamp32(offset);
        closingPiece->value = handed;
    }
}

// A group that starts off the beat and runs over a position at least two grid
// levels stronger (such as the middle of a 4/4 measure) is split there; a
// whole-measure rest never is.
Status ReferenceSegmenter::syncopationSplit() {
    return walkGroups(Counting::all, [&](NoteSlot* last) {
        if (last == nullptr || last->pitch == REST_MEASURE) return NO_ERROR;
        const std::int64_t pos = std::int64_t{last->startTick} - measureStart_;
        const std::int32_t g = coarsestGrid(pos);
        if (g == 0) return NO_ERROR;
        const std::int64_t u2 = 2 * (TICKS_PER_WHOLE / g);
        const std::int64_t b = measureStart_ + (quot(pos, u2) + 1) * u2;
        if (last->startTick < b && b < std::int64_t{last->startTick} + last->value &&
            g / 2 > coarsestGrid(b - measureStart_))
            splitGroup(b, last);
        return NO_ERROR;
    });
}

// Afterwards an unmarked note's value is at most double-dotted (a rest's at
// most dotted), and no part beyond the largest value is shorter than half of
// it; longer values become chains of tied pieces. Values below a 64th stay,
// and so does a whole-measure rest.
Status ReferenceSegmenter::valueSplits() {
    return walkGroups(Counting::all, [&](NoteSlot* last) {
        if (last == nullptr || last->tuplet != 0 || last->pitch == REST_MEASURE) return NO_ERROR;
        std::int32_t v = largestValue(last->value);
        if (v == 0) return NO_ERROR;
        std::int32_t u = TICKS_PER_WHOLE / v;
        if (largestValue(std::int64_t{last->value} - u) > 2 * v) splitGroup(std::int64_t{last->startTick} + u, last);
        if (last->tuplet != 0) return NO_ERROR;
        v = largestValue(last->value);
        if (v == 0) return NO_ERROR;
        u = TICKS_PER_WHOLE / v;
        const std::int32_t limit = last->pitch > 0 ? u * 7 / 4 : u * 6 / 4;
        if (last->value > limit) splitGroup(std::int64_t{last->startTick} + u, last);
        return NO_ERROR;
    });
}

}  // namespace stavix::test
