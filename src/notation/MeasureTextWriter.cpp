#include "notation/MeasureTextWriter.h"

#include <algorithm>
#include <limits>

#include "base/IntMath.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureGrid.h"
#include "notation/MeasureStarts.h"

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

void MeasureTextWriter::bind(const MeterMap& meterMap, MeasureStarts& starts, KeyMap& keyMap, NoteQueue& queue) {
    meterMap_ = &meterMap;
    starts_ = &starts;
    keyMap_ = &keyMap;
    queue_ = &queue;
    keyMap.rewind();
    run_.bind(queue);
}

// Once a measure a track: what it calls is inlined into it (flatten), all but
// the token writing, which is called (see TokenWriter::appendToken).
[[gnu::flatten]] std::int32_t MeasureTextWriter::write(std::string& out, std::int32_t measure, bool written) {
    tokens_.speller.startMeasure();
    tokens_.tupletsBegun = 0;
    run_.startMeasure();
    const std::int32_t start = starts_->start(measure);
    const std::int32_t end = starts_->end(measure);
    const std::int32_t keySignature = keyMap_->keyAt(start);
    out.clear();
    std::int32_t count = 0;

    // The cut places: a bar line there must leave every note reading as
    // written, so none lies inside a tuplet (a run of them is cut only
    // where its tuplets close); the notes that lean on an accidental written
    // before a cut are marked again in the bar after it.
    const bool cutting = options_.findCuts && written;
    const std::int32_t denominator = cutting ? meterMap_->denominatorAt(start) : 0;
    const std::int64_t beatTicks = denominator > 0 ? std::max<std::int64_t>(TICKS_PER_WHOLE / denominator, 1) : 1;
    cuts_.clear();
    reliances_.clear();
    groupReliances_.clear();
    tokens_.speller.cutCount = 0;
    bool plainBefore = false;
    // The reliances of a group's text just written, from `first` on, placed
    // from the start of the text it goes into, `base` characters in.
    std::size_t groupLength = 0;
    const auto placeFrom = [&](std::vector<TextReliance>& list, std::size_t first, std::size_t base) {
        for (std::size_t i = first; i < list.size(); ++i) {
            TextReliance& r = list[i];
            r.offset = static_cast<std::uint32_t>(base + groupLength - r.offset);
        }
    };
    const auto placeReliances = [&](std::size_t first, std::size_t firstBare, std::size_t base) {
        placeFrom(groupReliances_, first, base);
        placeFrom(groupBare_, firstBare, base);
    };
    bareNotes_.clear();
    groupBare_.clear();

    // PMX cannot take a tie that ends after a note some 5½ octaves from it
    // in the bar: such ties within the measure are left out, the note is
    // struck again.
    findFarTies(end, keySignature);
    // The last note in the text of the group being written.
    std::int32_t groupEndNote = 0;
    std::int32_t groupMarks = 0;  // the accidentals written on its chord members
    bool inChord = false;         // the group holds more than one slot

    // Puts the slot's token in front of the group text: within a group the
    // closing slot comes first, then the chord members from last to first.
    // The tokens are written one after the other at the end of `to`, from
    // `base` on (in piece_ for a chord, in the group's own place for a
    // single slot), in that order, each ending at its place in tokenEnds_
    // (counted from `base`); a chord's text takes them from the last to the
    // first.
    // The value and tuplet mark come from `valued` (the slot itself, or the
    // rest whose place a chord member takes). A piece of a planned tuplet run
    // gives its own value, and ties its notes to the pieces beside it.
    const TokenWriter::TupletPiece* piece = nullptr;
    bool tiedIn = false;
    bool tiedOut = false;
    // `after` is the slot whose token comes just before this one in the text
    // (the next of the group, unless the group is written in another order).
    auto prependAs = [&](const NoteSlot& s, const NoteSlot& valued, std::string& to, std::size_t base,
                         const NoteSlot* after) {
        tokens_.tupletNextValue = valued.value > 0 && valued.tuplet != 0 && piece == nullptr
                                     ? nextTupletValue(valued, end, queue_->sentinel())
                                     : 0;
        // Within a group the text runs backwards: the note written before a
        // chord member is the slot after it.
        tokens_.chordReference =
            valued.value <= 0 && after != nullptr && after != queue_->sentinel() && after->pitch > 0 ? after->pitch : 0;
        const bool valuedPiece = piece != nullptr && valued.value > 0;
        tokens_.plannedPiece = valuedPiece ? piece : nullptr;
        const bool tieable = piece != nullptr && s.pitch > 0;
        // In a planned run each piece carries its own mark (0: a plain value).
        const std::int32_t tuplet = piece != nullptr ? piece->mark : valued.tuplet;
        tokens_.speller.reliedCell = -1;
        tokens_.speller.bareCell = -1;
        tokens_.speller.markAlways =
            s.pitch > 0 && !clashes_.empty() && std::find(clashes_.begin(), clashes_.end(), s.pitch) != clashes_.end();
        tokens_.valueBeforeOctave = options_.mtxText && written && !voiceBegun_;
        tokens_.chordMarks = valued.value > 0 && inChord ? groupMarks : -1;
        const bool far = farTie(s);
        const std::int32_t tieStart =
            tieable && tiedOut ? (far ? 0 : TIE_SPLIT) : (tieDropped(droppedStarts_, s) ? 0 : s.tieStart);
        const std::int32_t tieEnd =
            tieable && tiedIn ? (far ? 0 : TIE_SPLIT) : (tieDropped(droppedEnds_, s) ? 0 : s.tieEnd);
        const std::size_t tokenStart = to.size();
        tokens_.appendToken(to, s.pitch, valuedPiece ? piece->ticks : valued.value, tuplet, keySignature, tieStart,
                           tieEnd);
        if (s.pitch > 0) {
            if (groupEndNote == 0) groupEndNote = s.pitch;
            if (valued.value <= 0 && tokens_.tokenMark != 0) ++groupMarks;
        }
        // The mark goes after the letter, which follows the "z" of a chord
        // member and the slur that begins a tie without numbers.
        const bool listBare = options_.sharesStaff && written && tokens_.speller.bareCell >= 0;
        const std::size_t letter = (cutting && tokens_.speller.reliedCell >= 0) || listBare
                                       ? to.find_first_of("abcdefg", tokenStart)
                                       : std::string::npos;
        const bool relied = letter != std::string::npos && cutting && tokens_.speller.reliedCell >= 0;
        const bool bare = letter != std::string::npos && listBare;
        const std::size_t markAt = letter + 1 - tokenStart;
        tokens_.plannedPiece = nullptr;
        tokens_.tupletNextValue = 0;
        tokens_.chordReference = 0;
        tokens_.chordMarks = -1;
        tokens_.valueBeforeOctave = false;
        tokens_.speller.markAlways = false;
        if (tuplet == 0) {
            to += ' ';
            tokens_.closeTuplet();
        } else if (to.size() == tokenStart || to.back() != ' ') {
            to += ' ';  // a tuplet token never runs into the next one
        }
        tokenEnds_.push_back(to.size() - base);
        // Placed from the group text's end: this token and those written before it.
        if (relied)
            groupReliances_.push_back(TextReliance{tokens_.speller.reliedSetAt, tokens_.speller.reliedCell,
                                                   static_cast<std::uint32_t>(to.size() - base - markAt),
                                                   tokens_.speller.reliedMark});
        if (bare)
            groupBare_.push_back(TextReliance{0, tokens_.speller.bareCell,
                                              static_cast<std::uint32_t>(to.size() - base - markAt), 'n'});
    };

    // The text of the group that begins at `first` and closes with `closing`
    // (the sentinel for an open group), put at the end of `into`
    // (its length in groupLength); returns the number of its slots and adds
    // to `count` when it closes with a note.
    // PMX hangs a chord note on the last note before it, never on a rest:
    // a rest whose group holds notes (zero-length notes, or held notes tied
    // through the rest) gives its value to the note just before it, which
    // then closes the group.
    auto writeGroup = [&](const NoteSlot* first, const NoteSlot* closing, std::int32_t& closesWithNote,
                          std::string& into) {
        tokenEnds_.clear();
        groupEndNote = 0;
        groupMarks = 0;
        inChord = closing != first;
        std::size_t slots = 0;
        if (closing == first) {
            // A single slot: its token goes straight to its place.
            slots = 1;
            if (first->pitch > 0) ++closesWithNote;
            clashes_.clear();
            const std::size_t base = into.size();
            prependAs(*first, *first, into, base, first->next);
            groupLength = into.size() - base;
        } else {
            piece_.clear();
            const bool restWithNotes = closing != queue_->sentinel() &&
                                       closing->pitch <= 0 && closing->pitch != REST_MEASURE;
            findLetterClashes(first, closing, keySignature);
            // PMX fails on a tie from a chord note far below or above a
            // doubled first tuplet note: the tied note becomes the main one.
            const NoteSlot* main =
                restWithNotes ? nullptr : farTiedMember(first, closing, end, keySignature, piece, tiedIn || tiedOut);
            if (main != nullptr) {
                for (const NoteSlot* s = first;; s = s->next) {
                    ++slots;
                    if (s == closing) break;
                }
                // The tokens in order: the chord notes (the old main one as one
                // of them), each written after the next; the new main note last.
                std::vector<const NoteSlot*>& order = reordered_;
                order.clear();
                for (const NoteSlot* s = first;; s = s->next) {
                    if (s != main) order.push_back(s);
                    if (s == closing) break;
                }
                order.push_back(main);
                for (std::size_t i = 0; i + 1 < order.size(); ++i)
                    prependAs(*order[i], *main, piece_, 0, order[i + 1]);
                ++closesWithNote;
                prependAs(*main, *closing, piece_, 0, nullptr);
            } else {
                for (const NoteSlot* s = first; s != nullptr && s != queue_->sentinel(); s = s->next) {
                    ++slots;
                    if (s->value == 0) {
                        if (restWithNotes && s->next == closing && s->pitch > 0) {
                            prependAs(*s, *closing, piece_, 0, s->next);
                            ++closesWithNote;
                            ++slots;  // the rest
                            break;
                        }
                        prependAs(*s, *s, piece_, 0, s->next);
                        continue;
                    }
                    if (s->pitch > 0) ++closesWithNote;
                    prependAs(*s, *s, piece_, 0, s->next);
                    break;
                }
            }
            for (std::size_t i = tokenEnds_.size(); i-- > 0;) {
                const std::size_t from = i == 0 ? 0 : tokenEnds_[i - 1];
                into.append(piece_.data() + from, tokenEnds_[i] - from);
            }
            groupLength = tokenEnds_.empty() ? 0 : tokenEnds_.back();
        }
        tokens_.endGroup();
        if (groupEndNote != 0) {
            tokens_.previousNote = groupEndNote;
            tokens_.previousKey = keySignature;
            voiceBegun_ = voiceBegun_ || written;
        }
        // Which of the clashing notes PMX remembers for the rest of the bar
        // is not sure: the next note of that letter and octave is marked.
        for (const std::int32_t pitch : clashes_) tokens_.speller.forgetAccidental(pitch, keySignature);
        return slots;
    };

    for (;;) {
        const NoteSlot* s = queue_->current();
        if (s == nullptr || s->startTick >= end) {
            // A group's notes were listed from its last token to its first.
            const auto byOffset = [](const TextReliance& a, const TextReliance& b) { return a.offset < b.offset; };
            std::sort(reliances_.begin(), reliances_.end(), byOffset);
            std::sort(bareNotes_.begin(), bareNotes_.end(), byOffset);
            // PMX counts the octave of the first written measure from middle C.
            if (!written) {
                tokens_.previousNote = TokenWriter::MIDDLE_C;
                tokens_.previousKey = 0;
            }
            return count;
        }
        const NoteSlot* closing = s;
        while (closing != queue_->sentinel() && closing->value == 0) closing = closing->next;
        if (cutting && plainBefore && s->startTick > start &&
            (std::int64_t{s->startTick} - start) % MeasureGrid::SHORTEST_VALUE == 0) {
            cuts_.push_back(TextCut{s->startTick - start, static_cast<std::uint32_t>(out.size())});
            tokens_.speller.cutCount = static_cast<std::int32_t>(cuts_.size());
        }
        if (closing != queue_->sentinel() && !run_.inRun()) run_.beginAt(s, closing, start, end, tokens_);
        const bool inRun = run_.inRun();
        const bool plainGroup = !inRun && closing != queue_->sentinel() && closing->tuplet == 0;
        std::size_t slots = 0;
        const std::size_t groupAt = out.size();
        const bool planned = run_.planned();
        if (planned) {
            // A planned group: one text for each of its pieces.
            std::string& pieces = pieceText_;
            pieces.clear();
            tiedIn = false;
            std::int64_t pieceEnd = s->startTick;
            for (;;) {
                piece = run_.takePiece();
                tiedOut = !piece->groupEnd;
                if (piece->skipped) {
                    // A rest taken into the rest before it.
                    slots = 1;
                    for (const NoteSlot* t = s; t != closing; t = t->next) ++slots;
                } else {
                    std::int32_t ignored = 0;
                    const std::size_t placed = groupReliances_.size();
                    const std::size_t placedBare = groupBare_.size();
                    groupText_.clear();
                    slots = writeGroup(s, closing, tiedIn ? ignored : count, groupText_);
                    placeReliances(placed, placedBare, pieces.size());
                    pieces += groupText_;
                    tiedIn = true;
                }
                if (!tiedOut || !run_.piecesLeft()) break;
                // Between the pieces of a held group, where its tuplet closes
                // on a beat, a bar line leaves the pieces reading as written:
                // the notes are tied across it.
                pieceEnd += piece->ticks;
                if (cutting && run_.closes() && tokens_.tupletRoom == 0 && (pieceEnd - start) % beatTicks == 0) {
                    cuts_.push_back(TextCut{static_cast<std::int32_t>(pieceEnd - start),
                                           static_cast<std::uint32_t>(groupAt + pieces.size())});
                    tokens_.speller.cutCount = static_cast<std::int32_t>(cuts_.size());
                }
            }
            piece = nullptr;
            groupText_.swap(pieces);
        } else {
            // Straight into the measure text, when that is written.
            groupText_.clear();
            slots = writeGroup(s, closing, count, written ? out : groupText_);
            placeReliances(0, 0, 0);
        }
        run_.groupWritten();
        for (std::size_t i = 0; i < slots; ++i) queue_->removeFront();
        if (cutting) {
            // After a plain group outside a run, or where a tuplet of a run that reads as written closes.
            // Never before a rest that the rest before it takes in.
            plainBefore = (plainGroup || (inRun && run_.closes() && tokens_.tupletRoom == 0)) &&
                          !(planned && run_.nextSkipped());
            for (TextReliance& r : groupReliances_) {
                r.offset += static_cast<std::uint32_t>(groupAt);
                reliances_.push_back(r);
            }
            groupReliances_.clear();
        }
        if (written) {
            for (TextReliance& r : groupBare_) {
                r.offset += static_cast<std::uint32_t>(groupAt);
                bareNotes_.push_back(r);
            }
        }
        groupBare_.clear();
        if (written && planned) out += groupText_;
    }
}

