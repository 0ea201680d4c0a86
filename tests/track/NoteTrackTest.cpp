/*
 * Checks how a track is built from the events of a MIDI track chunk: notes paired from their
 * openings and closings, and the name, share mark, arpeggio mode, mean key and end tick taken
 * along the way. Most tests are tables of cases whose events go through a builder and a buffer
 * into a fresh track, which is then compared field by field. The later ones cover the limits: a
 * full table of open notes, a track without notes, a missing end, and the cursor that hands the
 * notes out.
 */
#include "track/NoteTrack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"

namespace stavix {
namespace {

constexpr TimeScale SAME_TICKS{960, 960};  // division 960: one file tick is one tick

using Note = std::array<std::int32_t, 3>;  // start tick, key, length

// Returns the status instead of checking it, so that a test can also expect a failed read. The
// buffer ends with this call, so what the tests look at afterwards must be held by the track
// itself.
Status readInto(NoteTrack& track, const test::TrackBuilder& builder, TimeScale scale = SAME_TICKS) {
    TrackBuffer buffer;
    EXPECT_TRUE(buffer.assign(builder.body()));
    return track.readFromTrack(scale, buffer);
}

// The closed flag is left out, so a note never closed shows here only as length 0.
std::vector<Note> notesOf(const NoteTrack& track) {
    std::vector<Note> out;
    for (const NoteEvent& n : track.notes()) out.push_back({n.startTick, n.keyNumber, n.lengthTicks});
    return out;
}

// Velocity matters for ON alone, where 0 makes the event a closing; the builder's noteOff is given
// none.
struct Event {
    enum Kind { ON, OFF } kind;
    std::uint32_t tick;
    int key;
    int velocity = 80;
    int channel = 0;
};

TEST(NoteTrack, PairsNotesFirstInFirstOutAcrossChannels) {
    struct Case {
        std::string name;
        std::vector<Event> events;
        std::vector<Note> notes;
    } cases[] = {
        {"two openings of one key close in order",
         {{Event::ON, 0, 60}, {Event::ON, 480, 60}, {Event::OFF, 960, 60}, {Event::OFF, 1440, 60}},
         {{0, 60, 960}, {480, 60, 960}}},
        {"velocity 0 closes", {{Event::ON, 0, 60}, {Event::ON, 960, 60, 0}}, {{0, 60, 960}}},
        {"an off for a key not sounding is ignored",
         {{Event::ON, 0, 60}, {Event::OFF, 480, 62}, {Event::OFF, 960, 60}},
         {{0, 60, 960}}},
        {"velocity 0 for a key not sounding is ignored",
         {{Event::ON, 0, 60}, {Event::ON, 480, 62, 0}, {Event::OFF, 960, 60}},
         {{0, 60, 960}}},
        {"an off before any on is ignored",
         {{Event::OFF, 0, 60}, {Event::ON, 100, 60}, {Event::OFF, 200, 60}},
         {{100, 60, 100}}},
        {"channels are not told apart", {{Event::ON, 0, 60, 80, 0}, {Event::OFF, 480, 60, 80, 9}}, {{0, 60, 480}}},
        {"a chord keeps the order of the file",
         {{Event::ON, 0, 64}, {Event::ON, 0, 60}, {Event::OFF, 960, 60}, {Event::OFF, 1920, 64}},
         {{0, 64, 1920}, {0, 60, 960}}},
        {"a note never closed keeps length 0",
         {{Event::ON, 0, 60}, {Event::ON, 480, 62}, {Event::OFF, 960, 62}},
         {{0, 60, 0}, {480, 62, 480}}},
        {"an off and an on at one tick",
         {{Event::ON, 0, 60}, {Event::OFF, 960, 60}, {Event::ON, 960, 60}},
         {{0, 60, 960}, {960, 60, 0}}},
    };
    // In the first case the off at 960 closes the note from 0 and the off at 1440 the one from
    // 480, so both last 960. Closing the latest first would give 1440 and 480. In the last case
    // the off comes before the on at tick 960, so the new note stays open with length 0.
    for (const Case& c : cases) {
        test::TrackBuilder builder;
        for (const Event& e : c.events) {
            if (e.kind == Event::ON) {
                builder.noteOn(e.tick, e.key, e.velocity, e.channel);
            } else {
                builder.noteOff(e.tick, e.key, e.channel);
            }
        }
        NoteTrack track;
        ASSERT_EQ(readInto(track, builder), NO_ERROR) << c.name;
        EXPECT_EQ(notesOf(track), c.notes) << c.name;
        // Notes never closed count too, while ignored offs add nothing.
        EXPECT_EQ(track.noteCount, static_cast<std::int32_t>(c.notes.size())) << c.name;
    }
}

TEST(NoteTrack, MeanKeyOffsetTruncatesTowardZero) {
    struct Case {
        std::vector<int> keys;
        std::int32_t meanKeyOffset;
    } cases[] = {
        {{72, 48}, -4}, {{63, 64}, 0}, {{60}, -4},  {{}, 0},
        {{61, 62}, -2}, {{0}, -64},    {{127}, 63}, {{127, 127, 0}, 20},
    };
    // The offset is the mean distance from key 64. Keys 61 and 62 give (-3 - 2) / 2 = -2.5, cut to
    // -2 where rounding down would give -3; 127, 127 and 0 give 62 / 3, cut to 20. A track without
    // notes gives 0, with no division by its count.
    for (const Case& c : cases) {
        test::TrackBuilder builder;
        std::uint32_t tick = 0;
        for (int key : c.keys) {
            builder.note(tick, key, 480);
            tick += 480;
        }
        // Were it counted, the case of key 60 alone would give (-4 - 44) / 2 = -24 instead of -4.
        builder.noteOn(tick, 20, 0);  // a closing, not a note: not counted
        NoteTrack track;
        ASSERT_EQ(readInto(track, builder), NO_ERROR);
        EXPECT_EQ(track.noteCount, static_cast<std::int32_t>(c.keys.size())) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(track.meanKeyOffset, c.meanKeyOffset) << ::testing::PrintToString(c.keys);
    }
}

TEST(NoteTrack, TheFirstNameGivesTheNameAndTheShareMark) {
    struct Meta {
        int type;
        std::string text;
    };
    struct Case {
        std::vector<Meta> metas;
        std::string trackName;
        std::int32_t shareMark;
    } cases[] = {
        {{}, "(noname)", 0},
        {{{0x03, "Piano+"}}, "Piano+", 1},
        {{{0x03, "Bass*"}}, "Bass*", -1},
        {{{0x03, "a*b+"}}, "a*b+", 1},
        {{{0x03, "+"}}, "+", 1},
        {{{0x03, "Violin"}, {0x03, "Viola"}}, "Violin", 0},
        {{{0x03, "Violin"}, {0x03, "Viola+"}}, "Violin", 0},
        {{{0x03, ""}, {0x03, "Viola*"}}, "", 0},
        {{{0x03, std::string("Vio\0la+", 7)}}, "Vio", 0},
        {{{0x04, "Organ+"}, {0x01, "Flute*"}}, "(noname)", 0},
        {{{0x01, "text"}, {0x03, "Horn*"}}, "Horn*", -1},
    };
    // A '+' at the end gives 1 and a '*' at the end gives -1; "a*b+" gives 1 although it holds
    // both. An empty first name still counts as the first, so "Viola*" after it changes nothing. A
    // NUL cuts the name before the mark is looked for: "Vio", NUL, "la+" gives 0. Texts of types
    // 0x01 and 0x04 do not name the track.
    for (const Case& c : cases) {
        test::TrackBuilder builder;
        std::uint32_t tick = 0;
        // Each text gets a tick of its own, so which one comes first is plain from the list.
        for (const Meta& m : c.metas)
            builder.meta(tick++, m.type, std::vector<std::uint8_t>(m.text.begin(), m.text.end()));
        builder.note(tick, 60, 960);
        NoteTrack track;
        ASSERT_EQ(readInto(track, builder), NO_ERROR) << c.trackName;
        EXPECT_EQ(track.trackName, c.trackName);
        EXPECT_EQ(track.shareMark, c.shareMark) << c.trackName;
        // The name events are read in full: the note after them is intact.
        EXPECT_EQ(notesOf(track), (std::vector<Note>{{static_cast<std::int32_t>(tick), 60, 960}})) << c.trackName;
    }
}

TEST(NoteTrack, TheLastProgramChangeSetsTheArpeggioMode) {
    struct Program {
        int program;
        int channel;
    };
    struct Case {
        std::vector<Program> programs;
        std::int32_t arpeggioMode;
    } cases[] = {
        {{}, 0},         {{{25, 0}, {0, 0}}, 0}, {{{0, 0}, {25, 0}}, 1}, {{{25, 0}, {0, 3}}, 0}, {{{0, 0}, {25, 9}}, 1},
        {{{8, 0}}, 1},   {{{15, 0}}, 1},         {{{24, 0}}, 1},         {{{31, 0}}, 1},         {{{104, 0}}, 1},
        {{{111, 0}}, 1}, {{{112, 0}}, 1},        {{{119, 0}}, 1},        {{{0, 0}}, 0},          {{{7, 0}}, 0},
        {{{16, 0}}, 0},  {{{23, 0}}, 0},         {{{32, 0}}, 0},         {{{103, 0}}, 0},        {{{120, 0}}, 0},
        {{{127, 0}}, 0},
    };
    // The cases stand on both sides of each border: programs 8 to 15, 24 to 31 and 104 to 119 give
    // mode 1, their outer neighbours 0. The channel plays no part, so program 0 on channel 3
    // undoes program 25 on channel 0. Without any program the mode is 0.
    for (const Case& c : cases) {
        test::TrackBuilder builder;
        std::uint32_t tick = 0;
        for (const Program& p : c.programs) builder.program(tick++, p.program, p.channel);
        builder.note(tick, 60, 960);
        NoteTrack track;
        ASSERT_EQ(readInto(track, builder), NO_ERROR);
        std::string what;
        for (const Program& p : c.programs) what += std::to_string(p.program) + "/" + std::to_string(p.channel) + " ";
        EXPECT_EQ(track.arpeggioMode, c.arpeggioMode) << what;
        EXPECT_EQ(track.noteCount, 1) << what;
    }
}

TEST(NoteTrack, ReadsTheNotesAndProgramsOfTheChannelsAsked) {
    // Key 60 on channels 1 and 2, overlapping; a program of each channel; the end at 3840.
    test::TrackBuilder builder;
    // Bit n of the mask asks for channel n, counted from 0. Mask 0x1 sees only program 40 and the
    // note from 0 to 1920; mask 0x2 sees program 25 and the note from 480 to 960. With both, the
    // off at 960 closes the note from 0, and the off at 1920 leaves the other one 1440 long.
    builder.name("Duet").program(0, 40, 0).program(0, 25, 1);
    builder.noteOn(0, 60, 80, 0).noteOn(480, 60, 80, 1).noteOff(960, 60, 1).noteOff(1920, 60, 0);
    builder.note(1920, 72, 960, 80, 1).end(3840);
    struct Case {
        std::uint32_t channels;
        std::vector<Note> notes;
        std::int32_t arpeggioMode;
    } cases[] = {
        // Across channels the first note-off closes the first note opened, whatever its channel.
        {NoteTrack::ALL_CHANNELS, {{0, 60, 960}, {480, 60, 1440}, {1920, 72, 960}}, 1},
        {0x1, {{0, 60, 1920}}, 0},
        {0x2, {{480, 60, 480}, {1920, 72, 960}}, 1},
        {0x3, {{0, 60, 960}, {480, 60, 1440}, {1920, 72, 960}}, 1},
        {0x0, {}, 0},
        {0x8000, {}, 0},
    };
    for (const Case& c : cases) {
        NoteTrack track;
        TrackBuffer buffer;
        ASSERT_TRUE(buffer.assign(builder.body()));
        ASSERT_EQ(track.readFromTrack(SAME_TICKS, buffer, c.channels), NO_ERROR);
        EXPECT_EQ(notesOf(track), c.notes) << c.channels;
        EXPECT_EQ(track.noteCount, static_cast<std::int32_t>(c.notes.size())) << c.channels;
        EXPECT_EQ(track.arpeggioMode, c.arpeggioMode) << c.channels;
        // The name and the end belong to the whole track, so they are read even when the mask asks
        // for no channel.
        EXPECT_EQ(track.trackName, "Duet") << c.channels;
        EXPECT_EQ(track.endTick, 3840) << c.channels;
    }
}

TEST(NoteTrack, ARenamedTrackTakesTheShareMarkOfItsNewName) {
    struct Case {
        std::string from;
        std::string to;
        std::int32_t shareMark;
    } cases[] = {
        {"Piano*", "Acoustic Grand Piano", 0},
        {"(noname)", "Piano R*", -1},
        {"Organ", "Organ+", 1},
    };
    for (const Case& c : cases) {
        test::TrackBuilder builder;
        builder.name(c.from).note(0, 60, 960);
        NoteTrack track;
        ASSERT_EQ(readInto(track, builder), NO_ERROR);
        // The mark is worked out afresh from the new name, so "Piano*" loses its -1 when the new
        // name has no mark. The notes stay.
        track.rename(c.to);
        EXPECT_EQ(track.trackName, c.to);
        EXPECT_EQ(track.shareMark, c.shareMark) << c.to;
        EXPECT_EQ(track.noteCount, 1) << c.to;
    }
}

TEST(NoteTrack, ANoteBeyondTheOpenNoteTableCannotBeClosed) {
    constexpr std::uint32_t COUNT = NoteTrack::MAX_OPEN_NOTES + 1;
    test::TrackBuilder builder;
    // One note more than the table holds, all on one key. The notes from ticks 0 to 255 fill it,
    // and the one at 256 is kept and counted but finds no place.
    for (std::uint32_t i = 0; i < COUNT; ++i) builder.noteOn(i, 60);
    // The first 256 offs close the notes in order, each 1000 ticks long. The last off, at 1256,
    // finds the table empty and is ignored, so the note at 256 keeps length 0.
    for (std::uint32_t i = 0; i < COUNT; ++i) builder.noteOff(1000 + i, 60);
    // With the table empty again, a new note enters it.
    builder.note(2000, 60, 100);
    NoteTrack track;
    ASSERT_EQ(readInto(track, builder), NO_ERROR);
    // 257 openings and the later note at 2000.
    ASSERT_EQ(track.noteCount, 258);
    const std::vector<Note> notes = notesOf(track);
    ASSERT_EQ(notes.size(), 258u);
    for (std::uint32_t i = 0; i < 256; ++i) EXPECT_EQ(notes[i], (Note{static_cast<std::int32_t>(i), 60, 1000})) << i;
    EXPECT_EQ(notes[256], (Note{256, 60, 0}));
    EXPECT_EQ(notes[257], (Note{2000, 60, 100}));
}

TEST(NoteTrack, ATrackWithOnlyAnEndOfTrack) {
    test::TrackBuilder builder;
    builder.end(7680);
    NoteTrack track;
    ASSERT_EQ(readInto(track, builder), NO_ERROR);
    EXPECT_EQ(track.noteCount, 0);
    EXPECT_EQ(track.endTick, 7680);
    EXPECT_EQ(track.meanKeyOffset, 0);
    EXPECT_EQ(track.shareMark, 0);
    EXPECT_EQ(track.arpeggioMode, 0);
    EXPECT_EQ(track.trackName, "(noname)");
    // With no notes the cursor has nothing to point at, and advancing it is still allowed.
    EXPECT_EQ(track.current(), nullptr);
    EXPECT_EQ(track.advance(), nullptr);
}

TEST(NoteTrack, WithoutAnEndOfTrackTheEndStaysZero) {
    test::TrackBuilder builder;
    builder.raw({0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40});  // on at 0, off at 480, then nothing
    NoteTrack track;
    // The read fails for want of an end event, yet the note paired before that stays in the track.
    // A caller must therefore go by the status, not by whether there are notes.
    EXPECT_EQ(readInto(track, builder), TRACKBUFFER_OVERRUN);
    EXPECT_EQ(track.endTick, 0);
    EXPECT_EQ(notesOf(track), (std::vector<Note>{{0, 60, 480}}));
}

TEST(NoteTrack, ReadsTheScaleAndHandsTheNotesOutInOrder) {
    // Eight quarter notes at division 480, ending at 8 quarters.
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    test::TrackBuilder builder;
    for (std::uint32_t i = 0; i < 8; ++i) builder.note(i * 480, keys[i], 480);
    NoteTrack track;
    EXPECT_EQ(track.current(), nullptr);
    // Each file tick becomes 960 / 480 = 2 ticks: note i moves from i * 480 to i * 960, lengths
    // grow from 480 to 960, and the end goes from 3840 to 7680.
    ASSERT_EQ(readInto(track, builder, TimeScale{960, 480}), NO_ERROR);
    EXPECT_EQ(track.noteCount, 8);
    EXPECT_EQ(track.endTick, 7680);
    EXPECT_EQ(track.meanKeyOffset, 2);  // (-4 - 2 + 0 + 1 + 3 + 5 + 7 + 8) / 8

    // Looking at the current note does not move the cursor; advancing moves it and returns the
    // next note. Past the last note it returns null however often it is called here, until a
    // rewind goes back to the first.
    const NoteEvent* note = track.current();
    for (std::int32_t i = 0; i < 8; ++i) {
        ASSERT_NE(note, nullptr) << i;
        EXPECT_EQ(note->startTick, i * 960);
        EXPECT_EQ(note->keyNumber, keys[i]);
        EXPECT_EQ(note->lengthTicks, 960);
        note = track.advance();
    }
    EXPECT_EQ(note, nullptr);
    EXPECT_EQ(track.advance(), nullptr);
    track.rewind();
    ASSERT_NE(track.current(), nullptr);
    EXPECT_EQ(track.current()->keyNumber, 60);
}

}  // namespace
}  // namespace stavix
