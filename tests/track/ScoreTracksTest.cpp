/*
 * Builds small MIDI files in memory and checks how their tracks become score staves: which are
 * split by channel or left out as drums, and what title and staff names they get. The helper
 * prepare() keeps the order the code needs: readChunks fills the buffers and note tracks,
 * ScoreTracks::prepare then reworks the note tracks, and origins() describes them index by index.
 * Entry 0 of a result is the conductor, whose name is the title. Channels count from 0 in the code
 * but from 1 in the console text.
 */
#include "track/ScoreTracks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"
#include "support/TrackNotes.h"
#include "track/NoteTrack.h"

namespace stavix {
namespace {

// Equal resolutions on both sides, so ticks written by a builder come back unchanged and can be
// compared directly.
constexpr TimeScale SAME_TICKS{960, 960};

using test::TrackBuilder;

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// Meta event 0x20 is the MIDI channel prefix: its one byte ties the meta events after it to a
// channel. The same builder is returned, so the tied names can be chained on.
TrackBuilder& prefix(TrackBuilder& track, int channel) {
    return track.meta(0, 0x20, {static_cast<std::uint8_t>(channel)});
}

// One prepared track as a test reads it: where it comes from, its name and its notes.
struct Made {
    std::int32_t fileTrack;
    // Counted from 0, or -1 for a track that belongs to no channel, such as the conductor or a
    // track of lyrics alone.
    std::int32_t channel;
    std::string name;
    std::int32_t noteCount;

