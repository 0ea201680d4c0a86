#include "notation/TokenWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "notation/NoteQueue.h"

namespace stavix {
namespace {

struct TokenCase {
    std::int32_t pitch, value, tuplet, keySignature, tieStart, tieEnd;
    const char* expected;
};

TEST(TokenWriter, FormatsOneSlotAsAToken) {
    const TokenCase cases[] = {
        {60, 960, 0, 0, 0, 0, "c44"},
        {60, 960 + 480, 0, 0, 0, 0, "c4d4"},
        {61, 1920 + 960, 0, 0, 0, 0, "cs2d4"},
        {60, 1920 + 960 + 480, 0, 0, 0, 0, "c2dd4"},
        {60, 960 + 240, 0, 0, 0, 0, "c4d4"},
        {60, 30, 0, 0, 0, 0, "c94"},
        {60, 20, 0, 0, 0, 0, "c4"},
        {65, 960, 0, 2, 0, 0, "ff44"},
        // Keys below 12 have no PMX octave: written an octave up.
        {11, 960, 0, 0, 0, 0, "b40"},
        // B sharp of C0 lies below every PMX octave: written as C, natural under the signature.
        {12, 960, 0, 6, 0, 0, "cf40"},
        {12, 960, 0, 7, 0, 0, "cf40"},
        {12, 960, 0, 0, 0, 0, "c40"},
        {5, 960, 0, 6, 0, 0, "e40"},
        {120, 960, 0, 0, 0, 0, "c49"},
        // The octave digit is that of the written letter.
        {72, 960, 0, 5, 0, 0, "bs44"},
        {60, 960, 0, 7, 0, 0, "b43"},
        {71, 960, 0, -7, 0, 0, "c45"},
        {23, 0, 0, 0, 0, 0, "zb0"},
        {0, 3840, 0, 0, 0, 0, "r0"},
        {REST_LEAD, 3840, 0, 0, 0, 0, "r0"},
        {REST_GAP, 240 + 120, 0, 0, 0, 0, "r1d"},
        {REST_MEASURE, 3840, 0, 0, 0, 0, "rp"},
        {REST_MEASURE, 320, 3, 0, 0, 0, "rp"},
        {REST_MEASURE, 960, 0, 0, 1, 1, "rp"},
        {REST_MEASURE, 0, 5, 0, 0, 2, "rp"},
        {64, 0, 0, 0, 0, 0, "ze4"},
        {64, 0, 0, 0, 1, 0, "ze4 s1"},
        {60, 960, 0, 0, 2, 0, "c44 s1"},
        {60, 320 + 160, 3, 0, 0, 0, "c4d4x3 "},
        {60, 10, 3, 0, 0, 0, "c4"},
        {60, 768, 5, 0, 0, 0, "c04x5 "},
        {60, 384 + 192, 5, 0, 0, 0, "c2d4x5 "},
    };
    for (const TokenCase& c : cases) {
        TokenWriter writer;
        EXPECT_EQ(writer.formatToken(c.pitch, c.value, c.tuplet, c.keySignature, c.tieStart, c.tieEnd), c.expected)
            << "pitch " << c.pitch << ", value " << c.value << ", tuplet " << c.tuplet;
    }
}

TEST(TokenWriter, TripletGroupCarriesValueAndMarkOnItsFirstNoteOnly) {
    TokenWriter writer;
    std::ostringstream console;
    writer.setConsole(console);
    EXPECT_EQ(writer.formatToken(60, 320, 3, 0, 0, 0), "c44x3 ");
    EXPECT_EQ(writer.formatToken(62, 320, 3, 0, 0, 0), "d4 ");
    EXPECT_EQ(writer.formatToken(64, 320, 3, 0, 0, 0), "e4 ");
    EXPECT_EQ(console.str(), "320*320:2 ");
    EXPECT_EQ(writer.tripletState, 1);
    EXPECT_EQ(writer.formatToken(65, 960, 0, 0, 0, 0), "f44");
    EXPECT_EQ(writer.tripletState, 0);

    console.str("");
    EXPECT_EQ(writer.formatToken(60, 480, 3, 0, 0, 0), "c4d4x3 ");
    EXPECT_EQ(console.str(), "480*480:2 160*480:3 ");
}

// PMX refuses an octave digit 0 or 9 on a note without value digit (a later
// tuplet note, a chord note) and takes no tie from G8 up in the treble clef
// (A7 in the bass clef); the expected texts were checked with pmxab.
TEST(TokenWriter, WritesOctavesAndTiesThatPmxTakes) {
    TokenWriter writer;
    // A later tuplet note counts its octave from the note written before it.
    EXPECT_EQ(writer.formatToken(31, 320, 3, 0, 0, 0), "g41x3 ");
    writer.previousNote = 31;
    EXPECT_EQ(writer.formatToken(19, 320, 3, 0, 0, 0), "g- ");
    writer.previousNote = 19;
    EXPECT_EQ(writer.formatToken(19, 320, 3, 0, 0, 0), "g ");
    writer.closeTuplet();
    writer.previousNote = TokenWriter::MIDDLE_C;
    EXPECT_EQ(writer.formatToken(0, 640, 3, 0, 0, 0), "r2x3 ");
    EXPECT_EQ(writer.formatToken(120, 640, 3, 0, 0, 0), "c+++++ ");
    writer.closeTuplet();
    // A chord note counts from the note written before it.
    writer.chordReference = 120;
    EXPECT_EQ(writer.formatToken(126, 0, 0, 0, 0, 0), "zfs");
    writer.chordReference = 60;
    EXPECT_EQ(writer.formatToken(120, 0, 0, 0, 0, 0), "zc+++++");
    writer.chordReference = 0;
    // Ties: kept up to F sharp 8 in the treble clef, left out from G8.
    EXPECT_EQ(writer.formatToken(114, 960, 0, 0, 1, 0), "fs48 s1");
    EXPECT_EQ(writer.formatToken(114, 960, 0, 0, 0, 1), "f48 s1");  // the sharp is remembered
    writer.endGroup();
    EXPECT_EQ(writer.formatToken(115, 960, 0, 0, 1, 0), "g48");
    EXPECT_EQ(writer.formatToken(115, 960, 0, 0, 0, 1), "g48");
    writer.bassClef = true;
    EXPECT_EQ(writer.formatToken(103, 960, 0, 0, 1, 0), "g47 s1");
    EXPECT_EQ(writer.formatToken(105, 960, 0, 0, 1, 0), "a47");
}

// Eight accidentals in one chord stop PMX unless its main note has "Ao".
TEST(TokenWriter, MarksTheMainNoteOfAChordOfEightAccidentals) {
    const struct {
        std::int32_t others;
        std::int32_t pitch;
        const char* expected;
    } cases[] = {
        {7, 66, "fsAo44"},
        {6, 66, "fs44"},
        {8, 65, "fAo44"},
        {7, 65, "f44"},
    };
    for (const auto& c : cases) {
        TokenWriter writer;
        writer.chordMarks = c.others;
        EXPECT_EQ(writer.formatToken(c.pitch, 960, 0, 0, 0, 0), c.expected) << c.others << " others";
    }
    // A later tuplet note takes no "Ao": its accidental, shifted by nothing,
    // follows the octave; a note without one writes its own.
    const struct {
        std::int32_t others;
        std::int32_t pitch;
        const char* expected;
    } later[] = {
        {8, 66, "f4s<0 "},
        {7, 66, "f4s<0 "},
        {6, 66, "fs4 "},
        {8, 65, "f4n<0 "},
        {7, 65, "f4 "},
        {8, 120, "c+++++n<0 "},
    };
    for (const auto& c : later) {
        TokenWriter writer;
        EXPECT_EQ(writer.formatToken(60, 320, 3, 0, 0, 0), "c44x3 ");
        writer.chordMarks = c.others;
        EXPECT_EQ(writer.formatToken(c.pitch, 320, 3, 0, 0, 0), c.expected) << c.others << " others";
    }
}

// PMX closes a tuplet after its count of notes (a doubled "D" note counting
// twice) and gives every note the first note's value, so a longer run must
// start a new tuplet; the expected texts were checked with pmxab's MIDI output.
TEST(TokenWriter, TupletRunsStartANewTupletWhenTheOpenOneIsFull) {
    struct Slot {
        std::int32_t pitch, value, tuplet;
    };
    const struct {
        std::vector<Slot> slots;
        const char* expected;
        const char* console;
    } cases[] = {
        // Six triplet eighths: two triplets.
        {{{60, 320, 3}, {62, 320, 3}, {64, 320, 3}, {65, 320, 3}, {67, 320, 3}, {69, 320, 3}},
         "c44x3 d4 e4 f44x3 g4 a4 ",
         "320*320:2 320*320:2 "},
        // A triplet eighth, then a triplet quarter that takes the other two places.
        {{{60, 320, 3}, {62, 640, 3}, {64, 320, 3}, {65, 320, 3}, {67, 320, 3}},
         "c44x3 d4D e44x3 f4 g4 ",
         "320*320:2 320*320:2 "},
        // A triplet quarter, then eighths: a new triplet after the first, taken at its own value.
        {{{60, 640, 3}, {62, 640, 3}, {64, 640, 3}, {65, 320, 3}, {67, 320, 3}, {69, 320, 3}},
         "c24x3 d4 e4 f44x3 g4 a4 ",
         "640*640:1 320*320:2 "},
        // Ten quintuplet sixteenths: two quintuplets.
        {{{60, 192, 5}, {62, 192, 5}, {64, 192, 5}, {65, 192, 5}, {67, 192, 5},
          {69, 192, 5}, {71, 192, 5}, {72, 192, 5}, {74, 192, 5}, {76, 192, 5}},
         "c44x5 d4 e4 f4 g4 a44x5 b4 c5 d5 e5 ",
         ""},
        // A plain note between two triplets ends the first.
        {{{60, 320, 3}, {62, 320, 3}, {64, 960, 0}, {65, 320, 3}, {67, 320, 3}, {69, 320, 3}},
         "c44x3 d4 e44f44x3 g4 a4 ",
         "320*320:2 320*320:2 "},
    };
    for (const auto& c : cases) {
        TokenWriter writer;
        std::ostringstream console;
        writer.setConsole(console);
        std::string text;
        for (const Slot& s : c.slots) text += writer.formatToken(s.pitch, s.value, s.tuplet, 0, 0, 0);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(console.str(), c.console) << c.expected;
    }
}

// Whether the token-by-token writing of a run gives tuplets that PMX reads
// as written: every note the unit or twice it, every tuplet closed.
TEST(TokenWriter, RunReadsRightOnlyWhereEveryTupletCloses) {
    struct RunCase {
        std::vector<std::int32_t> values;
        std::int32_t tuplet;
        bool readsRight;
    };
    const RunCase cases[] = {
        {{320, 320, 320}, 3, true},
        {{640, 320}, 3, true},             // doubled first note: "c44x3D d"
        {{320, 640}, 3, true},             // doubled later note
        {{640, 640, 640, 320, 320, 320}, 3, true},
        {{192, 192, 192, 192, 192}, 5, true},
        {{320, 320}, 3, false},            // left open at the run's end
        {{640, 640, 320, 320}, 3, false},  // a half-unit note read as the unit
        {{640, 1280, 640, 640}, 3, false}, // a double note with one unit of room
        {{1280, 320, 320}, 3, false},      // a first note of four units
        {{1600, 320}, 3, false},           // a first value off the table (dotted)
        {{320, 320, 320}, 0, false},
    };
    for (const RunCase& c : cases) {
        const TokenWriter writer;
        EXPECT_EQ(writer.runReadsRight(c.values, c.tuplet), c.readsRight) << c.values.size() << " values, first " << c.values[0];
    }
}

// The planned spans: three (five) units each, notes of one or two units, tied
// pieces where a value is longer or runs over a span's end.
TEST(TokenWriter, PlannedSpansCutValuesIntoPiecesOfOneOrTwoUnits) {
    using Piece = TokenWriter::TupletPiece;
    struct PlanCase {
        std::vector<std::int32_t> values;
        std::int32_t tuplet;
        bool planned;
        std::vector<Piece> pieces;
    };
    const PlanCase cases[] = {
        // Five eighth-triplet units and one: 2 + 1 | 2, then 1.
        {{1600, 320}, 3, true,
         {{640, 960, 3, true, false}, {320, 0, 0, false, false}, {640, 960, 3, true, true}, {320, 0, 0, false, true}}},
        // A quarter-triplet value across the half-bar: 1 1 1 | 1 1 1.
        {{640, 640, 1280, 640, 640}, 3, true,
         {{640, 1920, 3, false, true}, {640, 0, 0, false, true}, {640, 0, 0, false, false},
          {640, 1920, 3, false, true}, {640, 0, 0, false, true}, {640, 0, 0, false, true}}},
        // Half units: a unit of 320, the 640s doubled.
        {{640, 640, 320, 320}, 3, true,
         {{640, 960, 3, true, true}, {320, 0, 0, false, false}, {320, 960, 3, false, true},
          {320, 0, 0, false, true}, {320, 0, 0, false, true}}},
        {{192, 384, 192, 192}, 5, true,
         {{192, 960, 5, false, true}, {384, 0, 0, true, true}, {192, 0, 0, false, true}, {192, 0, 0, false, true}}},
        {{320, 320}, 3, false, {}},        // two units: no whole span
        {{330, 330, 330}, 3, false, {}},   // a unit off the triplet table
        {{20, 20, 20}, 3, false, {}},      // below a 32nd triplet
        {{960, 960, 960}, 0, false, {}},
    };
    for (const PlanCase& c : cases) {
        std::vector<Piece> pieces{{1, 1, 1, true, true}};
        ASSERT_EQ(TokenWriter::planTupletSpans(c.values, c.tuplet, pieces), c.planned) << c.values[0];
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.values[0];
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].ticks, c.pieces[i].ticks) << c.values[0] << " piece " << i;
            EXPECT_EQ(pieces[i].spanTotal, c.pieces[i].spanTotal) << c.values[0] << " piece " << i;
            EXPECT_EQ(pieces[i].spanCount, c.pieces[i].spanCount) << c.values[0] << " piece " << i;
            EXPECT_EQ(pieces[i].doubled, c.pieces[i].doubled) << c.values[0] << " piece " << i;
            EXPECT_EQ(pieces[i].groupEnd, c.pieces[i].groupEnd) << c.values[0] << " piece " << i;
        }
    }
}

