// Note text of a measure: tokens for slots, chords with their main note first.

#include "base/IntMath.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"

namespace stavix {

namespace {

// The value of the group after `slot` (its closing slot's), when that group
// starts before `end` and carries the same tuplet mark; otherwise 0.
std::int32_t nextTupletValue(const NoteSlot& slot, std::int32_t end, const NoteSlot* sentinel) {
    for (const NoteSlot* n = slot.next; n != nullptr && n != sentinel; n = n->next) {
        if (n->startTick >= end || n->tuplet != slot.tuplet) return 0;
        if (n->value > 0) return n->value;
    }
    return 0;
}

}  // namespace

std::int32_t MeasureNotator::buildMeasureText(std::string& out, std::int32_t measure, bool written) {
    tokens.speller.startMeasure();
    const std::int32_t start = barTick(measure);
    const std::int32_t end = barTick(measure + (measure < TICK_MAX ? 1 : 0));
    const std::int32_t keySignature = keyMap_->keyAt(start);
    out.clear();
    std::int32_t count = 0;

    // Puts the slot's token in front of the group text: within a group the
    // closing slot comes first, then the chord members from last to first.
    // The group's tokens are kept in the order they are made and written
    // from the last.
    // The value and tuplet mark come from `valued` (the slot itself, or the
    // rest whose place a chord member takes).
    auto prependAs = [&](const NoteSlot& s, const NoteSlot& valued) {
        tokens.tupletNextValue =
            valued.value > 0 && valued.tuplet != 0 ? nextTupletValue(valued, end, queue_->sentinel()) : 0;
        // Within a group the text runs backwards: the note written before a
        // chord member is the slot after it.
        const NoteSlot* after = s.next;
        tokens.chordReference =
            valued.value <= 0 && after != nullptr && after != queue_->sentinel() && after->pitch > 0 ? after->pitch : 0;
        if (groupPieces_.size() == groupPieceCount_) groupPieces_.emplace_back();
        std::string& piece = groupPieces_[groupPieceCount_++];
        piece = tokens.formatToken(s.pitch, valued.value, valued.tuplet, keySignature, s.tieStart, s.tieEnd);
        tokens.tupletNextValue = 0;
        tokens.chordReference = 0;
        if (valued.tuplet == 0) {
            piece += " ";
            tokens.closeTuplet();
        } else if (piece.empty() || piece.back() != ' ') {
            piece += " ";  // a tuplet token never runs into the next one
        }
        queue_->removeFront();
    };
    auto prependToken = [&](const NoteSlot& s) { prependAs(s, s); };

    for (;;) {
        const NoteSlot* s = queue_->current();
        if (s == nullptr || s->startTick >= end) return count;
        groupPieceCount_ = 0;
        // PMX hangs a chord note on the last note before it, never on a rest:
        // a rest whose group holds notes (zero-length notes, or held notes
        // tied through the rest) gives its value to the note just before it,
        // which then closes the group.
        const NoteSlot* closing = s;
        while (closing != nullptr && closing != queue_->sentinel() && closing->value == 0) closing = closing->next;
        const bool restWithNotes = closing != nullptr && closing != queue_->sentinel() && closing != s &&
                                   closing->pitch <= 0 && closing->pitch != REST_MEASURE;
        while ((s = queue_->current()) != nullptr && s->value == 0) {
            if (restWithNotes && s->next == closing && s->pitch > 0) {
                prependAs(*s, *closing);
                ++count;
                queue_->removeFront();  // the rest
                s = nullptr;
                break;
            }
            prependToken(*s);
        }
        if (s != nullptr) {
            if (s->pitch > 0) ++count;
            prependToken(*s);
        }
        if (written)
            for (std::size_t i = groupPieceCount_; i-- > 0;) out += groupPieces_[i];
    }
}

}  // namespace stavix
