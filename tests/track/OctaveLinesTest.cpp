#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "conductor/MeterMap.h"
#include "track/NoteTrack.h"
#include "track/OctaveLines.h"
#include "track/StaffClef.h"

namespace stavix {
namespace {

constexpr std::int32_t QUARTER = 960;

// Quarter notes one after the other, four to a 4/4 measure.
std::vector<NoteEvent> line(std::initializer_list<std::int32_t> keys) {
    std::vector<NoteEvent> notes;
    std::int32_t tick = 0;
    for (const std::int32_t key : keys) {
        notes.push_back(NoteEvent{tick, key, QUARTER, true});
        tick += QUARTER;
    }
    return notes;
}

// A staff of the notes, with the clef they choose.
NoteTrack staffOf(std::vector<NoteEvent> notes) {
    NoteTrack track;
    std::int32_t end = 0;
    for (const NoteEvent& n : notes) end = std::max(end, n.startTick + n.lengthTicks);
    track.adoptNotes(std::move(notes));
    track.endTick = end;
    track.staffClef = StaffClef::choose(track.notes());
    return track;
}

TEST(OctaveLines, PlansALineWhereNoClefHoldsTheNotes) {
    struct Case {
        const char* what;
        std::vector<NoteEvent> notes;
        std::vector<std::int8_t> octaves;  // measure 1 first
    } cases[] = {
        {"a line in octave 7 (C7 to E7) on the treble staff", line({96, 98, 100, 98, 100, 96, 98, 100}), {1, 1}},
        {"a sampler line in octaves 6 and 7", line({84, 91, 96, 100, 88, 93, 98, 96}), {1, 1}},
        {"a bass below E1 (D1, C1, B0) on the bass staff", line({26, 24, 23, 24, 26, 28, 26, 24}), {-1, -1}},
        {"a melody within the treble staff", line({72, 74, 76, 79, 77, 76, 74, 72}), {0, 0}},
        {"a bass line within the bass staff", line({36, 43, 40, 45, 38, 43, 36, 31}), {0, 0}},
        // A staff that leaves the treble staff for the bass range changes clef instead.
        {"a line that sinks into the bass range", line({72, 74, 76, 79, 40, 38, 36, 40, 38, 36, 40, 43}), {0, 0, 0}},
        {"two high measures between two within the staff",
         line({72, 74, 76, 77, 96, 98, 100, 98, 96, 100, 98, 96, 77, 76, 74, 72}),
         {0, 1, 1, 0}},
        {"notes at the top of the MIDI range", line({127, 125, 123, 127}), {1}},
        // No line writes both ends of the MIDI range within the keys: none is planned.
        {"both ends of the MIDI range in one measure", line({127, 0, 127, 0}), {0}},
    };
    for (const Case& c : cases) {
        MeterMap meter;
        const auto last = static_cast<std::int32_t>(c.octaves.size());
        const std::vector<std::int8_t> plan = OctaveLines::plan(c.notes, meter, last, 0);
        ASSERT_EQ(plan.size(), c.octaves.size() + 1) << c.what;
        EXPECT_EQ(std::vector<std::int8_t>(plan.begin() + 1, plan.end()), c.octaves) << c.what;
    }
}

TEST(OctaveLines, KeepsTheLineOfANoteHeldAcrossTheBarLine) {
    MeterMap meter;
    // Measure 1 high, measure 2 within the staff but for a C7 held into it
    // from measure 1: measure 2 keeps the line, so that the tie joins two
    // notes written alike.
    std::vector<NoteEvent> notes = line({96, 98, 100, 98, 76, 77, 79});
    notes[3].lengthTicks = 2 * QUARTER;  // D7 from beat 4 into measure 2
    for (std::size_t i = 4; i < notes.size(); ++i) notes[i].startTick += QUARTER;
    EXPECT_EQ(OctaveLines::plan(notes, meter, 2, 0), (std::vector<std::int8_t>{0, 1, 1}));
    // Without the held note the second measure has no line.
    notes[3].lengthTicks = QUARTER;
    EXPECT_EQ(OctaveLines::plan(notes, meter, 2, 0), (std::vector<std::int8_t>{0, 1, 0}));
    // A note that no event closes is held to the end.
    notes[3].closed = false;
    notes[3].lengthTicks = 0;
    EXPECT_EQ(OctaveLines::plan(notes, meter, 2, 8 * QUARTER), (std::vector<std::int8_t>{0, 1, 1}));
}

TEST(OctaveLines, WritesTheNotesUnderALineAnOctaveOffAndPlacesTheLineClearOfThem) {
    MeterMap meter;
    // Measure 1 within the treble staff, measure 2 in octave 7.
    std::vector<NoteTrack> tracks;
    tracks.push_back(staffOf(line({72, 74, 76, 77, 96, 98, 100, 101})));
    ASSERT_EQ(OctaveLines::assign(tracks, meter), 1);
    const NoteTrack& track = tracks[0];
    ASSERT_EQ(track.octaveLines.size(), 3U);
    EXPECT_EQ(track.octaveLines[1].octaves, 0);
    EXPECT_EQ(track.octaveLines[2].octaves, 1);
    // The second measure's notes written an octave down, the first's as they sound.
    std::vector<std::int32_t> keys;
    for (const NoteEvent& n : track.notes()) keys.push_back(n.keyNumber);
    EXPECT_EQ(keys, (std::vector<std::int32_t>{72, 74, 76, 77, 84, 86, 88, 89}));
    // The written steps of measure 2: C6 to F6.
    EXPECT_EQ(track.octaveLines[2].lowStep, StaffClef::staffStep(84));
    EXPECT_EQ(track.octaveLines[2].highStep, StaffClef::staffStep(89));
    EXPECT_EQ(track.octaveLineNumber, 0);
}

TEST(OctaveLines, PlacesTheLineOfAMeasureClearOfTheNotesHeldIntoIt) {
    MeterMap meter;
    // A C8 held from the last beat of measure 1 to the end of measure 3, under
    // notes in octave 7: measures 2 and 3 reach up to it, written C7.
    std::vector<NoteEvent> notes = line({96, 98, 100, 108, 98, 96, 98, 96, 98, 96, 98, 96});
    notes[3].lengthTicks = 9 * QUARTER;
    std::vector<NoteTrack> tracks;
    tracks.push_back(staffOf(notes));
    ASSERT_EQ(OctaveLines::assign(tracks, meter), 1);
    const std::vector<OctaveLine>& lines = tracks[0].octaveLines;
    ASSERT_EQ(lines.size(), 4U);
    for (std::size_t m = 1; m < 4; ++m) {
        EXPECT_EQ(lines[m].octaves, 1) << m;
        EXPECT_EQ(lines[m].highStep, StaffClef::staffStep(96)) << m;  // C8 written C7
    }
    EXPECT_EQ(lines[1].lowStep, StaffClef::staffStep(84));
    EXPECT_EQ(lines[2].lowStep, StaffClef::staffStep(84));
    EXPECT_EQ(lines[3].lowStep, StaffClef::staffStep(84));
}

TEST(OctaveLines, GivesLinesToSixStavesAtMostAndNeverToDrumsOrSharedStaves) {
    MeterMap meter;
    std::vector<NoteTrack> tracks;
    // A drum staff, a shared staff, then seven staves from A6 up, of which
    // the first has one far note only and gains least.
    for (std::int32_t t = 0; t < 9; ++t) tracks.push_back(staffOf(line({93, 95, 96, 98})));
    tracks[2] = staffOf(line({93, 72, 74, 76}));
    const std::vector<bool> drums = {true};
    tracks[1].shareMark = 1;
    tracks[1].staffClef = 0;  // a shared staff takes its clef from the pair
    ASSERT_EQ(OctaveLines::assign(tracks, meter, drums), OctaveLines::MAX_STAVES);
    for (std::size_t t = 0; t < 3; ++t) EXPECT_TRUE(tracks[t].octaveLines.empty()) << t;
    EXPECT_EQ(tracks[0].notes()[0].keyNumber, 93);  // the drum staff's notes as they were
    EXPECT_EQ(tracks[2].notes()[0].keyNumber, 93);
    // The six others, numbered from the first track down.
    for (std::size_t t = 3; t < 9; ++t) {
        ASSERT_EQ(tracks[t].octaveLines.size(), 2U) << t;
        EXPECT_EQ(tracks[t].octaveLines[1].octaves, 1) << t;
        EXPECT_EQ(tracks[t].octaveLineNumber, static_cast<std::int32_t>(t) - 3) << t;
        EXPECT_EQ(tracks[t].notes()[0].keyNumber, 81) << t;
    }
}

}  // namespace
}  // namespace stavix
