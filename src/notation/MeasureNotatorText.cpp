// Note text of a measure: tokens for slots, chords with their main note first.

#include <ostream>

#include "base/Format.h"
#include "base/IntMath.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"

namespace stavix {

namespace {

struct ValueRow {
    std::int32_t ticks;
    const char* digit;
};

constexpr ValueRow PLAIN_VALUES[] = {{3840, "0"}, {1920, "2"}, {960, "4"}, {480, "8"},
                                     {240, "1"},  {120, "3"},  {60, "6"},  {30, "9"}};
// Each tuplet row carries the digit of the plain value that the whole group fills.
constexpr ValueRow TRIPLET_VALUES[] = {{1280, "0"}, {640, "2"}, {320, "4"}, {160, "8"},
                                       {80, "1"},   {40, "3"},  {20, "6"}};
constexpr ValueRow QUINTUPLET_VALUES[] = {{768, "0"}, {384, "2"}, {192, "4"}, {96, "8"},
                                          {48, "1"},  {24, "3"},  {12, "6"}};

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

std::int32_t MeasureNotator::useTieSlot(std::int32_t keyNumber, std::int32_t mode) {
    for (std::int32_t n = 1; n <= 9; ++n) {
        auto& entry = tieSlots[static_cast<std::size_t>(n)];
        if (mode > 0 && entry == 0) {
            entry = keyNumber;
            return n;
        }
        if (mode <= 0 && entry == keyNumber) {
            if (mode < 0) entry = 0;
            return n;
        }
    }
    return 0;
}

const std::string& MeasureNotator::formatToken(std::int32_t pitch, std::int32_t value, std::int32_t tuplet,
                                               std::int32_t keySignature, std::int32_t tieStart,
                                               std::int32_t tieEnd) {
    std::string& t = tokenText_;
    t.clear();
    if (pitch > 0) {
        if (value <= 0) t = "z";
        t += speller.spell(pitch, keySignature);
    } else if (pitch == REST_MEASURE) {
        t = "rp";
        return t;
    } else {
        t = "r";
    }

    // The first fitting value gives the digit and every further one a dot.
    // PMX closes a tuplet after as many notes as its count (3 or 5) and takes
    // each of them as long as the first; a note of twice that value counts
    // twice and is marked "D". A later tuplet note that no longer fits the
    // open tuplet starts the next one with its own value.
    bool doubled = false;
    if (value > 0) {
        std::int32_t remaining = value;
        const bool open = tripletState == 1 && tupletRoom > 0;
        if (tuplet == 0) {
            tripletState = 0;
            tupletRoom = 0;
            for (const ValueRow& row : PLAIN_VALUES) {
                if (row.ticks > remaining) continue;
                t += remaining == value ? row.digit : "d";
                remaining -= row.ticks;
            }
        } else if ((tuplet == 3 || tuplet == 5) && open && value == tupletUnit) {
            --tupletRoom;
        } else if ((tuplet == 3 || tuplet == 5) && open && value == std::int64_t{2} * tupletUnit && tupletRoom >= 2) {
            tupletRoom -= 2;
            doubled = true;
        } else if ((tuplet == 3 || tuplet == 5) && !open) {
            const ValueRow* rows = tuplet == 3 ? TRIPLET_VALUES : QUINTUPLET_VALUES;
            // A first note followed by one of half its value is written as a
            // doubled note of that half value, so that the next note fits.
            std::int32_t unit = value;
            if (tupletNextValue > 0 && value == std::int64_t{2} * tupletNextValue) {
                unit = tupletNextValue;
                remaining = unit;
                doubled = true;
            }
            bool started = false;
            for (int i = 0; i < 7; ++i) {
                if (rows[i].ticks > remaining) continue;
                if (tuplet == 3 && console_ != nullptr) print(*console_, "%d*%d:%d ", remaining, value, i);
                if (remaining == unit) {
                    started = true;
                    t += rows[i].digit;
                    tripletState = 3;
                    tupletUnit = unit;
                    tupletRoom = tuplet - (doubled ? 2 : 1);
                } else {
                    t += "d";
                }
                remaining -= rows[i].ticks;
            }
            doubled = doubled && started;
        } else if (tuplet == 3 || tuplet == 5) {
            // A value the open tuplet cannot take: written without a digit as before.
            tupletRoom = tupletRoom > 0 ? tupletRoom - 1 : 0;
        }
    }
    if (pitch > 0) appendFormat(t, "%d", pitch / 12 - 1);
    if (tripletState == 3) {
        t += tuplet == 5 ? "x5" : "x3";
        tripletState = 1;
    }
    if (doubled) t += "D";
    if (tripletState == 1) t += " ";

    if (tieStart != 0 || tieEnd != 0) {
        const std::int32_t mode = tieStart != 0 && tieEnd != 0 ? 0 : tieStart != 0 ? tieStart : -tieEnd;
        const std::int32_t n = useTieSlot(pitch, mode);
        if (numberedTies != 0) {
            if (mode == 0) {
                appendFormat(t, " s%d s%d", n, n);
            } else {
                appendFormat(t, " s%d", n);
            }
        } else if (mode == 0) {
            t = formatText(" ( %s", t.c_str()) + " ) ";
        } else if (tieStart != 0) {
            t = formatText(" ( %s", t.c_str());
        } else {
            t += " ) ";
        }
    }
    return t;
}

std::int32_t MeasureNotator::buildMeasureText(std::string& out, std::int32_t measure, bool written) {
    speller.startMeasure();
    const std::int32_t start = meterMap_->tickAt(measure, 1, 0);
    const std::int32_t end = meterMap_->tickAt(measure + (measure < TICK_MAX ? 1 : 0), 1, 0);
    const std::int32_t keySignature = keyMap_->keyAt(start);
    out.clear();
    std::int32_t count = 0;

    // Puts the slot's token in front of the group text: within a group the
    // closing slot comes first, then the chord members from last to first.
    // The value and tuplet mark come from `valued` (the slot itself, or the
    // rest whose place a chord member takes).
    auto prependAs = [&](const NoteSlot& s, const NoteSlot& valued) {
        tupletNextValue = valued.value > 0 && valued.tuplet != 0 ? nextTupletValue(valued, end, queue_->sentinel()) : 0;
        piece_ = formatToken(s.pitch, valued.value, valued.tuplet, keySignature, s.tieStart, s.tieEnd);
        tupletNextValue = 0;
        if (valued.tuplet == 0) {
            piece_ += " ";
            tripletState = 0;
            tupletRoom = 0;
        } else if (piece_.empty() || piece_.back() != ' ') {
            piece_ += " ";  // a tuplet token never runs into the next one
        }
        piece_ += groupText_;
        groupText_.swap(piece_);
        queue_->removeFront();
    };
    auto prependToken = [&](const NoteSlot& s) { prependAs(s, s); };

    for (;;) {
        const NoteSlot* s = queue_->current();
        if (s == nullptr || s->startTick >= end) return count;
        groupText_.clear();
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
        if (written) out += groupText_;
    }
}

}  // namespace stavix
