// The typesetter suite: real MIDI files of the shared corpus and generated
// real-world-shaped pieces, converted to PMX and to M-Tx and typeset with
// pmxab (and prepmx), with the round trip of every PMX output through PMX's
// own MIDI output. Rejections whose cause is known stand in the tables below
// with their reason; a listed file that is accepted fails the test, so the
// tables stay true.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "integration/Pieces.h"
#include "integration/TupletPieces.h"
#include "integration/Typeset.h"
#include "support/RoundTrip.h"
#include "support/SmfBuilder.h"
#include "support/ScoreFigures.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// What is known about one input: the stavix status it ends with, the start
// of the typesetter's first complaint about the PMX and about the M-Tx
// output (empty: accepted), and the rule of the conversion that causes them.
struct Known {
    int status = 0;
    std::string pmx;
    std::string mtx;
    std::string reason;
};

// The rules of the conversion that make the typesetter reject a file.
constexpr const char* OFF_GRID =
    "onsets and lengths off the grid of note values (not quantized): the tuplet pass marks such groups as "
    "triplets, whose values are then no triplet value: written with up to three dots, with a remainder below "
    "the tables' last row dropped, or, in a run, without a value, which PMX reads as the first note's; the "
    "tuplet is then left unfinished at the bar line (\"In xtup\": the \"/\") or the bar's values do not add up";
constexpr const char* NO_128TH =
    "PMX's shortest value is the 64th: the value table writes 30 ticks (a 128th) with the digit 9, which PMX "
    "reads as a double whole note, and a dot worth 30 ticks (6d, 3dd) cannot be counted; such values come from "
    "lengths off the grid of note values";
constexpr const char* TOO_SHORT =
    "a note or rest shorter than the value tables' last row (30 ticks, 20 in a triplet; very short drum "
    "notes and the gaps beside them) gets no value digit, so PMX reads its octave digit as the note value";
constexpr const char* TOO_MANY_LINES =
    "123 staves give 24758 lines, and pmxab reads at most 9600; the M-Tx Style: line of 832 characters is "
    "longer than the 254 that prepmx reads";
constexpr const char* M_TX_WIDE =
    "; in M-Tx a staff line longer than the 254 characters that prepmx reads, in a measure that cannot be written as bars";

