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
        // The octave row comes from the key number: 71 and 60 share row 5.
        {7, {71, 60}, {"bf", "bn"}},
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

}  // namespace
}  // namespace stavix