// A planned piece gives the span's digit and count at its first note, and
// "D" to a piece of two units; the other notes carry no value.
TEST(TokenWriter, PlannedPiecesAreWrittenAsTheirSpan) {
    TokenWriter writer;
    const TokenWriter::TupletPiece first{640, 960, 3, true, false};
    const TokenWriter::TupletPiece last{320, 0, 0, false, true};
    writer.plannedPiece = &first;
    EXPECT_EQ(writer.formatToken(60, 640, 3, 0, TIE_SPLIT, 0), "c44x3D  s1");
    writer.plannedPiece = &last;
    EXPECT_EQ(writer.formatToken(60, 320, 3, 0, 0, TIE_SPLIT), "c4  s1");
    const TokenWriter::TupletPiece six{640, 3840, 6, false, true};
    writer.plannedPiece = &six;
    EXPECT_EQ(writer.formatToken(62, 640, 3, 0, 0, 0), "d04x6 ");
}

// Written token by token, which tuplets a run begins, and whether one of
// them holds rests only (which PMX cannot set).
TEST(TokenWriter, RunTokensFindTupletsOfRestsOnly) {
    struct RunCase {
        std::vector<std::int32_t> values;
        std::vector<bool> rests;
        std::int32_t tuplet;
        bool restTuplet;
        std::int32_t begun;
    };
    const RunCase cases[] = {
        {{320, 320, 320}, {false, true, true}, 3, false, 1},
        {{640, 320}, {true, true}, 3, true, 1},                      // r44x3D r
        {{320, 320, 320, 320, 320, 320}, {false, false, false, true, true, true}, 3, true, 2},
        {{192, 192, 192, 192, 192}, {true, true, false, true, true}, 5, false, 1},
        {{80, 80, 80, 80, 80, 80}, {false, false, false, false, false, false}, 3, false, 2},
    };
    for (const RunCase& c : cases) {
        const TokenWriter writer;
        std::int32_t begun = -1;
        EXPECT_EQ(writer.runBeginsRestTuplet(c.values, c.rests, c.tuplet, begun), c.restTuplet) << c.values[0];
        if (!c.restTuplet) {
            EXPECT_EQ(begun, c.begun) << c.values[0];
        }
    }
}