namespace {

// Staff steps from a tie's end to a note before it in the bar at which PMX
// fails (5 octaves and 5 steps), and from a doubled first tuplet note to a
// chord note tied from it (4 octaves and 1 step).
constexpr std::int32_t FAR_TIE_STEPS = 40;
constexpr std::int32_t FAR_CHORD_TIE_STEPS = 29;
constexpr std::int32_t FAR_TIE_KEYS = 64;

}  // namespace

void MeasureTextWriter::findFarTies(std::int32_t end, std::int32_t keySignature) {
    farSlots_.clear();
    droppedStarts_.clear();
    droppedEnds_.clear();
    openStarts_.clear();
    const NoteSlot* const sentinel = queue_->sentinel();
    // Only a tie that ends in the measure, or the tied pieces of a tuplet
    // run, can be left out, and only where the notes span 40 staff steps,
    // which takes at least 65 half steps.
    bool tied = false;
    std::int32_t lowKey = std::numeric_limits<std::int32_t>::max();
    std::int32_t highKey = 0;
    for (const NoteSlot* g = queue_->current(); g != nullptr && g != sentinel && g->startTick < end; g = g->next) {
        tied = tied || g->tieEnd != 0 || g->tuplet != 0;
        if (g->pitch <= 0) continue;
        const std::int32_t key = TokenWriter::writtenPitch(g->pitch);
        lowKey = std::min(lowKey, key);
        highKey = std::max(highKey, key);
    }
    if (!tied || highKey - lowKey < FAR_TIE_KEYS) return;
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = std::numeric_limits<std::int32_t>::min();
    for (const NoteSlot* g = queue_->current(); g != nullptr && g != sentinel && g->startTick < end;) {
        const NoteSlot* closing = g;
        while (closing != sentinel && closing->value == 0) closing = closing->next;
        // The notes before a tie's end in the bar: those of the groups
        // before and those of its own group.
        for (const NoteSlot* s = g; s != sentinel; s = s->next) {
            if (s->pitch > 0) {
                const std::int32_t step = TokenWriter::staffStep(s->pitch, keySignature);
                low = std::min(low, step);
                high = std::max(high, step);
            }
            if (s == closing) break;
        }
        for (const NoteSlot* s = g; s != sentinel; s = s->next) {
            if (s->pitch > 0) {
                const std::int32_t step = TokenWriter::staffStep(s->pitch, keySignature);
                const bool far = high - step >= FAR_TIE_STEPS || step - low >= FAR_TIE_STEPS;
                if (far) farSlots_.push_back(s);
                if (s->tieEnd != 0) {
                    // The tie's start, when it lies in this measure.
                    for (std::size_t i = openStarts_.size(); i-- > 0;) {
                        if (openStarts_[i]->pitch != s->pitch) continue;
                        if (far) {
                            droppedStarts_.push_back(openStarts_[i]);
                            droppedEnds_.push_back(s);
                        }
                        openStarts_.erase(openStarts_.begin() + static_cast<std::ptrdiff_t>(i));
                        break;
                    }
                }
                if (s->tieStart != 0) openStarts_.push_back(s);
            }
            if (s == closing) break;
        }
        if (closing == sentinel) break;
        g = closing->next;
    }
}