    bool operator==(const Made&) const = default;
};

void PrintTo(const Made& m, std::ostream* out) {
    *out << "{" << m.fileTrack << ", " << m.channel << ", \"" << m.name << "\", " << m.noteCount << "}";
}

struct Prepared {
    Status status = NO_ERROR;
    std::vector<Made> tracks;
    std::vector<NoteTrack> noteTracks;
    std::vector<ScoreTracks::LeftOut> leftOut;
    std::string console;
};

// Reads the tracks as the driver does, then prepares them for the score.
Prepared prepare(const std::vector<TrackBuilder>& file, bool keepDrums = false, const std::string& stem = "song") {
    std::vector<TrackBuffer> buffers;
    Prepared p;
    // A fatal ASSERT needs a function that returns void, so a failed read is reported here and the
    // run goes on.
    EXPECT_TRUE(test::readChunks(file, SAME_TICKS, buffers, p.noteTracks));
    ScoreTracks score;
    std::ostringstream console;
    p.status = score.prepare(buffers, SAME_TICKS, keepDrums, stem, p.noteTracks, console);
    p.console = console.str();
    p.leftOut = score.leftOut();
    // Checked after the console text and leftOut are taken: a file of drums alone ends in an
    // error, and its test still reads the message about the drums.
    if (p.status != NO_ERROR) return p;
    EXPECT_EQ(score.origins().size(), p.noteTracks.size());
    // Bounded by both sizes, because the EXPECT above does not stop on a mismatch and origins()[k]
    // could then run past its end.
    for (std::size_t k = 0; k < p.noteTracks.size() && k < score.origins().size(); ++k) {
        const ScoreTracks::Origin& o = score.origins()[k];
        p.tracks.push_back(Made{o.fileTrack, o.channel, p.noteTracks[k].trackName, p.noteTracks[k].noteCount});
    }
    return p;
}

TrackBuilder conductor(const std::string& title = "Piece") {
    TrackBuilder t;
    t.name(title).timeSignature(0, 3, 2).keySignature(0, -1);
    return t;
}

TEST(ScoreTracks, SplitsTheTracksThatPlayOnSeveralChannels) {
    struct Case {
        const char* name;
        std::vector<TrackBuilder> file;
        std::vector<Made> expected;
    };
    std::vector<Case> cases;
    {
        // A format-0 file: the one track holds the meter, the key and three channels.
        TrackBuilder all = conductor("Song");
        // Arguments are the tick, the program and the channel; ticks are absolute, not deltas.
        // note() takes tick, key, length, velocity and channel.
        all.program(0, 73, 0).program(0, 32, 1).program(0, 0, 4);
        all.note(0, 72, 960, 80, 0).note(960, 74, 960, 80, 0);
        all.note(0, 40, 1920, 80, 1);
        all.note(0, 60, 480, 80, 4).note(0, 64, 480, 80, 4).note(480, 67, 480, 80, 4).end(2880);
        // The conductor comes first with channel -1 and no notes, then one staff per channel in
        // channel order. The staves keep fileTrack 0, and with no names of their own they are
        // called after their programs.
        cases.push_back({"format 0 with three channels", {all},
                         {{0, -1, "Song", 0}, {0, 0, "Flute", 2}, {0, 1, "Acoustic Bass", 1},
                          {0, 4, "Acoustic Grand Piano", 3}}});
    }
    {
        // A format-1 track with two channels between two plain tracks.
        TrackBuilder strings;
        strings.name("Strings").note(0, 67, 960, 80, 2).note(0, 55, 960, 80, 3).note(960, 69, 960, 80, 2);
        TrackBuilder cello;
        cello.name("Cello").note(0, 48, 2880, 80, 5);
        TrackBuilder words;
        words.name("Words").meta(0, 0x05, text("la"));
        // The numbers of later file tracks do not shift: Cello is still track 2 although it is the
        // fourth entry. The two string staves would share one name, so numerals are added. The
        // track without notes is kept.
        cases.push_back({"a format-1 track with two channels", {conductor(), strings, cello, words},
                         {{0, -1, "Piece", 0}, {1, 2, "Strings I", 2}, {1, 3, "Strings II", 1}, {2, 5, "Cello", 1},
                          {3, -1, "Words", 0}}});
    }
    {
        // A file of one track on one channel: the conductor is made of it.
        TrackBuilder solo = conductor("Solo piece");
        // The track's name goes to the title, so the staff does not repeat it, and without a
        // program it falls back to its number.
        solo.note(0, 76, 960).note(960, 77, 960).end(2880);
        cases.push_back({"a one-track file", {solo}, {{0, -1, "Solo piece", 0}, {0, 0, "Staff 1", 2}}});
    }
    {
        // Channel prefixes tie names to channels; the unprefixed name is the title.
        TrackBuilder all = conductor("Duo");
        prefix(all, 1).name("Right hand");
        // Two names follow the one prefix for channel 0, and the staff takes the earlier, although
        // it is an instrument name; in the staff-name table a track name wins over an instrument
        // name that stands before it.
        prefix(all, 0).meta(0, 0x04, text("Left hand")).name("Left again");
        all.note(0, 48, 960, 80, 0).note(0, 72, 960, 80, 1).end(2880);
        cases.push_back({"channel-prefixed names", {all},
                         {{0, -1, "Duo", 0}, {0, 0, "Left hand", 1}, {0, 1, "Right hand", 1}}});
    }
    for (const Case& c : cases) {
        const Prepared p = prepare(c.file);
        ASSERT_EQ(p.status, NO_ERROR) << c.name;
        EXPECT_EQ(p.tracks, c.expected) << c.name;
    }
}

TEST(ScoreTracks, AChannelTrackKeepsItsNotesTheEndAndTheConductorNone) {
    TrackBuilder all = conductor("Song");
    all.program(0, 25, 1);
    // Key 60 on both channels at once: each channel pairs its own note-off.
    all.noteOn(0, 60, 80, 0).noteOn(480, 60, 80, 1).noteOff(960, 60, 1).noteOff(1920, 60, 0).end(2880);
    const Prepared p = prepare({all});
    ASSERT_EQ(p.status, NO_ERROR);
    ASSERT_EQ(p.noteTracks.size(), 3U);
    EXPECT_TRUE(p.noteTracks[0].notes().empty());
    EXPECT_EQ(p.noteTracks[0].endTick, 2880);
    ASSERT_EQ(p.noteTracks[1].notes().size(), 1U);
    EXPECT_EQ(p.noteTracks[1].notes()[0].startTick, 0);
    // Paired by key alone, this note would end at the first note-off, 960; paired by channel it
    // lasts from 0 to 1920.
    EXPECT_EQ(p.noteTracks[1].notes()[0].lengthTicks, 1920);
    EXPECT_EQ(p.noteTracks[1].arpeggioMode, 0);
    ASSERT_EQ(p.noteTracks[2].notes().size(), 1U);
    EXPECT_EQ(p.noteTracks[2].notes()[0].startTick, 480);
    EXPECT_EQ(p.noteTracks[2].notes()[0].lengthTicks, 480);
    EXPECT_EQ(p.noteTracks[2].arpeggioMode, 1);  // a guitar on channel 2 only
    // The end comes from the file track at 2880, past the last note-off at 1920, and the conductor
    // without notes gets it too.
    for (const NoteTrack& t : p.noteTracks) EXPECT_EQ(t.endTick, 2880);
    EXPECT_EQ(p.console,
              "Score track 01: track 00, channel 1, 1 note events.\n"
              "Score track 02: track 00, channel 2, 1 note events.\n");
}

TEST(ScoreTracks, DrumTracksAreLeftOutUnlessKept) {
    TrackBuilder drums;
    drums.name("Kit").note(0, 36, 240, 80, 9).note(480, 38, 240, 80, 9);
    TrackBuilder bass;
    bass.name("Bass").note(0, 40, 960, 80, 1);
    // A format-0 track whose drums are on channel 10 beside a piano.
    TrackBuilder mixed = conductor("Mixed");
    // The drum note is written first, yet the kept drum staff comes second, since staves follow
    // channel order.
    mixed.note(0, 42, 240, 80, 9).note(0, 60, 960, 80, 0).end(960);
    struct Case {
        const char* name;
        std::vector<TrackBuilder> file;
        bool keep;
        std::vector<Made> expected;
        // Score tracks are numbered from 1 after the drums are gone, while "track" counts file
        // tracks from 0: with the kit left out, Bass is score track 01 from track 02.
        std::string console;
    } cases[] = {
        {"a drum track left out", {conductor(), drums, bass}, false,
         {{0, -1, "Piece", 0}, {2, 1, "Bass", 1}},
         "Drum track Kit (track 01, channel 10) left out; --drums keeps it.\n"
         "Score track 01: track 02, channel 2, 1 note events.\n"},
        {"a drum track kept", {conductor(), drums, bass}, true,
         {{0, -1, "Piece", 0}, {1, 9, "Kit", 2}, {2, 1, "Bass", 1}},
         "Score track 01: track 01, channel 10, 2 note events.\n"
         "Score track 02: track 02, channel 2, 1 note events.\n"},
        {"drums of a format-0 track left out", {mixed}, false, {{0, -1, "Mixed", 0}, {0, 0, "Staff 1", 1}},
         "Drum track Drums (track 00, channel 10) left out; --drums keeps it.\n"
         "Score track 01: track 00, channel 1, 1 note events.\n"},
        {"drums of a format-0 track kept", {mixed}, true,
         {{0, -1, "Mixed", 0}, {0, 0, "Staff 1", 1}, {0, 9, "Drums", 1}},
         "Score track 01: track 00, channel 1, 1 note events.\n"
         "Score track 02: track 00, channel 10, 1 note events.\n"},
    };
    for (const Case& c : cases) {
        const Prepared p = prepare(c.file, c.keep);
        ASSERT_EQ(p.status, NO_ERROR) << c.name;
        EXPECT_EQ(p.tracks, c.expected) << c.name;
        EXPECT_EQ(p.console, c.console) << c.name;
        EXPECT_EQ(p.leftOut.size(), c.keep ? 0U : 1U) << c.name;
    }
}

// Dropping the sole playing track leaves the conductor alone, which gives an error status and not
// an empty score; the console text still tells what was dropped.
TEST(ScoreTracks, AFileOfDrumsAloneLeavesNoStaff) {
    TrackBuilder drums;
    drums.note(0, 36, 240, 80, 9);
    const Prepared p = prepare({conductor(), drums});
    EXPECT_EQ(p.status, SMF_CONDUCTOR_ONLY);
    EXPECT_EQ(p.console, "Drum track Drums (track 01, channel 10) left out; --drums keeps it.\n");
}

TEST(ScoreTracks, TheTitleIsTheConductorsNameElseItsFirstCopyrightOrTextElseTheStem) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> metas;  // type and text, in order
        std::string title;
    } cases[] = {
        {"the track name", {{0x02, "(c) 1999"}, {0x03, "Sonata"}, {0x01, "text"}}, "Sonata"},
        {"a copyright notice", {{0x02, "(c) 1999"}, {0x01, "text"}}, "(c) 1999"},
        {"a text before a copyright notice", {{0x01, "Written by me"}, {0x02, "(c) 1999"}}, "Written by me"},
        {"an empty name counts as none", {{0x03, " \r\n"}, {0x01, "The text"}}, "The text"},
        {"control characters become blanks", {{0x03, "Two\nlines\r\n"}}, "Two lines"},
        {"a label and the text it labels", {{0x01, "Composer: "}, {0x01, "J. S. Bach   "}, {0x01, "x"}},
         "Composer: J. S. Bach"},
        // A note of the program that wrote the file is no title.
        {"the program that wrote it", {{0x01, "creator: "}, {0x01, "LilyPond 2.24.1   "}, {0x01, "x"}}, "my song"},
        {"a label alone", {{0x01, "Composer:"}}, "Composer:"},
        {"nothing: the stem", {{0x05, "lyric"}}, "my song"},
        // Names a sequencer gives a conductor track of its own accord are no title.
        {"a sequencer's track name", {{0x03, "Track 0"}}, "my song"},
        {"a control track", {{0x03, "control track"}, {0x02, "(c) 2001"}}, "(c) 2001"},
        {"a tempo track", {{0x03, "Tempo Track"}}, "my song"},
        {"an untitled one", {{0x03, "untitled"}, {0x01, "Love theme"}}, "Love theme"},
        {"a title with such a word", {{0x03, "Track and Field"}}, "Track and Field"},
        // A karaoke file: its "@T" line names the piece, its header lines and words name nothing.
        {"a karaoke file's title", {{0x01, "@KMIDI KARAOKE FILE"}, {0x01, "@TSong for Guido"}, {0x01, "Hap"}},
         "Song for Guido"},
        {"a karaoke file without a title", {{0x01, "@KMIDI KARAOKE FILE"}, {0x01, "Hap"}, {0x01, "py"}}, "my song"},
    };
    for (const Case& c : cases) {
        TrackBuilder head;
        for (const auto& [type, body] : c.metas) head.meta(0, type, text(body));
        TrackBuilder piano;
        piano.name("Piano").note(0, 60, 960);
        const Prepared p = prepare({head, piano}, false, "my song");
        ASSERT_EQ(p.status, NO_ERROR) << c.name;
        ASSERT_FALSE(p.tracks.empty()) << c.name;
        EXPECT_EQ(p.tracks[0].name, c.title) << c.name;
    }
    // A file name without a stem still gives a title.
    TrackBuilder piano;
    piano.note(0, 60, 960);
    const Prepared p = prepare({TrackBuilder(), piano}, false, "");
    ASSERT_FALSE(p.tracks.empty());
    EXPECT_EQ(p.tracks[0].name, "Untitled");
}

