// The staves of a score: a keyboard track on two braced staves, and the
// clefs chosen from the notes, in PMX and in M-Tx.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writer/WriterRun.h"

namespace stavix {
namespace {

using test::convert;
using test::linesOf;
using test::measureBlock;
using test::QUARTER;
using test::SmfBuilder;
using test::TempDir;
using test::WriterRun;

// A conductor track, a piano track of both hands (a melody from G4 up over a
// bass from C2) and a violin, four measures of 4/4.
SmfBuilder pianoAndViolin() {
    SmfBuilder smf(960);
    smf.track().name("Duo").timeSignature(0, 4, 2).keySignature(0, 0);
    test::TrackBuilder& piano = smf.track().name("Piano");
    for (std::uint32_t q = 0; q < 16; ++q) {
        piano.note(q * QUARTER, q % 2 == 0 ? 36 + static_cast<int>(q % 7) : 43, QUARTER);
        piano.note(q * QUARTER, 67 + static_cast<int>(q % 12), QUARTER);
    }
    test::TrackBuilder& violin = smf.track().name("Violin");
    for (std::uint32_t q = 0; q < 16; ++q) violin.note(q * QUARTER, 72 + static_cast<int>(q % 5), QUARTER);
    return smf;
}

TEST(ScoreStaves, WritesAKeyboardTrackAsOneInstrumentOnTwoBracedStaves) {
    TempDir dir;
    const WriterRun run = convert(dir, pianoAndViolin(), {"--score"});
    ASSERT_EQ(run.status, NO_ERROR) << run.console;
    const std::vector<std::string> lines = linesOf(run.output);
    ASSERT_GT(lines.size(), 7U);
    // Three staves, two instruments: the violin at the bottom, then the piano's two.
    EXPECT_EQ(lines[1], "3\t-2 1 2\t4\t4\t4\t4");
    // One name an instrument, from the bottom up; the clefs of the staves from the bottom up.
    EXPECT_EQ(lines[3], "Violin");
    EXPECT_EQ(lines[4], "Piano");
    EXPECT_EQ(lines[5], "tbt");
    // Each hand's staff has its own notes: the bass below, the melody above.
    const std::vector<std::string> first = linesOf(measureBlock(run.output, 1));
    ASSERT_EQ(first.size(), 5U);
    EXPECT_EQ(first[2], "c42 g42 d42 g42 /");
    EXPECT_EQ(first[3], "g44 gs44 a44 bf44 /");
}

TEST(ScoreStaves, WritesTheBracedStavesInMtxAsAStyleOfTheirOwn) {
    TempDir dir;
    const WriterRun run = convert(dir, pianoAndViolin(), {"--score", "-m"});
    ASSERT_EQ(run.status, NO_ERROR) << run.console;
    EXPECT_NE(run.output.find("\nKeysA: Voices RA LA; Clefs G F; Continuo\nStyle: KeysA Singer \n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\nName: Piano Violin \n"), std::string::npos) << run.output;
}

TEST(ScoreStaves, ChangesTheClefWhereTheMusicMoves) {
    TempDir dir;
    SmfBuilder smf(960);
    smf.track().name("Solo").timeSignature(0, 4, 2).keySignature(0, 0);
    // Two measures in the bass, two high in the treble: a bass staff that turns treble in measure 3.
    test::TrackBuilder& cello = smf.track().name("Cello");
    for (std::uint32_t q = 0; q < 8; ++q) cello.note(q * QUARTER, 36 + static_cast<int>(q % 4), QUARTER);
    for (std::uint32_t q = 8; q < 16; ++q) cello.note(q * QUARTER, 84 + static_cast<int>(q % 4), QUARTER);
    const WriterRun run = convert(dir, smf, {"--score"});
    ASSERT_EQ(run.status, NO_ERROR) << run.console;
    EXPECT_EQ(linesOf(run.output)[4], "b");
    EXPECT_EQ(linesOf(measureBlock(run.output, 2))[1].rfind("C", 0), std::string::npos);
    EXPECT_EQ(linesOf(measureBlock(run.output, 3))[1].rfind("Ct c", 0), 0U) << run.output;
    // M-Tx: the same change at the start of the staff's line.
    const WriterRun mtx = convert(dir, smf, {"--score", "-m"});
    ASSERT_EQ(mtx.status, NO_ERROR) << mtx.console;
    EXPECT_NE(mtx.output.find("\nStyle: Bass \n"), std::string::npos) << mtx.output;
    EXPECT_EQ(linesOf(measureBlock(mtx.output, 3))[1].rfind("Ct c", 0), 0U) << mtx.output;
    // Without --score, one clef and no change.
    const WriterRun plain = convert(dir, smf, {"--quantize"});
    EXPECT_EQ(plain.output.find("Ct"), std::string::npos);
}

}  // namespace
}  // namespace stavix
