#include "track/TrackPreparation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"
#include "support/TrackNotes.h"
#include "track/NoteTrack.h"
#include "track/StaffClef.h"

namespace stavix {
namespace {

constexpr TimeScale SAME_TICKS{960, 960};

using test::Note;
using test::notesOf;
using test::TrackBuilder;

// A file read as the driver reads it, then prepared by the stages.
struct Prepared {
    Status status = NO_ERROR;
    MeterMap meter;
    KeyMap keys;
    std::vector<NoteTrack> tracks;
    std::vector<std::int32_t> fileTrackOf;
    std::string console;
    bool swung = false;
};

Prepared prepare(const std::vector<TrackBuilder>& file, const TrackPreparation::Stages& stages) {
    std::vector<TrackBuffer> buffers;
    Prepared p;
    EXPECT_TRUE(test::readChunks(file, SAME_TICKS, buffers, p.tracks));
    EXPECT_EQ(p.meter.readFromTrack(SAME_TICKS, buffers[0]), NO_ERROR);
    EXPECT_EQ(p.keys.readFromTrack(SAME_TICKS, buffers[0]), NO_ERROR);
    TrackPreparation preparation(stages);
    std::ostringstream console;
    p.status = preparation.run(buffers, SAME_TICKS, "song", p.meter, p.keys, p.tracks, console);
    p.fileTrackOf = preparation.fileTrackOf();
    p.console = console.str();
    p.swung = preparation.swung();
    return p;
}

// A piano piece as played: a melody from G4 up over a bass from C2 to G3, each onset a little late.
TrackBuilder playedPiano(int channel = 0) {
    TrackBuilder t;
    t.name(channel == 9 ? "Kit" : "Piano");
    for (std::uint32_t q = 0; q < 32; ++q) {
        t.note(q * 960 + 17, q % 2 == 0 ? 36 + static_cast<int>(q % 7) : 43 + static_cast<int>(q % 5), 930, 80,
               channel);
        t.note(q * 960 + 9, 67 + static_cast<int>(q % 12), 950, 80, channel);
    }
    return t;
}

std::vector<std::int32_t> sharpsOf(const KeyMap& keys) {
    std::vector<std::int32_t> sharps;
    for (const KeyChange& k : keys.entries()) sharps.push_back(k.sharps);
    return sharps;
}

TEST(TrackPreparation, NoStageLeavesTheTracksAsRead) {
    TrackBuilder conductor;
    conductor.timeSignature(0, 4, 2);
    const Prepared p = prepare({conductor, playedPiano()}, {});
    ASSERT_EQ(p.status, NO_ERROR);
    ASSERT_EQ(p.tracks.size(), 2U);
    EXPECT_EQ(p.tracks[1].noteCount, 64);
    EXPECT_EQ(notesOf(p.tracks[1]).front(), (Note{9, 67, 950}));
    EXPECT_EQ(p.tracks[1].staffClef, 0);
    EXPECT_TRUE(p.fileTrackOf.empty());
    EXPECT_EQ(p.console, "");
}

// Without key signatures in the conductor track, those of the first track
// with notes that has some; a track without notes gives none.
TEST(TrackPreparation, TrackKeysComeFromTheFirstStaffTrackWithKeys) {
    struct Case {
        const char* what;
        bool trackKeys;
        int conductorSharps;  // 99: no key signature in the conductor track
        bool firstHasNotes;
        std::vector<std::int32_t> sharps;
    } cases[] = {
        {"the second staff's keys, the first has none", true, 99, true, {0, -2}},
        {"a track without notes is passed over", true, 99, false, {0, -2}},
        {"the conductor's own key stands", true, 1, true, {0, 1}},
        {"not asked", false, 99, true, {0}},
    };
    for (const Case& c : cases) {
        TrackBuilder conductor;
        conductor.timeSignature(0, 4, 2);
        if (c.conductorSharps != 99) conductor.keySignature(0, c.conductorSharps);
        TrackBuilder words;
        words.name("Words").keySignature(0, 3);
        if (c.firstHasNotes) words = TrackBuilder().name("Melody").note(0, 72, 960);
        TrackBuilder staff;
        staff.name("Bass").keySignature(0, -2).note(0, 48, 960);
        TrackBuilder late;
        late.name("Late").keySignature(0, 4).note(0, 60, 960);
        TrackPreparation::Stages stages;
        stages.trackKeys = c.trackKeys;
        const Prepared p = prepare({conductor, words, staff, late}, stages);
        ASSERT_EQ(p.status, NO_ERROR) << c.what;
        EXPECT_EQ(sharpsOf(p.keys), c.sharps) << c.what;
    }
}

// The score stages in order: the second track's channels become tracks of
// their own, the quantized piano two braced staves with their clefs, and each
// staff still knows its file track; a drum kit keeps one staff.
TEST(TrackPreparation, AScoreFollowsEveryStaffToItsFileTrack) {
    TrackBuilder conductor;
    conductor.name("Piece").timeSignature(0, 4, 2);
    TrackBuilder duo;
    duo.name("Duo").note(0, 79, 1920, 80, 0).note(0, 41, 1920, 80, 1);
    TrackPreparation::Stages stages;
    stages.score = true;
    stages.drums = true;
    stages.quantize.emplace();
    stages.trimOverlaps = true;
    const Prepared p = prepare({conductor, playedPiano(), duo, playedPiano(9)}, stages);
    ASSERT_EQ(p.status, NO_ERROR);
    ASSERT_EQ(p.tracks.size(), 6U);
    EXPECT_EQ(p.fileTrackOf, (std::vector<std::int32_t>{0, 1, 1, 2, 2, 3}));
    EXPECT_TRUE(p.tracks[1].bracedWithNext);
    EXPECT_EQ(p.tracks[1].trackName, "Piano");
    EXPECT_EQ(p.tracks[2].trackName, "Piano");
    EXPECT_EQ(p.tracks[1].staffClef, StaffClef::TREBLE);
    EXPECT_EQ(p.tracks[2].staffClef, StaffClef::BASS);
    EXPECT_EQ(p.tracks[3].staffClef, StaffClef::TREBLE);
    EXPECT_EQ(p.tracks[4].staffClef, StaffClef::BASS);
    EXPECT_FALSE(p.tracks[5].bracedWithNext);
    EXPECT_EQ(p.tracks[5].noteCount, 64);
    // The hands are split from the quantized notes: every onset on the beat.
    for (std::size_t k = 1; k <= 2; ++k) {
        EXPECT_EQ(p.tracks[k].noteCount, 32) << k;
        for (const NoteEvent& n : p.tracks[k].notes()) EXPECT_EQ(n.startTick % 960, 0) << k;
    }
    EXPECT_NE(p.console.find("Score track"), std::string::npos) << p.console;
}

// The overlaps are trimmed after quantizing, and a chord's ends meet within
// the grid given: eighths draw a chord let go a dotted quarter apart together.
TEST(TrackPreparation, OverlapsAreTrimmedOnTheQuantizedNotesAndTheGridGiven) {
    TrackBuilder conductor;
    conductor.timeSignature(0, 4, 2);
    TrackBuilder chord;
    chord.name("Chords").note(5, 60, 950).note(3, 64, 1410).note(1930, 67, 960);
    struct Case {
        const char* what;
        std::optional<std::vector<QuantizeGrid>> grids;
        std::vector<Note> notes;
    } cases[] = {
        {"eighths", std::vector<QuantizeGrid>{{480, false}}, {{0, 64, 1440}, {0, 60, 1440}, {1920, 67, 960}}},
        {"sixteenths", std::vector<QuantizeGrid>{{240, false}}, {{0, 64, 1440}, {0, 60, 960}, {1920, 67, 960}}},
        // Unquantized, the note let go five ticks before the beat sounds on to it.
        {"no quantizing", std::nullopt, {{3, 64, 1410}, {5, 60, 955}, {1930, 67, 960}}},
    };
    for (const Case& c : cases) {
        TrackPreparation::Stages stages;
        stages.quantize = c.grids;
        stages.trimOverlaps = true;
        const Prepared p = prepare({conductor, chord}, stages);
        ASSERT_EQ(p.status, NO_ERROR) << c.what;
        EXPECT_EQ(notesOf(p.tracks[1]), c.notes) << c.what;
    }
}

// A swung piece is played straight before the quantizer, which then writes
// eighths where it would write a triplet's quarter and eighth.
TEST(TrackPreparation, SwungEighthsArePlayedStraightBeforeTheQuantizer) {
    TrackBuilder conductor;
    conductor.timeSignature(0, 4, 2);
    TrackBuilder lead;
    lead.name("Lead");
    for (std::uint32_t beat = 0; beat < 16; ++beat) lead.note(beat * 960, 60, 600).note(beat * 960 + 640, 62, 300);
    for (const bool swing : {false, true}) {
        TrackPreparation::Stages stages;
        stages.quantize.emplace();
        stages.swing = swing;
        const Prepared p = prepare({conductor, lead}, stages);
        ASSERT_EQ(p.status, NO_ERROR);
        EXPECT_EQ(p.swung, swing);
        const std::vector<Note> notes = notesOf(p.tracks[1]);
        ASSERT_EQ(notes.size(), 32U);
        EXPECT_EQ(notes[1], swing ? (Note{480, 62, 480}) : (Note{640, 62, 320}));
        EXPECT_EQ(p.console, swing ? "Swung eighths written straight, marked \"Swing\".\n" : "");
    }
}

// In a score the two voices of a track come last, after its clef: both keep
// the clef and follow the track to its file track.
TEST(TrackPreparation, TheTwoVoicesOfAScoreTrackKeepItsClefAndItsFileTrack) {
    TrackBuilder conductor;
    conductor.name("Piece").timeSignature(0, 4, 2);
    TrackBuilder organ;
    organ.name("Organ");
    // A whole note held in every bar under a line of quarters.
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
        organ.note(bar * 3840, 48, 3840);
        for (std::uint32_t q = 0; q < 4; ++q) organ.note(bar * 3840 + q * 960, 64 + static_cast<int>(q), 960);
    }
    TrackPreparation::Stages stages;
    stages.score = true;
    stages.quantize.emplace();
    stages.voices = true;
    const Prepared p = prepare({conductor, organ}, stages);
    ASSERT_EQ(p.status, NO_ERROR);
    ASSERT_EQ(p.tracks.size(), 3U);
    EXPECT_NE(p.tracks[1].shareMark, 0);
    EXPECT_NE(p.tracks[2].shareMark, 0);
    EXPECT_EQ(p.tracks[1].staffClef, p.tracks[2].staffClef);
    EXPECT_NE(p.tracks[1].staffClef, 0);
    EXPECT_EQ(p.fileTrackOf, (std::vector<std::int32_t>{0, 1, 1}));
}

}  // namespace
}  // namespace stavix
