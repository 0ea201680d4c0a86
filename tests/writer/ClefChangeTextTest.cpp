/*
 * Checks where a clef change may be put into the text of a measure, with the expected place given
 * as a character offset. ClefChangeText::place finds the spot from the text alone, past an opening
 * tuplet, while placeAt takes a tick and a list of cuts that pair ticks with offsets. Both answer
 * npos when there is no fitting word, and a mismatch prints the description of its case.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "writer/ClefChangeText.h"

namespace stavix {
namespace {

TEST(ClefChangeText, PlacesTheChangeAfterAMeasuresOpeningTuplet) {
    constexpr std::size_t NONE = std::string_view::npos;
    struct Case {
        const char* what;
        std::string text;
        std::size_t at;  // the offset of the word the change goes before
    } cases[] = {
        {"a rest triplet of a doubled rest and a note: after it", "r4x3D c2 e42 g42 d42", 9},
        {"a rest triplet of three: after its third note", "r8x3 g3 d4 c44 e4", 11},
        {"the note after the triplet begins another", "r4x3D g3 g42x3D g3  s1 g13", 9},
        {"a note triplet first: the next note outside it", "c42x3D c2 g42x3D g2", 10},
        {"a chord note and ties inside the triplet do not count", "r4x3D zc3 s1 c2 s1 e42", 19},
        {"rests only after the triplet: no note to stand before", "r4x3D c2 r2", NONE},
        {"a measure of one tuplet", "c84x3 d e", NONE},
        {"an empty text", "", NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(ClefChangeText::place(c.text), c.at) << c.what;
}

// A cut at the wanted tick is not enough, since its offset must also begin a word. In the last
// case tick 960 has offset 4, but the second word of "c4 d4 e2 " begins at 3, so the answer is
// NONE.
TEST(ClefChangeText, PlacesAChangeInsideAMeasureAtTheCutPlaceOfItsBeat) {
    constexpr std::size_t NONE = std::string_view::npos;
    using Cut = MeasureNotator::TextCut;
    struct Case {
        const char* what;
        std::string text;
        std::vector<Cut> cuts;
        std::int32_t tick;
        std::size_t at;
    } cases[] = {
        {"before the chord on the third beat", "c44 e g84 zg3 zc4 a4 ", {{960, 4}, {1920, 6}}, 1920, 6},
        {"after a triplet that closes", "c84x3 d e g4 c ", {{960, 10}}, 960, 10},
        {"before a rest", "c4 r4 e2 ", {{960, 3}}, 960, 3},
        {"no cut place at the beat: none", "c4 d4 e2 ", {{960, 3}}, 1920, NONE},
        {"inside a tuplet the text has no cut place", "c44x3 d e f2 ", {{1920, 10}}, 960, NONE},
        {"a cut place that is not at a word: none", "c4 d4 e2 ", {{960, 4}}, 960, NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(ClefChangeText::placeAt(c.text, c.cuts, c.tick), c.at) << c.what;
}

}  // namespace
}  // namespace stavix