bool MeasureTextWriter::farTie(const NoteSlot& slot) const { return tieDropped(farSlots_, slot); }

bool MeasureTextWriter::tieDropped(const std::vector<const NoteSlot*>& list, const NoteSlot& slot) {
    return !list.empty() && std::find(list.begin(), list.end(), &slot) != list.end();
}

// The chord note of the group from `first` to `closing` that a tie reaches
// or leaves (`tiedPiece`: a piece tied to the pieces beside it), far from
// the closing note, where that opens a tuplet as a doubled note;
// else null.
const NoteSlot* MeasureTextWriter::farTiedMember(const NoteSlot* first, const NoteSlot* closing, std::int32_t end,
                                              std::int32_t keySignature, const TokenWriter::TupletPiece* piece,
                                              bool tiedPiece) const {
    const NoteSlot* const sentinel = queue_->sentinel();
    if (closing == sentinel || closing->pitch <= 0 || closing->value <= 0) return nullptr;
    bool doubledFirst = false;
    if (piece != nullptr) {
        doubledFirst = piece->spanCount > 0 && piece->doubled;
    } else if (closing->tuplet == 3 || closing->tuplet == 5) {
        const bool open = tokens_.tripletState == 1 && tokens_.tupletRoom > 0;
        const std::int32_t next = nextTupletValue(*closing, end, sentinel);
        doubledFirst = !open && next > 0 && closing->value == std::int64_t{2} * next;
    }
    if (!doubledFirst) return nullptr;
    const std::int32_t mainStep = TokenWriter::staffStep(closing->pitch, keySignature);
    for (const NoteSlot* s = first; s != nullptr && s != closing && s != sentinel; s = s->next) {
        if (s->pitch <= 0) continue;
        const bool tied = (s->tieStart != 0 && !tieDropped(droppedStarts_, *s)) ||
                          (s->tieEnd != 0 && !tieDropped(droppedEnds_, *s)) || (piece != nullptr && tiedPiece);
        const std::int32_t apart = TokenWriter::staffStep(s->pitch, keySignature) - mainStep;
        if (tied && (apart >= FAR_CHORD_TIE_STEPS || -apart >= FAR_CHORD_TIE_STEPS)) return s;
    }
    return nullptr;
}

