// Small made files that show one behaviour each, converted, typeset by
// pmxab (through prepmx for M-Tx) and played back through PMX's MIDI
// output: every note must come back with its pitch and onset.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "integration/Typeset.h"
#include "support/RoundTrip.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

using test::SmfBuilder;
using test::TempDir;

struct Fixture {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(SmfBuilder&)> build;
    const char* expected = nullptr;  // a text the output must hold, or none
};

void PrintTo(const Fixture& f, std::ostream* out) { *out << f.name; }

// Division 480, 4/4 unless a piece says otherwise.
void conductor(SmfBuilder& smf, int numerator = 4, int exponent = 2) {
    smf.track().name("Fixture").timeSignature(0, numerator, exponent).keySignature(0, 0);
}

// Notes of one length one after the other, from `tick` on.
void run(test::TrackBuilder& track, std::uint32_t tick, std::uint32_t length, const std::vector<int>& keys) {
    for (const int key : keys) {
        track.note(tick, key, length);
        tick += length;
    }
}

void checkFixture(const Fixture& f) {
    TempDir dir;
    SmfBuilder smf(480);
    f.build(smf);
    smf.writeTo(dir.file("fix.mid"));
    const test::Conversion c = test::convert(dir, "fix", f.arguments);
    ASSERT_EQ(c.status, 0) << c.console;
    bool mtx = false;
    for (const std::string& a : f.arguments) mtx = mtx || a == "-m";
    const std::string text = test::readFile(dir.file(mtx ? "fix.mtx" : "fix.pmx"));
    if (f.expected != nullptr) {
        EXPECT_NE(text.find(f.expected), std::string::npos) << text;
    }
    // No line longer than prepmx reads, and no warning of one.
    if (mtx) {
        std::size_t longest = 0;
        for (std::size_t at = 0, next = 0; at < text.size(); at = next + 1) {
            next = text.find('\n', at);
            if (next == std::string::npos) next = text.size();
            longest = std::max(longest, next - at);
        }
        EXPECT_LE(longest, 254U) << text;
        EXPECT_EQ(c.console.find("prepmx reads 254)"), std::string::npos) << c.console;
    }
    if (!test::haveTypesetter(mtx)) GTEST_SKIP() << "pmxab or prepmx not installed";
    ASSERT_EQ(test::typesetRejection(dir, "fix", mtx), "") << text;
    // A score goes on to the page (its TeX of octave lines and clef changes must print), and
    // its notes are looked for in every voice.
    const bool score = std::find(f.arguments.begin(), f.arguments.end(), "--score") != f.arguments.end();
    if (score && test::haveTex()) {
        EXPECT_EQ(test::texRejection(dir, "fix"), "") << text;
    }
    const test::RoundTripResult trip =
        test::roundTrip(dir.file("fix.mid"), dir.file("fix.pmx"), dir.path().string(),
                        test::consoleNumber(c.console, "Start measure: "), test::consoleNumber(c.console, "Stop measure : "),
                        0, score);
    ASSERT_EQ(trip.failure, "");
    EXPECT_EQ(trip.matched, trip.expected) << "first missing: " << trip.firstMissing << "\n" << text;
}

// ---- the quantizer's finer grids ----

std::vector<Fixture> quantizedFixtures() {
    return {
        // A beat of six sixteenth triplets, at division 480 as written.
        {"sextuplet_beat", {"--quantize"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Flute");
             t.note(0, 60, 480);
             run(t, 480, 80, {62, 64, 65, 67, 65, 64});
             t.note(960, 60, 960);
         }, "x3"},
        // 64ths after a sixteenth and a 32nd.
        {"sixty_fourths", {"--quantize"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Cello");
             t.note(0, 48, 480).note(480, 48, 120).note(600, 47, 60);
             run(t, 660, 30, {48, 47, 48, 47, 48, 47, 48, 47, 48, 47});
             t.note(960, 50, 960);
         }, "c63"},
        // 32nd triplets, a sixteenth's worth each group.
        {"thirty_second_triplets", {"--quantize"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Flute");
             run(t, 0, 40, {72, 74, 76, 77, 76, 74});
             t.note(240, 72, 240).note(480, 74, 480).note(960, 72, 960);
         }},
        // Sixteenth triplets in a beat of three eighths.
        {"sextuplet_six_eight", {"--quantize"}, [](SmfBuilder& smf) {
             conductor(smf, 6, 3);
             auto& t = smf.track().name("Oboe");
             run(t, 0, 80, {67, 69, 71});
             t.note(240, 72, 480).note(720, 71, 720);
         }, "x3"},
    };
}

class QuantizedFixture : public testing::TestWithParam<Fixture> {};