// The fallbacks run from the track name over the instrument name and the program's General MIDI
// name to the staff number. A blank name or one equal to the title is skipped. Channel index 9
// without a name is called Drums, although program 0 is set there and would otherwise give a
// piano.
TEST(ScoreTracks, AStaffIsNamedAfterItsTrackElseItsInstrumentElseItsNumber) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> metas;
        int program;  // -1: none in the track
        int channel;
        std::string staff;
    } cases[] = {
        {"the track name", {{0x04, "Flute"}, {0x03, "Melody"}}, 73, 0, "Melody"},
        {"the instrument name", {{0x04, "Recorder"}}, 73, 0, "Recorder"},
        {"a blank track name counts as none", {{0x03, "  "}}, 73, 0, "Flute"},
        {"the General MIDI program", {}, 73, 0, "Flute"},
        {"the first General MIDI program", {}, 0, 0, "Acoustic Grand Piano"},
        {"the last General MIDI program", {}, 127, 0, "Gunshot"},
        {"no share mark in a program's name", {}, 87, 0, "Lead 8 (bass and lead)"},
        {"a program of the channel set up in the conductor", {}, -1, 3, "Trumpet"},
        {"no program: the staff's number", {}, -1, 0, "Staff 2"},
        {"a name that repeats the title", {{0x03, "Piece"}}, 73, 0, "Flute"},
        {"drums without a name", {}, 0, 9, "Drums"},
    };
    for (const Case& c : cases) {
        TrackBuilder head = conductor();
        head.program(0, 56, 3);  // channel 4 set up where it does not play
        TrackBuilder first;
        // Takes the first staff, so the tested track is the second and its number fallback reads
        // "Staff 2".
        first.name("Oboe").note(0, 69, 960);
        TrackBuilder track;
        for (const auto& [type, body] : c.metas) track.meta(0, type, text(body));
        if (c.program >= 0) track.program(0, c.program, c.channel);
        track.note(0, 62, 960, 80, c.channel);
        // Drums are kept here, or the row on channel index 9 would lose its staff and the size
        // check would fail.
        const Prepared p = prepare({head, first, track}, true);
        ASSERT_EQ(p.status, NO_ERROR) << c.name;
        ASSERT_EQ(p.tracks.size(), 3U) << c.name;
        EXPECT_EQ(p.tracks[1].name, "Oboe") << c.name;
        EXPECT_EQ(p.tracks[2].name, c.staff) << c.name;
    }
}

