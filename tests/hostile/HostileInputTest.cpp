// Hostile input files: each conversion runs in a child process under a CPU
// limit and, without sanitizers, an address-space limit, and must end by a
// normal exit with the status the case names.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostile/LimitedRun.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

using test::ChildOutcome;
using test::cpuBound;
using test::Limits;
using test::SmfBuilder;
using Bytes = std::vector<std::uint8_t>;

// The body of the first track chunk of a file built with one track.
Bytes bodyOf(const SmfBuilder& smf) {
    // The 22 bytes skipped are the header chunk (14) and the first track's chunk mark and length
    // (4 + 4). The builder must hold exactly one track, or the headers of later chunks would end
    // up in the body.
    const Bytes file = smf.bytes();
    return Bytes(file.begin() + 22, file.end());
}

Bytes conductorBody() {
    SmfBuilder smf;
    smf.track().name("Hostile").timeSignature(0, 4, 2).keySignature(0, 0);
    return bodyOf(smf);
}

// A format-1 file of division 960 whose tracks are the given chunk bodies.
Bytes fileOf(const std::vector<Bytes>& bodies, int division = 960) {
    SmfBuilder smf(division);
    // Each body goes in as it stands, so a caller that wants an end-of-track must append it. That
    // is how the cases below can leave one out or break it.
    for (const Bytes& body : bodies) smf.track().raw(body);
    return smf.bytes();
}

// The given body becomes the second chunk, behind a sound conductor track, so whatever goes wrong
// comes from that body.
Bytes withConductor(const Bytes& track1) {
    return fileOf({conductorBody(), track1});
}

// A delta time of zero, then the meta event FF 2F with an empty body.
Bytes endOfTrack() {
    return {0x00, 0xFF, 0x2F, 0x00};
}

// The first part is taken by value and extended, so a body passed in by name stays as it was for
// its caller.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    // The string is built from a range, not from a C string, so zero bytes in the file do not cut
    // it short.
    test::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// One run and its folder. Each conversion gets an object of its own, so the output of one run is
// not mistaken for that of the next.
struct Conversion {
    test::TempDir dir;
    ChildOutcome outcome;

    // The output carries the stem of in.mid, so only the extension varies; it is given without its
    // dot.
    std::string output(const char* extension) const { return test::readFile(dir.file(std::string("in.") + extension)); }
};

// Writes the file as in.mid in a fresh folder and converts it in a child.
void convert(Conversion& c, const Bytes& file, const std::vector<std::string>& arguments, const Limits& limits) {
    writeBytes(c.dir.file("in.mid"), file);
    // The words are laid out like a command line: program name first, then the input file, then
    // the options.
    std::vector<std::string> words{"stavix", c.dir.file("in.mid")};
    words.insert(words.end(), arguments.begin(), arguments.end());
    c.outcome = test::convertInChild(words, limits);
}

struct HostileCase {
    // Also the name of the GoogleTest case and the key for fileOfCase, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    const char* why;  // why the conversion ends with `expected`
    // A function rather than the bytes, so that registering the suite builds no files; each is
    // made when its test runs.
    std::function<Bytes()> file;
    // The statuses used here: 0 success, 3 read error (the file itself ends too early), 6 overrun
    // (events run past the end of their track chunk), 10 NOTEQUEUE_FULL, 11 conductor data only.
    int expected;
    Limits limits{};
    std::vector<std::string> arguments{};
};