// The notes of the group from `first` to `closing` that share their letter
// and octave with another note of it (G and G sharp): PMX hangs the
// accidental of one chord note on the others of its letter, so each of them
// is marked, the scale note with "n".
void MeasureTextWriter::findLetterClashes(const NoteSlot* first, const NoteSlot* closing, std::int32_t keySignature) {
    clashes_.clear();
    if (first == closing) return;
    letterSteps_.clear();
    const NoteSlot* const sentinel = queue_->sentinel();
    for (const NoteSlot* s = first; s != nullptr && s != sentinel; s = s->next) {
        if (s->pitch > 0) letterSteps_.emplace_back(0, s->pitch);
        if (s == closing) break;
    }
    // In one key a letter is written as its scale note, or a half step above
    // or below it: notes of one letter lie at most two half steps apart, and
    // only such a pair needs its letters worked out.
    bool near = false;
    for (std::size_t i = 0; i < letterSteps_.size() && !near; ++i)
        for (std::size_t j = i + 1; j < letterSteps_.size() && !near; ++j) {
            const std::int32_t apart = letterSteps_[i].second - letterSteps_[j].second;
            near = apart != 0 && apart >= -2 && apart <= 2;
        }
    if (!near) return;
    for (auto& [step, pitch] : letterSteps_) step = PitchSpeller::writtenStep(pitch, keySignature);
    std::sort(letterSteps_.begin(), letterSteps_.end());
    for (std::size_t i = 0; i + 1 < letterSteps_.size(); ++i) {
        const auto& [step, pitch] = letterSteps_[i];
        const auto& [nextStep, nextPitch] = letterSteps_[i + 1];
        if (step != nextStep || pitch == nextPitch) continue;
        if (clashes_.empty() || clashes_.back() != pitch) clashes_.push_back(pitch);
        clashes_.push_back(nextPitch);
    }
}

}  // namespace stavix