const std::map<std::string, Known>& knownCorpus() {
    static const std::map<std::string, Known> table = {
        {"abc-accordion-3.mid",
         {0, "pmxab: ERROR in line 14, bar 1 In xtup, this character is not allowed",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"abc-coleraine-8.mid",
         {0, "pmxab: ERROR in line 16, bar 1 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"abc-demo-6.mid",
         {0, "pmxab: ERROR in line 14, bar 1 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"abc-happyb-1.mid",
         {0, "pmxab: ERROR in line 14, bar 2 In xtup, this character is not allowed",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"abc-sample4-5.mid",
         {0, "pmxab: ERROR in line 16, bar 1 This note spans a bar line",
          "prepmx: Paragraph has 6 voices but Style allows only 4: ERROR on line 21",
          std::string(OFF_GRID) + M_TX_WIDE}},
        {"abc-voices-3.mid",
         {0, "pmxab: ERROR in line 14, bar 2 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"crimson-default.mid",
         {0, "pmxab: Too many lines in input file", "prepmx: Mixture of preamble commands and music: ERROR on line 15",
          TOO_MANY_LINES}},
        {"fof-Feelings.mid",
         {0, "pmxab: ERROR in line 13, bar 1 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", NO_128TH}},
        {"ly-flamenco-notation.mid",
         {0, "pmxab: ERROR in line 28, bar 4 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 28", OFF_GRID}},
        {"mma-aria-bossa.mid",
         {0, "pmxab: ERROR in line 19, bar 2 Block duration not divisible by lenbar",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", NO_128TH}},
        {"mma-mid2seq-countme.mid",
         {0, "pmxab: ERROR in line 42, bar 2 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 33", OFF_GRID}},
        {"mma-pflib-rock1.mid",
         {0, "pmxab: You entered an invalid note-length value: 5",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", TOO_SHORT}},
        {"mma-simple-bill-bailey.mid",
         {0, "pmxab: You entered an invalid note-length value: 5",
          "prepmx: Bar end occurs in mid-note: ERROR on line 17", TOO_SHORT}},
        {"mma-tutorial-fella2.mid",
         {0, "pmxab: You entered an invalid note-length value: 5",
          "prepmx: Bar end occurs in mid-note: ERROR on line 17", TOO_SHORT}},
        {"mscore3-Reunion.mid",
         {0, "pmxab: ERROR in line 15, bar 1 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"npm-jam-fur-elise.mid",
         {0, "pmxab: ERROR in line 195, bar 46 In xtup, this character is not allowed",
          "prepmx: Bar end occurs in mid-note: ERROR on line 196", OFF_GRID}},
        {"npm-jam-solace.mid",
         {0, "pmxab: ERROR in line 154, bar 36 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 157", OFF_GRID}},
        {"openmsx-5432gone_redfarn.mid",
         {0, "pmxab: ERROR in line 17, bar 1 Block duration not divisible by lenbar",
          "prepmx: Bar end occurs in mid-note: ERROR on line 17", OFF_GRID}},
        {"openmsx-chuggachugga.mid",
         {0, "pmxab: ERROR in line 18, bar 1 Block duration not divisible by lenbar",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"openmsx-no_work_song_redfarn.mid",
         {0, "pmxab: ERROR in line 17, bar 2 In xtup, this character is not allowed",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", std::string(OFF_GRID) + M_TX_WIDE}},
        {"openmsx-the_hobo_redfarn.mid",
         {0, "pmxab: ERROR in line 17, bar 2 In xtup, this character is not allowed",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"pianobooster-02-LavendersBlue.mid",
         {0, "pmxab: You entered an invalid note-length value: 5",
          "prepmx: Bar end occurs in mid-note: ERROR on line 17", TOO_SHORT}},
        {"pianobooster-05-ScarboroughFair.mid",
         {0, "pmxab: You entered an invalid note-length value: 5",
          "prepmx: Bar end occurs in mid-note: ERROR on line 27", TOO_SHORT}},
        {"simutrans-01-Simutrans-Main-Theme.mid",
         {0, "pmxab: ERROR in line 90, bar 13 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 89", NO_128TH}},
        {"simutrans-07-Transport-chaos.mid",
         {0, "pmxab: ERROR in line 17, bar 1 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"simutrans-13-Stephenson-blues.mid",
         {0, "pmxab: ERROR in line 17, bar 1 This note spans a bar line",
          "prepmx: Line does not end at complete bar: ERROR on line 16", OFF_GRID}},
        {"simutrans-19-Rockin-trucker.mid",
         {0, "pmxab: ERROR in line 25, bar 2 This note spans a bar line",
          "prepmx: Paragraph has 6 voices but Style allows only 4: ERROR on line 27", std::string(OFF_GRID) + M_TX_WIDE}},
        {"simutrans-25-Float-on-by.mid",
         {0, "pmxab: ERROR in line 25, bar 3 In xtup, this character is not allowed",
          "prepmx: Bar end occurs in mid-note: ERROR on line 26", OFF_GRID}},
        {"simutrans-31-Courtenay-Bridge.mid",
         {0, "pmxab: ERROR in line 18, bar 1 This note spans a bar line",
          "prepmx: Line does not end at complete bar: ERROR on line 17", OFF_GRID}},
        {"simutrans-37-inevitably-engrossed.mid",
         {0, "pmxab: ERROR in line 34, bar 2 This note spans a bar line",
          "prepmx: Bar end occurs in mid-note: ERROR on line 26", OFF_GRID}},
        {"simutrans-43-Driving-on-the-midnight-highway.mid",
         {0, "pmxab: ERROR in line 477, bar 50 Block duration not divisible by lenbar",
          "prepmx: Paragraph has 9 voices but Style allows only 6: ERROR on line 48",
          std::string(OFF_GRID) + M_TX_WIDE}},
        {"simutrans-49-Last-Sunday.mid",
         {0, "pmxab: ERROR in line 46, bar 3 This note spans a bar line",
          "prepmx: Paragraph has 12 voices but Style allows only 11: ERROR on line 40", std::string(OFF_GRID) + M_TX_WIDE}},

    };
    return table;
}

const std::map<std::string, Known>& knownPieces() {
    static const std::map<std::string, Known> table = {
        {"hits",
         {0, "pmxab: ERROR in line 13, bar 1 In xtup, this character is not allowed",
          "prepmx: Line does not end at complete bar: ERROR on line 16", TOO_SHORT}},
    };
    return table;
}

Known knownFor(const std::map<std::string, Known>& table, const std::string& name) {
    const auto it = table.find(name);
    return it == table.end() ? Known{} : it->second;
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// Checks one typesetting result against what is known; `what` names the output.
void expectTypeset(const std::string& rejection, const std::string& known, const std::string& what,
                   const std::string& reason, const std::string& output) {
    if (known.empty()) {
        EXPECT_EQ(rejection, "") << what << " rejected by the typesetter:\n" << rejection << "\n" << output;
    } else {
        EXPECT_TRUE(startsWith(rejection, known))
            << what << ": the known rejection \"" << known << "\" (" << reason << ") is now: \""
            << (rejection.empty() ? std::string("accepted") : rejection) << "\"; update the table";
        if (!rejection.empty())
            std::printf("known rejection of %s: %s (%s)\n", what.c_str(), rejection.c_str(), reason.c_str());
    }
}

// The head of a file, for failure messages.
std::string head(const std::string& text) {
    return text.substr(0, std::min<std::size_t>(text.size(), 3000));
}

// Every input note of the converted measures (notes before measure 1 and
// tracks without notes are not written) comes back from PMX's MIDI output.
void roundTripCheck(const TempDir& dir, const std::string& stem, int start, int end) {
    const test::RoundTripResult trip =
        test::roundTrip(dir.file(stem + ".mid"), dir.file(stem + ".pmx"), dir.path().string(), start, end);
    ASSERT_EQ(trip.failure, "") << "round trip of " << stem;
    std::printf("round trip %s measures %d-%d: %zu of %zu notes, agreement %.2f %%\n", stem.c_str(), start, end,
                trip.matched, trip.expected, trip.agreement());
    EXPECT_EQ(trip.matched, trip.expected)
        << "agreement " << trip.agreement() << " %, first missing: " << trip.firstMissing;
}

// ---- corpus ----

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(STAVIX_CORPUS, error))
        if (e.path().extension() == ".mid") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

int smfFormat(const std::string& path) {
    const std::string bytes = test::readFile(path);
    return bytes.size() >= 10 ? static_cast<unsigned char>(bytes[8]) * 256 + static_cast<unsigned char>(bytes[9]) : -1;
}

class Corpus : public testing::TestWithParam<std::string> {};

TEST(CorpusPresence, CorpusIsThere) {
    if (!fs::is_directory(STAVIX_CORPUS)) GTEST_SKIP() << "no corpus at " << STAVIX_CORPUS;
    EXPECT_FALSE(corpusFiles().empty()) << "no .mid file in " << STAVIX_CORPUS;
    // Every file listed as known is in the corpus.
    const std::vector<std::string> files = corpusFiles();
    for (const auto& [name, known] : knownCorpus())
        EXPECT_TRUE(std::find(files.begin(), files.end(), name) != files.end()) << name << " is listed but missing";
}

// With --quantize the notes lie on the grid of their beat, so PMX plays every
// input note within half a grid unit of its onset: half the unit of the
// eighth triplet, the coarsest grid that the quantizer chooses by itself.
constexpr long QUANTIZED_TOLERANCE = 160;
constexpr double QUANTIZED_AGREEMENT = 95.0;

void quantizedRoundTripCheck(const TempDir& dir, const std::string& file, int start, int end, bool score = false) {
    const test::RoundTripResult trip = test::roundTrip(dir.file("song.mid"), dir.file("song.pmx"),
                                                       dir.path().string(), start, end, QUANTIZED_TOLERANCE, score);
    ASSERT_EQ(trip.failure, "") << "round trip of " << file;
    std::printf("quantized round trip %s measures %d-%d: %zu of %zu notes, agreement %.2f %%%s%s\n", file.c_str(),
                start, end, trip.matched, trip.expected, trip.agreement(),
                trip.firstMissing.empty() ? "" : "; first missing: ", trip.firstMissing.c_str());
    EXPECT_GE(trip.agreement(), QUANTIZED_AGREEMENT) << "first missing: " << trip.firstMissing;
}

// One corpus file converted with `words`, to PMX and to M-Tx, each output
// typeset and held against the file's known outcome; an accepted PMX file is
// played back, every note exactly or, `quantized`, within half a grid unit.
void checkCorpusFile(const std::string& file, const Known& known, const std::vector<std::string>& words,
                     bool quantized) {
    const std::string mode = quantized ? ", quantized" : "";
    TempDir dir;
    // pmxab cuts long file names, so every file is converted under one short name.
    fs::copy_file(fs::path(STAVIX_CORPUS) / file, dir.path() / "song.mid");
    const test::Conversion pmx = test::convert(dir, "song", words);
    if (smfFormat(dir.file("song.mid")) != 1) {
        EXPECT_EQ(pmx.status, 5) << pmx.console;
        return;
    }
    ASSERT_EQ(pmx.status, known.status) << known.reason << "\n" << pmx.console;
    if (known.status != 0) {
        std::printf("known%s status %d of %s: %s\n", quantized ? " quantized" : "", known.status, file.c_str(),
                    known.reason.c_str());
        return;
    }
    if (!test::haveTypesetter(true)) GTEST_SKIP() << "pmxab or prepmx not installed: the outputs are not typeset";

    const std::string rejection = test::typesetRejection(dir, "song", false);
    expectTypeset(rejection, known.pmx, file + " (PMX" + mode + ")", known.reason,
                  head(test::readFile(dir.file("song.pmx"))));
    // An accepted file plays back over the measures the conversion names.
    const auto playBack = [&](const TempDir& where, const test::Conversion& run, const std::string& label) {
        const int start = test::consoleNumber(run.console, "Start measure: ");
        const int end = test::consoleNumber(run.console, "Stop measure : ");
        if (quantized) {
            quantizedRoundTripCheck(where, label, start, end);
        } else {
            roundTripCheck(where, "song", start, end);
        }
    };
    if (rejection.empty()) playBack(dir, pmx, file);

    TempDir mtxDir;
    fs::copy_file(fs::path(STAVIX_CORPUS) / file, mtxDir.path() / "song.mid");
    std::vector<std::string> mtxWords{"-m"};
    mtxWords.insert(mtxWords.end(), words.begin(), words.end());
    const test::Conversion mtx = test::convert(mtxDir, "song", mtxWords);
    ASSERT_EQ(mtx.status, 0) << mtx.console;
    const std::string mtxRejection = test::typesetRejection(mtxDir, "song", true);
    expectTypeset(mtxRejection, known.mtx, file + " (M-Tx" + mode + ")", known.reason,
                  head(test::readFile(mtxDir.file("song.mtx"))));
    // The PMX text that prepmx makes of an accepted M-Tx file plays back the same.
    if (mtxRejection.empty()) playBack(mtxDir, mtx, file + " (M-Tx)");
}

TEST_P(Corpus, ConvertsAndTypesets) {
    const std::string file = GetParam();
    checkCorpusFile(file, knownFor(knownCorpus(), file), {}, false);
}

std::string testName(const std::string& file) {
    std::string name;
    for (const char c : file.substr(0, file.size() - 4)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<std::string>& p) { return testName(p.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

// ---- corpus, quantized ----

// What still stops the quantized files: every note lies on its beat's grid.
constexpr const char* Q_PMXAB_CRASH =
    "pmxab itself stops with a segmentation fault after some fifty bars of dense tied chords on many staves "
    "(where depends on how much music precedes: a range of measures is typeset): past 2500 anti-collision "
    "spaces over the piece, in the fixed layout of four bars a system; with --score's layout pmxab takes them";

const std::map<std::string, Known>& knownQuantizedCorpus() {
    static const std::map<std::string, Known> table = {
        {"crimson-default.mid",
         {0, "pmxab: Too many lines in input file", "prepmx: Mixture of preamble commands and music: ERROR on line 15",
          TOO_MANY_LINES}},
        {"mma-mid2seq-countme.mid",
         {0, "pmxab: Bar 39  Bar 40  Bar 41  Bar 42  Bar 43  Bar 44  Bar 45  Bar 46  Bar 47Segmentation fault",
          "pmxab: Bar 39  Bar 40  Bar 41  Bar 42  Bar 43  Bar 44  Bar 45  Bar 46  Bar 47Segmentation fault",
          Q_PMXAB_CRASH}},
        {"simutrans-25-Float-on-by.mid",
         {0, "pmxab: Bar 66  Bar 67Segmentation fault",
          "pmxab: Bar 93  Bar 94  Bar 95  Bar 96  Bar 97  Bar 98  Bar 99  Bar 100Segmentation fault", Q_PMXAB_CRASH}},
        {"simutrans-49-Last-Sunday.mid",
         {0, "pmxab: Bar 48  Bar 49  Bar 50  Bar 51  Bar 52  Bar 53Segmentation fault",
          "pmxab: Bar 48  Bar 49  Bar 50  Bar 51  Bar 52  Bar 53Segmentation fault", Q_PMXAB_CRASH}},
    };
    return table;
}

TEST(QuantizedCorpusPresence, ListedFilesAreThere) {
    if (!fs::is_directory(STAVIX_CORPUS)) GTEST_SKIP() << "no corpus at " << STAVIX_CORPUS;
    const std::vector<std::string> files = corpusFiles();
    for (const auto& [name, known] : knownQuantizedCorpus())
        EXPECT_TRUE(std::find(files.begin(), files.end(), name) != files.end()) << name << " is listed but missing";
}

class QuantizedCorpus : public testing::TestWithParam<std::string> {};

TEST_P(QuantizedCorpus, ConvertsAndTypesets) {
    const std::string file = GetParam();
    checkCorpusFile(file, knownFor(knownQuantizedCorpus(), file), {"--quantize"}, true);
}

INSTANTIATE_TEST_SUITE_P(Files, QuantizedCorpus, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<std::string>& p) { return testName(p.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QuantizedCorpus);

// ---- corpus of one track, as a score ----

// The files that hold all their notes in one track (format 0, or format 1
// with one track chunk) convert with --score, their channels on staves of
// their own and the drums left out.
std::vector<std::string> oneTrackCorpusFiles() {
    std::vector<std::string> files;
    for (const std::string& file : corpusFiles()) {
        const std::string bytes = test::readFile((fs::path(STAVIX_CORPUS) / file).string());
        const int tracks = bytes.size() >= 12 ? static_cast<unsigned char>(bytes[10]) * 256 +
                                                    static_cast<unsigned char>(bytes[11])
                                              : -1;
        if (smfFormat((fs::path(STAVIX_CORPUS) / file).string()) == 0 || tracks == 1) files.push_back(file);
    }
    return files;
}

const std::map<std::string, Known>& knownOneTrackScores() {
    static const std::map<std::string, Known> table = {};
    return table;
}

TEST(OneTrackScoreCorpusPresence, ListedFilesAreThere) {
    if (!fs::is_directory(STAVIX_CORPUS)) GTEST_SKIP() << "no corpus at " << STAVIX_CORPUS;
    const std::vector<std::string> files = oneTrackCorpusFiles();
    for (const auto& [name, known] : knownOneTrackScores())
        EXPECT_TRUE(std::find(files.begin(), files.end(), name) != files.end()) << name << " is listed but missing";
}

class OneTrackScoreCorpus : public testing::TestWithParam<std::string> {};

TEST_P(OneTrackScoreCorpus, ConvertsAndTypesets) {
    const std::string file = GetParam();
    const Known known = knownFor(knownOneTrackScores(), file);
    for (const bool mtx : {false, true}) {
        TempDir dir;
        fs::copy_file(fs::path(STAVIX_CORPUS) / file, dir.path() / "song.mid");
        std::vector<std::string> words{"--score"};
        if (mtx) words.push_back("-m");
        const test::Conversion run = test::convert(dir, "song", words);
        const std::string what = file + (mtx ? " (M-Tx, score)" : " (PMX, score)");
        ASSERT_EQ(run.status, 0) << what << "\n" << run.console;
        EXPECT_EQ(run.console.find("(noname)"), std::string::npos) << what;
        if (!test::haveTypesetter(mtx)) GTEST_SKIP() << "pmxab or prepmx not installed: the outputs are not typeset";
        const std::string rejection = test::typesetRejection(dir, "song", mtx);
        expectTypeset(rejection, mtx ? known.mtx : known.pmx, what, known.reason,
                      head(test::readFile(dir.file(mtx ? "song.mtx" : "song.pmx"))));
        if (!rejection.empty()) continue;
        // The notes of every channel but the drums come back within half a grid unit.
        const test::RoundTripResult trip = test::roundTrip(
            dir.file("song.mid"), dir.file("song.pmx"), dir.path().string(),
            test::consoleNumber(run.console, "Start measure: "), test::consoleNumber(run.console, "Stop measure : "),
            QUANTIZED_TOLERANCE, true);
        ASSERT_EQ(trip.failure, "") << "round trip of " << what;
        std::printf("score round trip %s: %zu of %zu notes, agreement %.2f %%\n", what.c_str(), trip.matched,
                    trip.expected, trip.agreement());
        EXPECT_GT(trip.expected, 0U) << what;
        EXPECT_GE(trip.agreement(), QUANTIZED_AGREEMENT) << what << ", first missing: " << trip.firstMissing;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OneTrackScoreCorpus, testing::ValuesIn(oneTrackCorpusFiles()),
                         [](const testing::TestParamInfo<std::string>& p) { return testName(p.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OneTrackScoreCorpus);

// ---- how the written scores read ----

struct FiguresCase {
    const char* name;
    const char* pmx;
    std::size_t notes;
    std::size_t tied;
    std::size_t ledger;
    std::size_t rests;
    const char* header = nullptr;  // none: two staves, bass below treble
};

void PrintTo(const FiguresCase& c, std::ostream* out) { *out << c.name; }

// A header of two staves, bass below treble, then the measures.
constexpr const char* TWO_STAVES = "2 2 4 4 4 4\n0 0 0 4 16 0.08\nLeft\nRight\nbt\n./\n%========== meas 001 ==========%\n";

class Figures : public testing::TestWithParam<FiguresCase> {};

TEST_P(Figures, CountsTiedAndLedgerNotes) {
    const FiguresCase& c = GetParam();
    const std::string header =
        c.header == nullptr ? std::string(TWO_STAVES) : std::string(c.header) + "./\n%========== meas 001 ==========%\n";
    const test::ScoreFigures figures = test::countScoreFigures(header + c.pmx);
    EXPECT_EQ(figures.notes, c.notes);
    EXPECT_EQ(figures.tied, c.tied);
    EXPECT_EQ(figures.ledger, c.ledger);
    EXPECT_EQ(figures.rests, c.rests);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Figures,
    testing::Values(
        // Bass: B4 and F1 have four ledger lines, A4 and G1 three.
        FiguresCase{"BassStaffLimits", "b04 a04 f01 g01 /\nc44 /\n", 5, 0, 2, 0},
        // Treble: G6 and D3 have four ledger lines, F6 and E3 three; chord notes count.
        FiguresCase{"TrebleStaffLimitsWithChords", "c03 /\ng46 zf6 ze3 zd3 /\n", 5, 0, 2, 0},
        // A tie's two notes, numbered or in parentheses; a note that both ends and starts one counts once.
        FiguresCase{"NumberedTies", "c24 s1 c24 s1 /\ne44 s2 e44 s2 s2 e24 s2 /\n", 5, 5, 0, 0},
        FiguresCase{"ParenthesisTies", "r4 ( c44 c44 ) d24 /\ng44 zb4 s3 zd5 b44 s3 r2 /\n", 7, 4, 0, 2},
        // A clef change in the measure: C3 needs two ledger lines below the alto staff, four below the treble.
        FiguresCase{"ClefChange", "c04 /\nCa c43 Ct c43 /\n", 3, 0, 1, 0},
        // Printed rests: a whole measure, dotted, moved; a blank rest is not seen.
        FiguresCase{"Rests", "rp /\nr8d r1 c44 rb4 r+2 /\n", 1, 0, 0, 4},
        // A keyboard's braced staves: the first header line also lists the staves of each instrument.
        FiguresCase{"BracedStaves", "c04 /\ng46 /\n", 2, 0, 1, 0, "3 -2 1 2 4 4 4 4\n0 0 0 4 16 0.08\nPiano\nFlute\nbbt\n"}),
    [](const testing::TestParamInfo<FiguresCase>& p) { return std::string(p.param.name); });

// Each corpus file written with --quantize and with --score: the share of its
// notes that are tied and that lie four or more ledger lines from their staff,
// per file and pooled (printed), also for the score as --score writes it, its
// drums left out (over every file it converts, format 0 too, its parts
// counted together); a score (its drums kept, so that both texts hold the
// same notes) ties fewer notes.
TEST(CorpusFigures, ScoresTieFewerNotes) {
    if (!fs::is_directory(STAVIX_CORPUS)) GTEST_SKIP() << "no corpus at " << STAVIX_CORPUS;
    struct Pool {
        std::size_t notes = 0;
        std::size_t tied = 0;
        std::size_t ledger = 0;
        std::size_t rests = 0;
    };
    Pool quantized;
    Pool score;
    Pool scoreWithoutDrums;
    // The staves of the score without drums whose notes lie four or more ledger lines off most often.
    struct Staff {
        double share;
        std::string file;
        std::size_t staff;
        std::size_t notes;
    };
    std::vector<Staff> staves;
    for (const std::string& file : corpusFiles()) {
        const auto figuresOf = [&](const std::vector<std::string>& words) {
            TempDir dir;
            fs::copy_file(fs::path(STAVIX_CORPUS) / file, dir.path() / "song.mid");
            const test::Conversion run = test::convert(dir, "song", words);
            if (run.status != 0) return std::optional<test::ScoreFigures>();
            return std::optional<test::ScoreFigures>(test::countScoreFigures(test::readFile(dir.file("song.pmx"))));
        };
        const std::optional<test::ScoreFigures> q = figuresOf({"--quantize"});
        // With the drums kept, the score holds the notes that the quantized text holds.
        const std::optional<test::ScoreFigures> s = figuresOf({"--score", "--drums"});
        // The score as --score writes it, all of its parts.
        std::optional<test::ScoreFigures> d;
        {
            TempDir dir;
            fs::copy_file(fs::path(STAVIX_CORPUS) / file, dir.path() / "song.mid");
            if (test::convert(dir, "song", {"--score"}).status == 0) {
                d.emplace();
                for (const auto& entry : fs::directory_iterator(dir.path())) {
                    if (entry.path().extension() != ".pmx") continue;
                    const test::ScoreFigures part = test::countScoreFigures(test::readFile(entry.path().string()));
                    d->notes += part.notes;
                    d->tied += part.tied;
                    d->ledger += part.ledger;
                    d->rests += part.rests;
                    for (std::size_t k = 0; k < part.staffNotes.size(); ++k) {
                        d->staffNotes.push_back(part.staffNotes[k]);
                        d->staffLedger.push_back(part.staffLedger[k]);
                    }
                }
            }
        }
        // Every file that --score converts counts without drums (format-0 files too).
        if (d) {
            scoreWithoutDrums.notes += d->notes;
            scoreWithoutDrums.tied += d->tied;
            scoreWithoutDrums.ledger += d->ledger;
            scoreWithoutDrums.rests += d->rests;
            for (std::size_t k = 0; k < d->staffNotes.size(); ++k)
                if (d->staffLedger[k] != 0)
                    staves.push_back({test::percent(d->staffLedger[k], d->staffNotes[k]), file, k, d->staffNotes[k]});
        }
        if (!q || !s || !d) continue;
        std::printf("figures %s: %zu notes; tied %.1f %% quantized, %.1f %% score; four ledger lines %.1f %% "
                    "quantized, %.1f %% score (worst staff %.1f %%); without drums %zu notes, tied %.1f %%, four "
                    "ledger lines %.1f %% (worst staff %.1f %%), %zu rests\n",
                    file.c_str(), s->notes, test::percent(q->tied, q->notes), test::percent(s->tied, s->notes),
                    test::percent(q->ledger, q->notes), test::percent(s->ledger, s->notes),
                    s->worstStaffLedgerShare(), d->notes, test::percent(d->tied, d->notes),
                    test::percent(d->ledger, d->notes), d->worstStaffLedgerShare(), d->rests);
        for (auto [pool, f] : {std::pair{&quantized, &*q}, std::pair{&score, &*s}}) {
            pool->notes += f->notes;
            pool->tied += f->tied;
            pool->ledger += f->ledger;
        }
    }
    std::printf("figures pooled over %zu notes: tied %.1f %% quantized, %.1f %% score; four ledger lines %.1f %% "
                "quantized, %.1f %% score\n",
                score.notes, test::percent(quantized.tied, quantized.notes), test::percent(score.tied, score.notes),
                test::percent(quantized.ledger, quantized.notes), test::percent(score.ledger, score.notes));
    std::printf("figures pooled without drums over %zu notes: tied %.1f %%, four ledger lines %.2f %%, %zu rests\n",
                scoreWithoutDrums.notes, test::percent(scoreWithoutDrums.tied, scoreWithoutDrums.notes),
                test::percent(scoreWithoutDrums.ledger, scoreWithoutDrums.notes), scoreWithoutDrums.rests);
    std::stable_sort(staves.begin(), staves.end(), [](const Staff& a, const Staff& b) { return a.share > b.share; });
    std::size_t over = 0;
    for (const Staff& staff : staves) {
        if (staff.share <= 2.0) continue;
        ++over;
        std::printf("figures staff over 2 %% of notes with four ledger lines: %s staff %zu (from the bottom) of %zu "
                    "notes, %.1f %%\n",
                    staff.file.c_str(), staff.staff + 1, staff.notes, staff.share);
    }
    std::printf("figures staves over 2 %%: %zu\n", over);
    ASSERT_GT(score.notes, 0U);
    EXPECT_LT(test::percent(score.tied, score.notes), test::percent(quantized.tied, quantized.notes));
    // Octave lines and the clef plan keep the notes near their staves: a guard at twice the goal.
    EXPECT_LT(test::percent(scoreWithoutDrums.ledger, scoreWithoutDrums.notes), 1.0);
    EXPECT_LT(test::percent(score.ledger, score.notes), test::percent(quantized.ledger, quantized.notes));
}

// ---- --score: the whole chain to a PDF ----

// Why a file does not print with --score, in PMX and in M-Tx (empty: it
// prints), one entry per file. The channel split, the drum rule and the TeX
// escaping come from other stages: entries that they mend are taken out here.
struct KnownScore {
    std::string pmx;
    std::string mtx;
    std::string reason;
    std::string playback;  // why a printed PMX score plays back fewer notes than the round trip asks, or empty
};

constexpr const char* S_TOO_MANY_STAVES = "123 staves: pmxab takes 24 and M-Tx 15";

const std::map<std::string, KnownScore>& knownScoreCorpus() {
    static const std::map<std::string, KnownScore> table = {
        {"crimson-default.mid", {"pmxab", "prepmx", S_TOO_MANY_STAVES, ""}},
        {"simutrans-43-Driving-on-the-midnight-highway.mid",
         {"musixtex", "musixtex",
          "a run of 64ths (the quantizer keeps the file's 64th figures) whose beams pmxab ends with \\tbbbbu, "
          "which MusiXTeX does not define",
          ""}},
    };
    return table;
}

// The whole chain for one file: stavix --score, then (M-Tx) prepmx, pmxab and
// musixtex -p, for the file or each of its parts. Returns the first program
// that fails ("stavix: N" with its status), empty when every file prints.
struct ScoreRun {
    std::string failure;
    std::string detail;
    std::string console;  // stavix's standard output and error
    std::vector<std::string> files;  // the typeset stems
    int systems = 0;
    int pages = 0;
    int staves = 0;
    int antiCollisions = 0;  // the \ast spaces pmxab inserted, over all files
};

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

int pdfPages(const TempDir& dir, const std::string& stem) {
    if (test::runCommand("cd '" + dir.path().string() + "' && pdfinfo " + stem + ".pdf > pdfinfo.out 2>&1") != 0)
        return 0;
    return test::consoleNumber(test::readFile(dir.file("pdfinfo.out")), "Pages:");
}

ScoreRun printScore(const TempDir& dir, bool mtx) {
    ScoreRun run;
    std::vector<std::string> words{"--score"};
    if (mtx) words.push_back("-m");
    const test::Conversion c = test::convert(dir, "song", words);
    run.console = c.console;
    if (c.status != 0) {
        run.failure = "stavix: " + std::to_string(c.status);
        run.detail = c.console;
        return run;
    }
    const std::string ext = mtx ? ".mtx" : ".pmx";
    for (int k = 1; fs::exists(dir.path() / ("song-" + std::to_string(k) + ext)); ++k)
        run.files.push_back("song-" + std::to_string(k));
    if (run.files.empty()) run.files.push_back("song");
    for (const std::string& stem : run.files) {
        const std::string rejection = test::typesetRejection(dir, stem, mtx);
        if (!rejection.empty()) {
            run.failure = rejection.substr(0, rejection.find(':'));
            run.detail = rejection;
            return run;
        }
        const std::string tex = test::readFile(dir.file(stem + ".tex"));
        if (test::runCommand("cd '" + dir.path().string() + "' && timeout 300 musixtex -p " + stem +
                             ".tex > musixtex.out 2>&1 < /dev/null") != 0 ||
            !fs::exists(dir.path() / (stem + ".pdf"))) {
            run.failure = "musixtex";
            run.detail = test::readFile(dir.file("musixtex.out"));
            return run;
        }
        run.systems += 1 + countOf(tex, "\\alaligne") + countOf(tex, "\\contpiece");
        run.pages += pdfPages(dir, stem);
        run.antiCollisions += countOf(tex, "\\ast");
        run.staves = std::max(run.staves, test::consoleNumber(tex, "\\def\\nbinstruments{"));
    }
    return run;
}

bool haveWholeChain() {
    return test::haveTypesetter(true) && test::haveProgram("musixtex") && test::haveProgram("pdfinfo");
}

class ScoreCorpus : public testing::TestWithParam<std::string> {};

TEST(ScoreCorpusPresence, ListedFilesAreThere) {
    if (!fs::is_directory(STAVIX_CORPUS)) GTEST_SKIP() << "no corpus at " << STAVIX_CORPUS << ": the corpus cases are skipped";
    const std::vector<std::string> files = corpusFiles();
    for (const auto& [name, known] : knownScoreCorpus())
        EXPECT_TRUE(std::find(files.begin(), files.end(), name) != files.end()) << name << " is listed but missing";
}

// Every file prints (or fails as listed); a printed file of at most twelve
// staves has at least two systems on each page, unless it has one system.
TEST_P(ScoreCorpus, PrintsToPdf) {
    if (!haveWholeChain())
        GTEST_SKIP() << "pmxab, prepmx, musixtex or pdfinfo not installed: the corpus cases are skipped";
    const std::string file = GetParam();
    const auto found = knownScoreCorpus().find(file);
    const KnownScore known = found == knownScoreCorpus().end() ? KnownScore{} : found->second;
    for (const bool mtx : {false, true}) {
        const std::string what = file + (mtx ? " (M-Tx --score)" : " (PMX --score)");
        TempDir dir;
        fs::copy_file(fs::path(STAVIX_CORPUS) / file, dir.path() / "song.mid");
        const ScoreRun run = printScore(dir, mtx);
        const std::string& expected = mtx ? known.mtx : known.pmx;
        if (expected.empty()) {
            EXPECT_EQ(run.failure, "") << what << " does not print:\n" << head(run.detail);
        } else {
            EXPECT_TRUE(startsWith(run.failure, expected))
                << what << ": known to fail in " << expected << " (" << known.reason << "), now "
                << (run.failure.empty() ? std::string("prints") : run.failure) << "; update the table";
        }
        if (!run.failure.empty()) continue;
        std::printf("%s: %zu file(s), %d staves, %d systems on %d pages, %.1f systems a page, %d anti-collision "
                    "spaces\n",
                    what.c_str(), run.files.size(), run.staves, run.systems, run.pages,
                    run.pages > 0 ? static_cast<double>(run.systems) / run.pages : 0.0, run.antiCollisions);
        if (run.staves <= 12 && run.systems >= 2) {
            EXPECT_GE(run.systems, 2 * run.pages) << what << ": fewer than two systems a page";
        }
        // A PMX score in one file plays back its notes within half a grid unit.
        if (!mtx && run.files.size() == 1) {
            const int start = test::consoleNumber(run.console, "Start measure: ");
            const int end = test::consoleNumber(run.console, "Stop measure : ");
            if (known.playback.empty()) {
                quantizedRoundTripCheck(dir, what, start, end, true);
            } else {
                const test::RoundTripResult trip = test::roundTrip(dir.file("song.mid"), dir.file("song.pmx"),
                                                                   dir.path().string(), start, end, QUANTIZED_TOLERANCE,
                                                                   true);
                EXPECT_LT(trip.agreement(), QUANTIZED_AGREEMENT)
                    << what << ": the known playback shortfall (" << known.playback << ") is gone; update the table";
                std::printf("known playback of %s: agreement %.2f %% (%s)\n", what.c_str(), trip.agreement(),
                            known.playback.c_str());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ScoreCorpus, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<std::string>& p) { return testName(p.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScoreCorpus);

// The reproducers of pmxab's and prepmx's limits: accumulated anti-collision
// spaces, and more staves than M-Tx takes (there a warning names PMX).
TEST(ScoreRepro, PrintsWithinTheTypesettersLimits) {
    if (!fs::is_directory(STAVIX_REPRO)) GTEST_SKIP() << "no reproducers at " << STAVIX_REPRO;
    if (!haveWholeChain()) GTEST_SKIP() << "pmxab, prepmx, musixtex or pdfinfo not installed";
    struct Case {
        const char* file;
        bool mtx;
        const char* failure;  // the first program that fails, empty: it prints
        const char* warning;  // a text of standard error, or empty
    };
    const Case cases[] = {
        {"p1-ast-limit.mid", false, "", ""},
        {"p1-ast-limit.mid", true, "", ""},
        {"m4-16-staves.mid", false, "", ""},
        {"m4-16-staves.mid", true, "prepmx", "has 16 staves (M-Tx takes 15); write PMX without -m"},
    };
    {
        // The fixture shows the fault: quantized alone, in the fixed layout, pmxab crashes on it.
        TempDir dir;
        fs::copy_file(fs::path(STAVIX_REPRO) / "p1-ast-limit.mid", dir.path() / "song.mid");
        ASSERT_EQ(test::convert(dir, "song", {"--quantize"}).status, 0);
        EXPECT_NE(test::typesetRejection(dir, "song", false), "") << "p1-ast-limit.mid now typesets with --quantize";
    }
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + (c.mtx ? " (M-Tx --score)" : " (PMX --score)");
        TempDir dir;
        fs::copy_file(fs::path(STAVIX_REPRO) / c.file, dir.path() / "song.mid");
        const ScoreRun run = printScore(dir, c.mtx);
        EXPECT_TRUE(startsWith(run.failure, c.failure) && (*c.failure != '\0' || run.failure.empty()))
            << what << ": " << run.failure << "\n" << head(run.detail);
        if (*c.warning != '\0') {
            EXPECT_NE(run.console.find(c.warning), std::string::npos) << what << "\n" << run.console;
        }
        if (!run.failure.empty()) continue;
        std::printf("%s: %d staves, %d systems on %d pages\n", what.c_str(), run.staves, run.systems, run.pages);
        if (run.staves <= 12 && run.systems >= 2) {
            EXPECT_GE(run.systems, 2 * run.pages) << what << ": fewer than two systems a page";
        }
    }
}

// A piece longer than one pmxab run takes (600 bars of sixteenths, some 300
// systems) goes out as parts: each typesets and prints alone, and each
// continues the bar numbers of the one before it.
TEST(ScoreParts, ALongPieceIsWrittenAsPartsWhoseBarNumbersContinue) {
    if (!haveWholeChain()) GTEST_SKIP() << "pmxab, prepmx, musixtex or pdfinfo not installed";
    TempDir dir;
    test::SmfBuilder smf(480);
    smf.track().name("Long").timeSignature(0, 4, 2);
    test::TrackBuilder& t = smf.track().name("Flute");
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (std::uint32_t i = 0; i < 600 * 16; ++i) t.note(i * 120, scale[i % 8], 120);
    smf.writeTo(dir.file("song.mid"));
    for (const bool mtx : {false, true}) {
        const ScoreRun run = printScore(dir, mtx);
        ASSERT_EQ(run.failure, "") << run.detail;
        ASSERT_GE(run.files.size(), 3u) << "no parts";
        EXPECT_FALSE(fs::exists(dir.path() / (mtx ? "song.mtx" : "song.pmx"))) << "the parts take the file's place";
        int next = 1;
        for (const std::string& stem : run.files) {
            const std::string text = test::readFile(dir.file(stem + (mtx ? ".mtx" : ".pmx")));
            const std::string tex = test::readFile(dir.file(stem + ".tex"));
            const int bars = countOf(text, "%========== meas ");
            if (next == 1) {
                EXPECT_EQ(tex.find("\\barno="), std::string::npos) << stem;
            } else {
                EXPECT_NE(tex.find("\\global\\barno=" + std::to_string(next) + "%"), std::string::npos)
                    << stem << " does not number its first bar " << next;
            }
            next += bars;
        }
        EXPECT_EQ(next, 601);
    }
}

// ---- generated pieces ----

struct PieceRun {
    std::string piece;
    int range;  // index into the piece's measure ranges
};

std::vector<PieceRun> pieceRuns() {
    std::vector<PieceRun> runs;
    for (const test::Piece& p : test::integrationPieces())
        for (std::size_t r = 0; r < p.ranges.size(); ++r) runs.push_back({p.name, static_cast<int>(r)});
    return runs;
}

std::string runName(const PieceRun& run) {
    const test::Piece p = test::integrationPiece(run.piece);
    const test::MeasureRange& r = p.ranges[static_cast<std::size_t>(run.range)];
    return r.start == 0 ? run.piece : run.piece + "_" + std::to_string(r.start) + "_" + std::to_string(r.end);
}

void PrintTo(const PieceRun& run, std::ostream* out) {
    *out << runName(run);
}

class Pieces : public testing::TestWithParam<PieceRun> {};

TEST_P(Pieces, ConvertsAndTypesets) {
    const test::Piece piece = test::integrationPiece(GetParam().piece);
    const test::MeasureRange range = piece.ranges[static_cast<std::size_t>(GetParam().range)];
    const std::string name = runName(GetParam());
    const Known known = knownFor(knownPieces(), name);
    std::vector<std::string> arguments;
    if (range.start != 0) arguments = {std::to_string(range.start), std::to_string(range.end)};

    TempDir dir;
    piece.smf.writeTo(dir.file(piece.name + ".mid"));
    const test::Conversion pmx = test::convert(dir, piece.name, arguments);
    ASSERT_EQ(pmx.status, 0) << pmx.console;
    if (range.start != 0) {
        ASSERT_EQ(test::consoleNumber(pmx.console, "Start measure: "), range.start) << pmx.console;
        ASSERT_EQ(test::consoleNumber(pmx.console, "Stop measure : "), range.end) << pmx.console;
    }
    if (!test::haveTypesetter(true)) GTEST_SKIP() << "pmxab or prepmx not installed: the outputs are not typeset";
    const std::string rejection = test::typesetRejection(dir, piece.name, false);
    expectTypeset(rejection, known.pmx, name + " (PMX)", known.reason,
                  head(test::readFile(dir.file(piece.name + ".pmx"))));
    if (rejection.empty())
        roundTripCheck(dir, piece.name, test::consoleNumber(pmx.console, "Start measure: "),
                       test::consoleNumber(pmx.console, "Stop measure : "));

    TempDir mtxDir;
    piece.smf.writeTo(mtxDir.file(piece.name + ".mid"));
    std::vector<std::string> mtxArguments = arguments;
    mtxArguments.push_back("-m");
    if (!piece.lyrics.empty()) {
        test::writeFile(mtxDir.file("words.txt"), piece.lyrics);
        mtxArguments.push_back("--mtxlyr=words.txt");
    }
    const test::Conversion mtx = test::convert(mtxDir, piece.name, mtxArguments);
    ASSERT_EQ(mtx.status, 0) << mtx.console;
    const std::string mtxText = test::readFile(mtxDir.file(piece.name + ".mtx"));
    if (!piece.lyrics.empty()) {
        EXPECT_NE(mtxText.find("\nL: "), std::string::npos) << "no lyrics line:\n" << head(mtxText);
    }
    expectTypeset(test::typesetRejection(mtxDir, piece.name, true), known.mtx, name + " (M-Tx)", known.reason,
                  head(mtxText));
}

INSTANTIATE_TEST_SUITE_P(Generated, Pieces, testing::ValuesIn(pieceRuns()),
                         [](const testing::TestParamInfo<PieceRun>& p) { return runName(p.param); });

// Track names and a title full of what TeX reads as commands, in every
// form a real file holds them: each must print, the whole chain to a PDF.
TEST(TexNames, NamesAndTitlePrintThroughTheWholeChain) {
    if (!test::haveTypesetter(true) || !test::haveTex())
        GTEST_SKIP() << "pmxab, prepmx or musixtex not installed: the names are not typeset";
    const std::vector<std::string> names = {
        "\\new:Violin",
        "Staff_cello:",
        "#1",
        "\\",
        "50% & $5",
        "{a}^b~c <d|e>",
        "Caf\xC3\xA9 \xC3\x9C",
        "Gro\xDF Fl\xF6te\r",
        "",
        std::string(100, 'L') + " " + std::string(60, 'o'),
        "Piano R*",
        "Piano L*",
    };
    test::SmfBuilder smf(480);
    smf.track().name("Title \\ #1 % & $ _ ^ ~ { } \xC3\xA9").timeSignature(0, 4, 2).keySignature(0, 0);
    int key = 84;
    for (const std::string& name : names) {
        auto& track = smf.track().name(name);
        for (std::uint32_t beat = 0; beat < 8; ++beat) track.note(beat * 480, key, 480);
        key -= 3;
    }
    struct Case {
        const char* what;
        std::vector<std::string> words;
        bool mtx;
    } const cases[] = {
        {"PMX", {}, false},
        {"PMX, --score", {"--score"}, false},
        {"M-Tx", {"-m"}, true},
        {"M-Tx, --score", {"-m", "--score"}, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        smf.writeTo(dir.file("names.mid"));
        const test::Conversion run = test::convert(dir, "names", c.words);
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.console;
        ASSERT_EQ(test::typesetRejection(dir, "names", c.mtx), "") << c.what;
        EXPECT_EQ(test::texRejection(dir, "names"), "")
            << c.what << "\n"
            << head(test::readFile(dir.file(c.mtx ? "names.mtx" : "names.pmx")));
    }
}

// ---- generated tuplets ----

// Pieces of exact triplets and quintuplets of every value, with rests inside
// and around them, chords and ties over the bar line: nearly every output is
// accepted and plays every note back. What is left is a fault of pmxab's
// own: a beam it cannot end where a triplet's lone note between rests sounds
// over a quintuplet of 64ths that begins with a doubled rest on another staff.
constexpr std::uint32_t TUPLET_PIECES = 300;
constexpr double TUPLET_RATE = 99.0;

// Small files of the tuplet runs that token by token would not read as
// written: each is accepted and plays every note back. Times at division 480.
TEST(TupletPieces, FixturesAreAcceptedAndPlayEveryNote) {
    if (!test::haveTypesetter(false)) GTEST_SKIP() << "pmxab not installed: the outputs are not typeset";
    struct Note {
        std::uint32_t start;
        int key;
        std::uint32_t length;
    };
    struct Fixture {
        const char* what;
        std::vector<Note> notes;
    };
    std::vector<Note> sixteen;  // sixteen sixteenth triplets, the last one silent
    for (std::uint32_t span = 0; span < 15; ++span)
        for (std::uint32_t i = 0; i < 3; ++i) sixteen.push_back({span * 120 + i * 40, 60 + static_cast<int>(i), 40});
    // Tuplets of a 16th, triplets and quintuplets by turns, from `at` on.
    const auto byTurns = [](std::uint32_t at, std::uint32_t spans, std::vector<Note>& notes) {
        for (std::uint32_t span = 0; span < spans; ++span) {
            const std::uint32_t count = span % 2 == 0 ? 3 : 5;
            for (std::uint32_t i = 0; i < count; ++i)
                notes.push_back({at + span * 120 + i * 120 / count, 60 + static_cast<int>(i + span % 3), 120 / count});
        }
    };
    std::vector<Note> ten;  // ten tuplets of two kinds, then a quarter and a half
    byTurns(0, 10, ten);
    ten.push_back({1200, 72, 240});
    ten.push_back({1440, 74, 480});
    std::vector<Note> nine;  // two sixteenths, beamed, and nine tuplets of two kinds
    nine.push_back({0, 69, 120});
    nine.push_back({120, 64, 120});
    byTurns(240, 9, nine);
    const Fixture fixtures[] = {
        {"a quintuplet after a triplet, rests between", {{0, 63, 160}, {672, 64, 96}}},
        {"a rest from the plain grid onto a triplet position", {{480, 61, 60}, {640, 71, 80}}},
        {"a quarter tied into a triplet eighth", {{0, 64, 640}, {640, 65, 160}, {800, 67, 160}}},
        {"silence from the plain grid before a triplet 32nd", {{1600, 69, 40}}},
        {"a quintuplet's only note, first and last", {{0, 60, 24}, {1056, 76, 24}}},
        {"sixteen triplets in a bar", sixteen},
        {"ten tuplets of two kinds in a bar", ten},
        {"nine tuplets and a beam of plain notes in a bar", nine},
    };
    for (const Fixture& f : fixtures) {
        TempDir dir;
        test::SmfBuilder smf(480);
        smf.track().name("Fixture").timeSignature(0, 4, 2);
        test::TrackBuilder& track = smf.track().name("Voice");
        for (const Note& n : f.notes) track.note(n.start, n.key, n.length);
        track.end(1920);
        smf.writeTo(dir.file("fix.mid"));
        const test::Conversion pmx = test::convert(dir, "fix", {});
        ASSERT_EQ(pmx.status, 0) << f.what << "\n" << pmx.console;
        EXPECT_EQ(test::typesetRejection(dir, "fix", false), "") << f.what << "\n" << test::readFile(dir.file("fix.pmx"));
        roundTripCheck(dir, "fix", 1, 1);
    }
}

TEST(TupletPieces, AreAcceptedAndPlayEveryNote) {
    if (!test::haveTypesetter(false)) GTEST_SKIP() << "pmxab not installed: the outputs are not typeset";
    std::uint32_t right = 0;
    for (std::uint32_t seed = 1; seed <= TUPLET_PIECES; ++seed) {
        TempDir dir;
        test::tupletPiece(seed).writeTo(dir.file("tup.mid"));
        const test::Conversion pmx = test::convert(dir, "tup", {});
        ASSERT_EQ(pmx.status, 0) << "seed " << seed << "\n" << pmx.console;
        const std::string rejection = test::typesetRejection(dir, "tup", false);
        if (!rejection.empty()) {
            std::printf("tuplet piece %u rejected: %s\n", seed, rejection.c_str());
            continue;
        }
        const test::RoundTripResult trip =
            test::roundTrip(dir.file("tup.mid"), dir.file("tup.pmx"), dir.path().string(),
                            test::consoleNumber(pmx.console, "Start measure: "),
                            test::consoleNumber(pmx.console, "Stop measure : "));
        if (!trip.failure.empty() || trip.matched != trip.expected || trip.expected == 0) {
            std::printf("tuplet piece %u plays %zu of %zu notes: %s%s\n", seed, trip.matched, trip.expected,
                        trip.failure.c_str(), trip.firstMissing.c_str());
            continue;
        }
        ++right;
    }
    const double rate = 100.0 * right / TUPLET_PIECES;
    std::printf("tuplet pieces accepted and played right: %u of %u (%.1f %%)\n", right, TUPLET_PIECES, rate);
    EXPECT_GE(rate, TUPLET_RATE);
}

}  // namespace
}  // namespace stavix