std::vector<HostileCase> hostileCases() {
    return {
        {"TrackLengthAllOnes",
         "the chunk claims 4 GB; the file ends after 20 bytes of it: read error, nothing allocated",
         [] {
             Bytes f = fileOf({conductorBody(), concat(Bytes(16, 0), endOfTrack())});
             // The last body has 16 + 4 = 20 bytes, so the four bytes of its chunk length lie 24
             // to 21 from the end of the file.
             f[f.size() - 24] = f[f.size() - 23] = f[f.size() - 22] = f[f.size() - 21] = 0xFF;
             return f;
         },
         3, Limits{5, 256}},
        {"ConductorLengthAllOnes", "the first chunk claims 4 GB and the file ends inside it: read error",
         [] {
             Bytes f = withConductor(concat({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40}, endOfTrack()));
             // The header chunk takes bytes 0 to 13 and the chunk mark 14 to 17, which puts the
             // first track's length at 18 to 21.
             f[18] = f[19] = f[20] = f[21] = 0xFF;
             return f;
         },
         3, Limits{5, 256}},
        {"HeaderLengthAllOnes", "only the last byte counts: a 255-byte header body that the file does not hold",
         [] {
             Bytes f = withConductor(endOfTrack());
             // Bytes 4 to 7 are the length of the header chunk, right after its four-byte mark.
             f[4] = f[5] = f[6] = f[7] = 0xFF;
             return f;
         },
         3},
        {"TrackCountAboveChunks", "255 tracks announced, two present: read error at the third",
         [] {
             Bytes f = withConductor(endOfTrack());
             // The track count is the big-endian pair at bytes 10 and 11. Only the low byte
             // changes, from 2 to 255.
             f[11] = 0xFF;
             return f;
         },
         3},
        {"FiveByteDeltaFirst",
         "a quantity ends after four bytes; the fifth is a data byte before any status, "
         "which ends the track quietly; with no note anywhere the file is conductor data only",
         [] {
             // The note-on at the end tells two readings apart: a reader that took the fifth byte
             // into the delta time would go on to find a note, and the status would not be 11.
             return withConductor(concat({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}, endOfTrack()));
         },
         11},
        {"FiveByteMetaLength", "a text length of four bytes (2113665) runs past the end of the track: overrun",
         [] {
             // Each length byte 0x81 adds seven bits of value 1: 2097152 + 16384 + 128 + 1 =
             // 2113665. Only six bytes follow in the track, the end-of-track among them.
             return withConductor(concat({0x00, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x01, 'a'}, endOfTrack()));
         },
         6},
        {"RunningStatusFirst",
         "a data byte before any status byte ends the track quietly: no notes, so conductor data only",
         [] {
             // After a note-on status these bytes would be a note of key 0x3C and its release by
             // velocity 0. Without one they have no meaning.
             return withConductor(concat({0x00, 0x3C, 0x40, 0x60, 0x3C, 0x00}, endOfTrack()));
         },
         11},
        {"RunningStatusFirstInConductor", "the conductor track ends quietly at once: 4/4, no key, no error",
         [] {
             // The second track is sound, and its note is what makes the status 0 instead of 11.
             // The delta 0x87 0x40 is 7 * 128 + 64 = 960 ticks, a quarter.
             return fileOf({concat({0x00, 0x3C, 0x40}, endOfTrack()),
                            concat({0x00, 0x90, 0x3C, 0x40, 0x87, 0x40, 0x80, 0x3C, 0x40}, endOfTrack())});
         },
         0},
        {"NameLengthPastEnd", "a track name claims 256 MB: the name keeps what is there, then overrun",
         [] {
             // FF FF FF 7F is 268,435,455, the largest length four bytes can state. Reserving that
             // much up front would not fit under this case's 256 MB limit.
             return withConductor(concat({0x00, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}, endOfTrack()));
         },
         6, Limits{5, 256}},
        {"TimeSignatureLengthPastEnd", "the four bytes of a time signature run past the end of the conductor: overrun",
         [] {
             // The conductor body stops after the first of the four bytes and has no end-of-track.
             // Its chunk length fits, so this is an overrun (6) and not a read error (3).
             return fileOf({{0x00, 0xFF, 0x58, 0x04, 0x03},
                            concat({0x00, 0x90, 0x3C, 0x40, 0x87, 0x40, 0x80, 0x3C, 0x40}, endOfTrack())});
         },
         6},
        {"SysexLengthPastEnd", "a system exclusive claims 256 MB: overrun",
         [] {
             return withConductor(concat({0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x02}, endOfTrack()));
         },
         6, Limits{5, 256}},
        {"TenThousandNotesAtOnce", "10,000 notes in one chord, more than the 255 a group holds: NOTEQUEUE_FULL",
         [] {
             SmfBuilder smf;
             smf.track().name("Hostile").timeSignature(0, 4, 2);
             auto& t = smf.track().name("Cluster");
             // The keys run from 20 to 119, so each of the 100 keys is struck 100 times at tick 0.
             for (int i = 0; i < 10000; ++i) t.note(0, 20 + i % 100, 960);
             return smf.bytes();
         },
         10},
        {"NoteOnFloodWithoutOffs",
         "100,000 note-ons a tick apart, none closed: the last one starts where the track ends "
         "and sounds for a 64th",
         [] {
             Bytes body;
             // With a delta of 1 each, the last note-on falls on tick 100,000. The end-of-track
             // follows with a delta of 0, so that note has no time left to sound in.
             for (int i = 0; i < 100000; ++i)
                 body.insert(body.end(), {0x01, 0x90, static_cast<std::uint8_t>(i % 128), 0x40});
             return withConductor(concat(body, endOfTrack()));
         },
         0, Limits{cpuBound(20), 1024}},
        {"ChordHeldFarPastTheEndMeasure",
         "100 notes held for some 70,000 whole notes, converted up to measure 2: what lies after it, "
         "never written, is not cut into pieces",
         [] {
             SmfBuilder smf;
             smf.track().name("Hostile").timeSignature(0, 4, 2);
             auto& t = smf.track().name("Held");
             // 0x0FFFFFFF ticks is the longest single delta time; at 3840 ticks a whole note it
             // comes to about 69,905 whole notes. The 100 keys stay below the 255 notes a group
             // holds.
             for (int key = 20; key < 120; ++key) t.note(0, key, 0x0FFFFFFF);
             return smf.bytes();
         },
         0, Limits{5, 128}, {"-e2"}},
        {"NumeratorZeroExponent255", "time signatures without a measure are ignored: 4/4 stays",
         [] {
             SmfBuilder smf;
             // The third argument is the exponent of the denominator. A numerator of 0 gives an
             // empty measure, and 2 to the power 255 or 4096 gives a beat shorter than one of the
             // 3840 ticks in a whole note.
             smf.track()
                 .name("Hostile")
                 .timeSignature(0, 0, 2)
                 .timeSignature(0, 3, 255)
                 .timeSignature(3840, 0, 255)
                 .timeSignature(3840, 255, 12);
             smf.track().name("Solo").note(0, 60, 3840).note(3840, 62, 3840);
             return smf.bytes();
         },
         0},
        {"ShortestMeasures", "255/2048 is accepted: measures of 255 ticks, four of them",
         [] {
             SmfBuilder smf;
             // Exponent 11 means 2048ths. 3840 / 2048 is 1 in whole numbers, so a measure has 255
             // ticks, and the note of 960 ticks reaches into the fourth (3 * 255 = 765).
             smf.track().name("Hostile").timeSignature(0, 255, 11);
             smf.track().name("Solo").note(0, 60, 960);
             return smf.bytes();
         },
         0},
        {"KeySignaturesAtTheLimits", "-128 and +127 sharps are spelled within the letter tables",
         [] {
             SmfBuilder smf;
             smf.track().name("Hostile").timeSignature(0, 4, 2).keySignature(0, -128).keySignature(3840, 127);
             auto& t = smf.track().name("Solo");
             // Sixteen eighths fill two 4/4 measures. The key changes at tick 3840, so eight
             // chromatic notes are spelled in each of the two keys.
             for (int i = 0; i < 16; ++i) t.note(static_cast<std::uint32_t>(i) * 480, 60 + i, 480);
             return smf.bytes();
         },
         0},
        {"ScoreOfSixteenChannelsInEveryTrack",
         "a score of 255 tracks, each playing on all 16 channels: 3825 staves of one note (the drums left out), "
         "each read from its track once more; nothing grows beyond the notes of the file",
         [] {
             Bytes body{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
             for (int c = 0; c < 16; ++c) body.insert(body.end(), {0x00, static_cast<std::uint8_t>(0x90 | c), 60, 64});
             body.insert(body.end(), {0x87, 0x40, 0x80, 60, 0});  // a quarter later, each channel's note off
             // Starts at 1 because the line above has released channel 0 and carried the delta
             // time; the other channels follow at the same tick.
             for (int c = 1; c < 16; ++c) body.insert(body.end(), {0x00, static_cast<std::uint8_t>(0x80 | c), 60, 0});
             body = concat(body, endOfTrack());
             // The first track plays too, so the staves number 255 * 15 = 3825.
             return fileOf(std::vector<Bytes>(255, body));
         },
         0, Limits{cpuBound(10), 512}, {"--score"}},
        {"ScoreChannelPrefixLengthAllOnes",
         "a format-0 track whose channel prefix claims a body of 256 MB: the first walk over it overruns, nothing is allocated",
         [] {
             // A complete note comes first, so the track does have something to play before the
             // walk reaches the false length.
             Bytes body{0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x20, 0xFF, 0xFF, 0xFF, 0x7F, 0x01};
             SmfBuilder smf(960, 0);
             smf.track().raw(concat(body, endOfTrack()));
             return smf.bytes();
         },
         6, Limits{5, 256}, {"--score"}},
        {"KeysAndVelocitiesAbove127", "data bytes are taken as they stand: keys 128 to 255 are notes, 0 a rest",
         [] {
             Bytes body;
             for (const int key : {200, 255, 128, 0}) {
                 // Every event has its own status byte, so the bytes after it stand where data
                 // belongs, even 0xFF and 0xC8, which elsewhere would be status bytes.
                 body.insert(body.end(), {0x00, 0x90, static_cast<std::uint8_t>(key), 0xFF, 0x87, 0x40, 0x80,
                                          static_cast<std::uint8_t>(key), 0xC8});
             }
             return withConductor(concat(body, endOfTrack()));
         },
         0},
    };
}

// GoogleTest finds this by the type's namespace and prints the case name in place of the raw bytes
// of the struct.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes fileOfCase(const std::string& name) {
    for (const HostileCase& c : hostileCases())
        if (name == c.name) return c.file();
    // ADD_FAILURE records the failure but does not leave the function, so an empty file is
    // returned to the caller.
    ADD_FAILURE() << "no case " << name;
    return {};
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsWithItsStatusWithinBounds) {
    const HostileCase& c = GetParam();
    // Each file is converted as PMX and as M-Tx, and both must end with the same status.
    for (const char* mode : {"", "-m"}) {
        Conversion run;
        // A copy for each mode: the parameter is const, and "-m" must not carry over into another
        // run.
        std::vector<std::string> arguments = c.arguments;
        if (*mode != '\0') arguments.push_back(mode);
        convert(run, c.file(), arguments, c.limits);
        // The status counts only when the child exited; after a signal it says nothing. EXPECT
        // lets the second mode run even if the first fails.
        EXPECT_TRUE(run.outcome.exited && run.outcome.exitStatus == c.expected)
            << c.why << "\nexpected status " << c.expected << ", got " << run.outcome.describe() << " (limits "
            << c.limits.cpuSeconds << " s CPU, " << c.limits.addressSpaceMb << " MB address space) " << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& param) {
                             return std::string(param.param.name);
                         });