TEST(ScoreTracks, TheProgramAtAChannelsFirstNoteNamesIt) {
    TrackBuilder all = conductor("Song");
    // Two programs stand before the first note and one after it. The later of the first two
    // counts: 48 is in force at tick 960, 12 was overridden and 40 comes too late.
    all.program(0, 12, 2).program(0, 48, 2).note(960, 60, 960, 80, 2).program(1920, 40, 2).end(2880);
    const Prepared p = prepare({all});
    ASSERT_EQ(p.status, NO_ERROR);
    ASSERT_EQ(p.tracks.size(), 2U);
    EXPECT_EQ(p.tracks[1].name, "String Ensemble 1");
}

TEST(ScoreTracks, StavesThatWouldShareANameAreNumbered) {
    // Two channels of one track play one program, a third track is named like
    // them, and a marked pair keeps its names: the pair shows as one staff.
    TrackBuilder strings = conductor("Song");
    strings.program(0, 48, 0).program(0, 48, 1).note(0, 67, 960, 80, 0).note(0, 55, 960, 80, 1);
    TrackBuilder more;
    more.name("String Ensemble 1").note(0, 60, 960);
    TrackBuilder oboe;
    oboe.name("Oboe").note(0, 69, 960);
    TrackBuilder upper;
    upper.name("Piano+").note(0, 72, 960);
    TrackBuilder lower;
    lower.name("Piano+").note(0, 48, 960);
    const Prepared p = prepare({strings, more, oboe, upper, lower});
    ASSERT_EQ(p.status, NO_ERROR);
    std::vector<std::string> names;
    for (const Made& m : p.tracks) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Song", "String Ensemble 1 I", "String Ensemble 1 II",
                                               "String Ensemble 1 III", "Oboe", "Piano+", "Piano+"}));
}

TEST(ScoreTracks, ProgramNamesCoverTheSoundSetOnly) {
    EXPECT_EQ(ScoreTracks::programName(0), "Acoustic Grand Piano");
    EXPECT_EQ(ScoreTracks::programName(40), "Violin");
    EXPECT_EQ(ScoreTracks::programName(127), "Gunshot");
    // Programs run from 0 to 127; a number just outside either bound gives an empty name.
    EXPECT_EQ(ScoreTracks::programName(128), "");
    EXPECT_EQ(ScoreTracks::programName(-1), "");
    for (std::int32_t p = 0; p < 128; ++p) {
        const std::string_view name = ScoreTracks::programName(p);
        EXPECT_FALSE(name.empty()) << p;
        // A plus sign at the end of a staff name marks a pair shown as one staff, as in "Piano+",
        // so a program name holding one could be taken for such a mark.
        EXPECT_EQ(name.find_first_of("+*"), std::string_view::npos) << name;
    }
}

}  // namespace
}  // namespace stavix