TEST_P(QuantizedFixture, KeepsEveryNote) { checkFixture(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Grids, QuantizedFixture, testing::ValuesIn(quantizedFixtures()),
                         [](const testing::TestParamInfo<Fixture>& p) { return std::string(p.param.name); });

// ---- M-Tx measures too long for a prepmx line, written as bars ----

// Three-note chords of 32nds from `tick` to `end` (division 480), a line of
// some twelve characters each.
void denseChords(test::TrackBuilder& track, std::uint32_t tick, std::uint32_t end) {
    for (int k = 0; tick < end; tick += 60, ++k) {
        const int root = 60 + (k * 5) % 12;
        track.note(tick, root, 60).note(tick, root + 4, 60).note(tick, root + 7, 60);
    }
}

std::vector<Fixture> mtxBarFixtures() {
    return {
        // The first measure: the preamble counts in its first bar's meter and prints the measure's.
        {"first_measure", {"-m"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Piano");
             denseChords(t, 0, 1920);
             t.note(1920, 60, 1920);
         }, "Meter: m2/4/4/4\n"},
        // A measure of a new meter: its first bar counts its own meter and prints the new one.
        {"meter_change", {"-m"}, [](SmfBuilder& smf) {
             smf.track().name("Fixture").timeSignature(0, 4, 2).keySignature(0, 0).timeSignature(1920, 3, 2);
             auto& t = smf.track().name("Piano");
             t.note(0, 60, 1920);
             denseChords(t, 1920, 3360);
             t.note(3360, 64, 1440);
         }, "m2/4/3/4 "},
        // Triplet groups with held chords of seven notes: cut at the beat where a tuplet closes, the chord tied across.
        {"triplet_groups_held", {"-m"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("T1");
             t.note(0, 36, 1920);
             for (const int k : {58, 62, 65}) t.note(1920, k, 160);
             t.note(2080, 64, 160);
             for (const int k : {59, 62}) t.note(2240, k, 160);
             for (const int k : {48, 53, 57, 60, 64, 67, 69}) t.note(2400, k, 640);
             for (const int k : {50, 57, 60, 62, 65, 67, 71}) t.note(3200, k, 800);
         }, "\nm1/4/0/0 "},
    };
}

class MtxBarFixture : public testing::TestWithParam<Fixture> {};

TEST_P(MtxBarFixture, KeepsEveryNoteInLinesPrepmxReads) {
    checkFixture(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Bars, MtxBarFixture, testing::ValuesIn(mtxBarFixtures()),
                         [](const testing::TestParamInfo<Fixture>& p) { return std::string(p.param.name); });

// ---- a score's octave lines and clef changes ----

std::vector<Fixture> readingFixtures() {
    return {
        // A line in octave 7 for two measures among measures within the staff: an 8 line over each.
        {"octave_seven", {"--score"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Flute");
             run(t, 0, 480, {72, 74, 76, 77, 96, 98, 100, 101, 100, 98, 96, 98, 77, 76, 74, 72});
         }, "\\Ioctfinup{0}{"},
        // A bass below E1 (D1 down to A0): an 8 bassa line, in PMX's own MIDI an octave off.
        {"bass_below_e1", {"--score"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Bass");
             run(t, 0, 480, {36, 38, 40, 36, 26, 24, 23, 21, 24, 26, 28, 24, 36, 43, 40, 36});
         }, "\\Ioctfindown{0}{"},
        // Twenty measures of a line held over bar lines in octave 7: the lines of systems after the first, the tie
        // inside the line of both measures.
        {"lines_over_systems", {"--score"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Sampler");
             for (std::uint32_t m = 0; m < 20; ++m) {
                 run(t, m * 1920, 240, {96, 98, 100, 98, 96, 98, 100});
                 t.note(m * 1920 + 1680, 103, 480);  // G7 held into the next measure
             }
         }, "\\roffset{1}{\\Toctfin{0}}\\ "},
        // Two staves, one with an 8 line, one with an 8 bassa line, in the same measures.
        {"two_staves_of_lines", {"--score"}, [](SmfBuilder& smf) {
             conductor(smf);
             run(smf.track().name("Piccolo"), 0, 480, {96, 98, 100, 101, 100, 98, 96, 98});
             run(smf.track().name("Contrabass"), 0, 480, {24, 26, 28, 29, 28, 26, 24, 23});
         }, "\\Ioctfindown{1}{"},
        // A treble line that falls into the bass range in measures that open with a rest triplet:
        // the bass clef comes after the triplet, not a measure late.
        {"clef_after_rest_triplet", {"--score"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Cello");
             run(t, 0, 480, {76, 79, 81, 84, 76, 79, 81, 84});
             for (std::uint32_t m = 2; m < 5; ++m) {
                 t.note(m * 1920 + 320, 36, 160);
                 run(t, m * 1920 + 480, 480, {40, 43, 38});
             }
         }, "r4x3D c2 Cb e42 "},
    };
}

class ReadingFixture : public testing::TestWithParam<Fixture> {};

TEST_P(ReadingFixture, PrintsAndKeepsEveryNoteAtItsSound) {
    checkFixture(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Score, ReadingFixture, testing::ValuesIn(readingFixtures()),
                         [](const testing::TestParamInfo<Fixture>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace stavix