// The checks below look into the output of a conversion that succeeded.

TEST(HostileOutput, IgnoredTimeSignaturesLeaveFourFour) {
    Conversion run;
    convert(run, fileOfCase("NumeratorZeroExponent255"), {}, Limits{});
    ASSERT_TRUE(run.outcome.exited && run.outcome.exitStatus == 0) << run.outcome.describe();
    const std::string pmx = run.output("pmx");
    EXPECT_NE(pmx.find("1\t1\t4\t4\t4\t4\n"), std::string::npos) << pmx;
    // These would be the meter changes of the ignored signatures, known by their numerators 0, 3
    // and 255.
    for (const char* change : {"m0/", "m3/", "m255/"}) EXPECT_EQ(pmx.find(change), std::string::npos) << pmx;
}

TEST(HostileOutput, ExtremeKeySignaturesAreWrittenAsTheyStand) {
    Conversion run;
    convert(run, fileOfCase("KeySignaturesAtTheLimits"), {}, Limits{});
    ASSERT_TRUE(run.outcome.exited && run.outcome.exitStatus == 0) << run.outcome.describe();
    const std::string pmx = run.output("pmx");
    EXPECT_NE(pmx.find("0\t-128\t0\t4\t16\t"), std::string::npos) << pmx;
    // The second key, set at tick 3840, appears as a change within the music, while the first
    // stands among the opening numbers. The closing space makes sure that the number ends there.
    EXPECT_NE(pmx.find("K+0+127 "), std::string::npos) << pmx;
}

