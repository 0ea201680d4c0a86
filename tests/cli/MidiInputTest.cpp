/*
 * Small MIDI files are built in memory, written to a temporary directory and read back, to pin
 * down the status, console text, maps and notes that come out. Each read goes through readFile,
 * which opens the file and, if that succeeds, reads it on the given number of threads. The
 * MidiInput belongs to the test, so what it holds can be looked at after the read. Two of the
 * tests repeat the read on one thread and on several and expect the same result.
 */
#include "cli/MidiInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/TrackJobs.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

struct Read {
    Status status = NO_ERROR;
    std::string console;
};

// Reading needs a successful open: a failed one returns at once, with the console left empty. Each
// call writes in.mid anew, so one directory can serve several files in turn.
Read readFile(MidiInput& input, const test::SmfBuilder& smf, const test::TempDir& dir, std::int32_t jobs) {
    smf.writeTo(dir.file("in.mid"));
    Read r;
    r.status = input.open(dir.file("in.mid"));
    if (r.status != NO_ERROR) return r;
    std::ostringstream console;
    r.status = input.read(TrackJobs(jobs), console);
    r.console = console.str();
    return r;
}

void addScale(test::SmfBuilder& smf, const std::string& name, int notes) {
    // The notes lie end to end, 240 ticks each, and the pitch climbs from 60 to 71 before starting
    // over: note 12 starts at tick 2880, on pitch 60 again.
    test::TrackBuilder& t = smf.track().name(name);
    for (int i = 0; i < notes; ++i) t.note(static_cast<std::uint32_t>(i) * 240, 60 + i % 12, 240);
}

// The conductor's maps and every track's notes, at 960 ticks to the quarter,
// reported in track order however many threads read them.
TEST(MidiInput, ReadsTheConductorMapsAndEveryTracksNotes) {
    test::SmfBuilder smf(480);
    // A 3/4 bar lasts 3 * 480 = 1440 ticks here, so the change to 2/4 falls on a barline. The key
    // of -3 is three flats.
    smf.track().name("Conductor").timeSignature(0, 3, 2).keySignature(0, -3).timeSignature(1440, 2, 2);
    addScale(smf, "Upper", 7);
    smf.track().name("Words");
    addScale(smf, "Lower", 30);
    test::TempDir dir;
    for (const std::int32_t jobs : {1, 4}) {
        MidiInput input;
        const Read r = readFile(input, smf, dir, jobs);
        ASSERT_EQ(r.status, NO_ERROR) << jobs;
        EXPECT_EQ(r.console,
                  "Reading conductor track 0 (meter)...\nReading conductor track 0 (key)...\n"
                  "Reading track 00... 0 note events found.\nReading track 01... 7 note events found.\n"
                  "Reading track 02... 0 note events found.\nReading track 03... 30 note events found.\n")
            << jobs;
        EXPECT_EQ(input.format(), 1);
        EXPECT_EQ(input.trackCount(), 4);
        EXPECT_EQ(input.meter().entryCount(), 3) << "the map's start and the file's two signatures";
        ASSERT_EQ(input.keys().entryCount(), 2);
        EXPECT_EQ(input.keys().entries()[1].sharps, -3);
        ASSERT_EQ(input.tracks().size(), 4U);
        EXPECT_EQ(input.tracks()[3].trackName, "Lower");
        ASSERT_EQ(input.tracks()[1].notes().size(), 7U);
        // Note 1 starts at tick 240 in the file; going from 480 to 960 ticks a quarter doubles
        // that to 480.
        EXPECT_EQ(input.tracks()[1].notes()[1].startTick, 480);
        EXPECT_EQ(input.chunks().size(), 4U);
        input.releaseChunks();
        EXPECT_TRUE(input.chunks().empty());
        EXPECT_EQ(input.tracks()[3].noteCount, 30) << "the notes outlast the chunks";
    }
}

// Tracks 2 and 4 run out of bytes: the report stops at track 2, its line open for the status.
TEST(MidiInput, TheFirstDamagedTrackInOrderStopsTheReport) {
    test::SmfBuilder smf;
    smf.track().timeSignature(0, 4, 2);
    addScale(smf, "One", 20);
    // A whole note-on, then 0x83: its high bit promises another byte of the delta time, which
    // never comes.
    smf.track().raw({0x00, 0x90, 60, 80, 0x83});
    addScale(smf, "Three", 20);
    smf.track().raw({0x00, 0x90});
    test::TempDir dir;
    for (const std::int32_t jobs : {1, 5}) {
        MidiInput input;
        const Read r = readFile(input, smf, dir, jobs);
        EXPECT_EQ(r.status, TRACKBUFFER_OVERRUN) << jobs;
        const std::string tail = "Reading track 01... 20 note events found.\nReading track 02... ";
        // With a shorter console the unsigned subtraction below would wrap and substr would throw,
        // instead of the test failing with a plain message.
        ASSERT_GE(r.console.size(), tail.size());
        EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail) << jobs;
    }
}

TEST(MidiInput, AFileWithoutANoteIsConductorDataOnly) {
    test::SmfBuilder smf;
    smf.track().timeSignature(0, 4, 2).note(0, 60, 960);  // the conductor's own notes count too
    smf.track().name("Empty");
    test::TempDir dir;
    MidiInput withNotes;
    EXPECT_EQ(readFile(withNotes, smf, dir, 1).status, NO_ERROR);

    test::SmfBuilder empty;
    empty.track().timeSignature(0, 4, 2);
    empty.track().name("Empty");
    // Meta event 0x05 is a lyric, so this track has text but nothing that counts as a note.
    empty.track().name("Words").meta(0, 0x05, {'l', 'a'});
    MidiInput input;
    const Read r = readFile(input, empty, dir, 2);
    EXPECT_EQ(r.status, SMF_CONDUCTOR_ONLY);
    // The status does not cut the report short: track 2, the last one, still gets its line.
    EXPECT_NE(r.console.find("Reading track 02... 0 note events found.\n"), std::string::npos) << r.console;
}

}  // namespace
}  // namespace stavix