TEST(TokenWriter, QuintupletIsMarkedOnceAndPrintsNoConsoleNote) {
    TokenWriter writer;
    std::ostringstream console;
    writer.setConsole(console);
    EXPECT_EQ(writer.formatToken(60, 192, 5, 0, 0, 0), "c44x5 ");
    EXPECT_EQ(writer.formatToken(62, 192, 5, 0, 0, 0), "d4 ");
    EXPECT_EQ(console.str(), "");
}

TEST(TokenWriter, NumberedTiesTakeKeepAndReleaseTheLowestNumber) {
    TokenWriter writer;
    EXPECT_EQ(writer.formatToken(60, 960, 0, 0, 1, 0), "c44 s1");
    EXPECT_EQ(writer.formatToken(64, 960, 0, 0, 2, 0), "e44 s2");
    EXPECT_EQ(writer.formatToken(60, 960, 0, 0, 1, 1), "c44 s1 s1");
    EXPECT_EQ(writer.formatToken(60, 960, 0, 0, 0, 1), "c44 s1");
    writer.endGroup();
    EXPECT_EQ(writer.tieSlots[1], 0);
    EXPECT_EQ(writer.tieSlots[2], 64);
    EXPECT_EQ(writer.formatToken(67, 960, 0, 0, 1, 0), "g44 s1");
    EXPECT_EQ(writer.formatToken(62, 960, 0, 0, 0, 2), "d44 s0");
    EXPECT_EQ(writer.useTieSlot(62, 0), 0);
}

