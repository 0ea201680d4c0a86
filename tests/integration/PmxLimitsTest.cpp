// Notes that PMX cannot take as they come: octave digits it refuses, ties it
// fails on, chords with many accidentals, the accidentals a two-voice staff
// carries over a bar line, and the octave prepmx adds to a voice's first
// note. Each fixture is converted, the text checked for the form that PMX
// takes, typeset by pmxab (through prepmx for M-Tx) and played back.

#include <gtest/gtest.h>

#include <cstdint>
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

struct LimitCase {
    const char* name;
    std::function<SmfBuilder()> build;
    std::vector<std::string> words;  // after the file name
    std::vector<std::string> present;  // in the written text
    std::vector<std::string> absent;
    bool playsBack = true;             // every input note comes back from PMX's MIDI output
    std::string warning;               // in what the run prints, when not empty
};

// One conductor track (meter and key) and one track of notes, 480 ticks to the quarter.
SmfBuilder oneStaff(int numerator, int exponent, int key,
                    const std::vector<std::vector<std::uint32_t>>& notes) {
    SmfBuilder smf(480);
    smf.track().timeSignature(0, numerator, exponent).keySignature(0, key);
    test::TrackBuilder& track = smf.track().name("Voice");
    for (const auto& n : notes) track.note(n[0], static_cast<int>(n[1]), n[2]);
    return smf;
}