// Every truncation of a valid file ends as a read error: the file ends inside
// the header or a chunk, and no prefix is taken for a shorter valid file.
TEST(HostileTruncation, EveryPrefixOfAValidFileIsAReadError) {
    SmfBuilder smf(480);
    smf.track().name("Cut").timeSignature(0, 3, 2).keySignature(0, 2);
    auto& t = smf.track().name("Solo");
    for (int i = 0; i < 12; ++i) t.note(static_cast<std::uint32_t>(i) * 240, 60 + i, 240);
    const Bytes full = smf.bytes();
    // Starts with the empty file and stops one byte short of the whole. A prefix may end exactly
    // where the first track does; the header still announces two tracks, so the second is missed.
    for (std::size_t n = 0; n < full.size(); ++n) {
        Conversion run;
        convert(run, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)), {}, Limits{5, 256});
        ASSERT_TRUE(run.outcome.exited && run.outcome.exitStatus == 3)
            << "prefix of " << n << " of " << full.size() << " bytes: " << run.outcome.describe();
    }
    // The counterpart: the uncut file converts, so the errors above come from the cuts alone.
    Conversion whole;
    convert(whole, full, {}, Limits{5, 256});
    EXPECT_TRUE(whole.outcome.exited && whole.outcome.exitStatus == 0) << whole.outcome.describe();
}

