#include "notation/TupletBeams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace stavix {
namespace {

// `count` copies of `word`, each followed by a blank.
std::string times(int count, const std::string& word) {
    std::string text;
    for (int i = 0; i < count; ++i) text += word + " ";
    return text;
}

const std::string T16 = "c14x3 d e";       // a triplet of 32nds (a 16th)
const std::string Q16 = "c14x5 d e f g";   // a quintuplet of 64ths (a 16th)
const std::string PAIR = T16 + " " + Q16;  // an eighth of both kinds

struct BeamCase {
    const char* what;
    std::string text;
    std::string expected;  // the text itself where nothing changes
};

TEST(TupletBeams, JoinsNeighbouringTupletsWhereABarReachesTenBeams) {
    const BeamCase cases[] = {
        {"nine tuplets: as they are", times(4, PAIR) + T16 + " r1 r8 r4 ", ""},
        {"ten of two kinds: joined within each half note", times(5, PAIR) + "r8 r4 ",
         "[ " + times(3, PAIR) + "] [ " + PAIR + " ] [ " + PAIR + " ] r8 r4 "},
        {"nine and a beam of plain notes", "a14 ze4 en14 " + times(4, PAIR) + T16 + " r1 r4 ",
         "a14 ze4 en14 [ " + times(3, PAIR) + "] [ " + PAIR + " " + T16 + " ] r1 r4 "},
        {"nine and plain notes that are no beam", "a14 r1 " + times(4, PAIR) + T16 + " r1 r4 ", ""},
        {"ties and chord notes stay with their notes", "c84x3 s1 zg4 d e s1 " + times(9, T16) + "r1 r4 ",
         "[ c84x3 s1 zg4 d e s1 " + times(6, T16) + "] [ " + times(3, T16) + "] r1 r4 "},
        {"tuplets of quarter notes are not beamed", times(10, "c24x3 d e"), ""},
        {"at most 24 notes a beam", times(10, Q16) + "r8 r4 ",
         "[ " + times(4, Q16) + "] [ " + times(4, Q16) + "] [ " + times(2, Q16) + "] r8 r4 "},
        {"a text not understood stays", "rp " + times(10, T16), ""},
        {"a plain note without value stays", times(10, T16) + "c r4 ", ""},
    };
    for (const BeamCase& c : cases) {
        std::string text = c.text;
        std::vector<std::uint32_t> inserted;
        const bool joined = TupletBeams::join(text, inserted);
        const std::string& expected = c.expected.empty() ? c.text : c.expected;
        EXPECT_EQ(text, expected) << c.what;
        EXPECT_EQ(joined, !c.expected.empty()) << c.what;
        EXPECT_EQ(inserted.size() * 2, text.size() - c.text.size()) << c.what;
    }
}

TEST(TupletBeams, NamesWhereTheBeamsWentIn) {
    std::string text = times(10, "c84x3 d e") + "r4 ";
    std::vector<std::uint32_t> inserted;
    ASSERT_TRUE(TupletBeams::join(text, inserted));
    // Two a half note: the beams open and close there in the old text.
    const std::uint32_t word = 10;  // "c84x3 d e "
    const std::vector<std::uint32_t> expected = {0, 4 * word, 4 * word, 8 * word, 8 * word, 10 * word};
    EXPECT_EQ(inserted, expected);
    EXPECT_EQ(text.substr(0, 2), "[ ");
}

}  // namespace
}  // namespace stavix
