#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "writer/ScoreWriter.h"
#include "writer/WriterRun.h"

namespace stavix {
namespace {

using test::convert;
using test::measureBlock;
using test::QUARTER;
using test::repeatNote;
using test::SmfBuilder;
using test::TempDir;
using test::WHOLE;
using test::WriterRun;

// The measures of an M-Tx file: everything from the first measure comment on.
std::string measuresOf(const std::string& output) {
    // Without a measure comment the result is empty, so a comparison fails with a readable
    // message; substr would throw on npos.
    const std::size_t at = output.find("%==========");
    return at == std::string::npos ? std::string() : output.substr(at);
}

void singerAndPianoPair(SmfBuilder& smf) {
    // The last argument of timeSignature is a power of two, as in a MIDI file, so 4, 2 means 4/4
    // and 3, 2 means 3/4.
    smf.track().name("Song").timeSignature(0, 4, 2).keySignature(0, 0);
    repeatNote(smf.track().name("Voice"), 0, QUARTER, 69, 4);          // mean offset 5
    repeatNote(smf.track().name("Piano R*"), 0, QUARTER / 2, 62, 40);  // -2
    repeatNote(smf.track().name("Piano L*"), 0, QUARTER / 2, 61, 10);  // -3
}

// The first line changes with every build and is matched by pattern, while the rest of the
// preamble is compared character by character. The given style replaces the whole built one,
// including its trailing blank.
TEST(MtxWriter, WritesThePreambleWithStylesAndNames) {
    // The first line carries the build date and time: Mmm dd yyyy hh:mm:ss.
    const std::regex firstLine(
        R"(% converted by stavix-0\.0\.0\([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} \d\d:\d\d:\d\d\)\n)");
    const std::string before = "Title: Song\nBass: Voices V; Clefs F\n";
    const std::string after =
        "Name: Voice Piano~R \nSharps: 0\nMeter: 4/4\nBars/Line: 4\nIndent: 0.08\nSize: 16\n"
        "Disable: unbeamVocal\nPMX: w190m h260m Abr B\n\n%\n";
    struct Case {
        std::vector<std::string> words;
        const char* style;
    } cases[] = {
        {{"-m"}, "Style: Singer Bass \n"},
        {{"-m", "--mtxstyle=X"}, "Style: X\n"},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps the files of one conversion away from the next.
        TempDir dir;
        SmfBuilder smf(960);
        singerAndPianoPair(smf);
        const WriterRun run = convert(dir, smf, c.words);
        ASSERT_EQ(run.status, NO_ERROR) << run.console;
        // This is the index just past the line break, which the pattern includes because
        // regex_match must cover the whole string. If there is no line break, npos + 1 wraps to 0
        // and the match fails on an empty string.
        const std::size_t firstEnd = run.output.find('\n') + 1;
        EXPECT_TRUE(std::regex_match(run.output.substr(0, firstEnd), firstLine)) << run.output.substr(0, firstEnd);
        EXPECT_EQ(run.output.substr(firstEnd, run.output.find("%==========") - firstEnd), before + c.style + after);
    }
}

// The names pass through a MIDI file as plain bytes. A lone DF byte is not valid UTF-8, yet it
// must come out as the TeX sharp s, just as the two-byte letters come out as accents.
TEST(MtxWriter, WritesEveryNameAsOneWordThatTexPrintsAsItIs) {
    struct Case {
        const char* what;
        std::vector<std::string> names;  // the conductor track's first
        std::vector<std::string> words;
        const char* title;
        const char* line;
        const char* indent;
    } const cases[] = {
        {"blanks are ties",
         {"Duo", "Piano right", "Bass"},
         {"-m"},
         "Title: Duo",
         "Name: Piano~right Bass ",
         "Indent: 0.08"},
        // Without a name of its own the first staff would take the second's.
        {"an empty name is a lone tie", {"", "", "Bass"}, {"-m"}, "Title: ", "Name: ~ Bass ", "Indent: 0.08"},
        {"TeX's special characters",
         {"50% #1", "\\new:x", "a_b & {c}"},
         {"-m"},
         "Title: 50\\% \\#1",
         "Name: $\\backslash$new:x a\\_b~\\&~$\\{$c$\\}$ ",
         "Indent: 0.08"},
        {"UTF-8 and Latin-1",
         {"Caf\xC3\xA9", "Gro\xDF", "Fl\xC3\xB6te"},
         {"-m"},
         "Title: Caf\\'e",
         "Name: Gro{\\ss} Fl\\\"ote ",
         "Indent: 0.08"},
        // Bold Palatino is taken a fifth wider than the roman of PMX: 82.5 points and a gap of 8 in 539.
        {"a score fits the indent to its names",
         {"Duo", "Acoustic Grand", "Bass"},
         {"-m", "--score"},
         "Title: Duo",
         "Name: Acoustic~Grand Bass ",
         "Indent: 0.17"},
        {"without --score the indent stays",
         {"Duo", "Acoustic Grand", "Bass"},
         {"-m"},
         "Title: Duo",
         "Name: Acoustic~Grand Bass ",
         "Indent: 0.08"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().name(c.names[0]).timeSignature(0, 4, 2);
        smf.track().name(c.names[1]).note(0, 72, WHOLE);
        smf.track().name(c.names[2]).note(0, 48, WHOLE);
        const WriterRun run = convert(dir, smf, c.words);
        ASSERT_EQ(run.status, NO_ERROR) << c.what;
        const std::vector<std::string> lines = test::linesOf(run.output);
        // Stops the case here if the preamble is too short, since indexing past the end of the
        // vector below would be undefined.
        ASSERT_GE(lines.size(), 9u) << c.what;
        EXPECT_EQ(lines[1], c.title) << c.what;
        EXPECT_EQ(lines[4], c.line) << c.what;
        // The indent is looked up by its prefix, so its line number does not matter. For the
        // --score case (82.5 + 8) / 539 gives 0.168, which is written as 0.17.
        const auto indent = std::find_if(lines.begin(), lines.end(),
                                         [](const std::string& line) { return line.rfind("Indent: ", 0) == 0; });
        ASSERT_NE(indent, lines.end()) << c.what;
        EXPECT_EQ(*indent, c.indent) << c.what;
    }
}

TEST(MtxWriter, SharesTheNameLineAmongTheStavesWherePrepmxWouldCutIt) {
    // Twelve names of 30 characters make a line of 378: each keeps (254 - 6) / 12 - 1 = 19.
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Names").timeSignature(0, 4, 2);
    // Each track repeats a letter of its own, so the line shows both the order of the staves and
    // where each name was cut.
    for (char c = 'a'; c < 'a' + 12; ++c) smf.track().name(std::string(30, c)).note(0, 60, WHOLE);
    const WriterRun run = convert(dir, smf, {"-m"});
    ASSERT_EQ(run.status, NO_ERROR);
    // The division rounds down: 248 / 12 is 20, less one for the blank after the name. The line
    // then has 6 + 12 * 20 = 246 characters, within the limit of 254.
    std::string expected = "Name: ";
    for (char c = 'a'; c < 'a' + 12; ++c) expected += std::string(19, c) + " ";
    const std::string line = test::linesOf(run.output).at(4);
    EXPECT_EQ(line, expected);
    EXPECT_LE(line.size(), ScoreWriter::MTX_LINE_LENGTH_MAX);
}

// Two neighbouring tracks share a staff when both names end in the same mark. In the third case
// that mark is the plus, but the name is cut at the star that comes before it, which leaves "Low".
TEST(MtxWriter, NamesAPairAfterItsLowerTrackCutAtTheFirstShareMark) {
    struct Case {
        std::vector<const char*> names;
        const char* expected;
    } cases[] = {
        {{"Voice", "Piano R*", "Piano L*"}, "Name: Voice Piano~R "},
        {{"Low*er+", "High"}, "Name: Low*er+ High "},  // no partner: the name stays whole
        {{"Low*er+", "High+"}, "Name: Low "},
        {{"Flute", "Horn*", "Cello"}, "Name: Flute Horn* Cello "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().name("Names").timeSignature(0, 4, 2);
        for (const char* name : c.names) smf.track().name(name).note(0, 60, WHOLE);
        const WriterRun run = convert(dir, smf, {"-m"});
        ASSERT_EQ(run.status, NO_ERROR);
        EXPECT_EQ(test::linesOf(run.output).at(4), c.expected);
    }
}

TEST(MtxWriter, WritesTheKeyAndMeterOfTheFirstWrittenMeasure) {
    struct Case {
        int sharps;
        bool fromMeasure3;
        const char* key;
        const char* meter;
    } cases[] = {
        {-2, false, "Flats: 2", "Meter: 4/4"},
        {0, false, "Sharps: 0", "Meter: 4/4"},
        {3, false, "Sharps: 3", "Meter: 4/4"},
        {-2, true, "Flats: 2", "Meter: 3/4"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        auto& conductor = smf.track().name("Keys").timeSignature(0, 4, 2);
        if (c.fromMeasure3) {
            // Two measures of 4/4 end at 2 * WHOLE, so both changes fall on the start of measure
            // 3, where -s3 begins writing.
            conductor.keySignature(0, 0).keySignature(2 * WHOLE, c.sharps).timeSignature(2 * WHOLE, 3, 2);
        } else {
            conductor.keySignature(0, c.sharps);
        }
        // Fourteen quarters reach past the start of measure 3 in either meter, so the first
        // written measure has notes.
        repeatNote(smf.track().name("Alto"), 0, QUARTER, 62, 14);
        const WriterRun run = convert(dir, smf, {"-m", "-s3"});
        ASSERT_EQ(run.status, NO_ERROR);
        const std::vector<std::string> lines = test::linesOf(run.output);
        ASSERT_GE(lines.size(), 7U);
        EXPECT_EQ(lines[5], c.key);
        EXPECT_EQ(lines[6], c.meter);
    }
}

TEST(MtxWriter, PutsTheMeterChangeOnEveryStaffLine) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Trio").timeSignature(0, 4, 2).timeSignature(WHOLE, 3, 2);
    // Seven quarters fill one measure of 4/4 and one of 3/4, so no staff needs a rest.
    repeatNote(smf.track().name("S"), 0, QUARTER, 69, 7);
    repeatNote(smf.track().name("A"), 0, QUARTER, 64, 7);
    repeatNote(smf.track().name("B"), 0, QUARTER, 50, 7);
    const WriterRun run = convert(dir, smf, {"-m"});
    ASSERT_EQ(run.status, NO_ERROR);
    EXPECT_EQ(measureBlock(run.output, 1),
              "%========== meas 001 (MIDI:001) ==========%\na44 a44 a44 a44 \ne44 e44 e44 e44 \nd43 d43 d43 d43 \n\n");
    EXPECT_EQ(measureBlock(run.output, 2),
              "%========== meas 002 (MIDI:002) ==========%\n"
              "m3/4/3/4  a44 a44 a44 \nm3/4/3/4  e44 e44 e44 \nm3/4/3/4  d43 d43 d43 \n\n");
    EXPECT_NE(run.console.find("[2] (meas 2 meter change to 3/4) "), std::string::npos) << run.console;
}

// The two cases differ only in the place of the Voice track. The K word moves with the last staff,
// while the meter word stands on both lines in either order.
TEST(MtxWriter, PutsTheKeyChangeOnlyOnTheStaffOfTheLastTrackWithNotes) {
    struct Case {
        bool voiceFirst;
        const char* measure2;
    } cases[] = {
        {true,
         "%========== meas 002 (MIDI:002) ==========%\n"
         "m3/4/3/4  a44 a44 a44 \nm3/4/3/4  K+0+2  d2d3 // d44 d44 d44  \n\n"},
        {false,
         "%========== meas 002 (MIDI:002) ==========%\n"
         "m3/4/3/4  d2d3 // d44 d44 d44  \nm3/4/3/4  K+0+2  a44 a44 a44 \n\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track()
            .name("Hymn")
            .timeSignature(0, 4, 2)
            .keySignature(0, 0)
            .timeSignature(WHOLE, 3, 2)
            .keySignature(WHOLE, 2);
        if (c.voiceFirst) repeatNote(smf.track().name("Voice"), 0, QUARTER, 69, 7);
        repeatNote(smf.track().name("R*"), 0, QUARTER, 62, 7);
        // The second note lasts three quarters, a dotted half in the new 3/4. In the text the
        // lower voice comes first, then the upper one after the double slash.
        smf.track().name("L*").note(0, 50, WHOLE).note(WHOLE, 50, 3 * QUARTER);
        if (!c.voiceFirst) repeatNote(smf.track().name("Voice"), 0, QUARTER, 69, 7);
        const WriterRun run = convert(dir, smf, {"-m"});
        ASSERT_EQ(run.status, NO_ERROR);
        EXPECT_EQ(measureBlock(run.output, 2), c.measure2);
    }
}

TEST(MtxWriter, LeavesTheChangesOfTheFirstWrittenMeasureToThePreamble) {
    TempDir dir;
    SmfBuilder smf(960);
    auto& conductor = smf.track().name("Air").timeSignature(0, 4, 2).keySignature(0, 0);
    // The second key change comes three quarters after the meter change, which is the start of
    // measure 3. It is the only change left for a measure line, because those at the start of
    // measure 2 go into the preamble.
    conductor.timeSignature(WHOLE, 3, 2).keySignature(WHOLE, 2).keySignature(WHOLE + 3 * QUARTER, -1);
    repeatNote(smf.track().name("Voice"), 0, QUARTER, 69, 4 + 3 + 3);
    const WriterRun run = convert(dir, smf, {"-m", "2"});
    ASSERT_EQ(run.status, NO_ERROR);
    const std::vector<std::string> lines = test::linesOf(run.output);
    ASSERT_GE(lines.size(), 7U);
    EXPECT_EQ(lines[5], "Sharps: 2");
    EXPECT_EQ(lines[6], "Meter: 3/4");
    // The first number counts written measures from 1 and the MIDI number counts those of the
    // song, so they differ by one when writing starts at measure 2.
    EXPECT_EQ(measuresOf(run.output),
              "%========== meas 001 (MIDI:002) ==========%\na44 a44 a44 \n\n"
              "%========== meas 002 (MIDI:003) ==========%\nK+0-1  a44 a44 a44 \n\n");
    // The changes of measure 2 are still reported on the console, although its line in the output
    // has neither an m nor a K word.
    EXPECT_NE(run.console.find("[2] (meas 2 meter change to 3/4) (meas 2 key change to +2) [3] "
                               "(meas 3 key change to -1) "),
              std::string::npos)
        << run.console;
}

TEST(MtxWriter, WritesOneVoiceOfAPairAloneWhenTheOtherHasNoNotes) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Duet").timeSignature(0, 4, 2);
    repeatNote(smf.track().name("Right*"), 0, QUARTER, 62, 8);                // measures 1 and 2
    smf.track().name("Left*").note(0, 48, WHOLE).note(2 * WHOLE, 48, WHOLE);  // measures 1 and 3
    const WriterRun run = convert(dir, smf, {"-m"});
    ASSERT_EQ(run.status, NO_ERROR);
    // The double slash appears only where both voices have notes. A silent voice is left out
    // entirely, with no rest in its place.
    EXPECT_EQ(measuresOf(run.output),
              "%========== meas 001 (MIDI:001) ==========%\nc03 // d44 d44 d44 d44  \n\n"
              "%========== meas 002 (MIDI:002) ==========%\nd44 d44 d44 d44  \n\n"
              "%========== meas 003 (MIDI:003) ==========%\nc03  \n\n");
}

// The two files form one running list of six entries, dealt out staff by staff. Two staves use one
// to four in the unwritten measures 1 and 2, so measure 3 gets five and six, and measure 4 finds
// the list used up.
TEST(MtxWriter, UsesOneLyricsEntryPerStaffAndMeasureFromMeasureOne) {
    TempDir dir;
    test::writeFile(dir.file("first.txt"), "one\ntwo\nthree\nfour\n");
    test::writeFile(dir.file("second.txt"), "five\nsix\n");
    SmfBuilder smf(960);
    smf.track().name("Duo").timeSignature(0, 4, 2);
    auto& upper = smf.track().name("S");
    std::uint32_t start = 0;
    // A different key in each measure shows in the output which measure was written: 67 gives the
    // g44 of measure 3.
    for (const int key : {62, 64, 67, 69}) {
        repeatNote(upper, start, QUARTER, key, 4);
        start += WHOLE;
    }
    test::notes(smf.track().name("A"), 0, WHOLE, {50, 52, 55, 57});
    const WriterRun run =
        convert(dir, smf, {"3", "-m", "--mtxlyr=" + dir.file("first.txt"), "--mtxlyr=" + dir.file("second.txt")});
    ASSERT_EQ(run.status, NO_ERROR) << run.console;
    EXPECT_EQ(measuresOf(run.output),
              "%========== meas 001 (MIDI:003) ==========%\ng44 g44 g44 g44 \nL: five\ng03 \nL: six\n\n"
              "%========== meas 002 (MIDI:004) ==========%\na44 a44 a44 a44 \na03 \n\n");
}

// The blank line is the second entry and the indented one the third, so the lower staff of measure
// 1 and the upper staff of measure 2 go without lyrics. The dollar sign at the end of a line keeps
// the next line in the same entry, which is why the lower staff of measure 2 gets two L lines.
TEST(MtxWriter, SkipsLyricsEntriesThatBeginWithWhiteSpaceButUsesTheirPlace) {
    TempDir dir;
    test::writeFile(dir.file("lyrics.txt"), "one\n\n  two\nthree$\nfour\n");
    SmfBuilder smf(960);
    smf.track().name("Duo").timeSignature(0, 4, 2);
    repeatNote(smf.track().name("S"), 0, QUARTER, 62, 12);
    repeatNote(smf.track().name("A"), 0, WHOLE, 50, 3);
    const WriterRun run = convert(dir, smf, {"-m", "--mtxlyr=" + dir.file("lyrics.txt")});
    ASSERT_EQ(run.status, NO_ERROR) << run.console;
    EXPECT_EQ(measuresOf(run.output),
              "%========== meas 001 (MIDI:001) ==========%\nd44 d44 d44 d44 \nL: one\nd03 \n\n"
              "%========== meas 002 (MIDI:002) ==========%\nd44 d44 d44 d44 \nd03 \nL: three\nL: four\n\n"
              "%========== meas 003 (MIDI:003) ==========%\nd44 d44 d44 d44 \nd03 \n\n");
}

TEST(MtxWriter, StopsWhenALyricsFileCannotBeOpened) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Solo").timeSignature(0, 4, 2);
    smf.track().name("Voice").note(0, 69, WHOLE);
    const WriterRun run = convert(dir, smf, {"-m", "--mtxlyr=" + dir.file("missing.txt")});
    EXPECT_EQ(run.status, FILE_CANNOT_OPEN);
}

}  // namespace
}  // namespace stavix

namespace stavix {
namespace {

// A two-voice staff of dense chords over a chord of fourteen notes held
// through the measure: the measure is segmented anew with its bars as
// measures, where every held note takes a tie at each bar line, more than
// the bars were planned with; such a bar is halved and the tracks segmented
// once more, so that no line is longer than prepmx reads.
TEST(MtxWriter, HalvesABarThatCameOutTooLongWhenSegmentedAnew) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().timeSignature(0, 4, 2).keySignature(0, 0);
    auto& upper = smf.track().name("Piano R+");
    for (std::uint32_t i = 0; i < 32; ++i) {
        // Steps of 5 within 12 visit all twelve values before one returns, so neighbouring chords
        // never have the same root. The roots run from 72 to 83, well above the held notes.
        const int root = 72 + static_cast<int>(i * 5 % 12);
        for (const int step : {0, 4, 7}) upper.note(i * WHOLE / 32, root + step, WHOLE / 32);
    }
    // Both voices hold a single note in measure 2, so only measure 1 is too long and the warning
    // can count exactly one.
    upper.note(WHOLE, 72, WHOLE);
    auto& lower = smf.track().name("Piano L+");
    // The keys run from 30 to 56 in steps of two. None of these notes ends inside the measure, so
    // every bar line put into it cuts all fourteen.
    for (int k = 0; k < 14; ++k) lower.note(0, 30 + 2 * k, WHOLE);
    lower.note(WHOLE, 48, WHOLE);
    const test::WriterRun run = convert(dir, smf, {"-m"});
    ASSERT_EQ(run.status, NO_ERROR) << run.console;
    std::size_t longest = 0;
    // Measures the longest line without its line break. A last line that has no break ends at the
    // end of the text.
    for (std::size_t at = 0, next = 0; at < run.output.size(); at = next + 1) {
        next = run.output.find('\n', at);
        if (next == std::string::npos) next = run.output.size();
        longest = std::max(longest, next - at);
    }
    EXPECT_LE(longest, 254U) << run.output;
    // This text would show that a line stayed too long. Its absence and the warning about several
    // bars together prove that the measure was divided and that the result fits.
    EXPECT_EQ(run.warnings.find("prepmx reads 254)"), std::string::npos) << run.warnings;
    EXPECT_NE(run.warnings.find("writes 1 measure as several bars"), std::string::npos) << run.warnings;
}

}  // namespace
}  // namespace stavix
