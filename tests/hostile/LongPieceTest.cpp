// Pieces whose end-of-track lies hundreds of thousands of measures after the
// last note. The conversion must stay linear in the number of measures, and a
// track without notes must not hold memory for every measure.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostile/LimitedRun.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

using test::cpuBound;
using test::Limits;
using test::SmfBuilder;

constexpr std::uint32_t MEASURES = 500000;

// Division 1: one unit of the file is a quarter note, so the far end fits one delta time.
SmfBuilder farEnd(int noteLessTracks) {
    SmfBuilder smf(1);
    const std::uint32_t end = 4 * MEASURES;
    smf.track().name("Long piece").timeSignature(0, 4, 2).end(end);
    smf.track().name("Solo").note(0, 60, 1).end(end);
    for (int i = 0; i < noteLessTracks; ++i) smf.track().name("Silent").end(end);
    return smf;
}

// 500,000 measures, all but the first a whole-measure rest: a few seconds of CPU.
TEST(HostileLongPiece, HalfAMillionRestMeasures) {
    test::TempDir dir;
    farEnd(0).writeTo(dir.file("long.mid"));
    const test::ChildOutcome outcome =
        test::convertInChild({"stavix", dir.file("long.mid")}, Limits{cpuBound(10), 1024});
    ASSERT_TRUE(outcome.exited && outcome.exitStatus == 0) << outcome.describe();
    const std::string pmx = test::readFile(dir.file("long.pmx"));
    EXPECT_NE(pmx.find("%========== meas 500000 (MIDI:500000) ==========%\nrp /\n"), std::string::npos);
    EXPECT_EQ(pmx.find("(MIDI:500001)"), std::string::npos);
}

// Fifty tracks without notes that end as far away: they are never written, so
// they must cost no memory per measure (fifty slots per measure would take
// some 800 MB at 500,000 measures).
TEST(HostileLongPiece, NoteLessTracksHoldNoMeasures) {
    test::TempDir dir;
    farEnd(50).writeTo(dir.file("silent.mid"));
    const test::ChildOutcome outcome =
        test::convertInChild({"stavix", dir.file("silent.mid")}, Limits{cpuBound(15), 384});
    ASSERT_TRUE(outcome.exited && outcome.exitStatus == 0) << outcome.describe();
    if (!test::sanitizedBuild()) {
        EXPECT_LT(outcome.maxRssKb, 256 * 1024) << outcome.describe();
    }
}

// Measures of one tick (1/2048, the shortest meter accepted) come back to the
// same position within a whole note only every 3840 measures; their rests are
// too short for a syncopation split ever to cut them again, so no measure has
// to look back at the groups before it.
TEST(HostileLongPiece, OneTickMeasures) {
    SmfBuilder smf(960);
    smf.track().name("Long piece").timeSignature(0, 1, 11).end(200000);
    smf.track().name("Solo").note(0, 60, 960);
    test::TempDir dir;
    smf.writeTo(dir.file("tiny.mid"));
    const test::ChildOutcome outcome =
        test::convertInChild({"stavix", dir.file("tiny.mid")}, Limits{cpuBound(10), 1024});
    EXPECT_TRUE(outcome.exited && outcome.exitStatus == 0) << outcome.describe();
}

// Every measure of every track is segmented before the first is written, so
// 200 tracks of one note each that end 500,000 measures away ask for some
// 100 million slots. Under an address-space limit of 512 MB the allocation
// fails, and the run ends with "not enough memory" (255), not with a crash.
TEST(HostileLongPiece, MemoryRunsOutWithStatus255) {
    if (test::sanitizedBuild()) GTEST_SKIP() << "needs an address-space limit, which sanitizers do not allow";
    SmfBuilder smf(1);
    const std::uint32_t end = 4 * MEASURES;
    smf.track().name("Long piece").timeSignature(0, 4, 2).end(end);
    for (int i = 0; i < 200; ++i) smf.track().name("Solo").note(0, 60, 1).end(end);
    test::TempDir dir;
    smf.writeTo(dir.file("many.mid"));
    const test::ChildOutcome outcome =
        test::convertInChild({"stavix", dir.file("many.mid")}, Limits{cpuBound(20), 512});
    EXPECT_TRUE(outcome.exited && outcome.exitStatus == 255) << outcome.describe();
}

}  // namespace
}  // namespace stavix