const std::vector<LimitCase>& limitCases() {
    static const std::vector<LimitCase> cases = {
        // B sharp of key 12 lies in octave -1: its natural C, lowered from the signature's C sharp.
        {"bsharp_below_c0", [] { return oneStaff(4, 2, 6, {{1440, 12, 480}}); }, {}, {"r2d cf40 /"}, {"bs4-1"}, true, ""},
        // A key below 12 has no PMX octave: written an octave up, and said so.
        {"key_below_12", [] { return oneStaff(4, 2, 0, {{0, 5, 480}, {480, 60, 1440}}); }, {}, {"f40 c2d4 /"},
         {"-1"}, false, "1 note below C0"},
        // Octave 0 and 9 on a later tuplet note: counted from the note before it.
        {"tuplet_octave0", [] { return oneStaff(4, 2, 0, {{0, 31, 160}, {160, 19, 160}, {320, 19, 160},
                                                          {480, 60, 1440}}); },
         {}, {"g41x3 g- g c2d4 /"}, {" g0"}, true, ""},
        {"tuplet_octave9", [] { return oneStaff(4, 2, 0, {{640, 120, 320}}); }, {}, {"r2x3D c+++++ r2 /"},
         {" c9"}, true, ""},
        // Octave 9 on a chord note: counted from the main note (the highest).
        {"chord_octave9", [] { return oneStaff(4, 2, 0, {{0, 120, 1920}, {0, 126, 1920}}); }, {}, {"fs09 zc /"},
         {"zc9"}, true, ""},
        // No tie on a note from G8 up (treble clef): it is struck again.
        {"tie_from_g8", [] { return oneStaff(4, 2, 0, {{0, 72, 1440}, {1440, 115, 960}, {2400, 72, 1440}}); }, {},
         {"c2d5 g48 /"}, {" s1"}, true, ""},
        // In the bass clef no tie from A7 up.
        {"tie_from_a7_bass_clef",
         [] { return oneStaff(4, 2, 0, {{0, 36, 1920}, {1920, 36, 1920}, {4800, 105, 1920}}); }, {},
         {"r2 a27 /", "a27 r2 /"}, {" s1"}, true, ""},
        // No tie within a bar that ends 5 1/2 octaves from a note before it.
        {"tie_in_wide_bar", [] { return oneStaff(4, 2, 0, {{0, 108, 480}, {480, 36, 600}}); }, {},
         {"c48 c42 c12 r4 r8d /"}, {" s1"}, true, ""},
        // A tie on a chord note far below a doubled first tuplet note: the tied note leads the chord.
        {"far_tied_chord_note",
         [] { return oneStaff(4, 2, 0, {{0, 60, 480}, {480, 31, 1280}, {960, 81, 320}, {1280, 35, 160}}); },
         {"--quantize"}, {"g41x3D  s1 za5 b1"}, {"a45x3D zg1"}, true, ""},
        // Eight accidentals in one chord: set in their written order.
        {"chord_eight_accidentals",
         [] {
             return oneStaff(4, 2, 0, {{0, 60, 480}, {480, 61, 480}, {480, 63, 480}, {480, 66, 480},
                                       {480, 68, 480}, {480, 70, 480}, {480, 73, 480}, {480, 75, 480},
                                       {480, 78, 480}, {960, 60, 960}});
         },
         {}, {"fsAo45 zef5"}, {}, true, ""},
        // Seven are set without it.
        {"chord_seven_accidentals",
         [] {
             return oneStaff(4, 2, 0, {{0, 60, 480}, {480, 61, 480}, {480, 63, 480}, {480, 66, 480},
                                       {480, 68, 480}, {480, 70, 480}, {480, 73, 480}, {480, 75, 480},
                                       {960, 60, 960}});
         },
         {}, {"c44 ef45 zcs5"}, {"Ao"}, true, ""},
        // The same on a later tuplet note, which takes no "Ao": one accidental
        // shifted by nothing, after the octave.
        {"tuplet_chord_eight_accidentals",
         [] {
             return oneStaff(4, 2, 0, {{0, 60, 160}, {160, 61, 160}, {160, 63, 160}, {160, 66, 160},
                                       {160, 68, 160}, {160, 70, 160}, {160, 73, 160}, {160, 75, 160},
                                       {160, 78, 160}, {320, 64, 160}, {480, 60, 1440}});
         },
         {}, {"c44x3 f5s<0 zef5"}, {"Ao"}, true, ""},
        // A main note without accidental writes its own.
        {"tuplet_chord_eight_accidentals_bare_main",
         [] {
             return oneStaff(4, 2, 0, {{0, 60, 160}, {160, 61, 160}, {160, 63, 160}, {160, 66, 160},
                                       {160, 68, 160}, {160, 70, 160}, {160, 73, 160}, {160, 75, 160},
                                       {160, 78, 160}, {160, 79, 160}, {320, 64, 160}, {480, 60, 1440}});
         },
         {}, {"c44x3 g5n<0 zfs5"}, {"Ao"}, true, ""},
        // M-Tx: a voice that begins inside a tuplet opened by a rest.
        {"mtx_voice_begins_in_tuplet", [] { return oneStaff(4, 2, 0, {{1760, 88, 160}, {1920, 84, 1920}}); },
         {"-m"}, {"r2d r4x3D e46 "}, {"e6 "}, true, ""},
        // There octave 0 and 9, which pmxab takes on no later tuplet note:
        // the next octave and a mark, which prepmx leaves as they are.
        {"mtx_voice_begins_in_tuplet_octave9", [] { return oneStaff(4, 2, 0, {{640, 120, 320}}); }, {"-m"},
         {"r2x3D c28+ r2 "}, {"c29"}, true, ""},
        {"mtx_voice_begins_in_tuplet_octave0", [] { return oneStaff(4, 2, 0, {{640, 19, 320}}); }, {"-m"},
         {"r2x3D g21- r2 "}, {"g20"}, true, ""},
        // Where prepmx's octave is the note's own, the note stays as it is.
        {"mtx_voice_begins_in_tuplet_octave4", [] { return oneStaff(4, 2, 0, {{1760, 64, 160}, {1920, 84, 1920}}); },
         {"-m"}, {"r2d r4x3D e4 "}, {"e44"}, true, ""},
        // But not where it has an accidental, after which prepmx reads no value.
        {"mtx_voice_begins_in_tuplet_accidental", [] { return oneStaff(4, 2, 0, {{1760, 68, 160}, {1920, 84, 1920}}); },
         {"-m"}, {"r2d r4x3D gs44 "}, {"gs4 "}, true, ""},
    };
    return cases;
}

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class PmxLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(PmxLimits, WritesWhatPmxTakesAndPlaysIt) {
    const LimitCase& c = GetParam();
    TempDir dir;
    c.build().writeTo(dir.file("song.mid"));
    const test::Conversion run = test::convert(dir, "song", c.words);
    ASSERT_EQ(run.status, 0) << run.console;
    bool mtx = false;
    for (const std::string& w : c.words) mtx = mtx || w == "-m";
    const std::string text = test::readFile(dir.file(mtx ? "song.mtx" : "song.pmx"));
    for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << " not in\n" << text;
    for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << " in\n" << text;
    if (!c.warning.empty()) {
        EXPECT_NE(run.console.find(c.warning), std::string::npos) << run.console;
    }
    if (!test::haveTypesetter(mtx)) GTEST_SKIP() << "pmxab or prepmx not installed: the text is not typeset";
    ASSERT_EQ(test::typesetRejection(dir, "song", mtx), "") << text;
    if (!c.playsBack) return;
    const int last = test::consoleNumber(run.console, "Stop measure : ");
    const test::RoundTripResult trip =
        test::roundTrip(dir.file("song.mid"), dir.file("song.pmx"), dir.path().string(), 1, last);
    ASSERT_EQ(trip.failure, "");
    EXPECT_EQ(trip.matched, trip.expected) << "first missing: " << trip.firstMissing << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, PmxLimits, testing::ValuesIn(limitCases()),
                         [](const testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

// A pair on one staff: PMX carries the accidental of the last note of a
// voice's bar to the first note of its next bar, and the voice there may be
// the other track's.
TEST(PmxLimits, MarksTheNaturalThatTheOtherVoiceOfAStaffCarriesOverTheBarLine) {
    for (const bool mtx : {false, true}) {
        TempDir dir;
        SmfBuilder smf(960);
        smf.track().timeSignature(0, 2, 3).keySignature(0, -3);
        smf.track().name("Piano RH*").note(960, 58, 480);
        smf.track().name("Piano LH*").note(720, 59, 240);
        smf.writeTo(dir.file("song.mid"));
        const test::Conversion run = test::convert(dir, "song", mtx ? std::vector<std::string>{"-m"}
                                                                     : std::vector<std::string>{});
        ASSERT_EQ(run.status, 0) << run.console;
        const std::string text = test::readFile(dir.file(mtx ? "song.mtx" : "song.pmx"));
        EXPECT_NE(text.find("r8d bs13 "), std::string::npos) << text;
        EXPECT_NE(text.find("bn83 r8 "), std::string::npos) << text;
        if (!test::haveTypesetter(mtx)) GTEST_SKIP() << "pmxab or prepmx not installed: the text is not typeset";
        // The round trip follows a track in one voice of its staff, which here
        // changes from bar to bar: the text is only typeset.
        ASSERT_EQ(test::typesetRejection(dir, "song", mtx), "") << text;
    }
}

}  // namespace
}  // namespace stavix
