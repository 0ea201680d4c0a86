#include "notation/TokenWriter.h"

#include <algorithm>
#include <numeric>
#include <ostream>

#include "base/Format.h"
#include "base/IntMath.h"
#include "notation/NoteQueue.h"

namespace stavix {

namespace {

struct ValueRow {
    std::int32_t ticks;
    char digit;
};

constexpr ValueRow PLAIN_VALUES[] = {{3840, '0'}, {1920, '2'}, {960, '4'}, {480, '8'},
                                     {240, '1'},  {120, '3'},  {60, '6'},  {30, '9'}};
// Each tuplet row carries the digit of the plain value that the whole group fills.
constexpr ValueRow TRIPLET_VALUES[] = {{1280, '0'}, {640, '2'}, {320, '4'}, {160, '8'},
                                       {80, '1'},   {40, '3'},  {20, '6'}};
constexpr ValueRow QUINTUPLET_VALUES[] = {{768, '0'}, {384, '2'}, {192, '4'}, {96, '8'},
                                          {48, '1'},  {24, '3'},  {12, '6'}};

// The first row of `rows` whose value is exactly `ticks`, else -1.
int rowOf(const ValueRow* rows, int count, std::int64_t ticks) {
    for (int i = 0; i < count; ++i)
        if (rows[i].ticks == ticks) return i;
    return -1;
}

}  // namespace

// Follows the token-by-token writing of formatToken: a first note opens a
// tuplet of its own value (or of the next note's, when that is half of it),
// whose digit must be a single table row; every later note must be the unit
// or twice it within the room left.
bool TokenWriter::runReadsRight(const std::vector<std::int32_t>& values, std::int32_t tuplet) const {
    if (tuplet != 3 && tuplet != 5) return false;
    const ValueRow* rows = tuplet == 3 ? TRIPLET_VALUES : QUINTUPLET_VALUES;
    bool open = tripletState == 1 && tupletRoom > 0;
    std::int64_t unit = tupletUnit;
    std::int32_t room = tupletRoom;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int64_t v = values[i];
        const std::int64_t next = i + 1 < values.size() ? values[i + 1] : 0;
        if (open && v == unit) {
            --room;
        } else if (open && v == 2 * unit && room >= 2) {
            room -= 2;
        } else if (!open) {
            const bool doubled = next > 0 && v == 2 * next;
            unit = doubled ? next : v;
            if (rowOf(rows, 7, unit) < 0) return false;
            room = tuplet - (doubled ? 2 : 1);
        } else {
            return false;
        }
        open = room > 0;
    }
    return !open;
}

bool TokenWriter::runBeginsRestTuplet(const std::vector<std::int32_t>& values, const std::vector<bool>& rests,
                                      std::int32_t tuplet, std::int32_t& begun) const {
    begun = 0;
    bool open = tripletState == 1 && tupletRoom > 0;
    std::int64_t unit = tupletUnit;
    std::int32_t room = tupletRoom;
    bool restsOnly = false;  // the tuplet begun in the run holds rests only so far
    for (std::size_t i = 0; i < values.size() && i < rests.size(); ++i) {
        const std::int64_t v = values[i];
        const std::int64_t next = i + 1 < values.size() ? values[i + 1] : 0;
        if (open && (v == unit || (v == 2 * unit && room >= 2))) {
            room -= v == unit ? 1 : 2;
            restsOnly = restsOnly && rests[i];
        } else {
            const bool doubled = next > 0 && v == 2 * next;
            unit = doubled ? next : v;
            room = tuplet - (doubled ? 2 : 1);
            restsOnly = rests[i];
            ++begun;
        }
        open = room > 0;
        if (!open && restsOnly) return true;
    }
    return false;
}

