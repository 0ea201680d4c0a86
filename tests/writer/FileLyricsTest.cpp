/*
 * Checks the two steps that turn the notes and syllables of a measure into a lyrics line. groupsOf
 * reads the note text and tells which note groups are newly struck and which take a syllable, and
 * lineOf then joins syllables to such groups with hyphens, underscores and blanks. Both carry
 * state over the bar line through reference arguments, the open ties in one and the unfinished
 * word in the other, so the cases give that state before and after the call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "writer/FileLyrics.h"

namespace stavix {
namespace {

struct GroupCase {
    const char* name;
    const char* text;
    std::vector<std::int32_t> openBefore;  // ties open from the measures before
    std::vector<bool> fresh;               // per group
    std::vector<bool> sung;
    std::vector<std::int32_t> openAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GroupCase. Without it a failure would print the case as raw bytes.
void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.name;
}

class Groups : public testing::TestWithParam<GroupCase> {};

TEST_P(Groups, TellNewNotesFromTiedOnes) {
    const GroupCase& c = GetParam();
    std::vector<std::int32_t> open = c.openBefore;
    std::int32_t slurs = 0;
    const std::vector<FileLyrics::Group> groups = FileLyrics::groupsOf(c.text, open, slurs);
    std::vector<bool> fresh;
    std::vector<bool> sung;
    for (const FileLyrics::Group& g : groups) {
        fresh.push_back(g.fresh);
        sung.push_back(g.sung);
    }
    EXPECT_EQ(fresh, c.fresh);
    EXPECT_EQ(sung, c.sung);
    EXPECT_EQ(open, c.openAfter);
}

// A word such as s1 closes tie 1 if it is open and opens it otherwise. In ATieArrivesAndLeaves tie
// 1 is open beforehand, so the first s1 ends it and the group is not fresh, and the second s1
// leaves it open for the next measure.
INSTANTIATE_TEST_SUITE_P(
    Texts, Groups,
    testing::Values(
        GroupCase{
            "NotesAndRests", "g84 g84 a44 r4 c45 s1", {}, {true, true, true, true}, {true, true, true, true}, {1}},
        GroupCase{"ATieArrives", "c45 s1 g84 r8 rp", {1}, {false, true}, {true, true}, {}},
        GroupCase{"AChordWithOneNewNote", "c44 s2 ze4 d44", {2}, {true, true}, {true, true}, {}},
        GroupCase{"ATieArrivesAndLeaves", "c44 s1 s1 d44", {1}, {false, true}, {true, true}, {1}},
        // Ties written as slurs: M-Tx gives a note under a slur no syllable, the first one excepted.
        GroupCase{"SlurredTies", "( c44 c44 ) d44", {}, {true, false, true}, {true, false, true}, {}},
        GroupCase{"AWholeMeasureRest", "rp", {}, {}, {}, {}}),
    [](const testing::TestParamInfo<GroupCase>& p) { return std::string(p.param.name); });

Syllable syllable(const char* text, bool continues) {
    Syllable s;
    s.text = text;
    s.continuesWord = continues;
    return s;
}

struct LineCase {
    const char* name;
    std::vector<bool> fresh;          // the groups, all sung
    std::vector<Syllable> syllables;  // per fresh group; empty text: none
    bool inWordBefore;
    const char* line;
    bool inWordAfter;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class Lines : public testing::TestWithParam<LineCase> {};

TEST_P(Lines, GiveEveryNoteAPart) {
    const LineCase& c = GetParam();
    std::vector<FileLyrics::Group> groups;
    for (const bool f : c.fresh) groups.push_back(FileLyrics::Group{f, true});
    // These point into the case itself, which outlives the call. The list has one entry per fresh
    // group, so a held group must not use one up.
    std::vector<const Syllable*> sung;
    for (const Syllable& s : c.syllables) sung.push_back(&s);
    bool inWord = c.inWordBefore;
    EXPECT_EQ(FileLyrics::lineOf(groups, sung, inWord), c.line);
    EXPECT_EQ(inWord, c.inWordAfter);
}

// Held notes lengthen the mark after a syllable: "bro--ken" has one hyphen for the tied note and
// one for the joint, and two tied notes after the finished word "heart" give two underscores.
INSTANTIATE_TEST_SUITE_P(
    Syllables, Lines,
    testing::Values(
        LineCase{"HyphensWithinWords",
                 {true, true, true},
                 {syllable("Hap", true), syllable("py", false), syllable("day", false)},
                 false,
                 "Hap-py day",
                 false},
        LineCase{"ATiedNoteWithinAWord",
                 {true, false, true},
                 {syllable("bro", true), syllable("ken", false)},
                 false,
                 "bro--ken",
                 false},
        LineCase{"ATiedNoteAfterAWord", {true, false, false}, {syllable("heart", false)}, false, "heart__", false},
        LineCase{"AHeldNoteBeginsTheMeasure", {false, false, true}, {syllable("hap", true)}, false, "~ ~ hap-", true},
        LineCase{"AWordGoesOnFromTheMeasureBefore", {false, true}, {syllable("pp", false)}, true, "-pp", false},
        LineCase{"ANoteWithoutASyllable",
                 {true, true, true},
                 {syllable("Ah", false), syllable("", false), syllable("men", false)},
                 false,
                 "Ah_ men",
                 false},
        LineCase{"NoSyllableNoLine", {true, false}, {syllable("", false)}, false, "", false}),
    [](const testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace stavix
