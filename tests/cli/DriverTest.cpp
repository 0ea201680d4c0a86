/*
 * Runs whole conversions in a temporary folder and compares the returned status, the console text
 * and the written file with what is expected. The fixture builds small MIDI files, either through
 * the SMF builder for sound music or byte by byte for broken chunks, calls runConversion with the
 * words of a command line and hands back an Outcome without the banner. The groups follow the
 * course of a run: help texts, file names and options, the measure range, the notation options,
 * then the stops in the reader and the writer. The hint test at the end uses the shared convert
 * helper instead, since it looks at the warnings as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Driver.h"
#include "base/Status.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"
#include "writer/WriterRun.h"

namespace stavix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The expected text comes from the same function that the program uses, so these tests check which
// text is shown, and its wording is not repeated here.
std::string usageText() {
    std::ostringstream text;
    printUsage(text);
    return text.str();
}

std::string licenceText() {
    std::ostringstream text;
    printLicense(text);
    return text.str();
}

// The console of one run as the program shows it: the stop message follows a failure.
struct Outcome {
    // The status is the one that runConversion returned; the stop message in the console is
    // derived from it.
    Status status;
    std::string console;  // without the banner
};

class DriverTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the tests do not share this folder.
    // Within one test, repeated runs do share it and overwrite each other's output.
    test::TempDir dir;

    // Runs "stavix" with the given words and checks and removes the banner.
    Outcome run(const std::vector<std::string>& words) {
        // The program word has to be there because it takes the first place among the positionals;
        // without it the song would be taken for the program.
        std::vector<std::string> line{"stavix"};
        line.insert(line.end(), words.begin(), words.end());
        std::ostringstream console;
        const Status status = runConversion(line, console);
        // runConversion returns a failure without printing the stop message. It is added here so
        // that tests can compare the complete console of a failed run.
        if (status != NO_ERROR) printStopMessage(console, status);
        const std::string text = console.str();
        static const std::regex banner(
            "This is stavix, version 0\\.0\\.0 <[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}>\n\n");
        std::smatch match;
        // The flag match_continuous lets the banner match only at the very start; a plain search
        // would also accept one further down and then cut the wrong characters.
        if (!std::regex_search(text, match, banner, std::regex_constants::match_continuous)) {
            // ADD_FAILURE marks the test as failed but goes on, so the full text is returned and
            // the later comparisons still show what was printed.
            ADD_FAILURE() << "no banner at the start of:\n" << text;
            return {status, text};
        }
        return {status, text.substr(static_cast<std::size_t>(match.length(0)))};
    }

    // The file word of a song in the temporary folder (without extension).
    [[nodiscard]] std::string song(const std::string& name = "song") const { return dir.file(name); }

    void writeBytes(const std::string& path, const Bytes& bytes) const {
        test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    }

    // A C major scale of eight quarter notes in 4/4.
    void writeScale(const std::string& path, int division = 480) const {
        // Onsets and lengths are multiples of the division, so the music is the same at every
        // division: eight quarters, two measures of 4/4. The 2 in the time signature is the
        // exponent of the denominator, 2^2 = 4.
        test::SmfBuilder builder(division);
        builder.track().timeSignature(0, 4, 2).keySignature(0, 0);
        test::TrackBuilder& piano = builder.track().name("Piano");
        const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
        for (int i = 0; i < 8; ++i) piano.note(static_cast<std::uint32_t>(i * division), keys[i], division);
        builder.writeTo(path);
    }

    // Ten measures of 4/4 with one whole note each.
    void writeTenMeasures(const std::string& path) const {
        test::SmfBuilder builder(480);
        builder.track().timeSignature(0, 4, 2).keySignature(0, 0);
        test::TrackBuilder& piano = builder.track().name("Piano");
        // A measure of 4/4 at division 480 has 4 x 480 = 1920 ticks, so each note fills its
        // measure and the piece ends exactly on the last bar line.
        for (std::uint32_t m = 0; m < 10; ++m) piano.note(m * 1920, 60 + static_cast<int>(m), 1920);
        builder.writeTo(path);
    }

    // A header and the given track chunk bodies, written as they stand.
    void writeChunks(const std::string& path, std::uint16_t format, std::uint16_t tracks,
                     const std::vector<Bytes>& bodies) const {
        // The numbers of the header are stored high byte first, and the last two bytes give the
        // division, 0x01E0 = 480. The track count is written as passed and need not agree with the
        // number of bodies, which is how a test makes a file that promises more tracks than it
        // has.
        Bytes bytes{'M',
                    'T',
                    'h',
                    'd',
                    0,
                    0,
                    0,
                    6,
                    static_cast<std::uint8_t>(format >> 8),
                    static_cast<std::uint8_t>(format),
                    static_cast<std::uint8_t>(tracks >> 8),
                    static_cast<std::uint8_t>(tracks),
                    0x01,
                    0xE0};
        // The length in front of each body is its true size. A test that needs a wrong length or a
        // wrong chunk name has to put its bytes together itself.
        for (const Bytes& body : bodies) {
            const auto n = static_cast<std::uint32_t>(body.size());
            bytes.insert(bytes.end(),
                         {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
            bytes.insert(bytes.end(), body.begin(), body.end());
        }
        writeBytes(path, bytes);
    }

    // The "Start measure" and "Stop measure" lines of a run of the ten-measure piece.
    std::string rangeOf(const std::vector<std::string>& options) {
        // The piece is written anew on each call, and the song comes before the other words, so
        // the first plain number among them is the start measure and the second the end measure.
        writeTenMeasures(song() + ".mid");
        std::vector<std::string> words{song()};
        words.insert(words.end(), options.begin(), options.end());
        const Outcome r = run(words);
        EXPECT_EQ(r.status, NO_ERROR) << r.console;
        const std::size_t at = r.console.find("Start measure: ");
        // Returning the whole console makes the failed comparison in the caller show what the run
        // printed instead of a range.
        if (at == std::string::npos) return "(no range)\n" + r.console;
        const std::size_t stop = r.console.find('\n', r.console.find("Stop measure : ", at));
        return r.console.substr(at, stop + 1 - at);
    }
};

// A complete body of 12 bytes with a 4/4 time signature and an end of track. Its size matters: the
// tests that write the chunk header by hand give its length as 12.
const Bytes CONDUCTOR{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00};
// The smallest useful note track, with its end of track, for tests in which the fault lies
// elsewhere or the file has to be accepted.
const Bytes ONE_NOTE{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};

// ---- help, licence and usage

TEST_F(DriverTest, NoWordsShowTheUsage) {
    // With the program word alone there is no file name. That counts as a question for help and
    // not as an error, so the status is NO_ERROR.
    const Outcome r = run({});
    EXPECT_EQ(r.status, NO_ERROR);
    EXPECT_EQ(r.console, usageText());
}

// The first of the two options in word order wins, wherever the file name stands and whatever
// other options come before it. The input name is missing on purpose: had the run gone on to open
// it, the status would be FILE_CANNOT_OPEN and the console would begin with the input line.
TEST_F(DriverTest, HelpAndLicenceComeFirstAndOpenNoFile) {
    const std::string missing = song("missing");
    EXPECT_EQ(run({"-L", "-h", missing}).console, licenceText());
    EXPECT_EQ(run({"-h", "-L", missing}).console, usageText());
    EXPECT_EQ(run({missing, "-h"}).console, usageText());
    EXPECT_EQ(run({missing, "--help"}).console, usageText());
    EXPECT_EQ(run({missing, "--license", "-h"}).console, licenceText());
    EXPECT_EQ(run({"-m", "-s3", "-L", missing}).console, licenceText());
    for (const auto& words : {std::vector<std::string>{"-L", "-h", missing}, {"-h", "-L", missing}}) {
        EXPECT_EQ(run(words).status, NO_ERROR);
    }
    EXPECT_FALSE(std::filesystem::exists(missing + ".pmx"));
}

TEST_F(DriverTest, HelpAndLicenceMustBeWholeWords) {
    // "-hx", "-help" and "-Lx" are no options: the run goes on and fails on the missing file
    const std::string missing = song("missing");
    // The list holds longer, shorter and misspelled forms and the wrong case. Each of them has to
    // be passed over as an unknown option, so that the missing file is what stops the run.
    for (const char* word : {"-hx", "-help", "--h", "-Lx", "--licence", "-H", "-l"}) {
        const Outcome r = run({word, missing});
        EXPECT_EQ(r.status, FILE_CANNOT_OPEN) << word;
        EXPECT_EQ(r.console, "Input filename : " + missing + ".mid\nemergency stopped; code=1 (can't open)\n") << word;
    }
}

// Options do not count as a file name, not even unknown ones such as "-x". No stop message
// appears, since the status is that of a good run.
TEST_F(DriverTest, OptionsWithoutAFileNameShowTheUsage) {
    for (const auto& words : {std::vector<std::string>{"-m"}, {"-s3", "-e5"}, {"--nonumtie", "--mtx"}, {"-x"}}) {
        const Outcome r = run(words);
        EXPECT_EQ(r.status, NO_ERROR) << words[0];
        EXPECT_EQ(r.console, usageText()) << words[0];
    }
}

// ---- a whole run

TEST_F(DriverTest, ConvertsACMajorScale) {
    // The exact text also fixes the order of the work: all tracks are read before the output is
    // named, and the header comes before the measures. The conductor is read and imported like the
    // other tracks, and is left out of the output because it has no notes. Eight quarters of 4/4
    // give the stop measure 2.
    writeScale(song() + ".mid");
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, NO_ERROR);
    EXPECT_EQ(r.console, "Input filename : " + song() +
                             ".mid\n"
                             "Reading conductor track 0 (meter)...\n"
                             "Reading conductor track 0 (key)...\n"
                             "Reading track 00... 0 note events found.\n"
                             "Reading track 01... 8 note events found.\n"
                             "Output filename : " +
                             song() +
                             ".pmx\n"
                             "Start measure: 1\n"
                             "Stop measure : 2\n"
                             "Importing track 00 (0)... ... ok ...(no note: omit PMX output)\n"
                             "Importing track 01 (0)... ... ok ...Piano \n"
                             "Writing PMX header... \n"
                             "Writing measures... [1] [2] \n"
                             "Completed.\n");
    EXPECT_TRUE(std::filesystem::exists(song() + ".pmx"));
}

TEST_F(DriverTest, TrackLinesShowNameShareMarkAndArpeggioMode) {
    // Four marks are told apart here. A name ending in "*" gives the share mark and one ending in
    // "+" share and polyphonic, and program 25 turns on the arpeggio mode. "Empty" has that
    // program too but no notes, so it is omitted and its name is not shown. The last track has
    // notes but no name. All five keep their numbers, so an omitted track does not move those
    // after it.
    test::SmfBuilder builder(480);
    builder.track().name("Title").timeSignature(0, 4, 2).keySignature(0, 0);
    builder.track().name("Guitar*").program(0, 25).note(0, 60, 1920);
    builder.track().name("Piano+").note(0, 64, 1920);
    builder.track().name("Empty").program(0, 25);
    builder.track().note(0, 48, 1920);
    builder.writeTo(song() + ".mid");
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, NO_ERROR);
    EXPECT_NE(r.console.find("Importing track 00 (0)... ... ok ...(no note: omit PMX output)\n"
                             "Importing track 01 (0)... ... ok ...Guitar* (share) (guitar arpeggio mode) \n"
                             "Importing track 02 (0)... ... ok ...Piano+ (share, polyphonic) \n"
                             "Importing track 03 (0)... ... ok ...(no note: omit PMX output)\n"
                             "Importing track 04 (0)... ... ok ...(noname) \n"
                             "Writing PMX header... \n"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("Reading track 03... 0 note events found.\n"
                             "Reading track 04... 1 note events found.\n"),
              std::string::npos)
        << r.console;
}

// The extension of the input is kept in the case in which it was typed, which matters on file
// systems that tell "MID" from "mid". The output gets its own extension in its place.
TEST_F(DriverTest, TheFileNameIsTakenAsTyped) {
    writeScale(song() + ".MID");
    const Outcome r = run({song() + ".MID"});
    EXPECT_EQ(r.status, NO_ERROR) << r.console;
    EXPECT_EQ(r.console.rfind("Input filename : " + song() + ".MID\n", 0), 0u) << r.console;
    EXPECT_NE(r.console.find("Output filename : " + song() + ".pmx\n"), std::string::npos) << r.console;
    EXPECT_TRUE(std::filesystem::exists(song() + ".pmx"));
}

// The dot in "dir.x" must not pass for an extension. If it did, ".mid" would not be added and the
// output name would be cut inside the folder.
TEST_F(DriverTest, AFolderWithADotGetsMidAppendedToTheFileName) {
    std::filesystem::create_directory(dir.path() / "dir.x");
    const std::string word = dir.file("dir.x/song");
    writeScale(word + ".mid");
    const Outcome r = run({word});
    EXPECT_EQ(r.status, NO_ERROR) << r.console;
    EXPECT_EQ(r.console.rfind("Input filename : " + word + ".mid\n", 0), 0u) << r.console;
    EXPECT_NE(r.console.find("Output filename : " + word + ".pmx\n"), std::string::npos) << r.console;
}

// The format option is compared as a whole word, unlike "-s" or "--nonumtie". A near miss such as
// "-mtx" is no error: the run goes through and writes PMX, and the output name is the visible sign
// of it.
TEST_F(DriverTest, MtxModeNeedsAnExactOption) {
    writeScale(song() + ".mid");
    for (const char* word : {"-m", "--mtx"}) {
        const Outcome r = run({song(), word});
        EXPECT_EQ(r.status, NO_ERROR) << word;
        EXPECT_NE(r.console.find("Output filename : " + song() + ".mtx\n"), std::string::npos) << word;
        EXPECT_NE(r.console.find("Writing M-Tx header... \n"), std::string::npos) << word;
    }
    for (const char* word : {"-mtx", "--mtxX", "-M", "--m", "-mx"}) {
        const Outcome r = run({song(), word});
        EXPECT_EQ(r.status, NO_ERROR) << word;
        EXPECT_NE(r.console.find("Output filename : " + song() + ".pmx\n"), std::string::npos) << word;
        EXPECT_NE(r.console.find("Writing PMX header... \n"), std::string::npos) << word;
    }
}

// Option words in front of the song do not take its place as the first positional, and none of
// them, not even the lone dash, leaves a trace in the console.
TEST_F(DriverTest, UnknownOptionsAreIgnoredSilently) {
    writeScale(song() + ".mid");
    const Outcome plain = run({song()});
    const Outcome odd = run({"-x", song(), "--foo=3", "-", "-mtx", "--nonum"});
    EXPECT_EQ(odd.status, NO_ERROR);
    EXPECT_EQ(odd.console, plain.console);
}

// The lines follow the words, after the input name and before the first track is read. Both styles
// are printed although the later one replaces the earlier. The lyrics file is empty but exists,
// because a missing one would stop the run.
TEST_F(DriverTest, StyleAndLyricsNamesArePrintedInWordOrder) {
    writeScale(song() + ".mid");
    const std::string lyrics = dir.file("lyrics.txt");
    test::writeFile(lyrics, "");
    const Outcome r = run({"--mtxstyle=S1", song(), "--mtxlyr=" + lyrics, "-m", "--mtxstyle=S2"});
    EXPECT_EQ(r.status, NO_ERROR) << r.console;
    EXPECT_EQ(r.console.rfind("Input filename : " + song() +
                                  ".mid\n"
                                  "M-Tx Style : S1\n"
                                  "Lyrics filename : " +
                                  lyrics +
                                  "\n"
                                  "M-Tx Style : S2\n"
                                  "Reading conductor track 0 (meter)...\n",
                              0),
              0u)
        << r.console;
}

// ---- measure range

TEST_F(DriverTest, PositionalMeasures) {
    // A number may stand as the shell would pass a quoted word: " 4x" begins with a blank, so it
    // is a positional, and number reading then skips the blank and stops at the x.
    EXPECT_EQ(rangeOf({}), "Start measure: 1\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"3"}), "Start measure: 3\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"2", "9"}), "Start measure: 2\nStop measure : 9\n");
    EXPECT_EQ(rangeOf({"2", "9", "5", "1"}), "Start measure: 2\nStop measure : 9\n");  // further words ignored
    EXPECT_EQ(rangeOf({" 4x", "+8"}), "Start measure: 4\nStop measure : 8\n");
}

// Position does not decide between the two kinds of words: "-s7" wins both before and after the
// "3". An option replaces its own end of the range and leaves the other as the positional set it.
TEST_F(DriverTest, OptionsOverridePositionalMeasures) {
    EXPECT_EQ(rangeOf({"3", "-s7"}), "Start measure: 7\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"-s7", "3"}), "Start measure: 7\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"2", "5", "-e8"}), "Start measure: 2\nStop measure : 8\n");
    EXPECT_EQ(rangeOf({"2", "5", "--end-measure=7"}), "Start measure: 2\nStop measure : 7\n");
    EXPECT_EQ(rangeOf({"2", "--start-measure=6"}), "Start measure: 6\nStop measure : 10\n");
}

// The short and the long form write to the same setting, so they override each other like two
// words of one form. The rows run in both directions, which rules out that the larger number or
// one of the forms wins.
TEST_F(DriverTest, TheLaterOfTwoOptionsWins) {
    EXPECT_EQ(rangeOf({"-s3", "-s5"}), "Start measure: 5\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"-s5", "-s3"}), "Start measure: 3\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"--start-measure=5", "-s2"}), "Start measure: 2\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"-s2", "--start-measure=5"}), "Start measure: 5\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"-e4", "--end-measure=6"}), "Start measure: 1\nStop measure : 6\n");
    EXPECT_EQ(rangeOf({"--end-measure=6", "-e4"}), "Start measure: 1\nStop measure : 4\n");
}

TEST_F(DriverTest, LongOptionsSetOnlyTheirOwnSetting) {
    EXPECT_EQ(rangeOf({"--start-measure=5"}), "Start measure: 5\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"--end-measure=5"}), "Start measure: 1\nStop measure : 5\n");
    EXPECT_EQ(rangeOf({"-s4", "-e8"}), "Start measure: 4\nStop measure : 8\n");
}

// What follows "-s" or "-e" is read as a number, and text without leading digits gives 0. In
// "-start=7" the rest is "tart=7", so the 7 is not reached. A start of 0 is raised to 1, but an
// end of 0 stays 0, as the first row shows.
TEST_F(DriverTest, ShortOptionsArePrefixesAndTheirNumbersFollowDirectly) {
    EXPECT_EQ(rangeOf({"-s", "-e"}), "Start measure: 1\nStop measure : 0\n");  // both 0; the start raised to 1
    EXPECT_EQ(rangeOf({"5", "-s"}), "Start measure: 1\nStop measure : 10\n");  // 0, raised to 1
    EXPECT_EQ(rangeOf({"5", "-sx"}), "Start measure: 1\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"-s+6"}), "Start measure: 6\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"-start=7"}), "Start measure: 1\nStop measure : 10\n");  // "-s" with no digits after it
    EXPECT_EQ(rangeOf({"-e7x"}), "Start measure: 1\nStop measure : 7\n");
}

TEST_F(DriverTest, TheRangeIsSettledAgainstThePiece) {
    // The end is first lowered to the last measure of the piece; then a start that is not below
    // the end becomes the end minus 1. So "10 4" gives 3 to 4 and "5 5" gives 4 to 5. For "20" the
    // end is 10 and the start 9.
    EXPECT_EQ(rangeOf({"10", "4"}), "Start measure: 3\nStop measure : 4\n");
    EXPECT_EQ(rangeOf({"5", "5"}), "Start measure: 4\nStop measure : 5\n");
    EXPECT_EQ(rangeOf({"20"}), "Start measure: 9\nStop measure : 10\n");
    EXPECT_EQ(rangeOf({"1", "99"}), "Start measure: 1\nStop measure : 10\n");
    // "-5" is an option word that matches nothing, not a number
    EXPECT_EQ(rangeOf({"-5", "2147483647"}), "Start measure: 9\nStop measure : 10\n");
    // The number saturates at the largest 32-bit value before the range is settled, so it ends
    // like any other start beyond the piece.
    EXPECT_EQ(rangeOf({"-s99999999999"}), "Start measure: 9\nStop measure : 10\n");
}

// The start measure limits what is shown, and the numbers are those of the piece: the first one
// shown is [8], not [1].
TEST_F(DriverTest, MeasuresBeforeTheStartAreWorkedThroughButNotShown) {
    writeTenMeasures(song() + ".mid");
    const Outcome r = run({song(), "8"});
    EXPECT_EQ(r.status, NO_ERROR);
    EXPECT_NE(r.console.find("Writing measures... [8] [9] [10] \nCompleted.\n"), std::string::npos) << r.console;
}

// The last measure of the piece is the last one that begins before some track's end.
class DriverRangeTest : public DriverTest {
public:
    // The note ends after 480 ticks, well before the track does, so the tick of the end-of-track
    // event decides the result. Returning the console when the line is missing makes the failed
    // comparison readable.
    std::string stopOf(int numerator, int exponent, std::uint32_t endTicks) {
        test::SmfBuilder builder(960);  // division 960: file ticks are ticks
        builder.track().timeSignature(0, numerator, exponent).keySignature(0, 0);
        builder.track().name("Piano").note(0, 60, 480).end(endTicks);
        builder.writeTo(song() + ".mid");
        const Outcome r = run({song()});
        EXPECT_EQ(r.status, NO_ERROR) << r.console;
        const std::size_t at = r.console.find("Stop measure : ");
        return at == std::string::npos ? r.console : r.console.substr(at, r.console.find('\n', at) + 1 - at);
    }
};

// A 4/4 measure has 3840 ticks, so measure 5 begins at 15360. An end at 15360 does not open it,
// since the measure has to begin before the end; one tick more, 15361, does.
TEST_F(DriverRangeTest, AnEndOnTheBarLineBelongsToTheMeasureBefore) {
    EXPECT_EQ(stopOf(4, 2, 4 * 3840), "Stop measure : 4\n");
    EXPECT_EQ(stopOf(4, 2, 4 * 3840 + 1), "Stop measure : 5\n");
    EXPECT_EQ(stopOf(4, 2, 4 * 3840 - 1), "Stop measure : 4\n");
}

// The exponent 3 stands for eighths, 2^3 = 8, and three eighths of 480 ticks make the 1440.
TEST_F(DriverRangeTest, ThreeEightEndingOnItsFirstBarLineHasOneMeasure) {
    // 1440 is the bar line after measure 1: no empty second measure
    EXPECT_EQ(stopOf(3, 3, 1440), "Stop measure : 1\n");
}

// A 2/2 measure is as long as one of 4/4, 2 x 1920 = 3840 ticks. The piece ends at 16320, a
// quarter of the way into measure 5, and a measure that is only partly filled counts in full.
TEST_F(DriverRangeTest, TwoTwoEndingAQuarterIntoMeasureFiveKeepsMeasureFive) {
    // measure 5 begins at 4 x 3840, before the end: its music is written
    EXPECT_EQ(stopOf(2, 1, 4 * 3840 + 960), "Stop measure : 5\n");
}

// ---- ties

TEST_F(DriverTest, NonumtieIsAPrefixOption) {
    // The second note sounds from 960 to 2880 and so crosses the bar line at 1920. It has to be
    // written as two tied notes, which gives the tie that this test looks for.
    test::SmfBuilder builder(480);
    builder.track().timeSignature(0, 4, 2).keySignature(0, 0);
    builder.track().name("Piano").note(0, 60, 960).note(960, 62, 1920).note(2880, 64, 960);
    builder.writeTo(song() + ".mid");
    const std::string output = song() + ".pmx";

    // the measures of the output file, after the header
    const auto measures = [&output] {
        // The header is cut off so that the search for tie marks sees the music alone. Without the
        // marker line the whole text is returned, and the failure message then shows it.
        const std::string text = test::readFile(output);
        const std::size_t at = text.find("%========== meas 001");
        return at == std::string::npos ? text : text.substr(at);
    };

    ASSERT_EQ(run({song()}).status, NO_ERROR);
    const std::string numbered = measures();
    EXPECT_NE(numbered.find(" s1"), std::string::npos) << numbered;
    EXPECT_EQ(numbered.find(" ( "), std::string::npos) << numbered;
    // Whatever follows the prefix is ignored, so "--nonumtie=1" turns the numbered ties off just
    // like the bare word.
    for (const char* word : {"--nonumtie", "--nonumtieX", "--nonumtie=1"}) {
        ASSERT_EQ(run({song(), word}).status, NO_ERROR);
        const std::string plain = measures();
        EXPECT_NE(plain.find(" ( "), std::string::npos) << word << "\n" << plain;
        EXPECT_EQ(plain.find(" s1"), std::string::npos) << word << "\n" << plain;
    }
    for (const char* word : {"--nonumti", "-nonumtie", "--numtie"}) {
        ASSERT_EQ(run({song(), word}).status, NO_ERROR);
        // Equality with the first output shows more than the presence of " s1": an unmatched word
        // changes nothing in the music.
        EXPECT_EQ(measures(), numbered) << word;
    }
}

// The measures of a run's output file, after the header.
std::string measuresOf(const std::string& output) {
    const std::string text = test::readFile(output);
    const std::size_t at = text.find("%========== meas 001");
    return at == std::string::npos ? text : text.substr(at);
}

// pmxab opens no file whose name before ".pmx" is longer than 43 characters:
// a score goes under a name cut to 40 (its parts add "-N"), without a trailing
// dash; a plain conversion keeps the name.
TEST_F(DriverTest, AScoreGetsAFileNameThatPmxabOpens) {
    // The stem "aaa...-and-more-and-more" has 39 + 18 = 57 characters; the cut to 40 ends in its
    // first dash, which is dropped, so 39 remain. The fourth row shows that M-Tx output is cut in
    // the same way, the last that the cut depends on --score and not on the length alone.
    struct Case {
        std::string stem;
        std::vector<std::string> words;
        std::string written;
    } const cases[] = {
        {std::string(43, 'a'), {"--score"}, std::string(43, 'a') + ".pmx"},
        {std::string(44, 'a'), {"--score"}, std::string(40, 'a') + ".pmx"},
        {std::string(39, 'a') + "-and-more-and-more", {"--score"}, std::string(39, 'a') + ".pmx"},
        {std::string(44, 'a'), {"--score", "-m"}, std::string(40, 'a') + ".mtx"},
        {std::string(44, 'a'), {}, std::string(44, 'a') + ".pmx"},
    };
    for (const Case& c : cases) {
        // The input keeps its long name on disk; only the name of the output is cut. The expected
        // file is therefore looked up under a name other than that of the song.
        writeScale(song(c.stem) + ".mid");
        std::vector<std::string> words{song(c.stem)};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const Outcome outcome = run(words);
        ASSERT_EQ(outcome.status, NO_ERROR) << c.stem;
        EXPECT_NE(outcome.console.find("Output filename : " + dir.file(c.written) + "\n"), std::string::npos)
            << outcome.console;
        EXPECT_TRUE(std::filesystem::exists(dir.file(c.written))) << c.written;
    }
}

TEST_F(DriverTest, QuantizeTakesAGridOrChoosesOne) {
    test::SmfBuilder builder(480);
    builder.track().timeSignature(0, 4, 2).keySignature(0, 0);
    // A played triplet, a gated quarter and a note a few ticks late.
    builder.track().name("Piano").note(4, 60, 150).note(163, 62, 150).note(322, 64, 150).note(480, 65, 470)
        .note(965, 67, 900);
    builder.writeTo(song() + ".mid");
    const std::string output = song() + ".pmx";

    const Outcome plain = run({song()});
    ASSERT_EQ(plain.status, NO_ERROR);
    const std::string unquantized = measuresOf(output);
    const Outcome chosen = run({song(), "--quantize"});
    ASSERT_EQ(chosen.status, NO_ERROR);
    // The console shows the notes as read (the measure pass notes the triplets that it writes).
    const auto reading = [](const std::string& console) { return console.substr(0, console.find("Writing measures")); };
    // Quantizing must leave the lines up to the measures as they were, so the console keeps
    // reporting the notes of the file, not the moved ones.
    EXPECT_EQ(reading(chosen.console), reading(plain.console));
    EXPECT_NE(measuresOf(output), unquantized);
    EXPECT_EQ(measuresOf(output), "%========== meas 001 (MIDI:001) ==========%\nc44x3 d4 e4 f44 g24 /\n\n");
    // A sixteenth is 120 ticks at this division. The onsets 4, 163 and 322 go to 0, 120 and 360,
    // the last because 322 is nearer to 360 than to 240. The lengths up to the next onset are then
    // a sixteenth, an eighth and a sixteenth, so the grid without triplets loses the played
    // triplet that the free choice above finds.
    ASSERT_EQ(run({song(), "--quantize=16"}).status, NO_ERROR);
    EXPECT_EQ(measuresOf(output), "%========== meas 001 (MIDI:001) ==========%\nc14 d84 e14 f44 g24 /\n\n");
    // The later of two quantize options wins; one whose grid cannot be read matches nothing.
    ASSERT_EQ(run({song(), "--quantize=16", "--quantize"}).status, NO_ERROR);
    EXPECT_EQ(measuresOf(output), "%========== meas 001 (MIDI:001) ==========%\nc44x3 d4 e4 f44 g24 /\n\n");
    // A grid that is not understood makes the option count as absent: the run does not stop, and
    // neither does it fall back to a grid of its own choice. The last word shows that a trailing
    // comma spoils a grid that would be readable without it.
    for (const char* word : {"--quantize=12", "--quantize=", "--quantizeX", "-quantize", "--quantize=16,"}) {
        const Outcome ignored = run({song(), word});
        ASSERT_EQ(ignored.status, NO_ERROR) << word;
        EXPECT_EQ(ignored.console, plain.console) << word;
        EXPECT_EQ(measuresOf(output), unquantized) << word;
    }
}

TEST_F(DriverTest, OverlapsAreTrimmedOnlyWhenAsked) {
    test::SmfBuilder builder(480);
    builder.track().timeSignature(0, 4, 2).keySignature(0, 0);
    // Legato quarters, each sounding an eighth into the next; a held bass under them.
    test::TrackBuilder& piano = builder.track().name("Piano");
    // Each of the first three notes lasts 720 ticks while the next begins after 480, an overlap of
    // 240. The last one fills the measure exactly, so it has nothing to trim.
    piano.note(0, 60, 720).note(480, 62, 720).note(960, 64, 720).note(1440, 65, 480);
    builder.track().name("Bass").note(0, 36, 1920);
    builder.writeTo(song() + ".mid");
    const std::string output = song() + ".pmx";

    ASSERT_EQ(run({song(), "--quantize"}).status, NO_ERROR);
    const std::string quantized = measuresOf(output);
    // Quantizing alone keeps the overlap, because its ends already lie on the grid, and the
    // overlapping notes then need ties.
    EXPECT_NE(quantized.find(" s1"), std::string::npos) << quantized;
    const Outcome trimmed = run({song(), "--quantize", "--trim-overlaps"});
    ASSERT_EQ(trimmed.status, NO_ERROR);
    // The whole note of the bass stays whole: it is in a track of its own, and the onsets of the
    // piano do not cut it. The first line of music is the bass and the second the piano.
    EXPECT_EQ(measuresOf(output), "%========== meas 001 (MIDI:001) ==========%\nc02 /\nc44 d44 e44 f44 /\n\n");
    // The same text shows that --score includes both steps, the quantizer and the trimming.
    ASSERT_EQ(run({song(), "--score"}).status, NO_ERROR);
    EXPECT_EQ(measuresOf(output), "%========== meas 001 (MIDI:001) ==========%\nc02 /\nc44 d44 e44 f44 /\n\n");
    for (const char* word : {"--trim-overlap", "--trim-overlapsX", "--trim-overlaps=1"}) {
        ASSERT_EQ(run({song(), "--quantize", word}).status, NO_ERROR);
        EXPECT_EQ(measuresOf(output), quantized) << word;
    }
}

TEST_F(DriverTest, AHeldBassAndAMovingLineAreTwoVoicesOnlyWhenAsked) {
    test::SmfBuilder builder(480);
    builder.track().timeSignature(0, 4, 2).keySignature(0, 0);
    // Two measures of a whole-note bass under quarters, in one track, and a closing whole note.
    test::TrackBuilder& piano = builder.track().name("Piano");
    // Each bar puts key 48 for 1920 ticks under the keys 64 to 67 as quarters. All notes are in
    // one track, so only the --voices option can separate the held note from the line.
    for (const std::int32_t bar : {0, 1920}) {
        piano.note(bar, 48, 1920);
        for (std::int32_t q = 0; q < 4; ++q) piano.note(bar + q * 480, 64 + q, 480);
    }
    piano.note(3840, 60, 1920);
    builder.writeTo(song() + ".mid");
    const std::string output = song() + ".pmx";

    ASSERT_EQ(run({song(), "--quantize"}).status, NO_ERROR);
    const std::string oneVoice = measuresOf(output);
    // In one voice the bass has to be split at every new quarter and tied, which is where the
    // numbered ties come from.
    EXPECT_NE(oneVoice.find(" s1"), std::string::npos) << oneVoice;
    EXPECT_NE(oneVoice.find(" fn4"), std::string::npos) << oneVoice;  // the F of the bar after an F sharp, as in one voice
    const Outcome voiced = run({song(), "--quantize", "--voices"});
    ASSERT_EQ(voiced.status, NO_ERROR);
    // The lower voice before "//", the upper after it, on one staff.
    EXPECT_EQ(measuresOf(output),
              "%========== meas 001 (MIDI:001) ==========%\nc03 //\ne44 f44 fs44 g44 / \n\n"
              "%========== meas 002 (MIDI:002) ==========%\nc03 //\ne44 fn44 fs44 g44 / \n\n"
              "%========== meas 003 (MIDI:003) ==========%\nc04 /\n\n");
    // The track name has no "+", so the mark in the console comes from the separation into voices
    // and not from the name.
    EXPECT_NE(voiced.console.find("Piano (share, polyphonic)"), std::string::npos) << voiced.console;
    // The option has to match as a whole word; these forms give exactly the output in one voice.
    for (const char* word : {"--voice", "--voicesX", "--voices=1"}) {
        ASSERT_EQ(run({song(), "--quantize", word}).status, NO_ERROR);
        EXPECT_EQ(measuresOf(output), oneVoice) << word;
    }
}

TEST_F(DriverTest, TheFilesLyricsOnlyInMtxAndALyricsFileWins) {
    test::SmfBuilder builder(480);
    builder.track().timeSignature(0, 4, 2).keySignature(0, 0);
    test::TrackBuilder& voice = builder.track().name("Voice");
    // The text is passed as bytes because the meta event takes raw data. The blank at the end of
    // "py " closes a word, while "Hap" without one is joined to the next syllable with a hyphen,
    // which gives "Hap-py day".
    const auto sung = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
    voice.note(0, 67, 480).note(480, 67, 480).note(960, 69, 960);
    voice.meta(0, 5, sung("Hap")).meta(480, 5, sung("py ")).meta(960, 5, sung("day "));
    builder.writeTo(song() + ".mid");
    const std::string output = song() + ".mtx";
    // Returns the first lyrics line without its line breaks, or an empty string if there is none.
    // The search starts with a line break so that "L: " counts only at the start of a line; the +
    // 1 then skips that break.
    const auto lyricsOf = [&output] {
        const std::string text = test::readFile(output);
        const std::size_t at = text.find("\nL: ");
        return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };

    ASSERT_EQ(run({song(), "-m"}).status, NO_ERROR);
    EXPECT_EQ(lyricsOf(), "");
    ASSERT_EQ(run({song(), "-m", "--midi-lyrics"}).status, NO_ERROR);
    EXPECT_EQ(lyricsOf(), "L: Hap-py day");
    ASSERT_EQ(run({song(), "-m", "--score"}).status, NO_ERROR);
    EXPECT_EQ(lyricsOf(), "L: Hap-py day");
    test::writeFile(dir.file("words.txt"), "la la la\n");
    // The file of the --mtxlyr option replaces the lyrics of the song completely; the two are not
    // mixed, although both options are given.
    ASSERT_EQ(run({song(), "-m", "--midi-lyrics", "--mtxlyr=" + dir.file("words.txt")}).status, NO_ERROR);
    EXPECT_EQ(lyricsOf(), "L: la la la");
    // PMX has no lyrics: the option changes nothing there.
    ASSERT_EQ(run({song()}).status, NO_ERROR);
    const std::string plain = test::readFile(song() + ".pmx");
    // The whole file is compared, header included, because lyrics in PMX output could turn up
    // anywhere.
    ASSERT_EQ(run({song(), "--midi-lyrics"}).status, NO_ERROR);
    EXPECT_EQ(test::readFile(song() + ".pmx"), plain);
}

// The key signature of the header: the second number of its third line.
std::string headerKey(const std::string& output) {
    // Two searches for a line break, one after the other, lead to the start of the third line. Its
    // numbers are split at white space, so the tabs or blanks between them do not matter.
    const std::string text = test::readFile(output);
    std::size_t line = text.find('\n', text.find('\n') + 1) + 1;
    std::istringstream third(text.substr(line, text.find('\n', line) - line));
    std::string first;
    std::string key;
    third >> first >> key;
    return key;
}

TEST_F(DriverTest, TrackKeysAreTakenOnlyWhenAskedAndTheConductorHasNone) {
    const std::string output = song() + ".pmx";
    // The three keys differ so that the result names its source: 5 would come from the track
    // without notes, -3 from the first staff and 4 from the second. A key of 2 in the conductor,
    // written only on request, has to win over all of them.
    const auto write = [this](bool conductorKey) {
        test::SmfBuilder builder(480);
        test::TrackBuilder& conductor = builder.track().timeSignature(0, 4, 2);
        if (conductorKey) conductor.keySignature(0, 2);
        builder.track().name("Empty").keySignature(0, 5);  // no notes: no staff
        builder.track().name("Flute").keySignature(0, -3).note(0, 63, 1920);
        builder.track().name("Oboe").keySignature(0, 4).note(0, 68, 1920);
        builder.writeTo(song() + ".mid");
    };
    write(false);
    const Outcome plain = run({song()});
    ASSERT_EQ(plain.status, NO_ERROR);
    // Without the option the missing key counts as 0, even though every other track has a key
    // signature.
    EXPECT_EQ(headerKey(output), "0");
    const Outcome keys = run({song(), "--track-keys"});
    ASSERT_EQ(keys.status, NO_ERROR);
    EXPECT_EQ(headerKey(output), "-3");
    // The key is taken over silently; the console does not say where it came from.
    EXPECT_EQ(keys.console, plain.console);
    for (const char* word : {"--track-key", "--track-keysX", "--track-keys=1"}) {
        ASSERT_EQ(run({song(), word}).status, NO_ERROR);
        EXPECT_EQ(headerKey(output), "0") << word;
    }
    write(true);
    ASSERT_EQ(run({song(), "--track-keys"}).status, NO_ERROR);
    EXPECT_EQ(headerKey(output), "2");
}

// ---- every stop of the reader, the header checks and the walk, with the exact console text

TEST_F(DriverTest, Stop1AMissingFileCannotBeOpened) {
    // The input name is printed before the file is opened, so the message always shows which name
    // was tried, with its added ".mid".
    const Outcome r = run({song("absent")});
    EXPECT_EQ(r.status, FILE_CANNOT_OPEN);
    EXPECT_EQ(r.console, "Input filename : " + song("absent") + ".mid\nemergency stopped; code=1 (can't open)\n");
}

// The lyrics are opened before any track is read: no "Reading" line comes between the name and the
// stop. The failure stops the run instead of converting without lyrics, and the code is the same
// as for a missing song.
TEST_F(DriverTest, Stop1AMissingLyricsFileAfterTheHeaderIsRead) {
    writeScale(song() + ".mid");
    const std::string lyrics = dir.file("absent.txt");
    const Outcome r = run({song(), "--mtxlyr=" + lyrics, "-m"});
    EXPECT_EQ(r.status, FILE_CANNOT_OPEN);
    EXPECT_EQ(r.console, "Input filename : " + song() + ".mid\nLyrics filename : " + lyrics +
                             "\nemergency stopped; code=1 (can't open)\n");
}

// The file would also fail as format 0. Status 1 instead of 5 shows that the options are applied
// before the format is checked, so moving either step changes what the user is told.
TEST_F(DriverTest, Stop1TheLyricsComeBeforeTheFormatCheck) {
    test::SmfBuilder builder(480, 0);
    builder.track().note(0, 60, 480);
    builder.writeTo(song() + ".mid");
    const Outcome r = run({song(), "--mtxlyr=" + dir.file("absent.txt")});
    EXPECT_EQ(r.status, FILE_CANNOT_OPEN);
}

TEST_F(DriverTest, Stop3AnEmptyFile) {
    writeBytes(song() + ".mid", {});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, FILE_READ_ERROR);
    EXPECT_EQ(r.console, "Input filename : " + song() + ".mid\nemergency stopped; code=3 (read error)\n");
}

// The header announces two tracks and none follows, so the file is a correct MIDI file up to its
// end. This makes it a read error and not a file of the wrong kind.
TEST_F(DriverTest, Stop3AFileThatEndsAfterTheHeader) {
    writeChunks(song() + ".mid", 1, 2, {});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, FILE_READ_ERROR);
    EXPECT_EQ(r.console, "Input filename : " + song() + ".mid\nemergency stopped; code=3 (read error)\n");
}

// The chunk header itself is complete and its length of 0 is true to the file. An empty track is
// refused all the same, since it lacks even an end of track.
TEST_F(DriverTest, Stop3ATrackChunkOfLengthZero) {
    writeChunks(song() + ".mid", 1, 2, {CONDUCTOR, {}});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, FILE_READ_ERROR);
    EXPECT_EQ(r.console, "Input filename : " + song() + ".mid\nemergency stopped; code=3 (read error)\n");
}

// The second track claims 4294967295 bytes and only the 13 of ONE_NOTE follow. The bytes are put
// together by hand because writeChunks writes true lengths.
TEST_F(DriverTest, Stop3ATrackLengthOf4GiBInASmallFile) {
    Bytes bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 12};
    bytes.insert(bytes.end(), CONDUCTOR.begin(), CONDUCTOR.end());
    bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF});
    bytes.insert(bytes.end(), ONE_NOTE.begin(), ONE_NOTE.end());
    writeBytes(song() + ".mid", bytes);
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, FILE_READ_ERROR);
    EXPECT_EQ(r.console, "Input filename : " + song() + ".mid\nemergency stopped; code=3 (read error)\n");
}

TEST_F(DriverTest, Stop4NotAStandardMidiFile) {
    // A MIDI file inside a RIFF wrapper is not unwrapped; the first four bytes decide.
    writeBytes(song() + ".mid", {'R', 'I', 'F', 'F', 0x40, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, SMF_NOT_SMF);
    EXPECT_EQ(r.console, "Input filename : " + song() + ".mid\nemergency stopped; code=4 (this file is not a SMF)\n");
}

TEST_F(DriverTest, Stop4OtherHeaderAndChunkFaults) {
    // Each header has one fault: a length below 6, a division of 0, and a division in frames per
    // second with 0 ticks per frame. The last two would leave no length for a tick.
    const Bytes shortHeader{'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 1, 0, 2, 0x01};
    const Bytes divisionZero{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 0};
    const Bytes smpteNoTicks{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0xE7, 0};
    Bytes longHeader{'M', 'T', 'h', 'd', 0, 0, 1, 6, 0, 1, 0, 2, 0x01, 0xE0};
    // The declared length 0x0106 is 262, so with the 8 bytes before it the header chunk takes 270
    // = 14 + 256 bytes. The file really holds them, which makes the length itself the reason for
    // the stop, not a lack of data.
    longHeader.resize(14 + 256, 0);
    longHeader.insert(longHeader.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    Bytes alien{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 12};
    alien.insert(alien.end(), CONDUCTOR.begin(), CONDUCTOR.end());
    // The first track is good and only the second chunk has a wrong name, so the check has to
    // cover the later chunks too.
    alien.insert(alien.end(), {'M', 'T', 'r', 'x', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    for (const Bytes& bytes : {shortHeader, divisionZero, smpteNoTicks, longHeader, alien}) {
        writeBytes(song() + ".mid", bytes);
        const Outcome r = run({song()});
        EXPECT_EQ(r.status, SMF_NOT_SMF);
        EXPECT_EQ(r.console,
                  "Input filename : " + song() + ".mid\nemergency stopped; code=4 (this file is not a SMF)\n");
    }
}

TEST_F(DriverTest, Stop5OnlyFormat1IsSupported) {
    // The values 0x0100 and 0x0102 have low bytes 0 and 2 and are refused like the formats 0 and
    // 2; format 0x0101 is accepted in a test further down. The low byte decides.
    for (std::uint16_t format : {0, 2, 0x0100, 0x0102}) {
        writeChunks(song() + ".mid", format, 2, {CONDUCTOR, ONE_NOTE});
        const Outcome r = run({song()});
        EXPECT_EQ(r.status, SMF_FORMAT_UNSUPPORTED) << format;
        EXPECT_EQ(r.console,
                  "Input filename : " + song() + ".mid\nemergency stopped; code=5 (only format 1 SMF is supported)\n")
            << format;
    }
}

TEST_F(DriverTest, Stop5AFormat0FileWithItsOneTrack) {
    test::SmfBuilder builder(480, 0);
    builder.track().timeSignature(0, 4, 2).note(0, 60, 480);
    builder.writeTo(song() + ".mid");
    // The style line comes before the stop, which again places the options ahead of the format
    // check. The --score option is what lets such a file through.
    const Outcome r = run({song(), "-s2", "--mtxstyle=x"});
    EXPECT_EQ(r.status, SMF_FORMAT_UNSUPPORTED);
    EXPECT_EQ(r.console, "Input filename : " + song() +
                             ".mid\nM-Tx Style : x\nemergency stopped; code=5 (only format 1 SMF is supported)\n");
}

// A score takes a format-0 file and a file of one track: their channels become the staves.
TEST_F(DriverTest, AScoreTakesFormat0AndOneTrackFiles) {
    const Bytes twoChannels{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,  // 4/4
                            0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x30, 0x40,  // keys 60 and 48 on channels 1 and 2
                            0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0x81, 0x30, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    // Among the options only --score opens the way for format 0; neither --drums nor the stages
    // that a score includes do so by themselves. Format 2 stays refused, and a file without notes
    // or tracks ends as conductor only, with or without --score.
    struct Case {
        std::uint16_t format;
        std::vector<Bytes> tracks;
        std::vector<std::string> options;
        Status status;
    } cases[] = {
        {0, {twoChannels}, {"--score"}, NO_ERROR},
        {0, {twoChannels}, {"--score", "-m"}, NO_ERROR},
        {0, {twoChannels}, {}, SMF_FORMAT_UNSUPPORTED},
        {0, {twoChannels}, {"--drums"}, SMF_FORMAT_UNSUPPORTED},
        {0, {twoChannels}, {"--quantize", "--track-keys"}, SMF_FORMAT_UNSUPPORTED},
        {1, {twoChannels}, {"--score"}, NO_ERROR},
        {1, {twoChannels}, {}, SMF_CONDUCTOR_ONLY},
        {0, {CONDUCTOR, twoChannels}, {"--score"}, NO_ERROR},
        {2, {twoChannels}, {"--score"}, SMF_FORMAT_UNSUPPORTED},
        {1, {CONDUCTOR}, {"--score"}, SMF_CONDUCTOR_ONLY},
        {0, {}, {"--score"}, SMF_CONDUCTOR_ONLY},
    };
    for (const Case& c : cases) {
        // Every row uses the same song name, so output left from the row before would make the
        // check for an existing file meaningless.
        std::filesystem::remove(song() + ".pmx");
        std::filesystem::remove(song() + ".mtx");
        writeChunks(song() + ".mid", c.format, static_cast<std::uint16_t>(c.tracks.size()), c.tracks);
        std::vector<std::string> words{song()};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const Outcome r = run(words);
        const std::string what = "format " + std::to_string(c.format) + ", " + std::to_string(c.tracks.size()) +
                                 " tracks, " + testing::PrintToString(c.options);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.console;
        // The M-Tx option is looked for only in second place, so a new row has to put "-m" right
        // after "--score".
        const bool mtx = c.options.size() > 1 && c.options[1] == "-m";
        EXPECT_EQ(std::filesystem::exists(song() + (mtx ? ".mtx" : ".pmx")), c.status == NO_ERROR) << what;
        if (c.status != NO_ERROR) continue;
        // Both channels are staves, and the file's one track is still read and reported as it is.
        const std::string reading = "Reading track 0" + std::to_string(c.tracks.size() - 1) + "... 2 note events found.\n";
        EXPECT_NE(r.console.find(reading), std::string::npos) << what;
        EXPECT_NE(r.console.find("Importing track 01 (0)... ... ok ...Staff 1 \n"), std::string::npos) << what;
        EXPECT_NE(r.console.find("Importing track 02 (0)... ... ok ...Staff 2 \n"), std::string::npos) << what;
    }
}

TEST_F(DriverTest, DrumsAloneChangeNothingAndAScoreLeavesThemOut) {
    test::SmfBuilder builder(480);
    builder.track().name("Beat").timeSignature(0, 4, 2);
    // The last argument is the channel counted from 0, so 9 is the channel 10 of the console and
    // the usage text, and the 1 of the bass is shown as channel 2.
    builder.track().name("Kit").note(0, 36, 480, 80, 9).note(480, 38, 480, 80, 9);
    builder.track().name("Bass").note(0, 40, 1920, 80, 1);
    builder.writeTo(song() + ".mid");
    const std::string output = song() + ".pmx";
    const Outcome plain = run({song()});
    ASSERT_EQ(plain.status, NO_ERROR);
    const std::string plainText = test::readFile(output);
    const Outcome drums = run({song(), "--drums"});
    ASSERT_EQ(drums.status, NO_ERROR);
    // The option only takes something back from --score. Without a score the drum track is written
    // as pitched notes in any case, so console and output stay the same.
    EXPECT_EQ(drums.console, plain.console);
    EXPECT_EQ(test::readFile(output), plainText);
    EXPECT_NE(plainText.find("\nKit\n"), std::string::npos);

    const Outcome score = run({song(), "--score"});
    ASSERT_EQ(score.status, NO_ERROR);
    // The drum track is read and counted first and left out afterwards. The remaining staff is
    // numbered anew: score track 01 is track 02 of the file.
    EXPECT_NE(score.console.find("Reading track 01... 2 note events found.\n"
                                 "Reading track 02... 1 note events found.\n"
                                 "Drum track Kit (track 01, channel 10) left out; --drums keeps it.\n"
                                 "Score track 01: track 02, channel 2, 1 note events.\n"),
              std::string::npos)
        << score.console;
    const std::string scoreText = test::readFile(output);
    EXPECT_EQ(scoreText.find("Kit"), std::string::npos);
    EXPECT_NE(scoreText.find("\n1\t1\t4\t4"), std::string::npos);  // one staff

    const Outcome kept = run({song(), "--score", "--drums"});
    ASSERT_EQ(kept.status, NO_ERROR);
    EXPECT_EQ(kept.console.find("left out"), std::string::npos);
    EXPECT_NE(test::readFile(output).find("\nKit\n"), std::string::npos);
    // Both numbers at the start of this header line are now 2, against 1 in the score without
    // drums.
    EXPECT_NE(test::readFile(output).find("\n2\t2\t4\t4"), std::string::npos);
}

// This is the counterpart to the refused formats: the low byte of 0x0101 is 1, and the high byte
// does not count.
TEST_F(DriverTest, Format257CountsAsFormat1) {
    writeChunks(song() + ".mid", 0x0101, 2, {CONDUCTOR, ONE_NOTE});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, NO_ERROR) << r.console;
}

TEST_F(DriverTest, Stop11OnlyAConductorTrack) {
    // The track counts 0x0100 and 0x0101 have low bytes 0 and 1 and are treated as 0 and 1 tracks.
    // A count that small stops the run before any track is read, so the console has no "Reading"
    // lines.
    for (std::uint16_t tracks : {1, 0, 0x0100, 0x0101}) {
        writeChunks(song() + ".mid", 1, tracks, {CONDUCTOR});
        const Outcome r = run({song()});
        EXPECT_EQ(r.status, SMF_CONDUCTOR_ONLY) << tracks;
        EXPECT_EQ(r.console, "Input filename : " + song() +
                                 ".mid\nemergency stopped; code=11 (This SMF contains only a conductor track)\n")
            << tracks;
    }
}

// The same status as for a single track, but found later: three tracks pass the check of the
// count, and all of them have to be read before it is known that none has a note. The output is
// not opened, so no empty file stays behind.
TEST_F(DriverTest, Stop11NoTrackHoldsANote) {
    const Bytes nameOnly{0x00, 0xFF, 0x03, 0x05, 'P', 'i', 'a', 'n', 'o', 0x00, 0xFF, 0x2F, 0x00};
    writeChunks(song() + ".mid", 1, 3, {CONDUCTOR, nameOnly, nameOnly});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, SMF_CONDUCTOR_ONLY);
    EXPECT_EQ(r.console, "Input filename : " + song() +
                             ".mid\n"
                             "Reading conductor track 0 (meter)...\n"
                             "Reading conductor track 0 (key)...\n"
                             "Reading track 00... 0 note events found.\n"
                             "Reading track 01... 0 note events found.\n"
                             "Reading track 02... 0 note events found.\n"
                             "emergency stopped; code=11 (This SMF contains only a conductor track)\n");
    EXPECT_FALSE(std::filesystem::exists(song() + ".pmx"));
}

TEST_F(DriverTest, Stop6TheConductorTrackRunsOut) {
    // The chunk length is correct and the end of track is missing. The reader therefore accepts
    // the file, and the fault shows only when the first pass over the conductor, the one for the
    // meter, walks past the last byte.
    const Bytes noEnd{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
    writeChunks(song() + ".mid", 1, 2, {noEnd, ONE_NOTE});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, TRACKBUFFER_OVERRUN);
    EXPECT_EQ(r.console,
              "Input filename : " + song() +
                  ".mid\nReading conductor track 0 (meter)...\nemergency stopped; code=6 (buffer overrun)\n");
}

TEST_F(DriverTest, Stop6ANoteTrackRunsOut) {
    const Bytes noEnd{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40};
    writeChunks(song() + ".mid", 1, 3, {CONDUCTOR, ONE_NOTE, noEnd});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, TRACKBUFFER_OVERRUN);
    // The line of a track is printed in two halves, its number before the walk and the count after
    // it. The stop message therefore follows "Reading track 02... " on the same line.
    EXPECT_EQ(r.console, "Input filename : " + song() +
                             ".mid\n"
                             "Reading conductor track 0 (meter)...\n"
                             "Reading conductor track 0 (key)...\n"
                             "Reading track 00... 0 note events found.\n"
                             "Reading track 01... 1 note events found.\n"
                             "Reading track 02... emergency stopped; code=6 (buffer overrun)\n");
}

TEST_F(DriverTest, Stop6AMetaOrSystemExclusiveLengthPastTheEnd) {
    const Bytes longName{0x00, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 'P', 'i', 'a', 'n', 'o', 0x00, 0xFF, 0x2F, 0x00};
    const Bytes longText{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'x', 0x00, 0xFF, 0x2F, 0x00};
    const Bytes longSysex{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x7E, 0x00, 0xFF, 0x2F, 0x00};
    // In each track the event claims far more bytes than are left in the chunk. Skipping ahead by
    // such a length has to end as an overrun; the end of track that follows must not be reached.
    for (const Bytes& track : {longName, longText, longSysex}) {
        writeChunks(song() + ".mid", 1, 2, {CONDUCTOR, track});
        const Outcome r = run({song()});
        EXPECT_EQ(r.status, TRACKBUFFER_OVERRUN);
        EXPECT_EQ(r.console, "Input filename : " + song() +
                                 ".mid\n"
                                 "Reading conductor track 0 (meter)...\n"
                                 "Reading conductor track 0 (key)...\n"
                                 "Reading track 00... 0 note events found.\n"
                                 "Reading track 01... emergency stopped; code=6 (buffer overrun)\n");
    }
}

TEST_F(DriverTest, Stop8TheOutputCannotBeCreated) {
    writeScale(song() + ".mid");
    // A folder of the same name makes opening fail without any change of access rights. The
    // console shows that all tracks have been read by then, so a bad input file is reported before
    // a bad output path.
    std::filesystem::create_directory(song() + ".pmx");  // a folder where the output file belongs
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, FILE_CANNOT_OPEN_WRITE);
    EXPECT_EQ(r.console, "Input filename : " + song() +
                             ".mid\n"
                             "Reading conductor track 0 (meter)...\n"
                             "Reading conductor track 0 (key)...\n"
                             "Reading track 00... 0 note events found.\n"
                             "Reading track 01... 8 note events found.\n"
                             "Output filename : " +
                             song() +
                             ".pmx\n"
                             "emergency stopped; code=8 (can't open (write))\n");
}

// Status 7 cannot reach the driver: a track chunk of length 0, the only way to an empty
// buffer, already stops the reader with 3. Status 255 needs an allocation to fail.

// ---- the end of a walk that is no failure

TEST_F(DriverTest, AStatusOutsideTheTableEndsATrackQuietly) {
    // a real-time byte in status position: the rest of the track, its notes included, is ignored
    const Bytes track{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xF8, 0x00,
                      0x90, 0x3E, 0x40, 0x83, 0x60, 0x80, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    writeChunks(song() + ".mid", 1, 2, {CONDUCTOR, track});
    // The byte stops the walk as an end of track would: the note before it counts, and the status
    // is neither an overrun nor any other failure.
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, NO_ERROR) << r.console;
    EXPECT_NE(r.console.find("Reading track 01... 1 note events found.\n"), std::string::npos) << r.console;
}

TEST_F(DriverTest, ANoteOffByRunningStatusAfterAMetaEvent) {
    // note on; a marker; the note off as "3C 00" continuing the note on
    const Bytes track{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x06, 0x01, 'A', 0x83, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    writeChunks(song() + ".mid", 1, 2, {CONDUCTOR, track});
    // The running status has to survive the meta event in between. If it were cleared, the byte 3C
    // would stand where a status is expected and the note would stay without its end. A note on
    // with velocity 0 counts as a note off.
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, NO_ERROR) << r.console;
    EXPECT_NE(r.console.find("Reading track 01... 1 note events found.\n"), std::string::npos) << r.console;
}

TEST_F(DriverTest, AnEndOfTrackWithALengthOfOne) {
    // The declared byte after the end of track does not exist. The type of the event already ends
    // the track, so the length is not checked against the end of the chunk as it is for other meta
    // events.
    const Bytes track{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x01};
    writeChunks(song() + ".mid", 1, 2, {CONDUCTOR, track});
    const Outcome r = run({song()});
    EXPECT_EQ(r.status, NO_ERROR) << r.console;
    EXPECT_NE(r.console.find("Reading track 01... 1 note events found.\n"), std::string::npos) << r.console;
}

// ---- divisions

TEST_F(DriverTest, TheSameScaleAtOtherDivisionsGivesTheSameOutput) {
    writeScale(song() + ".mid", 480);
    ASSERT_EQ(run({song()}).status, NO_ERROR);
    const std::string expected = test::readFile(song() + ".pmx");
    ASSERT_FALSE(expected.empty());
    // The whole output is compared, header included. The values lie below and above the internal
    // 960 ticks to the quarter, and 1000 and 1024 do not divide evenly into it, so the conversion
    // has to bring the onsets to the same ticks from either side.
    for (int division : {96, 384, 960, 1000, 1024}) {
        writeScale(song() + ".mid", division);
        const Outcome r = run({song()});
        EXPECT_EQ(r.status, NO_ERROR) << division;
        EXPECT_NE(r.console.find("Stop measure : 2\n"), std::string::npos) << division << "\n" << r.console;
        EXPECT_EQ(test::readFile(song() + ".pmx"), expected) << division;
    }
}

// Without --score, one line on standard error suggests it where the output
// will surely not typeset; the console and the status stay as they are.
TEST(ScoreHint, SuggestsTheScoreWhereTheOutputWillNotTypeset) {
    struct Case {
        const char* what;
        int format;
        std::uint32_t shift;  // of every onset, in ticks of division 480
        std::vector<std::string> words;
        Status status;
        const char* hint;  // what the hint says, or empty for none
    };
    const Case cases[] = {
        {"on the grid", 1, 0, {}, NO_ERROR, ""},
        {"onsets off the grid", 1, 7, {}, NO_ERROR, "most onsets lie off the grid of note values"},
        {"off the grid, quantized", 1, 7, {"--quantize"}, NO_ERROR, ""},
        {"off the grid, as a score", 1, 7, {"--score"}, NO_ERROR, ""},
        {"format 0", 0, 0, {}, SMF_FORMAT_UNSUPPORTED, "a format 0 file holds all its channels in one track"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::SmfBuilder smf(480, c.format);
        // In format 1 the time signature goes into a conductor track; in format 0 the one track
        // holds everything, so it gets its own.
        if (c.format == 1) smf.track().timeSignature(0, 4, 2);
        test::TrackBuilder& track = smf.track().name("Flute").timeSignature(0, 4, 2);
        // Sixteen quarters apart by 480 ticks: a shift of 7 moves every onset off the grid, 7,
        // 487, 967 and so on, while their distances stay even. The length of 400 is the same in
        // all rows, so a short note alone does not bring up the hint.
        for (std::uint32_t i = 0; i < 16; ++i) track.note(i * 480 + c.shift, 60 + static_cast<int>(i % 8), 400);
        const test::WriterRun run = test::convert(dir, smf, c.words);
        EXPECT_EQ(run.status, c.status) << c.what;
        // The hint goes to the warnings; found in the console it would break the exact texts that
        // the other tests compare.
        EXPECT_EQ(run.console.find("hint"), std::string::npos) << c.what;
        if (*c.hint == '\0') {
            EXPECT_EQ(run.warnings, "") << c.what;
        } else {
            // The hint repeats the file name in a command that can be run as it stands. In the
            // format 0 row it comes in addition to the stop, whose status is unchanged.
            EXPECT_EQ(run.warnings, "stavix: hint: " + std::string(c.hint) + "; stavix --score " + dir.file("song.mid") +
                                        " writes a score that typesets\n")
                << c.what;
        }
        // The hint does not hold up a run that can finish: the output off the grid is still
        // written to its end.
        if (c.status == NO_ERROR) {
            EXPECT_NE(run.console.find("Completed."), std::string::npos) << c.what;
        }
    }
}

}  // namespace
}  // namespace stavix