bool TokenWriter::planTupletSpans(const std::vector<std::int32_t>& values, std::int32_t tuplet,
                                  std::vector<TupletPiece>& pieces) {
    pieces.clear();
    if (tuplet != 3 && tuplet != 5) return false;
    std::int64_t unit = 0;
    std::int64_t total = 0;
    for (const std::int32_t v : values) {
        if (v <= 0) return false;
        unit = std::gcd(unit, std::int64_t{v});
        total += v;
    }
    // The unit is a value of the tuplet table down to a 32nd's (values off
    // that grid come from unquantized lengths, and would be cut into a great
    // many pieces); a span holds as many units as the mark.
    const ValueRow* rows = tuplet == 3 ? TRIPLET_VALUES : QUINTUPLET_VALUES;
    const int row = rowOf(rows, 5, unit);
    if (row < 0) return false;
    const std::int32_t span = tuplet;
    if (total % (span * unit) != 0) return false;
    std::int64_t at = 0;  // units from the run's start
    for (const std::int32_t v : values) {
        std::int64_t left = v / unit;
        while (left > 0) {
            const std::int64_t inSpan = at % span;
            const std::int64_t units = std::min<std::int64_t>({left, 2, span - inSpan});
            const bool first = inSpan == 0;
            pieces.push_back(TupletPiece{static_cast<std::int32_t>(units * unit),
                                         first ? static_cast<std::int32_t>(span * unit) : 0, first ? span : 0,
                                         units == 2, left == units, tuplet});
            at += units;
            left -= units;
        }
    }
    return true;
}

bool TokenWriter::plainValue(std::int64_t ticks) {
    return std::any_of(std::begin(PLAIN_VALUES), std::end(PLAIN_VALUES),
                       [&](const ValueRow& row) { return row.ticks == ticks && row.ticks >= 60; });
}

std::int32_t TokenWriter::useTieSlot(std::int32_t keyNumber, std::int32_t mode) {
    for (std::int32_t n = 1; n <= 9; ++n) {
        auto& entry = tieSlots[static_cast<std::size_t>(n)];
        if (mode > 0 && entry == 0) {
            entry = keyNumber;
            return n;
        }
        if (mode <= 0 && entry == keyNumber && !tieEnding_[static_cast<std::size_t>(n)]) {
            if (mode < 0) {
                tieEnding_[static_cast<std::size_t>(n)] = true;
                anyTieEnding_ = true;
            }
            return n;
        }
    }
    return 0;
}

std::int32_t TokenWriter::staffStep(std::int32_t pitch, std::int32_t keySignature) {
    const std::int32_t written = writtenPitch(pitch);
    if (PitchSpeller::writtenKey(written, keySignature) < 12) return 7;  // written as C0
    return PitchSpeller::writtenStep(written, keySignature);
}

// PMX takes no octave digit 0 or 9 in a chord note, nor in a later note of a
// tuplet. Without a digit it puts the note on the step of its letter nearest
// to the note written before it (`reference`), and every "+" or "-" moves it
// an octave from there.
void TokenWriter::appendOctaveMarks(std::string& t, std::int32_t step, std::int32_t reference) {
    std::int32_t nearest = reference + static_cast<std::int32_t>(rem(std::int64_t{step} - reference, 7));
    if (nearest - reference > 3) nearest -= 7;
    if (nearest - reference < -3) nearest += 7;
    for (std::int32_t octaves = (step - nearest) / 7; octaves != 0; octaves += octaves > 0 ? -1 : 1)
        t += octaves > 0 ? '+' : '-';
}

// The console note of a triplet's first token, "%d*%d:%d ": the ticks its
// digit stands for, the note's value and the row of that digit.
void TokenWriter::printTripletNote(std::int64_t ticks, std::int64_t value, std::int32_t row) {
    consoleText_.clear();
    appendDecimal(consoleText_, ticks);
    consoleText_ += '*';
    appendDecimal(consoleText_, value);
    consoleText_ += ':';
    appendDecimal(consoleText_, row);
    consoleText_ += ' ';
    writeText(*console_, consoleText_);
}

const std::string& TokenWriter::formatToken(std::int32_t pitch, std::int32_t value, std::int32_t tuplet,
                                               std::int32_t keySignature, std::int32_t tieStart,
                                               std::int32_t tieEnd) {
    tokenText_.clear();
    appendToken(tokenText_, pitch, value, tuplet, keySignature, tieStart, tieEnd);
    return tokenText_;
}

