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
#include <ostream>
#include <string>
#include <vector>

#include "integration/Pieces.h"
#include "integration/TupletPieces.h"
#include "integration/Typeset.h"
#include "support/RoundTrip.h"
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
          "prepmx: Paragraph has 6 voices but Style allows only 5: ERROR on line 21",
          std::string(OFF_GRID) + M_TX_WIDE}},
        {"openmsx-chuggachugga.mid",
         {0, "pmxab: ERROR in line 18, bar 1 Block duration not divisible by lenbar",
          "prepmx: Bar end occurs in mid-note: ERROR on line 16", OFF_GRID}},
        {"openmsx-no_work_song_redfarn.mid",
         {0, "pmxab: ERROR in line 17, bar 2 In xtup, this character is not allowed",
          "prepmx: Paragraph has 6 voices but Style allows only 4: ERROR on line 21",
          std::string(OFF_GRID) + M_TX_WIDE}},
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

void quantizedRoundTripCheck(const TempDir& dir, const std::string& file, int start, int end) {
    const test::RoundTripResult trip = test::roundTrip(dir.file("song.mid"), dir.file("song.pmx"),
                                                       dir.path().string(), start, end, QUANTIZED_TOLERANCE);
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
    "(where depends on how much music precedes: a range of measures is typeset), presumably one of its fixed "
    "tables of a system or of the whole file";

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

// ---- generated tuplets ----

// Pieces of exact triplets and quintuplets of every value, with rests inside
// and around them, chords and ties over the bar line: nearly every output is
// accepted and plays every note back. What is left is a limit of pmxab's
// own: a bar of ten or more tuplets of different kinds in one voice.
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
    const Fixture fixtures[] = {
        {"a quintuplet after a triplet, rests between", {{0, 63, 160}, {672, 64, 96}}},
        {"a rest from the plain grid onto a triplet position", {{480, 61, 60}, {640, 71, 80}}},
        {"a quarter tied into a triplet eighth", {{0, 64, 640}, {640, 65, 160}, {800, 67, 160}}},
        {"silence from the plain grid before a triplet 32nd", {{1600, 69, 40}}},
        {"a quintuplet's only note, first and last", {{0, 60, 24}, {1056, 76, 24}}},
        {"sixteen triplets in a bar", sixteen},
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
