// Tracks worked on several threads give what one thread gives: the same
// console text, the same output file (or none) and the same status, byte for
// byte, for the corpus, the generated pieces and files that fail in some
// tracks. The runs are in-process, so the sanitizer builds watch the threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/Status.h"
#include "cli/Driver.h"
#include "integration/Pieces.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

namespace fs = std::filesystem;

struct Conversion {
    Status status = NO_ERROR;
    std::string console;
    bool written = false;  // whether an output file was made
    std::string output;
};

// Converts dir/in.mid with the given words, the output file removed first.
Conversion convert(const test::TempDir& dir, const std::vector<std::string>& words) {
    const std::string output = dir.file(std::find(words.begin(), words.end(), "-m") != words.end() ? "in.mtx" : "in.pmx");
    fs::remove(output);
    std::vector<std::string> line{"stavix", dir.file("in.mid")};
    line.insert(line.end(), words.begin(), words.end());
    std::ostringstream console;
    Conversion c;
    c.status = runConversion(line, console);
    if (c.status != NO_ERROR) printStopMessage(console, c.status);
    c.console = console.str();
    c.written = fs::exists(output);
    if (c.written) c.output = test::readFile(output);
    return c;
}

// The input in dir/in.mid converted as PMX and M-Tx, whole and from measure
// 3, on one thread and on several: every run must equal the one-thread run.
void expectAlike(const test::TempDir& dir, const std::string& what) {
    const std::vector<std::vector<std::string>> variants = {{}, {"-m"}, {"3"}, {"-m", "2", "5"}};
    for (const std::vector<std::string>& words : variants) {
        std::vector<std::string> serial = words;
        serial.emplace_back("--jobs=1");
        const Conversion expected = convert(dir, serial);
        for (const char* jobs : {"--jobs=2", "--jobs=3", "--jobs=16"}) {
            std::vector<std::string> parallel = words;
            parallel.emplace_back(jobs);
            const Conversion got = convert(dir, parallel);
            std::string line;
            for (const std::string& w : parallel) line += " " + w;
            EXPECT_EQ(got.status, expected.status) << what << line;
            EXPECT_EQ(got.console, expected.console) << what << line;
            EXPECT_EQ(got.written, expected.written) << what << line;
            EXPECT_TRUE(got.output == expected.output) << what << line << ": the output files differ";
        }
    }
}

std::vector<fs::path> midiFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".mid") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ParallelTracks, CorpusConvertsAlikeOnAnyThreadCount) {
    const std::vector<fs::path> files = midiFiles(STAVIX_CORPUS_DIR);
    if (files.empty()) GTEST_SKIP() << "no corpus at " << STAVIX_CORPUS_DIR;
    for (const fs::path& file : files) {
        test::TempDir dir;
        fs::copy_file(file, dir.file("in.mid"));
        expectAlike(dir, file.filename().string());
    }
}

// Damaged and hostile inputs that once failed the converter, each ending with its status.
TEST(ParallelTracks, RegressionFilesFailAlikeOnAnyThreadCount) {
    const std::vector<fs::path> files = midiFiles(STAVIX_REGRESSION_DIR);
    ASSERT_FALSE(files.empty()) << "no files in " << STAVIX_REGRESSION_DIR;
    for (const fs::path& file : files) {
        test::TempDir dir;
        fs::copy_file(file, dir.file("in.mid"));
        expectAlike(dir, file.filename().string());
    }
}

TEST(ParallelTracks, GeneratedPiecesConvertAlikeOnAnyThreadCount) {
    for (const test::Piece& piece : test::integrationPieces()) {
        test::TempDir dir;
        piece.smf.writeTo(dir.file("in.mid"));
        expectAlike(dir, piece.name);
    }
}

// A chord of 300 notes at once is more than a group holds: that track stops the run with NOTEQUEUE_FULL.
void addOverfullTrack(test::SmfBuilder& smf) {
    test::TrackBuilder& t = smf.track().name("Cluster");
    for (int i = 0; i < 300; ++i) t.note(0, 30 + i % 60, 960);
}

void addScaleTrack(test::SmfBuilder& smf, const std::string& name, int measures) {
    test::TrackBuilder& t = smf.track().name(name);
    for (int i = 0; i < 4 * measures; ++i) t.note(static_cast<std::uint32_t>(i) * 480, 60 + i % 12, 480);
}

// Tracks 2 and 4 of six fail: the first failing track in track order decides,
// and nothing is printed of the tracks after it, however the work is shared.
TEST(ParallelTracks, FirstFailingTrackInOrderDecides) {
    test::SmfBuilder smf;
    smf.track().name("Failing tracks").timeSignature(0, 4, 2);
    addScaleTrack(smf, "One", 40);
    addOverfullTrack(smf);
    addScaleTrack(smf, "Three", 40);
    addOverfullTrack(smf);
    addScaleTrack(smf, "Five", 40);
    test::TempDir dir;
    smf.writeTo(dir.file("in.mid"));
    for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=6"}) {
        const Conversion c = convert(dir, {jobs});
        EXPECT_EQ(c.status, NOTEQUEUE_FULL) << jobs;
        const std::string tail = "Importing track 01 (0)... ... ok ...One \nImporting track 02 (10)... "
                                 "emergency stopped; code=10 (buffer overrun (NOTEQUEUE_FULL))\n";
        ASSERT_GE(c.console.size(), tail.size()) << jobs;
        EXPECT_EQ(c.console.substr(c.console.size() - tail.size()), tail) << jobs << "\n" << c.console;
        EXPECT_TRUE(c.written && c.output.empty()) << jobs << ": the output file is made, and nothing is in it";
    }
    expectAlike(dir, "two failing tracks");
}