// A token a note: what it calls (the spelling, the character appends) is
// inlined into it (flatten). It is itself inlined nowhere: a copy of it in
// each place the measure writing reaches it made that one function larger
// than the instruction cache, and slower for it.
[[gnu::flatten, gnu::noinline]] void TokenWriter::appendToken(std::string& t, std::int32_t pitch, std::int32_t value,
                                                              std::int32_t tuplet, std::int32_t keySignature,
                                                              std::int32_t tieStart, std::int32_t tieEnd) {
    const std::size_t begin = t.size();
    // A key below 12 is written an octave up; a note whose letter lies an
    // octave lower still (B sharp of C0) is written as its natural C.
    const std::int32_t written = writtenPitch(pitch);
    const bool asNatural = pitch > 0 && PitchSpeller::writtenKey(written, keySignature) < 12;
    // The staff step of the note, where it is needed.
    const auto step = [&] { return asNatural ? 7 : PitchSpeller::writtenStep(written, keySignature); };
    std::size_t markEnd = 0;  // after the letter and its mark
    if (pitch > 0) {
        if (written != pitch) ++notesRaised;
        if (value <= 0) t += 'z';
        if (asNatural) {
            speller.appendNatural(t, written, keySignature);
        } else {
            speller.appendSpelling(t, written, keySignature);
        }
        markEnd = t.size();
        tokenMark = speller.writtenMark;
    } else if (pitch == REST_MEASURE) {
        t += "rp";
        return;
    } else {
        t += 'r';
    }

    // The first fitting value gives the digit and every further one a dot.
    // PMX closes a tuplet after as many notes as its count (3 or 5) and takes
    // each of them as long as the first; a note of twice that value counts
    // twice and is marked "D". A later tuplet note that no longer fits the
    // open tuplet starts the next one with its own value.
    bool doubled = false;
    const std::size_t valueStart = t.size();
    if (value > 0) {
        std::int32_t remaining = value;
        const bool open = tripletState == 1 && tupletRoom > 0;
        if (tuplet != 0 && plannedPiece != nullptr) {
            const TupletPiece& piece = *plannedPiece;
            const std::int32_t units = piece.doubled ? 2 : 1;
            if (piece.spanCount > 0) {
                std::int32_t row = 0;
                while (PLAIN_VALUES[row].ticks != piece.spanTotal) ++row;
                if (tuplet == 3 && console_ != nullptr) {
                    printTripletNote(piece.ticks, value, row);
                }
                t += PLAIN_VALUES[row].digit;
                tupletDigit_ = PLAIN_VALUES[row].digit;
                tripletState = 3;
                tupletCount_ = piece.spanCount;
                tupletUnit = piece.ticks / units;
                tupletRoom = piece.spanCount - units;
            } else {
                tupletRoom = tupletRoom > units ? tupletRoom - units : 0;
            }
            doubled = piece.doubled;
        } else if (tuplet == 0) {
            closeTuplet();
            for (const ValueRow& row : PLAIN_VALUES) {
                if (remaining == 0) break;  // the value is written out
                if (row.ticks > remaining) continue;
                t += remaining == value ? row.digit : 'd';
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
                if (tuplet == 3 && console_ != nullptr) {
                    printTripletNote(remaining, value, i);
                }
                if (remaining == unit) {
                    started = true;
                    t += rows[i].digit;
                    tupletDigit_ = rows[i].digit;
                    tripletState = 3;
                    tupletCount_ = tuplet;
                    tupletUnit = unit;
                    tupletRoom = tuplet - (doubled ? 2 : 1);
                } else {
                    t += 'd';
                }
                remaining -= rows[i].ticks;
            }
            doubled = doubled && started;
        } else if (tuplet == 3 || tuplet == 5) {
            // A value the open tuplet cannot take: written without a digit as before.
            tupletRoom = tupletRoom > 0 ? tupletRoom - 1 : 0;
        }
    }
    if (pitch > 0) {
        const std::int32_t octave = speller.writtenOctave - 1;  // of the note spelled above
        // A later note of a tuplet carries no value digit, so PMX would read
        // an octave digit 0 or 9 as a value.
        const bool laterTupletNote = value > 0 && tuplet != 0 && t.size() == valueStart;
        // prepmx reads a digit that can be a value as the value of a voice's
        // first note and puts its own octave after it, that of the clef; it
        // takes no digit after an accidental for the value, and then finds
        // none to put its octave after.
        const bool readAsValue = octave >= 0 && octave <= 9 && octave != 5 && octave != 7;
        const bool valueFirst = laterTupletNote && valueBeforeOctave && tupletDigit_ != 0 && readAsValue &&
                                (octave != (bassClef ? MTX_BASS_OCTAVE : MTX_TREBLE_OCTAVE) || tokenMark != 0);
        if (valueFirst) t += tupletDigit_;
        const bool noDigitTaken = (octave == 0 || octave == 9) && t.size() == valueStart;
        // Eight accidentals in one chord stop PMX unless it sets them in the
        // order written ("Ao", which only a note with a value digit takes).
        const bool crowdedChord = chordMarks >= 0 && chordMarks + (tokenMark != 0 ? 1 : 0) >= 8;
        if (crowdedChord && t.size() > valueStart) {
            t.insert(markEnd, "Ao");
        }
        // A later tuplet note takes no "Ao"; there an accidental shifted by
        // hand (by nothing, "<0") keeps PMX from placing the chord's
        // accidentals. The shift must follow the accidental and end the
        // note's digits, so the accidental goes after the octave; a note
        // without one writes its own.
        std::string shiftedMark;
        if (crowdedChord && laterTupletNote && t.size() == valueStart) {
            if (tokenMark == 0) {
                t.resize(begin);
                const bool always = speller.markAlways;
                speller.markAlways = true;
                speller.appendSpelling(t, written, keySignature);
                speller.markAlways = always;
                tokenMark = speller.writtenMark;
            }
            shiftedMark.assign(t, begin + 1, std::string::npos);
            t.resize(begin + 1);
        }
        if (noDigitTaken && value <= 0 && chordReference > 0) {
            appendOctaveMarks(t, step(), staffStep(chordReference, keySignature));
        } else if (noDigitTaken && laterTupletNote) {
            appendOctaveMarks(t, step(), staffStep(previousNote, previousKey));
        } else if (valueFirst && (octave == 0 || octave == 9)) {
            // prepmx keeps an octave digit after the value, but pmxab takes
            // no 0 or 9 on a later tuplet note: the next octave and a mark.
            t += octave == 0 ? "1-" : "8+";
        } else if (octave >= 0 && octave <= 9) {
            t += static_cast<char>('0' + octave);  // "%d"
        } else {
            appendDecimal(t, octave);  // "%d"
        }
        if (!shiftedMark.empty()) {
            t += shiftedMark;
            t += "<0";
        }
    }
    // A quintuplet's only note, first or last among rests: PMX cannot beam it alone.
    if (pitch > 0 && value > 0 && plannedPiece != nullptr && plannedPiece->stem != 0) t += plannedPiece->stem;
    if (tripletState == 3) {
        ++tupletsBegun;
        t += 'x';
        appendDecimal(t, tupletCount_);
        tripletState = 1;
    }
    if (doubled) t += 'D';
    if (tripletState == 1) t += ' ';

    if ((tieStart != 0 || tieEnd != 0) && (pitch <= 0 || tieWritable(step()))) {
        const std::int32_t mode = tieStart != 0 && tieEnd != 0 ? 0 : tieStart != 0 ? tieStart : -tieEnd;
        const std::int32_t n = useTieSlot(pitch, mode);
        if (numberedTies != 0) {
            // " s%d s%d" where a tie both arrives and leaves, else " s%d"
            t += " s";
            appendDecimal(t, n);
            if (mode == 0) {
                t += " s";
                appendDecimal(t, n);
            }
        } else if (mode == 0) {
            t.insert(begin, " ( ");  // " ( %s" and " ) "
            t += " ) ";
        } else if (tieStart != 0) {
            t.insert(begin, " ( ");  // " ( %s"
        } else {
            t += " ) ";
        }
    }
}

}  // namespace stavix
