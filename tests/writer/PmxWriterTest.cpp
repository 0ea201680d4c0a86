/*
 * Builds small MIDI files track by track, converts them to PMX or, with -m, to M-Tx, and compares
 * the written text, the console and the warnings with exact strings. A conversion test sets meter
 * and usually the title on the first SmfBuilder track, adds the staves, hands builder and
 * temporary directory to convert(), and asserts the status before it looks at the text. Short
 * pieces are compared as whole files, longer ones by single measure blocks or header lines. Line
 * breaking and limit warnings are also tested by direct calls to ScoreWriter, so that boundary
 * values need no MIDI file of that size.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "writer/ScoreWriter.h"
#include "writer/WriterRun.h"

namespace stavix {
namespace {

using test::convert;
using test::measureBlock;
using test::notes;
using test::QUARTER;
using test::repeatNote;
using test::SmfBuilder;
using test::TempDir;
using test::WHOLE;
using test::WriterRun;

// Stands between the clef letters and the title. Tt makes the next line the title, so the title
// must be joined directly behind this text; a line in between would be taken for it.
constexpr const char* PMX_TAIL = "./\n%\nTt\n";
constexpr const char* PMX_LAYOUT = "%\nw190m h260m Abr B\n";

// The arguments come without a final line feed, as the line feeds are added here. counts holds the
// number of staves twice, then the logical and the printed meter; setup has the key in its second
// field and the indent in its last. namesAndClefs holds one name line per staff and then one line
// of clef letters, both from the last track to the first. An empty title still leaves its line in
// place.
std::string pmxHeader(const std::string& counts, const std::string& setup, const std::string& namesAndClefs,
                      const std::string& title) {
    return "% converted by stavix-0.0.0\n" + counts + "\n" + setup + "\n" + namesAndClefs + "\n" + PMX_TAIL + title +
           "\n" + PMX_LAYOUT;
}

// Four tracks give two staves, since the last two carry the share mark and form a pair. The staff
// is named after the track with the higher number, without its mark. Its lower voice is written
// first and ends in a double slash; the other voice follows and ends in a slash and a blank, which
// the exact comparison includes.
TEST(PmxWriter, WritesStavesFromTheLastTrackAndNamesAPairAfterItsHigherTrack) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Quartet").timeSignature(0, 4, 2).keySignature(0, 0);
    notes(smf.track().name("Violin"), 0, QUARTER, {72, 74, 76, 77});
    // Clef offsets count from key 64. These four keys give 3 + 1 + 0 - 2 = 2, and 2 / 4 is 0 in
    // integers, hence the 0 * 4 in the sum below. Key 48 gives -16, and the violin's 8 + 10 + 12 +
    // 13 = 43 gives a mean of 10.
    notes(smf.track().name("Piano R*"), 0, QUARTER, {67, 65, 64, 62});
    smf.track().name("Piano L*").note(0, 48, WHOLE);
    const WriterRun run = convert(dir, smf);
    ASSERT_EQ(run.status, NO_ERROR) << run.console;
    // Pair clef: (-16 * 1 + 0 * 4) / 2 = -8, bass; the violin's mean offset is 10, treble.
    EXPECT_EQ(run.output, pmxHeader("2\t2\t4\t4\t4\t4", "0\t0\t0\t4\t16\t0.080000", "Piano L\nViolin\nbt", "Quartet") +
                              "%========== meas 001 (MIDI:001) ==========%\n"
                              "c03 //\n"
                              "g44 f44 e44 d44 / \n"
                              "c45 d45 e45 f45 /\n"
                              "\n");
}

// The first track is title and conductor, yet it can also be one voice of a pair when it has notes
// and the share mark. Its name then serves as the title with the asterisk kept, while the staff
// takes the name of track 1 without it. When it has no notes, Pedal stands as a staff of its own,
// its mark is still dropped, and its line ends in a single slash.
TEST(PmxWriter, PairsTheConductorTrackWithTrackOne) {
    struct Case {
        const char* what;
        bool conductorNotes;
        std::string expected;
    } cases[] = {
        // Pair clef: (-28 * 1 + -1 * 4) / 2 = -16.
        {"conductor track with notes", true,
         pmxHeader("1\t1\t4\t4\t4\t4", "0\t0\t0\t4\t16\t0.080000", "Pedal\nb", "Organ*") +
             "%========== meas 001 (MIDI:001) ==========%\nc02 //\nc44 d44 e44 f44 / \n\n"},
        // Track 0 has no notes: the count sees track 1 alone, the names and the measures see the pair.
        {"conductor track without notes", false,
         pmxHeader("2\t2\t4\t4\t4\t4", "0\t0\t0\t4\t16\t0.080000", "Flute\nPedal\ntb", "Organ*") +
             "%========== meas 001 (MIDI:001) ==========%\nc45 d45 e45 f45 /\nc02 /\n\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        auto& conductor = smf.track().name("Organ*").timeSignature(0, 4, 2).keySignature(0, 0);
        // The offsets of these keys are -4, -2, 0 and 1, a sum of -5, and -5 / 4 truncates to -1.
        // That is the mean used in the pair clef of the first case.
        if (c.conductorNotes) notes(conductor, 0, QUARTER, {60, 62, 64, 65});
        smf.track().name("Pedal*").note(0, 36, WHOLE);
        if (!c.conductorNotes) notes(smf.track().name("Flute"), 0, QUARTER, {72, 74, 76, 77});
        const WriterRun run = convert(dir, smf);
        ASSERT_EQ(run.status, NO_ERROR) << c.what;
        EXPECT_EQ(run.output, c.expected) << c.what;
    }
}

// A plus and an asterisk mark a shared staff equally, and the two tracks of a pair need not use
// the same one. The clef is treble although the lower voice is a whole note at key 48: (10 * 4 +
// -16 * 1) / 2 = 12.
TEST(PmxWriter, TreatsBothShareMarksAlike) {
    const std::string expected = pmxHeader("1\t1\t4\t4\t4\t4", "0\t0\t0\t4\t16\t0.080000", "Down\nt", "Duo") +
                                 "%========== meas 001 (MIDI:001) ==========%\nc03 //\nc45 d45 e45 f45 / \n\n";
    const char* marks[][2] = {{"+", "+"}, {"*", "*"}, {"+", "*"}, {"*", "+"}};
    for (const auto& mark : marks) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().name("Duo").timeSignature(0, 4, 2);
        notes(smf.track().name(std::string("Up") + mark[0]), 0, QUARTER, {72, 74, 76, 77});
        smf.track().name(std::string("Down") + mark[1]).note(0, 48, WHOLE);
        const WriterRun run = convert(dir, smf);
        ASSERT_EQ(run.status, NO_ERROR);
        EXPECT_EQ(run.output, expected) << mark[0] << mark[1];
    }
}

// A mark makes a pair only together with a marked neighbour. Horn has none, so it remains a staff
// of its own and the asterisk is printed as part of its name. At key 60 its offset is -4, which
// puts it in the bass clef beside the cello.
TEST(PmxWriter, KeepsTheNameOfAMarkedTrackBetweenUnmarkedOnes) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Trio").timeSignature(0, 4, 2);
    smf.track().name("Flute").note(0, 72, WHOLE);
    smf.track().name("Horn*").note(0, 60, WHOLE);
    smf.track().name("Cello").note(0, 48, WHOLE);
    const WriterRun run = convert(dir, smf);
    ASSERT_EQ(run.status, NO_ERROR);
    EXPECT_EQ(run.output,
              pmxHeader("3\t3\t4\t4\t4\t4", "0\t0\t0\t4\t16\t0.080000", "Cello\nHorn*\nFlute\nbbt", "Trio") +
                  "%========== meas 001 (MIDI:001) ==========%\nc03 /\nc04 /\nc05 /\n\n");
}

// The clef (PMX, last track first) and the style word (M-Tx, first track first) of every staff.
TEST(ScoreWriter, ChoosesClefsAndStylesFromTheKeyOffsets) {
    struct Track {
        const char* name;
        int key;
        int count;
    };
    struct Case {
        std::vector<Track> tracks;
        const char* clefs;
        // M-Tx gets one word per staff and a blank after the last one as well. A treble staff of
        // one track is a Singer and a treble pair is Solo, while Bass serves for both kinds of
        // bass staff.
        const char* styles;
    } cases[] = {
        // (-2 * 40 + -3 * 10) / 2 = -55: the halved sum, not the mean.
        {{{"A*", 62, 40}, {"B*", 61, 10}}, "b", "Style: Bass "},
        {{{"A", 62, 40}, {"B", 61, 10}}, "tt", "Style: Singer Singer "},
        // A single staff is bass below -3.
        {{{"A", 60, 1}, {"B", 61, 1}}, "tb", "Style: Bass Singer "},
        // (-3 + -4) / 2 truncates to -3.
        {{{"A*", 61, 1}, {"B*", 60, 1}}, "t", "Style: Solo "},
        {{{"Voice", 69, 4}, {"Piano R*", 62, 40}, {"Piano L*", 61, 10}}, "bt", "Style: Singer Bass "},
    };
    for (const Case& c : cases) {
        SmfBuilder smf(960);
        smf.track().name("Clefs").timeSignature(0, 4, 2);
        // Eighth notes of one key make the mean equal to that key's offset, so only the number of
        // notes weighs in a pair's sum. Keys 61 and 60 have the offsets -3 and -4 and lie on
        // either side of the limit for a single staff.
        for (const Track& t : c.tracks) repeatNote(smf.track().name(t.name), 0, QUARTER / 2, t.key, t.count);
        TempDir dir;
        const WriterRun pmx = convert(dir, smf);
        const WriterRun mtx = convert(dir, smf, {"-m"});
        ASSERT_EQ(pmx.status, NO_ERROR) << c.clefs;
        ASSERT_EQ(mtx.status, NO_ERROR) << c.clefs;
        const std::vector<std::string> lines = test::linesOf(pmx.output);
        // One clef letter stands for one staff, so the length of the string is also the number of
        // name lines. These follow the comment, counts and setup lines, which puts the clefs at
        // index 3 + staves. For a single pair that is index 4.
        const std::size_t staves = std::string(c.clefs).size();
        ASSERT_GT(lines.size(), 3 + staves);
        EXPECT_EQ(lines[3 + staves], c.clefs);
        EXPECT_EQ(test::linesOf(mtx.output).at(3), c.styles) << c.clefs;
    }
}

// The meter is given as 6 and the exponent 3, and 2 to the power of 3 makes the denominator 8. One
// flat is written as -1 in the setup line. Both staves fill one bar: six eighths last as long as 3
// * QUARTER.
TEST(PmxWriter, WritesTheMeterAndKeyOfTheFirstWrittenMeasureInTheHeader) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Jig").timeSignature(0, 6, 3).keySignature(0, -1);
    notes(smf.track().name("Fiddle"), 0, QUARTER / 2, {74, 76, 77, 79, 77, 76});
    smf.track().name("Bass").note(0, 50, 3 * QUARTER);
    const WriterRun run = convert(dir, smf);
    ASSERT_EQ(run.status, NO_ERROR);
    const std::vector<std::string> lines = test::linesOf(run.output);
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[1], "2\t2\t6\t8\t6\t8");
    EXPECT_EQ(lines[2], "0\t-1\t0\t4\t16\t0.080000");
}

// A meter event that restates the meter in force writes nothing, neither in the block nor on the
// console. A real change comes first in the staff line of its measure and is followed by two
// blanks. The later measures depend on the changed lengths, so a wrong bar length would also shift
// the notes of measure 6.
TEST(PmxWriter, WritesEveryMeterChangeAtTheHeadOfItsMeasure) {
    TempDir dir;
    SmfBuilder smf(960);
    auto& conductor = smf.track().name("Meters").timeSignature(0, 4, 2);
    conductor.timeSignature(2 * WHOLE, 4, 2);         // measure 3 restates 4/4
    conductor.timeSignature(4 * WHOLE, 3, 2);         // measure 5
    conductor.timeSignature(4 * WHOLE + 2880, 4, 2);  // measure 6
    // Four 4/4 bars, one 3/4 bar and one 4/4 bar need 16 + 3 + 4 = 23 quarters, so no rest enters
    // the blocks compared below.
    repeatNote(smf.track().name("Oboe"), 0, QUARTER, 62, 16 + 3 + 4);
    const WriterRun run = convert(dir, smf);
    ASSERT_EQ(run.status, NO_ERROR);
    EXPECT_EQ(measureBlock(run.output, 3), "%========== meas 003 (MIDI:003) ==========%\nd44 d44 d44 d44 /\n\n");
    EXPECT_EQ(measureBlock(run.output, 5), "%========== meas 005 (MIDI:005) ==========%\nm3/4/3/4  d44 d44 d44 /\n\n");
    EXPECT_EQ(measureBlock(run.output, 6),
              "%========== meas 006 (MIDI:006) ==========%\nm4/4/4/4  d44 d44 d44 d44 /\n\n");
    EXPECT_NE(run.console.find("[4] [5] (meas 5 meter change to 3/4) [6] (meas 6 meter change to 4/4) \nCompleted.\n"),
              std::string::npos)
        << run.console;
}

// PMX reads the logical denominator as a note-value digit (whole 0, 16th 1,
// 32nd 3, 64th 6) and prints the second one as it is; prepmx makes that
// change itself from M-Tx's literal meter.
TEST(PmxWriter, WritesTheLogicalMeterDenominatorAsANoteValueDigit) {
    const struct {
        int numerator, exponent;
        const char* header;
        const char* change;
        const char* mtxChange;
    } cases[] = {
        {2, 0, "1\t1\t2\t0\t2\t1", "m2/0/2/1  ", "m2/1/2/1 "},
        {3, 1, "1\t1\t3\t2\t3\t2", "m3/2/3/2  ", "m3/2/3/2 "},
        {7, 3, "1\t1\t7\t8\t7\t8", "m7/8/7/8  ", "m7/8/7/8 "},
        {7, 4, "1\t1\t7\t1\t7\t16", "m7/1/7/16  ", "m7/16/7/16 "},
        {3, 5, "1\t1\t3\t3\t3\t32", "m3/3/3/32  ", "m3/32/3/32 "},
        {5, 6, "1\t1\t5\t6\t5\t64", "m5/6/5/64  ", "m5/64/5/64 "},
    };
    for (const auto& c : cases) {
        // The length of one bar in ticks, as the denominator is a power of two. For 7/16 it is 7 *
        // 3840 >> 4 = 1680. A note of this length fills the bar whatever the meter.
        const std::uint32_t bar = static_cast<std::uint32_t>(c.numerator) * WHOLE >> c.exponent;
        // The meter is tried as the opening meter, where the header shows it, and as a change
        // after a bar of 4/4, where the block of measure 2 shows it. Only the second pass also
        // converts to M-Tx, whose meter change has the plain denominator and a single blank after
        // it.
        for (const bool changed : {false, true}) {
            TempDir dir;
            SmfBuilder smf(960);
            auto& conductor = smf.track().name("Meter").timeSignature(0, changed ? 4 : c.numerator, changed ? 2 : c.exponent);
            if (changed) conductor.timeSignature(WHOLE, c.numerator, c.exponent);
            auto& t = smf.track().name("Flute");
            if (changed) t.note(0, 60, WHOLE);
            t.note(changed ? WHOLE : 0, 62, bar);
            const WriterRun pmx = convert(dir, smf);
            ASSERT_EQ(pmx.status, NO_ERROR) << c.header;
            if (!changed) {
                EXPECT_EQ(test::linesOf(pmx.output).at(1), c.header);
                continue;
            }
            // The end of the heading line is part of the searched text, so the change must be the
            // first thing in the measure. The same string further along a staff line would not
            // count.
            EXPECT_NE(measureBlock(pmx.output, 2).find(std::string("==%\n") + c.change), std::string::npos)
                << measureBlock(pmx.output, 2);
            const WriterRun mtx = convert(dir, smf, {"-m"});
            ASSERT_EQ(mtx.status, NO_ERROR) << c.header;
            EXPECT_NE(measureBlock(mtx.output, 2).find(std::string("==%\n") + c.mtxChange), std::string::npos)
                << measureBlock(mtx.output, 2);
        }
    }
}

// The second signed number is the new key, flats negative and sharps positive; the plus is written
// out, both here and on the console. Nine whole notes give one note per measure, so a change
// placed in the wrong measure would show at once.
TEST(PmxWriter, WritesAKeyChangeWithItsSign) {
    struct Case {
        int sharps;
        const char* block;
        const char* console;
    } cases[] = {
        {-2, "%========== meas 009 (MIDI:009) ==========%\nK+0-2  d04 /\n\n", "[9] (meas 9 key change to -2) \n"},
        {2, "%========== meas 009 (MIDI:009) ==========%\nK+0+2  d04 /\n\n", "[9] (meas 9 key change to +2) \n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        // Measure 5 restates the key in force: no change there.
        smf.track()
            .name("Keys")
            .timeSignature(0, 4, 2)
            .keySignature(0, 0)
            .keySignature(4 * WHOLE, 0)
            .keySignature(8 * WHOLE, c.sharps);
        repeatNote(smf.track().name("Horn"), 0, WHOLE, 62, 9);
        const WriterRun run = convert(dir, smf);
        ASSERT_EQ(run.status, NO_ERROR);
        EXPECT_EQ(measureBlock(run.output, 5), "%========== meas 005 (MIDI:005) ==========%\nd04 /\n\n");
        EXPECT_EQ(measureBlock(run.output, 9), c.block);
        EXPECT_NE(run.console.find(c.console), std::string::npos) << run.console;
        // The restated key in measure 5 must leave no message either. A comparison of the block
        // alone would not notice one, since the console is separate text.
        EXPECT_EQ(run.console.find("change to +0"), std::string::npos) << run.console;
    }
}

// The header takes the meter and key in force at the first written measure. When the run starts at
// measure 2, where both change, the header already shows 3/4 and two sharps, and the block repeats
// them. Headings count the written measures from 001 and keep the MIDI number beside it, while the
// console speaks of the MIDI measure in both cases.
TEST(PmxWriter, WritesAChangeAtTheFirstWrittenMeasureInItsBlockToo) {
    struct Case {
        const char* start;
        const char* setup;
        const char* comment2;
        const char* comment3;
    } cases[] = {
        {"1", "1\t1\t4\t4\t4\t4\n0\t0\t0\t4\t16\t0.080000\n", "%========== meas 002 (MIDI:002) ==========%\n",
         "%========== meas 003 (MIDI:003) ==========%\n"},
        {"2", "1\t1\t3\t4\t3\t4\n0\t2\t0\t4\t16\t0.080000\n", "%========== meas 001 (MIDI:002) ==========%\n",
         "%========== meas 002 (MIDI:003) ==========%\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().name("Turn").timeSignature(0, 4, 2).timeSignature(WHOLE, 3, 2).keySignature(WHOLE, 2);
        repeatNote(smf.track().name("Flute"), 0, QUARTER, 62, 4 + 3 + 3);
        const WriterRun run = convert(dir, smf, {c.start});
        ASSERT_EQ(run.status, NO_ERROR);
        EXPECT_EQ(run.output.substr(0, run.output.find("Flute")),
                  std::string("% converted by stavix-0.0.0\n") + c.setup)
            << c.start;
        // The measure is looked up by its MIDI number: with start 2 the same argument finds the
        // block headed meas 001 (MIDI:002). Meter comes before key when both change in one
        // measure.
        EXPECT_EQ(measureBlock(run.output, 2), std::string(c.comment2) + "m3/4/3/4  K+0+2  d44 d44 d44 /\n\n")
            << c.start;
        EXPECT_EQ(measureBlock(run.output, 3), std::string(c.comment3) + "d44 d44 d44 /\n\n") << c.start;
        EXPECT_NE(run.console.find("[2] (meas 2 meter change to 3/4) (meas 2 key change to +2) [3] "),
                  std::string::npos)
            << run.console;
    }
}

// Measures before the start are not written, but their meter and key changes must still be
// followed, otherwise the header would show 4/4 and no flat for measure 3. The console reports
// these changes without a bracketed number for the skipped measures. The first written block
// carries no change, since both took effect earlier.
TEST(PmxWriter, WorksThroughTheMeasuresBeforeTheStartWithoutWritingThem) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Piece").timeSignature(0, 4, 2).timeSignature(WHOLE, 3, 2).keySignature(WHOLE, -1);
    auto& viola = smf.track().name("Viola");
    repeatNote(viola, 0, QUARTER, 62, 4);
    repeatNote(viola, WHOLE, QUARTER, 64, 3);
    repeatNote(viola, WHOLE + 3 * QUARTER, QUARTER, 69, 3);
    repeatNote(viola, WHOLE + 6 * QUARTER, QUARTER, 67, 3);
    const WriterRun run = convert(dir, smf, {"3"});
    ASSERT_EQ(run.status, NO_ERROR);
    // Mean offset (-8 + 0 + 15 + 9) / 13 = 1: treble.
    EXPECT_EQ(run.output, pmxHeader("1\t1\t3\t4\t3\t4", "0\t-1\t0\t4\t16\t0.080000", "Viola\nt", "Piece") +
                              "%========== meas 001 (MIDI:003) ==========%\na44 a44 a44 /\n\n"
                              "%========== meas 002 (MIDI:004) ==========%\ng44 g44 g44 /\n\n");
    EXPECT_NE(run.console.find("Writing measures... (meas 2 meter change to 3/4) (meas 2 key change to -1) [3] [4] \n"),
              std::string::npos)
        << run.console;
}

// The double slash separates two voices, so it may appear only where both have notes. In a measure
// with one sounding voice that voice is written as if it had the staff alone, whichever of the two
// it is, and without the blank after the slash that a second voice gets.
TEST(PmxWriter, WritesOneVoiceOfAPairAloneWhenTheOtherHasNoNotes) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Duet").timeSignature(0, 4, 2);
    repeatNote(smf.track().name("Right*"), 0, QUARTER, 62, 8);                // measures 1 and 2
    smf.track().name("Left*").note(0, 48, WHOLE).note(2 * WHOLE, 48, WHOLE);  // measures 1 and 3
    const WriterRun run = convert(dir, smf);
    ASSERT_EQ(run.status, NO_ERROR);
    EXPECT_EQ(measureBlock(run.output, 1),
              "%========== meas 001 (MIDI:001) ==========%\nc03 //\nd44 d44 d44 d44 / \n\n");
    EXPECT_EQ(measureBlock(run.output, 2), "%========== meas 002 (MIDI:002) ==========%\nd44 d44 d44 d44 /\n\n");
    EXPECT_EQ(measureBlock(run.output, 3), "%========== meas 003 (MIDI:003) ==========%\nc03 /\n\n");
}

// A text of count words has 4 * count - 1 characters: 32 words make exactly 127, the longest line
// that stays whole. A count below 1 still gives one word.
std::string words(int count) {
    std::string text = "abc";
    for (int i = 1; i < count; ++i) text += " abc";
    return text;
}

// The line feed takes the place of a blank, so that blank no longer counts and may itself stand in
// column 128. What remains is measured again: 75 words become 32, 32 and 11. In the case with the
// blank at column 129, the rest after x has 126 + 2 = 128 characters and is therefore broken a
// second time. A missing final line feed is not added.
TEST(ScoreWriter, BreaksLinesLongerThan127CharactersAtTheirLastBlankWithinTheLimit) {
    const std::string line127 = std::string(64, 'a') + " " + std::string(62, 'b');
    const std::string line128 = std::string(64, 'a') + " " + std::string(63, 'b');
    struct Case {
        const char* what;
        std::string block;
        std::string expected;
    } cases[] = {
        {"127 characters stay", line127 + "\n", line127 + "\n"},
        // A token ending in column 128 would run into the next line.
        {"128 characters are broken", line128 + "\n", std::string(64, 'a') + "\n" + std::string(63, 'b') + "\n"},
        {"blank at column 128", std::string(127, 'a') + " b\n", std::string(127, 'a') + "\nb\n"},
        {"blank at column 129 is too far", "x " + std::string(126, 'a') + " b\n",
         "x\n" + std::string(126, 'a') + "\nb\n"},
        {"broken again and again", words(75) + "\n", words(32) + "\n" + words(32) + "\n" + words(11) + "\n"},
        {"last line without line feed", words(33), words(32) + "\nabc"},
        {"only the long line of a block",
         "%========== meas 001 (MIDI:001) ==========%\n" + line127 + "\n" + words(40) + "\nc44 /\n\n",
         "%========== meas 001 (MIDI:001) ==========%\n" + line127 + "\n" + words(32) + "\n" + words(8) +
             "\nc44 /\n\n"},
        {"short lines untouched", "c44 d44 /\n\n", "c44 d44 /\n\n"},
    };
    for (const Case& c : cases) {
        std::string block = c.block;
        // The block is changed in place, hence the copy of the constant case. A block may hold
        // several lines, and those within the limit keep their text and their line feeds.
        ScoreWriter::breakLongLines(block);
        EXPECT_EQ(block, c.expected) << c.what;
    }
}

// Breaking must also happen on the way to the file, not just in the helper. The slash that ends
// the staff then stands on a line of its own, still before the blank line that closes the measure.
TEST(PmxWriter, BreaksALongStaffLineInTheFile) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Fast").timeSignature(0, 4, 2);
    repeatNote(smf.track().name("Piccolo"), 0, QUARTER / 8, 62, 32);
    const WriterRun run = convert(dir, smf);
    ASSERT_EQ(run.status, NO_ERROR);
    // 32 tokens "d34 " and "/" make 129 characters; the blank after the last token is column 128.
    std::string staff = "d34";
    for (int i = 1; i < 32; ++i) staff += " d34";
    EXPECT_EQ(measureBlock(run.output, 1), "%========== meas 001 (MIDI:001) ==========%\n" + staff + "\n/\n\n");
}

}  // namespace
}  // namespace stavix

namespace stavix {
namespace {

// Limits are inclusive: the value itself passes and one more warns. Several excesses are joined
// into one sentence, and the advice must fit what was exceeded, so PMX without -m is offered only
// while pmxab could still take the number of staves. Split measures and overfull bars are reported
// in sentences of their own.
TEST(ScoreWriter, WarnsOfEveryLimitOfTheTypesetterThatTheTextExceeds) {
    using Size = ScoreWriter::OutputSize;
    struct Case {
        Size size;
        std::int32_t staves;
        bool mtx;
        std::string warning;
    };
    // Shared by the excesses that writing PMX instead would not cure. With 16 to 24 staves in M-Tx
    // the advice is to leave out -m, but with 25 both limits are passed and this text is used.
    const std::string remedy = "; convert a range of measures (-s and -e) or fewer staves\n";
    // The first three values without names are lines, characters and longest line, and a fourth is
    // the number of split measures. Cases that set the later fields name them, because those left
    // out stay at their defaults and must add nothing to the warning.
    const Case cases[] = {
        {{9600, 131072, 127}, 24, false, ""},
        {{9601, 1000, 127}, 1, false, "stavix: warning: a.pmx has 9601 lines (pmxab reads 9600)" + remedy},
        {{10, 131073, 127}, 1, false, "stavix: warning: a.pmx has 131073 characters (pmxab reads 131072)" + remedy},
        {{10, 100, 20}, 25, false, "stavix: warning: a.pmx has 25 staves (pmxab takes 24)" + remedy},
        {{9601, 131073, 127}, 25, false,
         "stavix: warning: a.pmx has 9601 lines (pmxab reads 9600), 131073 characters (pmxab reads 131072), 25 "
         "staves (pmxab takes 24)" +
             remedy},
        // prepmx writes the PMX file itself: its own line limit counts, not the M-Tx file's size
        {{20000, 300000, 254, 0, 254}, 15, true, ""},
        // a long line is named by its kind, and only a lyrics line asks for shorter lyrics
        {{.lines = 10, .characters = 1000, .longestLine = 255, .longestStaffLine = 255}, 1, true,
         "stavix: warning: a.mtx has a staff line of 255 characters (prepmx reads 254); write PMX without -m\n"},
        {{.lines = 10, .characters = 1000, .longestLine = 300, .longestStaffLine = 100, .longestLyricsLine = 300}, 1,
         true, "stavix: warning: a.mtx has a lyrics line of 300 characters (prepmx reads 254); shorten the lyrics "
               "entries\n"},
        {{.lines = 10, .characters = 1000, .longestLine = 300, .longestStaffLine = 260, .longestLyricsLine = 300}, 1,
         true, "stavix: warning: a.mtx has a staff line of 260 characters and a lyrics line of 300 characters "
               "(prepmx reads 254); shorten the lyrics entries or write PMX without -m\n"},
        {{.lines = 10, .characters = 1000, .longestLine = 832, .longestPreambleLine = 832}, 2, true,
         "stavix: warning: a.mtx has a preamble line of 832 characters (prepmx reads 254); write PMX without -m\n"},
        // M-Tx takes 15 staves, pmxab 24
        {{10, 1000, 20}, 16, true, "stavix: warning: a.mtx has 16 staves (M-Tx takes 15); write PMX without -m\n"},
        {{10, 1000, 20}, 24, true, "stavix: warning: a.mtx has 24 staves (M-Tx takes 15); write PMX without -m\n"},
        {{10, 1000, 20}, 25, true, "stavix: warning: a.mtx has 25 staves (M-Tx takes 15, pmxab 24)" + remedy},
        {{10, 1000, 20}, 16, false, ""},
        {{.lines = 10, .characters = 1000, .longestLine = 300, .longestStaffLine = 300}, 25, true,
         "stavix: warning: a.mtx has 25 staves (M-Tx takes 15, pmxab 24); convert a range of measures (-s and -e) "
         "or fewer staves; and a staff line of 300 characters (prepmx reads 254); write PMX without -m\n"},
        // measures written as several bars are counted on a line of their own
        {{10, 1000, 200, 1}, 2, true,
         "stavix: warning: a.mtx writes 1 measure as several bars (blind meter changes), since a line of it would "
         "be longer than the 254 characters that prepmx reads\n"},
        {{.lines = 10, .characters = 1000, .longestLine = 256, .splitMeasures = 3, .longestStaffLine = 256}, 2, true,
         "stavix: warning: a.mtx has a staff line of 256 characters (prepmx reads 254); write PMX without -m\n"
         "stavix: warning: a.mtx writes 3 measures as several bars each (blind meter changes), since a line of each "
         "would be longer than the 254 characters that prepmx reads\n"},
        // pmxab's limits in one bar over all staves, in either form
        {{.lines = 10, .characters = 1000, .longestLine = 20, .mostTuplets = 24, .mostTupletsMeasure = 3,
          .mostOpenTies = 24, .mostOpenTiesMeasure = 4},
         7, false, ""},
        {{.lines = 10, .characters = 1000, .longestLine = 20, .tupletBars = 1, .mostTuplets = 25,
          .mostTupletsMeasure = 3},
         7, false,
         "stavix: warning: a.pmx has 1 bar of more than 24 tuplets over all staves (25 in measure 3), more than "
         "pmxab sets in a bar (it stops); convert fewer staves\n"},
        {{.lines = 10, .characters = 1000, .longestLine = 20, .tupletBars = 2, .mostTuplets = 28,
          .mostTupletsMeasure = 1, .tieBars = 1, .mostOpenTies = 26, .mostOpenTiesMeasure = 5},
         7, true,
         "stavix: warning: a.mtx has 2 bars of more than 24 tuplets over all staves (28 in measure 1) and 1 bar "
         "with more than 24 ties or slurs open at once over all staves (26 in measure 5), more than pmxab sets in "
         "a bar (it stops); convert fewer staves\n"},
    };
    for (const Case& c : cases) {
        // The function receives the sizes and returns the text, so no file has to exist; the name
        // is just inserted into the sentence. An empty string means that nothing is exceeded.
        EXPECT_EQ(ScoreWriter::limitWarning(c.size, c.staves, c.mtx, c.mtx ? "a.mtx" : "a.pmx"), c.warning)
            << c.size.lines << " " << c.size.characters << " " << c.size.longestLine << " " << c.staves;
    }
}

// Exceeding a limit is no error: the file is written in full, the status stays NO_ERROR and the
// warning arrives apart from the console text. The pieces have 24 and 25 staves, the last number
// that passes and the first that does not.
TEST(ScoreWriter, WarnsAfterTheRunWithoutChangingConsoleOrFile) {
    const auto piece = [](int staves) {
        SmfBuilder smf(960);
        smf.track().timeSignature(0, 4, 2).keySignature(0, 0);
        for (int i = 0; i < staves; ++i) smf.track().name("T").note(0, 60 + i, WHOLE);
        return smf;
    };
    TempDir dir;
    const WriterRun fits = convert(dir, piece(24));
    ASSERT_EQ(fits.status, NO_ERROR) << fits.console;
    EXPECT_EQ(fits.warnings, "");
    const WriterRun over = convert(dir, piece(25));
    ASSERT_EQ(over.status, NO_ERROR) << over.console;
    EXPECT_EQ(over.warnings, "stavix: warning: " + dir.file("song.pmx") +
                                 " has 25 staves (pmxab takes 24); convert a range of measures (-s and -e) or fewer "
                                 "staves\n");
    // the console reads as without the warning, up to the last track's line
    const std::string tail = "Writing PMX header... \nWriting measures... [1] \nCompleted.\n";
    // Comparing the end of the console shows that nothing was added after Completed, nor between
    // the header and measure lines.
    EXPECT_EQ(over.console.substr(over.console.size() - tail.size()), tail);
    // The comment line has 28 characters with its line feed, and the two staff counts with their
    // tabs have 6, which makes 34. The header thus names all 25 staves although pmxab takes 24.
    EXPECT_EQ(over.output.substr(0, 34), "% converted by stavix-0.0.0\n25\t25\t");
}

// The limit counts the prefix as well as the entry: 3 + 251 = 254 passes and 3 + 252 = 255 warns.
// The entry has no blanks and is expected whole in the file in both runs, so the warning comes
// with the line and does not replace it.
TEST(MtxWriter, WarnsOfALineLongerThanPrepmxReads) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().timeSignature(0, 4, 2).keySignature(0, 0);
    smf.track().name("Voice").note(0, 60, WHOLE);
    const std::string lyrics = dir.file("words.txt");
    // the lyrics line is written "L: " and the entry: 254 characters for 251 letters (a line of 255
    // leaves its line feed to prepmx's next line, which then ends the paragraph)
    for (const std::size_t letters : {251u, 252u}) {
        test::writeFile(lyrics, std::string(letters, 'a') + "\n");
        const WriterRun run = convert(dir, smf, {"-m", "--mtxlyr=" + lyrics});
        ASSERT_EQ(run.status, NO_ERROR) << run.console;
        ASSERT_NE(run.output.find("\nL: " + std::string(letters, 'a') + "\n"), std::string::npos);
        EXPECT_EQ(run.warnings, letters == 251 ? ""
                                               : "stavix: warning: " + dir.file("song.mtx") +
                                                     " has a lyrics line of 255 characters (prepmx reads 254); "
                                                     "shorten the lyrics entries\n");
    }
}

// The same limits as in the direct test, here reached by counting real notes. The pieces with 15
// staves and 24 tuplets stand on the limit and must give no warning, which would reveal a count
// that is one too high.
TEST(ScoreWriter, WarnsOfWhatATextPassesThatPmxabOrMtxSets) {
    // Each piece one past a limit: staves for M-Tx, tuplets in a bar, ties open at once.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::function<void(SmfBuilder&)> build;
        std::string warning;  // after "stavix: warning: " and the file name
    };
    const auto triplets = [](test::TrackBuilder& t) {
        // Steps of 960 / 3 = 320 ticks give 12 notes in a bar, hence 4 triplets per staff: 7
        // staves make 28 and 6 make 24. As 320 leaves 5 when divided by 7, the keys run 60, 65,
        // 63, 61 and so on, and neighbouring notes differ.
        for (std::uint32_t at = 0; at < WHOLE; at += QUARTER / 3) t.note(at, 60 + static_cast<int>(at % 7), QUARTER / 3);
    };
    const Case cases[] = {
        {"sixteen staves in M-Tx", {"-m"}, [](SmfBuilder& smf) {
             for (int i = 0; i < 16; ++i) smf.track().name("T").note(0, 60 + i, WHOLE);
         }, ".mtx has 16 staves (M-Tx takes 15); write PMX without -m\n"},
        {"fifteen staves in M-Tx", {"-m"}, [](SmfBuilder& smf) {
             for (int i = 0; i < 15; ++i) smf.track().name("T").note(0, 60 + i, WHOLE);
         }, ""},
        {"28 tuplets in a bar", {}, [&](SmfBuilder& smf) {
             for (int i = 0; i < 7; ++i) triplets(smf.track().name("T"));
         }, ".pmx has 1 bar of more than 24 tuplets over all staves (28 in measure 1), more than pmxab sets in a bar "
            "(it stops); convert fewer staves\n"},
        {"24 tuplets in a bar", {}, [&](SmfBuilder& smf) {
             for (int i = 0; i < 6; ++i) triplets(smf.track().name("T"));
         }, ""},
        {"25 ties open across a bar line", {"-m"}, [](SmfBuilder& smf) {
             for (int i = 0; i < 5; ++i) {
                 auto& t = smf.track().name("T");
                 // The chord starts on the fourth quarter and lasts two, so each of its five notes
                 // is tied over the bar line. Five staves make 25 ties, which count in the bar
                 // where they begin and in the one where they end: two bars with the same number,
                 // of which the first is named. The single note after it fills the second bar.
                 for (int k = 0; k < 5; ++k) t.note(3 * QUARTER, 60 + 3 * k, 2 * QUARTER);
                 t.note(5 * QUARTER, 50, 3 * QUARTER);
             }
         }, ".mtx has 2 bars with more than 24 ties or slurs open at once over all staves (25 in measure 1), more "
            "than pmxab sets in a bar (it stops); convert fewer staves\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().timeSignature(0, 4, 2).keySignature(0, 0);
        c.build(smf);
        const WriterRun run = convert(dir, smf, c.arguments);
        ASSERT_EQ(run.status, NO_ERROR) << c.what << "\n" << run.console;
        // The expected text starts with the file extension, so one string covers both the name of
        // the PMX or M-Tx file and the sentence after it.
        EXPECT_EQ(run.warnings, c.warning.empty() ? std::string() : "stavix: warning: " + dir.file("song") + c.warning)
            << c.what << "\n" << run.output;
    }
}

// Characters with a meaning in TeX are replaced in names and title alike. The encoding is told
// apart for each text, as one piece mixes both: C3 A9 is a valid UTF-8 pair, whereas a DF at the
// end of a name is not and is read as Latin-1. An empty name must keep its line, or the clef
// letters would be read as a name.
TEST(PmxWriter, WritesNamesAndTitleAsTexPrintsThem) {
    struct Case {
        const char* what;
        std::string title;
        std::string lower;
        std::string upper;
        std::string expected;  // the name lines, the clefs and the title line of the header
    } const cases[] = {
        {"plain names stay as they are", "Duo", "Cello", "Violin", "Violin\nCello\ntb\n./\n%\nTt\nDuo"},
        {"control words and parameters", "\\new:Duo #1", "Staff_cello:", "\\",
         "$\\backslash$\nStaff\\_cello:\ntb\n./\n%\nTt\n$\\backslash$new:Duo \\#1"},
        {"a comment sign no longer hides the line", "100% & $", "{Bass}", "a^b~c",
         "a{\\char94}b{\\char126}c\n$\\{$Bass$\\}$\ntb\n./\n%\nTt\n100\\% \\& \\$"},
        {"UTF-8 and Latin-1", "Caf\xC3\xA9", "Gro\xDF", "Men\xC3\xBC", "Men\\\"u\nGro{\\ss}\ntb\n./\n%\nTt\nCaf\\'e"},
        {"an empty name stays an empty line", "", "", "Violin", "Violin\n\ntb\n./\n%\nTt\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().name(c.title).timeSignature(0, 4, 2).keySignature(0, 0);
        smf.track().name(c.lower).note(0, 48, WHOLE);
        smf.track().name(c.upper).note(0, 72, WHOLE);
        const WriterRun run = convert(dir, smf);
        ASSERT_EQ(run.status, NO_ERROR) << c.what;
        EXPECT_EQ(run.output, pmxHeader("2\t2\t4\t4\t4\t4", "0\t0\t0\t4\t16\t0.080000",
                                        c.expected.substr(0, c.expected.find("\n./")),
                                        c.expected.substr(c.expected.rfind('\n') + 1)) +
                                  "%========== meas 001 (MIDI:001) ==========%\nc05 /\nc03 /\n\n")
            << c.what;
    }
}

// The last setup field is the indent as a part of the line width. A name is given its width plus
// the gap: (68.8 + 8) / 539 = 0.142, rounded up to 0.15. The indent stops at 0.20; the shortened
// name needs (97.3 + 8) / 539 = 0.195 and so just fits, and the cut falls between words. Without
// --score neither name nor indent is touched.
TEST(PmxWriter, FitsLongNamesToTheIndentOnlyForAScore) {
    const std::string longName = "Acoustic Grand Piano with a very long name";
    struct Case {
        const char* what;
        std::vector<std::string> words;
        std::string name;
        std::string setup;
        std::string written;
    } const cases[] = {
        {"without --score the name stays whole", {}, longName, "0\t0\t0\t4\t16\t0.080000", longName},
        // (A score of one staff and one measure: one page of one system, music size 20.)
        {"short names keep the indent", {"--score"}, "Flute", "0\t0\t1\t1\t20\t0.080000", "Flute"},
        // "Acoustic Grand" is 6.877 em wide at cmr10: 68.8 points and a gap of 8 in 539 need 0.15.
        {"a long name widens the indent", {"--score"}, "Acoustic Grand", "0\t0\t1\t1\t20\t0.150000", "Acoustic Grand"},
        {"a name too wide for a fifth of the line is shortened",
         {"--score"},
         longName,
         "0\t0\t1\t1\t20\t0.200000",
         "Acoustic Grand Piano"},  // 97.3 points
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().name("Piece").timeSignature(0, 4, 2).keySignature(0, 0);
        smf.track().name(c.name).note(0, 72, WHOLE);
        const WriterRun run = convert(dir, smf, c.words);
        ASSERT_EQ(run.status, NO_ERROR) << c.what;
        // Index 2 is the setup line and index 3 the name of the only staff, so the assertion on
        // the length must come before both are read.
        const std::vector<std::string> lines = test::linesOf(run.output);
        ASSERT_GE(lines.size(), 4u) << c.what;
        EXPECT_EQ(lines[2], c.setup) << c.what;
        EXPECT_EQ(lines[3], c.written) << c.what;
    }
}

}  // namespace
}  // namespace stavix

namespace stavix {
namespace {

// --score writes the chosen layout into the header: pages, systems and size
// in PMX's setup line, small staves from four on, and in M-Tx the same as
// Pages:, Systems: and Size:, with the small staves passed on to PMX.
TEST(ScoreLayoutHeader, TheHeaderCarriesTheChosenLayout) {
    struct Case {
        int staves;
        bool mtx;
        std::vector<std::string> lines;  // lines the file holds
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        // 32 quarter notes a staff, 8 bars: 24 onsets a system are 6 bars, two systems on one page
        // (size 20 for one staff; small staves for four, 40 onsets a system: 10 bars, clamped to 8, one system).
        {1, false, {"0\t0\t1\t2\t20\t0.080000", "w190m h260m Abr B"}, {"AS", "barno"}},
        {4, false, {"0\t0\t1\t1\t16\t0.080000", "AS----"}, {"barno"}},
        {1, true, {"Pages: 1", "Systems: 2", "Size: 20"}, {"Bars/Line:", "%%AS"}},
        {4, true, {"Pages: 1", "Systems: 1", "Size: 16", "%%AS----"}, {"Bars/Line:"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().timeSignature(0, 4, 2).keySignature(0, 0);
        for (int s = 0; s < c.staves; ++s) repeatNote(smf.track().name("T"), 0, QUARTER, 60 + s, 32);
        std::vector<std::string> words{"--score"};
        if (c.mtx) words.push_back("-m");
        const WriterRun run = convert(dir, smf, words);
        ASSERT_EQ(run.status, NO_ERROR) << run.console;
        // The line feeds around both texts make this a search for a whole line, and the one put
        // before the output lets the very first line match too. Texts that must be absent are
        // searched without them, so they may not occur even within a longer line.
        for (const std::string& line : c.lines)
            EXPECT_NE(("\n" + run.output).find("\n" + line + "\n"), std::string::npos)
                << c.staves << (c.mtx ? " M-Tx" : " PMX") << ": no line " << line << "\n" << run.output.substr(0, 400);
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.output.find(text), std::string::npos) << c.staves << ": " << text;
    }
}

}  // namespace
}  // namespace stavix