// Only the last of many tracks fails: every track before it is reported as imported.
TEST(ParallelTracks, LastTrackFailsAfterAllOthersAreReported) {
    test::SmfBuilder smf;
    smf.track().name("Late failure").timeSignature(0, 3, 2);
    for (int i = 1; i <= 7; ++i) addScaleTrack(smf, "Voice " + std::to_string(i), 10 + 7 * i);
    addOverfullTrack(smf);
    test::TempDir dir;
    smf.writeTo(dir.file("in.mid"));
    const Conversion c = convert(dir, {"--jobs=4"});
    EXPECT_EQ(c.status, NOTEQUEUE_FULL);
    EXPECT_NE(c.console.find("Importing track 07 (0)... ... ok ...Voice 7 \nImporting track 08 (10)... emergency"),
              std::string::npos)
        << c.console;
    expectAlike(dir, "last track failing");
}

// The longest tracks are started first; a short failing track before them in
// track order still decides, and nothing of the long ones is printed.
TEST(ParallelTracks, ShortFailingTrackBeforeLongOnesDecides) {
    test::SmfBuilder smf;
    smf.track().name("Short failure first").timeSignature(0, 4, 2);
    addOverfullTrack(smf);
    for (int i = 2; i <= 4; ++i) addScaleTrack(smf, "Long " + std::to_string(i), 400);
    test::TempDir dir;
    smf.writeTo(dir.file("in.mid"));
    for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=4"}) {
        const Conversion c = convert(dir, {jobs});
        EXPECT_EQ(c.status, NOTEQUEUE_FULL) << jobs;
        const std::string tail = "Stop measure : 400\nImporting track 00 (0)... ... ok ...(no note: omit PMX output)\n"
                                 "Importing track 01 (10)... emergency stopped; code=10 (buffer overrun (NOTEQUEUE_FULL))\n";
        ASSERT_GE(c.console.size(), tail.size()) << jobs;
        EXPECT_EQ(c.console.substr(c.console.size() - tail.size()), tail) << jobs << "\n" << c.console;
    }
}

// Tracks 2 and 4 of five run out of bytes before their end: the notes are read
// side by side, and the report stops at track 2 as it does on one thread.
TEST(ParallelTracks, FirstDamagedTrackInOrderStopsTheReading) {
    test::SmfBuilder smf;
    smf.track().name("Damaged tracks").timeSignature(0, 4, 2);
    addScaleTrack(smf, "One", 20);
    smf.track().raw({0x00, 0x90, 60, 80, 0x83});  // a delta time cut off
    addScaleTrack(smf, "Three", 20);
    smf.track().raw({0x00, 0x90});
    test::TempDir dir;
    smf.writeTo(dir.file("in.mid"));
    for (const char* jobs : {"--jobs=1", "--jobs=5"}) {
        const Conversion c = convert(dir, {jobs});
        EXPECT_EQ(c.status, TRACKBUFFER_OVERRUN) << jobs;
        const std::string tail = "Reading track 01... 80 note events found.\nReading track 02... "
                                 "emergency stopped; code=6 (buffer overrun)\n";
        ASSERT_GE(c.console.size(), tail.size()) << jobs;
        EXPECT_EQ(c.console.substr(c.console.size() - tail.size()), tail) << jobs << "\n" << c.console;
        EXPECT_FALSE(c.written) << jobs << ": the run stops before the output file is made";
    }
    expectAlike(dir, "two damaged tracks");
}

// STAVIX_JOBS asks for the threads as the option does, and the option wins.
TEST(ParallelTracks, EnvironmentSetsTheThreadsAndTheOptionWins) {
    test::SmfBuilder smf;
    smf.track().name("Environment").timeSignature(0, 4, 2);
    for (int i = 1; i <= 4; ++i) addScaleTrack(smf, "Voice " + std::to_string(i), 12);
    test::TempDir dir;
    smf.writeTo(dir.file("in.mid"));
    const Conversion serial = convert(dir, {"--jobs=1"});
    ASSERT_EQ(serial.status, NO_ERROR) << serial.console;
    for (const char* value : {"1", "3", "0", "none"}) {
        ::setenv("STAVIX_JOBS", value, 1);
        const Conversion byEnvironment = convert(dir, {});
        const Conversion byOption = convert(dir, {"--jobs=2"});
        ::unsetenv("STAVIX_JOBS");
        EXPECT_EQ(byEnvironment.console, serial.console) << value;
        EXPECT_TRUE(byEnvironment.output == serial.output) << value;
        EXPECT_EQ(byOption.console, serial.console) << value;
        EXPECT_TRUE(byOption.output == serial.output) << value;
    }
}

}  // namespace
}  // namespace stavix