TEST(TokenWriter, NoFreeTieNumberWritesZeroAndChangesNothing) {
    TokenWriter writer;
    for (std::size_t n = 1; n <= 9; ++n) writer.tieSlots[n] = 40 + static_cast<std::int32_t>(n);
    const auto before = writer.tieSlots;
    EXPECT_EQ(writer.formatToken(60, 960, 0, 0, 1, 0), "c44 s0");
    EXPECT_EQ(writer.tieSlots, before);
}

TEST(TokenWriter, TiesWithoutNumbersBracketTheTokenAndStillHoldNumbers) {
    TokenWriter writer;
    writer.numberedTies = 0;
    EXPECT_EQ(writer.formatToken(60, 960, 0, 0, 1, 0), " ( c44");
    EXPECT_EQ(writer.tieSlots[1], 60);
    EXPECT_EQ(writer.formatToken(60, 960, 0, 0, 1, 1), " ( c44 ) ");
    EXPECT_EQ(writer.formatToken(60, 960, 0, 0, 0, 1), "c44 ) ");
    writer.endGroup();
    EXPECT_EQ(writer.tieSlots[1], 0);
}

// A group's tokens are made from the last written to the first: the number of
// a tie that one of them ends stays taken until the group is done, so that a
// tie begun in the same group, which PMX reads before that end, takes another.
TEST(TokenWriter, TieEndedInAGroupKeepsItsNumberUntilTheGroupIsDone) {
    TokenWriter writer;
    EXPECT_EQ(writer.formatToken(76, 960, 0, 0, 1, 0), "e45 s1");
    writer.endGroup();
    // The next chord, made member by member: e5 ends its tie, e4 begins one.
    EXPECT_EQ(writer.formatToken(76, 0, 0, 0, 0, 1), "ze5 s1");
    EXPECT_EQ(writer.formatToken(64, 0, 0, 0, 1, 0), "ze4 s2");
    EXPECT_EQ(writer.formatToken(67, 960, 0, 0, 0, 0), "g44");
    writer.endGroup();
    EXPECT_EQ(writer.tieSlots[1], 0);
    EXPECT_EQ(writer.tieSlots[2], 64);
    EXPECT_EQ(writer.formatToken(72, 960, 0, 0, 1, 0), "c45 s1");
}

}  // namespace
}  // namespace stavix
