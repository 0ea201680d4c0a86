#include "notation/PitchSpeller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace stavix {
namespace {

// In a key number list, BAR starts the next measure.
constexpr std::int32_t BAR = 0;

struct SpellCase {
    std::int32_t keySignature;
    std::vector<std::int32_t> keys;
    std::vector<std::string> expected;
};

TEST(PitchSpeller, MarksAlterationsOncePerMeasureAndOctaveRelativeToTheKey) {
    const SpellCase cases[] = {
        // C major: the marks read as in any key without a signature.
        {0, {61, 61, 60, 60}, {"cs", "c", "cn", "c"}},
        {0, {61, BAR, 60, 60}, {"cs", "cn", "c"}},
        {0, {61, BAR, BAR, 60}, {"cs", "c"}},
        {0, {61, BAR, 61}, {"cs", "cs"}},
        {0, {61, 73}, {"cs", "cs"}},
        {0, {58, 59}, {"bf", "bn"}},
        // D major: f sharp is the bare letter, f natural its lowered form.
        {2, {66, 65, 66}, {"f", "ff", "fn"}},
        // G major: the lowered seventh, then the return to the scale note.
        {1, {65, 66}, {"ff", "fn"}},
        // E flat major.
        {-3, {63, 64, 61}, {"e", "es", "df"}},
        // F major: b natural raises the signature's b flat.
        {-1, {71, 70}, {"bs", "bn"}},
        // C sharp major.
        {7, {62, 61, 64}, {"cs", "cn", "ef"}},
        // The octave row is that of the written letter: the b sharp of key 60
        // is written in octave 3, below the b of key 71, and needs no natural.
        {7, {71, 60}, {"bf", "b"}},
        // B major: b sharp and b share the letter's octave (72 is a b sharp 4).
        {5, {72, 71, 60, 84}, {"bs", "bn", "bs", "bs"}},
        // C flat major: c natural (key 72) and the scale's c flat (key 71) share octave 5.
        {-7, {72, 71}, {"cs", "cn"}},
        // C flat major.
        {-7, {60, 62, 63}, {"cs", "ef", "en"}},
        // Eight sharps or flats have no letters.
        {8, {60, 61}, {"*", "*s"}},
        {-8, {60}, {"*"}},
        // Beyond eight the letter rows wrap around.
        {9, {61, 60}, {"cs", "cn"}},
        {-9, {63}, {"ef"}},
        {24, {60}, {"*"}},
        {127, {60}, {"f"}},
        {-128, {61}, {"cs"}},
        {std::numeric_limits<std::int32_t>::max(), {60}, {"f"}},
        {std::numeric_limits<std::int32_t>::min(), {61}, {"cs"}},
        // Key numbers up to 255 have their own octave rows.
        {0, {252, 253, 252, 241}, {"c", "cs", "cn", "cs"}},
        {0, {255, 255}, {"ef", "e"}},
    };
    for (const SpellCase& c : cases) {
        PitchSpeller speller;
        std::vector<std::string> spelled;
        for (const std::int32_t key : c.keys) {
            if (key == BAR) {
                speller.startMeasure();
            } else {
                spelled.push_back(speller.spell(key, c.keySignature));
            }
        }
        EXPECT_EQ(spelled, c.expected) << "key signature " << c.keySignature << ", first key " << c.keys.front();
    }
}

TEST(PitchSpeller, WrittenKeyAndStepAreThoseOfTheLetter) {
    const struct {
        std::int32_t keySignature, keyNumber, writtenKey, writtenStep;
    } cases[] = {
        {0, 60, 60, 35},   // c: step 0 is the c of key 0
        {0, 61, 60, 35},   // c sharp
        {0, 71, 71, 41},   // b
        {5, 72, 71, 41},   // b sharp sounds a semitone above its b
        {7, 60, 59, 34},   // the scale's b sharp, in octave 3
        {-7, 71, 72, 42},  // the scale's c flat, in octave 5
        {-7, 72, 72, 42},  // its c natural
        {2, 65, 65, 38},   // f natural under the signature's f sharp
        {8, 60, 60, 35},   // no letter: the key's own octave
        {5, 5, 5, 6},      // below the tonic offset: the bare tonic letter b, far from key 5
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PitchSpeller::writtenKey(c.keyNumber, c.keySignature), c.writtenKey)
            << "key " << c.keyNumber << " in " << c.keySignature;
        EXPECT_EQ(PitchSpeller::writtenStep(c.keyNumber, c.keySignature), c.writtenStep)
            << "key " << c.keyNumber << " in " << c.keySignature;
    }
}

