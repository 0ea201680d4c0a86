/*
 * Checks the parts of the command line one by one, without converting anything: a word list is
 * divided into options and positionals, words become numbers and file names, the fixed texts are
 * printed, and option words are turned into Settings. Most tests are tables of an input and its
 * exact result, so a new rule is usually one more row. The option tests go through settingsOf,
 * which starts from default Settings, so their results depend on the given words alone. Printing
 * goes to a string stream, which lets the order of the console lines be compared too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "writer/LyricsList.h"

namespace stavix {
namespace {

// The names differ from INT32_MAX and INT32_MIN because those are macros of the integer header,
// and the preprocessor would replace them here.
constexpr std::int32_t INT32_MAX_VALUE = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t INT32_MIN_VALUE = std::numeric_limits<std::int32_t>::min();

// Options and positionals keep their own order, but how the two were interleaved is lost: after
// the division nobody can tell that "3" stood before "-s7". The program word stays as the first
// positional, so the song is the second.
TEST(CommandLineDivideWords, SplitsOptionsFromPositionalsKeepingTheirOrder) {
    const CommandWords divided = divideWords({"stavix", "-m", "song", "3", "-s7", "--nonumtie", "9", "extra"});
    EXPECT_EQ(divided.options, (std::vector<std::string>{"-m", "-s7", "--nonumtie"}));
    EXPECT_EQ(divided.positionals, (std::vector<std::string>{"stavix", "song", "3", "9", "extra"}));
}

// With a program path that begins with a dash, the positionals start at "song" instead of at the
// program. Code that takes the file name by its position has to reckon with this shift by one.
TEST(CommandLineDivideWords, TheProgramPathIsDividedLikeEveryOtherWord) {
    const CommandWords divided = divideWords({"-odd-path", "song"});
    EXPECT_EQ(divided.options, (std::vector<std::string>{"-odd-path"}));
    EXPECT_EQ(divided.positionals, (std::vector<std::string>{"song"}));
}

// The test looks at the first character alone, so the blank in " -s3" is enough to make it a
// positional, and the empty word has no first character to be a dash.
TEST(CommandLineDivideWords, OnlyAFirstDashMakesAnOption) {
    // A lone "-" is an option word; an empty word or one with a later dash is positional.
    const CommandWords divided = divideWords({"stavix", "-", "", "a-b", " -s3"});
    EXPECT_EQ(divided.options, (std::vector<std::string>{"-"}));
    EXPECT_EQ(divided.positionals, (std::vector<std::string>{"stavix", "", "a-b", " -s3"}));
}

TEST(CommandLineDivideWords, NoWordsGiveTwoEmptyLists) {
    const CommandWords divided = divideWords({});
    EXPECT_TRUE(divided.options.empty());
    EXPECT_TRUE(divided.positionals.empty());
}

// The rule is that of atoi with a defined overflow: white space, one optional sign, then digits up
// to the first other character. A second sign or a blank after the sign leaves no digits and gives
// 0, so "--5" is 0 and not 5 or -5. Since bad input also gives 0, a caller cannot tell "abc" from
// "0".
TEST(CommandLineParseNumber, ReadsDecimalNumbersAsTheCommandLineGivesThem) {
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        // plain numbers
        {"0", 0},
        {"5", 5},
        {"007", 7},
        {"12345", 12345},
        // leading white space is skipped, every kind of it
        {"  7", 7},
        {"\t8", 8},
        {"\n\v\f\r 9", 9},
        // an optional sign
        {"+3", 3},
        {"-4", -4},
        {"  -15", -15},
        {"-0", 0},
        // reading stops at the first character that is not a digit
        {"12abc", 12},
        {"3.5", 3},
        {"1 2", 1},
        {"4-5", 4},
        // no digits at all count as 0
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+", 0},
        {"   ", 0},
        {"--5", 0},
        {"+-5", 0},
        {"- 5", 0},
        {"x12", 0},
        // the limits of 32 bits, and saturation beyond them
        {"2147483647", INT32_MAX_VALUE},
        {"2147483648", INT32_MAX_VALUE},
        {"4294967296", INT32_MAX_VALUE},
        {"4294967297", INT32_MAX_VALUE},
        {"99999999999999999999999999", INT32_MAX_VALUE},
        {"-2147483647", -2147483647},
        {"-2147483648", INT32_MIN_VALUE},
        {"-2147483649", INT32_MIN_VALUE},
        {"-99999999999999999999999999", INT32_MIN_VALUE},
        {"00000000000000000000000000012", 12},
    };
    // The quotes in the message make leading blanks and the empty word visible when a row fails.
    for (const Case& c : cases) {
        EXPECT_EQ(parseNumber(c.text), c.expected) << "\"" << c.text << "\"";
    }
}

// Any dot after the last separator counts as an extension, whatever follows it: "song.txt" and
// even "song." stay as they are. The empty word becomes ".mid", so the function does not reject a
// missing name itself.
TEST(CommandLineFileNames, InputNameGetsMidAppendedOnlyWithoutAnExtension) {
    struct Case {
        const char* word;
        const char* expected;
    } cases[] = {
        {"song", "song.mid"},
        {"song.mid", "song.mid"},
        {"song.MID", "song.MID"},
        {"song.txt", "song.txt"},
        {"a.b.mid", "a.b.mid"},
        {"a.b", "a.b"},
        {"song.", "song."},
        // the dot before the last backslash belongs to a folder name
        {"dir.x\\song", "dir.x\\song.mid"},
        {"dir.x\\song.mid", "dir.x\\song.mid"},
        {"dir\\song.mid", "dir\\song.mid"},
        {"a.b\\c.d\\song", "a.b\\c.d\\song.mid"},
        // and the slash counts as a separator as well on this platform
        {"dir.x/song", "dir.x/song.mid"},
        {"dir.x/song.mid", "dir.x/song.mid"},
        {"/tmp/x.y/song", "/tmp/x.y/song.mid"},
        {"", ".mid"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deriveInputName(c.word), c.expected) << "\"" << c.word << "\"";
    }
}

// The output name comes from the word as typed, not from the input name with its added ".mid".
// Only the last extension goes, so "a.b.mid" becomes "a.b.pmx", while a bare "a.b" would lose its
// ".b" by the same rule. Dots in folder names are left alone, with either separator.
TEST(CommandLineFileNames, OutputNameReplacesTheExtensionOfTheWordAsTyped) {
    struct Case {
        const char* word;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"song", "pmx", "song.pmx"},
        {"song.mid", "pmx", "song.pmx"},
        {"song.MID", "pmx", "song.pmx"},
        {"a.b.mid", "pmx", "a.b.pmx"},
        {"song.", "pmx", "song.pmx"},
        {"song", "mtx", "song.mtx"},
        {"song.mid", "mtx", "song.mtx"},
        {"a.b.mid", "mtx", "a.b.mtx"},
        {"dir.x\\song", "pmx", "dir.x\\song.pmx"},
        {"dir.x\\song.mid", "pmx", "dir.x\\song.pmx"},
        {"dir.x\\song", "mtx", "dir.x\\song.mtx"},
        {"dir.x/song", "pmx", "dir.x/song.pmx"},
        {"dir.x/song.mid", "mtx", "dir.x/song.mtx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deriveOutputName(c.word, c.extension), c.expected) << "\"" << c.word << "\" " << c.extension;
    }
}

// A word that ends in a separator has an empty stem, so users of the stem must cope with an empty
// string.
TEST(CommandLineFileNames, TheStemLeavesOutTheFoldersAndTheExtension) {
    struct Case {
        const char* word;
        const char* expected;
    } cases[] = {
        {"song", "song"},          {"song.mid", "song"},       {"a.b.mid", "a.b"},
        {"dir.x\\song", "song"},   {"dir/sub/song.MID", "song"}, {"../my song.mid", "my song"},
        {"dir/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(deriveStem(c.word), c.expected) << "\"" << c.word << "\"";
}

TEST(CommandLineTexts, BannerNamesTheVersionAndTheBuildDate) {
    std::ostringstream console;
    printBanner(console);
    // The day may begin with a blank because the compiler's __DATE__ pads days below 10 with one,
    // as in "Jan  5". The dots of the version are escaped so that they match only dots.
    static const std::regex banner(
        "This is stavix, version 0\\.0\\.0 <(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-3][0-9] "
        "[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]>\n\n");
    EXPECT_TRUE(std::regex_match(console.str(), banner)) << console.str();
}

// The whole text is compared, so a new or reworded option has to be changed here as well, down to
// the blanks and the last line break.
TEST(CommandLineTexts, UsageTextIsExact) {
    std::ostringstream console;
    printUsage(console);
    EXPECT_EQ(console.str(),
              "  usage: stavix filename[.mid] [start-measure [end-measure] ] [options]\n"
              "\n"
              "  options:\n"
              "    -h, --help : show this usage\n"
              "    -sx, --start-measure=x (x is integer) : set start measure to x\n"
              "    -ex, --end-measure=x (x is integer) : set end measure to x\n"
              "    -m, --mtx : M-Tx output format (default is PMX output format)\n"
              "    --mtxlyr=lyrics.txt : specify M-Tx lyrics import file as lyrics.txt\n"
              "    -L, --license : show license\n"
              "    --jobs=n : convert the tracks on n threads (1: one after the other; default: one per core)\n"
              "    --quantize[=GRID] : snap notes to GRID, e.g. 16 or 16,8t (default: per beat)\n"
              "    --track-keys : keys from the first staff track when the conductor has none\n"
              "    --score : a score to print: quantized, drum tracks left out, names and layout for the page\n"
              "    --drums : with --score, keep drum tracks (channel 10) as pitched notes\n"
              "    --trim-overlaps : end a note that sounds a little into the next onset, or stops a little before it, there (part of --score)\n"
              "    --midi-lyrics : with -m, the lyrics of the MIDI file under their notes (part of --score)\n"
              "    --swing : write swung eighths straight, under a \"Swing\" mark (part of --score)\n"
              "    --voices : a held note and a moving line of a track as two voices of its staff (part of --score)\n");
}

TEST(CommandLineTexts, LicenceNoticeIsWholeLines) {
    std::ostringstream console;
    printLicense(console);
    const std::string text = console.str();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The licence wording is left free; it only has to be there, end its last line and not be the
    // usage text printed by mistake.
    EXPECT_NE(text, [] {
        std::ostringstream usage;
        printUsage(usage);
        return usage.str();
    }());
}

// The largest 32-bit number as end measure means "to the end", since the run lowers it to the last
// measure of the piece. A jobs value of 0 stands for the default thread count, and an empty
// mtxStyle says that no style was given, which differs from an empty one.
TEST(CommandLineSettings, DefaultsAreTheDocumentedOnes) {
    const Settings settings;
    EXPECT_EQ(settings.startMeasure, 1);
    EXPECT_EQ(settings.endMeasure, INT32_MAX_VALUE);
    EXPECT_FALSE(settings.mtxMode);
    EXPECT_EQ(settings.numberedTies, 1);
    EXPECT_FALSE(settings.mtxStyle.has_value());
    EXPECT_EQ(settings.jobs, 0);
}

// A thread count is a number of at least 1; anything else asks for the default (0).
TEST(CommandLineSettings, JobsAreAtLeastOneOrTheDefault) {
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {{"4", 4}, {"1", 1}, {" 16x", 16}, {"0", 0}, {"-3", 0}, {"", 0}, {"many", 0}, {"99999999999", INT32_MAX_VALUE}};
    // The number is read as parseNumber reads it, so " 16x" is 16 and a huge value saturates; then
    // whatever is below 1, such as "-3" or the 0 of "many", becomes 0.
    for (const auto& c : cases) EXPECT_EQ(parseJobs(c.text), c.expected) << c.text;
}

// A folder with dots keeps its name; a stem of 44 characters or more is cut
// to 40 without the dashes, stops and blanks that would end it.
TEST(CommandLineFileNames, AScoresNameIsCutForPmxabAndItsPartsNumbered) {
    // The limit applies to the stem without folder and extension. In the third row the stem has 38
    // + 9 = 47 characters; the cut to 40 leaves 38 letters and "-.", and both of those go, so 38
    // remain. In the last row the dot belongs to the folder and the stem is just "song", so
    // nothing is cut.
    const struct {
        std::string name;
        std::string fitting;
    } cases[] = {
        {std::string(43, 'a') + ".pmx", std::string(43, 'a') + ".pmx"},
        {std::string(44, 'a') + ".pmx", std::string(40, 'a') + ".pmx"},
        {std::string(38, 'a') + "-. b-more.mtx", std::string(38, 'a') + ".mtx"},
        {"my.folder/" + std::string(50, 'b') + ".pmx", "my.folder/" + std::string(40, 'b') + ".pmx"},
        {std::string(50, 'c') + ".d/song", std::string(50, 'c') + ".d/song"},
    };
    for (const auto& c : cases) EXPECT_EQ(pmxabFileName(c.name), c.fitting) << c.name;
    // The number goes between stem and extension, without padding: part 12 is "-12". The dot of
    // "my.folder" must not be taken for the place to insert it.
    EXPECT_EQ(partName("song.pmx", 2), "song-2.pmx");
    EXPECT_EQ(partName("my.folder/song.mtx", 12), "my.folder/song-12.mtx");
}

// Applies the words to fresh default Settings and returns them, with the printed lines in console
// if a pointer is given. The check is an EXPECT because the ASSERT macros of GoogleTest return
// without a value and cannot be used in a function that returns one.
Settings settingsOf(const std::vector<std::string>& options, std::string* console = nullptr) {
    Settings settings;
    LyricsList lyrics;
    std::ostringstream out;
    EXPECT_EQ(applyOptions(options, settings, lyrics, out), NO_ERROR);
    if (console != nullptr) *console = out.str();
    return settings;
}

// The words in order, the later of two winning; a grid that cannot be read leaves the quantizer as it was.
TEST(CommandLineOptions, TheLaterWordWinsAndAnUnreadableGridMatchesNothing) {
    Settings s = settingsOf({"-s4", "--start-measure=6", "-e9", "--end-measure=3", "-e12"});
    EXPECT_EQ(s.startMeasure, 6);
    EXPECT_EQ(s.endMeasure, 12);
    // Grids are in ticks of 960 to the quarter: an eighth is 480, and its triplet 480 x 2 / 3 =
    // 320. The unreadable "17" leaves the earlier "8t" in force instead of clearing it.
    s = settingsOf({"--quantize=8t", "--quantize=17"});
    ASSERT_TRUE(s.quantize.has_value());
    EXPECT_EQ(*s.quantize, (std::vector<QuantizeGrid>{{320, true}}));
    // An optional that is set but holds an empty list asks for the quantizer with a grid of its
    // own choice; an unset optional means no quantizing. Code that reads this field must keep the
    // two apart.
    s = settingsOf({"--quantize=8", "--quantize"});
    ASSERT_TRUE(s.quantize.has_value());
    EXPECT_TRUE(s.quantize->empty());
    s = settingsOf({"--quantize=x"});
    EXPECT_FALSE(s.quantize.has_value());
    s = settingsOf({"--jobs=3", "--nonumtie", "--mtx", "--drums"});
    EXPECT_EQ(s.jobs, 3);
    EXPECT_EQ(s.numberedTies, 0);
    EXPECT_TRUE(s.mtxMode);
    EXPECT_TRUE(s.drums);
    EXPECT_FALSE(s.score);
}

// --score stands for the quantizer (unless a grid is given), the staff track's
// keys, the overlap trimming and the file's lyrics.
TEST(CommandLineOptions, AScoreSetsTheStagesItStandsFor) {
    Settings s = settingsOf({"--score"});
    EXPECT_TRUE(s.score);
    ASSERT_TRUE(s.quantize.has_value());
    EXPECT_TRUE(s.quantize->empty());
    EXPECT_TRUE(s.trackKeys && s.trimOverlaps && s.midiLyrics);
    // The grid given beside --score survives, a sixteenth being 960 / 4 = 240 ticks. This keeps
    // --score from replacing it with the empty list.
    s = settingsOf({"--score", "--quantize=16"});
    ASSERT_TRUE(s.quantize.has_value());
    EXPECT_EQ(*s.quantize, (std::vector<QuantizeGrid>{{240, false}}));
    s = settingsOf({"--trim-overlaps", "--track-keys"});
    EXPECT_TRUE(s.trimOverlaps && s.trackKeys);
    EXPECT_FALSE(s.quantize.has_value() || s.midiLyrics);
}

TEST(CommandLineOptions, StyleAndLyricsFileArePrintedAndAMissingFileStops) {
    std::string console;
    const Settings s = settingsOf({"--mtxstyle=Piano: P", "-m"}, &console);
    EXPECT_EQ(s.mtxStyle, std::optional<std::string>("Piano: P"));
    EXPECT_EQ(console, "M-Tx Style : Piano: P\n");
    Settings settings;
    LyricsList lyrics;
    std::ostringstream out;
    // The options are worked through in order and the first failure ends the work: the lyrics name
    // is printed before the file is opened, and the style after it is neither printed nor applied.
    EXPECT_NE(applyOptions({"--mtxlyr=/nonexistent/lyrics.txt", "--mtxstyle=late"}, settings, lyrics, out), NO_ERROR);
    EXPECT_EQ(out.str(), "Lyrics filename : /nonexistent/lyrics.txt\n");
}

}  // namespace
}  // namespace stavix
