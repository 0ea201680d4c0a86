#include "notation/PitchSpeller.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/IntMath.h"

namespace stavix {

namespace {

enum class Kind { scale, raised, lowered };

// A memory cell after a chord of two notes of its letter and octave.
constexpr std::int8_t UNKNOWN = 2;

struct IntervalEntry {
    int degree;
    Kind kind;
};

// Interval above the tonic → scale degree and kind. A raised note takes the
// degree of the scale note below it, a lowered note that of the one above.
constexpr IntervalEntry INTERVALS[12] = {
    {0, Kind::scale}, {0, Kind::raised}, {1, Kind::scale},  {2, Kind::lowered},
    {2, Kind::scale}, {3, Kind::scale},  {3, Kind::raised}, {4, Kind::scale},
    {4, Kind::raised}, {5, Kind::scale}, {6, Kind::lowered}, {6, Kind::scale},
};

// Pitch class of the major tonic for −7 … +7 sharps, flat keys written negative.
constexpr std::int32_t TONIC_OFFSETS[15] = {-1, -6, -11, -4, -9, -2, -7, 0, 7, 2, 9, 4, 11, 6, 1};

// Tonic letter of each row of the letter table; row 0 (±8 sharps) is all "*".
constexpr char TONIC_LETTERS[16] = {'*', 'c', 'g', 'd', 'a', 'e', 'b', 'f',
                                    'c', 'g', 'd', 'a', 'e', 'b', 'f', 'c'};
constexpr char LETTERS[] = "cdefgab";

constexpr std::int32_t tonicOffset(std::int32_t keySignature) {
    return keySignature >= -7 && keySignature <= 7 ? TONIC_OFFSETS[keySignature + 7] : 0;
}

// The place of each row's tonic letter in LETTERS; -1 for the "*" row.
constexpr std::array<int, 16> TONIC_INDEXES = [] {
    std::array<int, 16> indexes{};
    for (std::size_t row = 0; row < 16; ++row) {
        indexes[row] = -1;
        for (int i = 0; i < 7; ++i)
            if (LETTERS[i] == TONIC_LETTERS[row]) indexes[row] = i;
    }
    return indexes;
}();

// The place in LETTERS of the letter of a scale degree, or -1 where the
// table has "*". Key signatures beyond ±8 wrap around the 16 rows of the
// table by the non-negative remainder, so that none reads outside it.
constexpr int letterIndexOf(std::int32_t keySignature, int degree) {
    const auto row = static_cast<std::size_t>(((std::int64_t{keySignature} + 8) % 16 + 16) % 16);
    const int tonic = TONIC_INDEXES[row];
    return tonic < 0 ? -1 : (tonic + degree) % 7;
}

// The memory's column of a scale degree: its letter, so that an alteration
// of the measure before is found on its letter after a key change too (PMX
// carries the accidentals of a bar into the next one where the key changes
// at its bar line); the degree itself where the key has no letter table.
std::size_t columnOf(std::int32_t keySignature, int degree) {
    const int index = letterIndexOf(keySignature, degree);
    return static_cast<std::size_t>(index < 0 ? degree : index);
}

char letterOf(std::int32_t keySignature, int degree) {
    const int index = letterIndexOf(keySignature, degree);
    return index < 0 ? '*' : LETTERS[index];
}

// Pitch class of each letter without accidental.
constexpr std::int32_t NATURAL_CLASSES[7] = {0, 2, 4, 5, 7, 9, 11};

constexpr std::int32_t intervalOf(std::int32_t keyNumber, std::int32_t keySignature) {
    return static_cast<std::int32_t>(rem(std::int64_t{keyNumber} - tonicOffset(keySignature), 12));
}

constexpr int degreeOf(std::int32_t interval) { return interval >= 0 && interval < 12 ? INTERVALS[interval].degree : 0; }

// The semitones by which a key number lies above the letter it is written
// with, between a double flat and a double sharp (B sharp sounds a semitone
// above the B of its octave); 0 where no letter is found or it lies further.
constexpr std::int32_t alterationOf(std::int32_t keyNumber, std::int32_t keySignature) {
    const int index = letterIndexOf(keySignature, degreeOf(intervalOf(keyNumber, keySignature)));
    if (index < 0) return 0;
    auto alteration = static_cast<std::int32_t>(rem(std::int64_t{keyNumber} - NATURAL_CLASSES[index], 12));
    if (alteration > 6) alteration -= 12;
    if (alteration < -6) alteration += 12;
    return alteration >= -2 && alteration <= 2 ? alteration : 0;
}

// From key number 12 on, where no difference above is negative, the
// alteration depends on the key number only through its pitch class: worked
// out once for every pitch class of the key signatures of −7 to +7.
constexpr int TABLE_KEYS = 15;
constexpr std::array<std::array<std::int8_t, 12>, TABLE_KEYS> ALTERATIONS = [] {
    std::array<std::array<std::int8_t, 12>, TABLE_KEYS> table{};
    for (int key = 0; key < TABLE_KEYS; ++key)
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            table[static_cast<std::size_t>(key)][static_cast<std::size_t>(pitchClass)] =
                static_cast<std::int8_t>(alterationOf(120 + pitchClass, key - 7));
    return table;
}();

// Where a key number goes in the accidental memory and how it is written:
// the memory's octave row (-1: outside the memory) and column, the kind of
// its interval, and the letter.
struct Spelling {
    std::int8_t row;
    std::int8_t column;
    Kind kind;
    char letter;
    std::int32_t octave;  // the written key number / 12
};

Spelling spellingOf(std::int32_t keyNumber, std::int32_t keySignature);

// The spellings of the key numbers of a data byte in the key signatures of −7 to +7.
constexpr std::int32_t TABLE_KEY_NUMBERS = 128;

}  // namespace

std::int32_t PitchSpeller::writtenKey(std::int32_t keyNumber, std::int32_t keySignature) {
    if (keySignature >= -7 && keySignature <= 7 && keyNumber >= 12)
        return keyNumber - ALTERATIONS[static_cast<std::size_t>(keySignature + 7)][static_cast<std::size_t>(keyNumber % 12)];
    return keyNumber - alterationOf(keyNumber, keySignature);
}

std::int32_t PitchSpeller::writtenStep(std::int32_t keyNumber, std::int32_t keySignature) {
    const int index = std::max(letterIndexOf(keySignature, degreeOf(intervalOf(keyNumber, keySignature))), 0);
    return static_cast<std::int32_t>(quot(writtenKey(keyNumber, keySignature), 12) * 7 + index);
}

namespace {

Spelling spellingOf(std::int32_t keyNumber, std::int32_t keySignature) {
    const std::int32_t interval = intervalOf(keyNumber, keySignature);
    // The memory counts the octave of the written letter, as PMX carries an
    // accidental through the bar on the same letter and octave.
    const std::int32_t written = PitchSpeller::writtenKey(keyNumber, keySignature);
    const auto octave = static_cast<int>(quot(written, 12));
    const std::int32_t digitOctave = written / 12;
    if (interval < 0 || interval >= 12 || octave < 0 || octave >= PitchSpeller::OCTAVE_ROWS)
        return Spelling{-1, 0, Kind::scale, letterOf(keySignature, 0), digitOctave};
    const int degree = INTERVALS[interval].degree;
    return Spelling{static_cast<std::int8_t>(octave), static_cast<std::int8_t>(columnOf(keySignature, degree)),
                    INTERVALS[interval].kind, letterOf(keySignature, degree), digitOctave};
}

const auto SPELLINGS = [] {
    std::array<std::array<Spelling, TABLE_KEY_NUMBERS>, TABLE_KEYS> table{};
    for (int key = 0; key < TABLE_KEYS; ++key)
        for (int keyNumber = 0; keyNumber < TABLE_KEY_NUMBERS; ++keyNumber)
            table[static_cast<std::size_t>(key)][static_cast<std::size_t>(keyNumber)] = spellingOf(keyNumber, key - 7);
    return table;
}();

Spelling spellingFor(std::int32_t keyNumber, std::int32_t keySignature) {
    if (keySignature >= -7 && keySignature <= 7 && keyNumber >= 0 && keyNumber < TABLE_KEY_NUMBERS)
        return SPELLINGS[static_cast<std::size_t>(keySignature + 7)][static_cast<std::size_t>(keyNumber)];
    return spellingOf(keyNumber, keySignature);
}

}  // namespace

void PitchSpeller::forgetAccidental(std::int32_t keyNumber, std::int32_t keySignature) {
    const Spelling spelling = spellingFor(keyNumber, keySignature);
    if (spelling.row < 0) return;
    currentAccidentals[static_cast<std::size_t>(spelling.row)][static_cast<std::size_t>(spelling.column)] = UNKNOWN;
}

void PitchSpeller::startMeasure() {
    previousAccidentals = currentAccidentals;
    for (auto& row : currentAccidentals) row.fill(0);
    for (auto& row : seen_) row.fill(false);
}

void PitchSpeller::appendNatural(std::string& text, std::int32_t keyNumber, std::int32_t keySignature) {
    const auto pitchClass = static_cast<std::int32_t>(rem(keyNumber, 12));
    int letter = 0;
    while (letter < 6 && NATURAL_CLASSES[letter] < pitchClass) ++letter;
    const auto octave = static_cast<std::int32_t>(quot(keyNumber, 12));
    if (octave >= 0 && octave < OCTAVE_ROWS) {
        const auto row = static_cast<std::size_t>(octave);
        currentAccidentals[row][static_cast<std::size_t>(letter)] = UNKNOWN;
        seen_[row][static_cast<std::size_t>(letter)] = true;
    }
    // The marks are relative to the signature: a letter it raises is
    // lowered to the natural, one it lowers raised.
    constexpr std::string_view SHARPS_ORDER = "fcgdaeb";
    const auto place = static_cast<std::int32_t>(SHARPS_ORDER.find(LETTERS[letter]));
    char mark = 'n';
    if (keySignature > 0 && place < keySignature) mark = 'f';
    if (keySignature < 0 && 6 - place < -keySignature) mark = 's';
    reliedCell = -1;
    bareCell = -1;
    writtenMark = mark;
    text += LETTERS[letter];
    text += mark;
    writtenOctave = octave;
}

std::string PitchSpeller::spell(std::int32_t keyNumber, std::int32_t keySignature) {
    std::string text;
    appendSpelling(text, keyNumber, keySignature);
    return text;
}

void PitchSpeller::appendSpelling(std::string& text, std::int32_t keyNumber, std::int32_t keySignature) {
    const Spelling spelling = spellingFor(keyNumber, keySignature);
    char mark = 0;
    reliedCell = -1;
    bareCell = -1;
    if (spelling.row >= 0) {
        const auto row = static_cast<std::size_t>(spelling.row);
        const auto column = static_cast<std::size_t>(spelling.column);
        const bool firstInCell = !seen_[row][column];
        seen_[row][column] = true;
        std::int8_t& cur = currentAccidentals[row][column];
        std::int8_t& prev = previousAccidentals[row][column];
        std::int32_t& setAt = setAtCut[row][column];
        switch (spelling.kind) {
            case Kind::raised:
            case Kind::lowered:
                if (cur == 0 || cur == UNKNOWN || markAlways) {
                    const bool raised = spelling.kind == Kind::raised;
                    mark = raised ? 's' : 'f';
                    cur = raised ? 1 : -1;
                    setAt = cutCount;
                } else {
                    reliedCell = spelling.row * DEGREES + spelling.column;
                    reliedSetAt = setAt;
                    reliedMark = cur > 0 ? 's' : 'f';
                }
                break;
            case Kind::scale:
                if (cur != 0 || prev != 0 || markAlways) {
                    mark = 'n';
                    cur = 0;
                    prev = 0;
                } else if (firstInCell) {
                    bareCell = spelling.row * DEGREES + spelling.column;
                }
                break;
        }
    }
    text += spelling.letter;
    if (mark != 0) text += mark;
    writtenMark = mark;
    writtenOctave = spelling.octave;
}

}  // namespace stavix