TEST(PitchSpeller, NoteBelowTheTonicOffsetIsBareTonicLetterAndLeavesTheMemory) {
    // Key signature 5 (tonic offset 11): key 5 gives interval -6, outside the scale table.
    PitchSpeller speller;
    speller.currentAccidentals[0][0] = 1;
    speller.previousAccidentals[0][0] = 1;
    const PitchSpeller::Memory current = speller.currentAccidentals;
    const PitchSpeller::Memory previous = speller.previousAccidentals;
    EXPECT_EQ(speller.spell(5, 5), "b");
    EXPECT_EQ(speller.currentAccidentals, current);
    EXPECT_EQ(speller.previousAccidentals, previous);
}

TEST(PitchSpeller, StartMeasureShiftsCurrentIntoPreviousAndClearsCurrent) {
    PitchSpeller speller;
    speller.previousAccidentals[3][4] = -1;
    speller.currentAccidentals[5][0] = 1;
    speller.currentAccidentals[21][6] = -1;
    speller.startMeasure();
    PitchSpeller::Memory expected{};
    expected[5][0] = 1;
    expected[21][6] = -1;
    EXPECT_EQ(speller.previousAccidentals, expected);
    EXPECT_EQ(speller.currentAccidentals, PitchSpeller::Memory{});
}

// The written key worked out step by step from the letter tables: the
// tonic's letter, the degree's letter, and the accidental that letter needs.
std::int32_t writtenKeyByLetters(std::int32_t keyNumber, std::int32_t keySignature) {
    static const std::int32_t tonics[15] = {-1, -6, -11, -4, -9, -2, -7, 0, 7, 2, 9, 4, 11, 6, 1};
    static const char tonicLetters[] = "*cgdaebfcgdaebfc";
    static const int degrees[12] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6};
    static const std::int32_t naturals[7] = {0, 2, 4, 5, 7, 9, 11};
    const std::string letters = "cdefgab";
    const std::int32_t tonic = keySignature >= -7 && keySignature <= 7 ? tonics[keySignature + 7] : 0;
    const std::int32_t interval = (keyNumber - tonic) % 12;  // C++ remainder: the sign of the dividend
    const int degree = interval >= 0 ? degrees[interval] : 0;
    const char tonicLetter = tonicLetters[((keySignature + 8) % 16 + 16) % 16];
    if (tonicLetter == '*') return keyNumber;
    const auto index = (letters.find(tonicLetter) + static_cast<std::size_t>(degree)) % 7;
    std::int32_t alteration = (keyNumber - naturals[index]) % 12;
    if (alteration > 6) alteration -= 12;
    if (alteration < -6) alteration += 12;
    return alteration >= -2 && alteration <= 2 ? keyNumber - alteration : keyNumber;
}

// Every key number a data byte can carry, in every key signature and beyond.
TEST(PitchSpellerWrittenKey, AgreesWithTheLetterTablesEverywhere) {
    for (std::int32_t keySignature = -20; keySignature <= 20; ++keySignature)
        for (std::int32_t keyNumber = 0; keyNumber <= 255; ++keyNumber)
            ASSERT_EQ(PitchSpeller::writtenKey(keyNumber, keySignature), writtenKeyByLetters(keyNumber, keySignature))
                << "key " << keyNumber << " in " << keySignature;
}

}  // namespace
}  // namespace stavix