// A track body cut at every position, its chunk length fitted to the cut: the
// events run out before the end-of-track, an overrun (an empty chunk: read error).
TEST(HostileTruncation, EveryCutTrackBodyIsAnOverrun) {
    SmfBuilder notes;
    auto& t = notes.track();
    t.name("Solo").program(0, 25);
    for (int i = 0; i < 8; ++i) t.note(static_cast<std::uint32_t>(i) * 960, 60 + i, 960);
    const Bytes body = bodyOf(notes);
    for (std::size_t n = 0; n < body.size(); ++n) {
        // Each cut is tried in both places. As the conductor it is followed by the full body, so
        // the file still has a track with notes.
        for (const bool conductor : {false, true}) {
            const Bytes cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
            Conversion run;
            convert(run, conductor ? fileOf({cut, body}) : withConductor(cut), {}, Limits{5, 256});
            const int expected = n == 0 ? 3 : 6;
            ASSERT_TRUE(run.outcome.exited && run.outcome.exitStatus == expected)
                << (conductor ? "conductor" : "track 1") << " body cut to " << n << " of " << body.size()
                << " bytes: expected " << expected << ", got " << run.outcome.describe();
        }
    }
}

struct LyricsCase {
    const char* name;
    const char* why;
    std::function<std::string()> text;
    // Called only after a conversion that ended with 0, with the text of the M-Tx file.
    std::function<void(const std::string& mtx)> check;
};

// Lyrics files: the M-Tx conversion of an eight-measure piece of one staff
// ends normally and writes the lyrics the reader made of them.
TEST(HostileLyrics, ReaderKeepsItsLimits) {
    const std::vector<LyricsCase> cases{
        {"OneMegabyteLine", "read in pieces of 2047 characters, each an entry of its own",
         [] {
             // 1,048,576 characters make 512 full pieces of 2047 and a last one of 512.
             std::string line(1 << 20, 'x');
             line += '\n';
             return line;
         },
         [](const std::string& mtx) {
             // The line feed right after the 2047th character shows where a piece ends; the next
             // check rules out a longer run of them.
             EXPECT_NE(mtx.find("L: " + std::string(2047, 'x') + "\n"), std::string::npos);
             EXPECT_EQ(mtx.find(std::string(2048, 'x')), std::string::npos);
         }},
        {"NulBytes", "a read ends its text at a NUL byte; the rest of that line is dropped",
         [] { return std::string("la\0hidden\nlu\n\0\nli\n", 18); },
         [](const std::string& mtx) {
             EXPECT_NE(mtx.find("L: la\n"), std::string::npos);
             EXPECT_NE(mtx.find("L: lu\n"), std::string::npos);
             // This line comes after one that holds nothing but a NUL byte, so finding it shows
             // that such a line does not end the reading.
             EXPECT_NE(mtx.find("L: li\n"), std::string::npos);
             EXPECT_EQ(mtx.find("hidden"), std::string::npos);
         }},
        {"OnlyDollarLines",
         "continuations grow an entry to 30,000 characters, then it ends; every entry "
         "begins with a line feed, so none is written",
         [] {
             std::string text;
             for (int i = 0; i < 200000; ++i) text += "$\n";
             return text;
         },
         [](const std::string& mtx) { EXPECT_EQ(mtx.find("L:"), std::string::npos) << mtx.substr(0, 2000); }},
    };
    SmfBuilder smf;
    smf.track().name("Hostile").timeSignature(0, 4, 2);
    auto& voice = smf.track().name("Voice");
    // 32 quarters in 4/4 give the eight measures; the same music serves every lyrics file.
    for (int i = 0; i < 32; ++i) voice.note(static_cast<std::uint32_t>(i) * 960, 60 + i % 12, 960);
    for (const LyricsCase& c : cases) {
        // Puts the case name on failures reported inside its check function, which would otherwise
        // not say which case ran.
        SCOPED_TRACE(c.name);
        Conversion run;
        // The lyrics must be in the run's folder before the conversion starts, since the option
        // below names them by path.
        test::writeFile(run.dir.file("lyrics.txt"), c.text());
        convert(run, smf.bytes(), {"-m", "--mtxlyr=" + run.dir.file("lyrics.txt")}, Limits{cpuBound(5), 256});
        ASSERT_TRUE(run.outcome.exited && run.outcome.exitStatus == 0) << c.why << ": " << run.outcome.describe();
        c.check(run.output("mtx"));
    }
}

}  // namespace
}  // namespace stavix
