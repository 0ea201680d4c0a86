#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace
}  // namespace stavix
