#include "staff/StaffPlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "conductor/MeterMap.h"
#include "track/NoteTrack.h"
#include "track/StaffClef.h"

namespace stavix {
namespace {

// A track as the plan sees it: a name (its share mark with it), a note count and a mean key offset.
struct Track {
    const char* name;
    std::int32_t count;
    std::int32_t offset = 0;
    bool braced = false;  // braced with the next track by the score stages
};

std::vector<NoteTrack> tracksOf(const std::vector<Track>& tracks) {
    std::vector<NoteTrack> made(tracks.size() + 1);
    made[0].rename("Title");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        NoteTrack& t = made[i + 1];
        t.rename(tracks[i].name);
        t.noteCount = tracks[i].count;
        t.meanKeyOffset = tracks[i].offset;
        t.bracedWithNext = tracks[i].braced;
    }
    return made;
}

// The plan as a line: each instrument in braces, each staff its voices (the
// later track first), its clef of the first measure and its name.
std::string described(const StaffPlan& plan) {
    std::string text;
    for (const StaffPlan::Instrument& instrument : plan.instruments()) {
        text += text.empty() ? "{" : " {";
        for (std::size_t s = instrument.firstStaff; s < instrument.firstStaff + instrument.staffCount; ++s) {
            const StaffPlan::Staff& staff = plan.staves()[s];
            if (s > instrument.firstStaff) text += "; ";
            for (std::size_t v = 0; v < staff.voices.size(); ++v)
                text += (v > 0 ? "+" : "") + std::to_string(staff.voices[v]);
            text += std::string(" ") + staff.clefAt(1) + " " + staff.name;
        }
        text += "}";
    }
    return text;
}

std::string flags(const std::vector<bool>& tracks) {
    std::string text;
    for (const bool flag : tracks) text += flag ? '1' : '0';
    return text;
}

std::string styles(const StaffPlan& plan) {
    std::string text;
    for (const StaffPlan::Instrument& instrument : plan.instruments())
        text += std::string(text.empty() ? "" : " ") + StaffPlan::mtxStyleWord(plan.mtxStyle(instrument, 1));
    return text;
}

TEST(StaffPlan, FindsTheStavesOfEachWalkFromTheShareMarks) {
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        const char* fromLast;   // the PMX plan
        const char* fromFirst;  // the M-Tx plan
        const char* pairedFromLast;
        const char* pairedFromFirst;
        const char* mtxStyles;
    } cases[] = {
        {"unmarked tracks each have a staff", {{"A", 5}, {"B", 5}}, "{1 t A} {2 t B}", "{1 t A} {2 t B}", "000",
         "000", "Singer Singer"},
        {"a pair is named after the track its walk meets first", {{"A+x", 5}, {"B*y", 5}}, "{2+1 t B}",
         "{2+1 t A}", "011", "011", "Solo"},
        {"a track without notes has no staff", {{"A", 0}, {"B", 3}, {"C", 0}}, "{2 t B}", "{2 t B}", "0000",
         "0000", "Singer"},
        // The walk from the last track skips the empty one; from the first, the pair takes it.
        {"a pair whose later partner is empty", {{"A*", 4}, {"B*", 0}}, "{1 t A*}", "{2+1 t A}", "000", "011",
         "Solo"},
        {"a pair whose earlier partner is empty", {{"A*", 0}, {"B*", 4}}, "{2+1 t B}", "{2 t B*}", "011", "000",
         "Singer"},
        {"an odd run leaves the first alone from the last, the last from the first",
         {{"A*", 2}, {"B*", 2}, {"C*", 2}},
         "{1 t A*} {3+2 t C}", "{2+1 t A} {3 t C*}", "0011", "0110", "Solo Singer"},
        {"an unmarked track ends a run", {{"A*", 2}, {"B", 2}, {"C*", 2}, {"D*", 2}}, "{1 t A*} {2 t B} {4+3 t D}",
         "{1 t A*} {2 t B} {4+3 t C}", "00011", "00011", "Singer Singer Solo"},
        {"the conductor track's name is no share mark", {{"A*", 2}}, "{1 t A*}", "{1 t A*}", "00", "00", "Singer"},
        {"braced hands are one instrument", {{"Piano", 20, 2, true}, {"Piano", 20, -9}, {"Flute", 9, 14}},
         "{1 t Piano; 2 b Piano} {3 t Flute}", "{1 t Piano; 2 b Piano} {3 t Flute}", "0000", "0000", "Keys Singer"},
        {"a hand braced with an empty track is a staff of its own",
         {{"Piano", 20, 2, true}, {"Rest", 0}, {"Bass", 3, -9}}, "{1 t Piano} {3 b Bass}", "{1 t Piano} {3 b Bass}",
         "0000", "0000", "Singer Bass"},
    };
    for (const Case& c : cases) {
        std::vector<NoteTrack> tracks = tracksOf(c.tracks);
        MeterMap meter;
        const StaffPlan last = StaffPlan::build(tracks, meter, StaffPlan::Walk::fromLast);
        const StaffPlan first = StaffPlan::build(tracks, meter, StaffPlan::Walk::fromFirst);
        EXPECT_EQ(described(last), c.fromLast) << c.what;
        EXPECT_EQ(described(first), c.fromFirst) << c.what;
        EXPECT_EQ(flags(last.pairedTracks()), c.pairedFromLast) << c.what;
        EXPECT_EQ(flags(first.pairedTracks()), c.pairedFromFirst) << c.what;
        EXPECT_EQ(styles(first), c.mtxStyles) << c.what;
        EXPECT_EQ(last.title(), "Title") << c.what;
    }
}

// The clef of a staff without one of its own, from the mean key offsets.
TEST(StaffPlan, SetsTheBassClefBelowAMeanOffsetOfMinusThree) {
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        const char* bass;  // per track, the conductor track first
        const char* mtxStyles;
    } cases[] = {
        {"a single staff at -4 is bass, at -3 treble", {{"A", 1, -4}, {"B", 1, -3}}, "010", "Bass Singer"},
        // (-2 * 40 + -3 * 10) / 2 = -55: the halved sum, not the mean.
        {"a pair by the halved sum of its offsets", {{"A*", 40, -2}, {"B*", 10, -3}}, "011", "Bass"},
        // (-3 + -4) / 2 truncates to -3.
        {"the halved sum truncates toward zero", {{"A*", 1, -3}, {"B*", 1, -4}}, "000", "Solo"},
        {"a pair with an empty partner by its own notes' half", {{"A*", 4, -2}, {"B*", 0}}, "011", "Bass"},
        {"a track without notes has no clef", {{"A", 0, -20}, {"B", 2, 5}}, "000", "Singer"},
    };
    for (const Case& c : cases) {
        std::vector<NoteTrack> tracks = tracksOf(c.tracks);
        MeterMap meter;
        const StaffPlan plan = StaffPlan::build(tracks, meter, StaffPlan::Walk::fromFirst);
        EXPECT_EQ(flags(plan.bassClefTracks()), c.bass) << c.what;
        EXPECT_EQ(styles(plan), c.mtxStyles) << c.what;
        for (const StaffPlan::Staff& staff : plan.staves()) EXPECT_TRUE(staff.clefs.empty()) << c.what;
    }
}

// The two walks pair different tracks but always make as many staves: the
// layout of a score counts them before it knows which form is written.
TEST(StaffPlan, BothWalksMakeAsManyStavesOfEveryTrackSet) {
    // Each track unmarked or marked, with or without notes: every set of up to seven.
    const Track kinds[] = {{"U", 0}, {"U", 1}, {"M*", 0}, {"M*", 1}};
    for (std::size_t length = 1; length <= 7; ++length) {
        std::size_t sets = 1;
        for (std::size_t k = 0; k < length; ++k) sets *= 4;
        for (std::size_t set = 0; set < sets; ++set) {
            std::vector<Track> chosen;
            for (std::size_t k = 0, rest = set; k < length; ++k, rest /= 4) chosen.push_back(kinds[rest % 4]);
            std::vector<NoteTrack> tracks = tracksOf(chosen);
            MeterMap meter;
            const StaffPlan last = StaffPlan::build(tracks, meter, StaffPlan::Walk::fromLast);
            const StaffPlan first = StaffPlan::build(tracks, meter, StaffPlan::Walk::fromFirst);
            ASSERT_EQ(last.staffCount(), first.staffCount()) << described(last) << " / " << described(first);
            // Every track with notes is on exactly one staff.
            for (const StaffPlan* plan : {&last, &first}) {
                std::vector<int> held(tracks.size(), 0);
                for (const StaffPlan::Staff& staff : plan->staves())
                    for (const std::int32_t t : staff.voices) ++held[static_cast<std::size_t>(t)];
                for (std::size_t t = 0; t < tracks.size(); ++t)
                    EXPECT_EQ(held[t], tracks[t].noteCount != 0 ? 1 : held[t]) << described(*plan) << " track " << t;
            }
        }
    }
}

// Quarter notes from measure 1 on, four to a 4/4 measure, the track ending with the last.
NoteTrack lineOf(const std::vector<std::int32_t>& keys) {
    std::vector<NoteEvent> notes;
    for (std::size_t k = 0; k < keys.size(); ++k)
        notes.push_back(NoteEvent{static_cast<std::int32_t>(k) * 960, keys[k], 960, true});
    NoteTrack track;
    track.adoptNotes(std::move(notes));
    track.endTick = static_cast<std::int32_t>(keys.size()) * 960;
    return track;
}

TEST(StaffPlan, FollowsTheClefPlanOfAStaffGivenAClefOfItsOwn) {
    std::vector<NoteTrack> tracks(3);
    tracks[0].rename("Title");
    // Two measures high, two low: treble, then bass; a plain track beside it keeps its mean clef.
    tracks[1] = lineOf({79, 81, 84, 86, 79, 81, 84, 86, 36, 38, 40, 36, 38, 40, 41, 36});
    tracks[1].rename("Cello");
    tracks[1].staffClef = StaffClef::TREBLE;
    tracks[2] = lineOf({40, 41, 43, 45});
    tracks[2].rename("Tuba");
    MeterMap meter;
    const StaffPlan plan = StaffPlan::build(tracks, meter, StaffPlan::Walk::fromLast);
    ASSERT_EQ(plan.staffCount(), 2);
    const StaffPlan::Staff& cello = plan.staves()[0];
    const std::int32_t last = meter.lastMeasureBefore(tracks[1].endTick);
    EXPECT_EQ(cello.clefs, StaffClef::planStaff(tracks[1].notes(), meter, last, StaffClef::TREBLE));
    EXPECT_EQ(cello.clefAt(1), 't');
    EXPECT_EQ(cello.clefAt(4), 'b');
    EXPECT_EQ(cello.clefAt(99), cello.clefs.back());  // past the plan, its last clef
    EXPECT_EQ(plan.mtxStyle(plan.instruments()[0], 1), StaffPlan::MtxStyle::singer);
    EXPECT_EQ(plan.mtxStyle(plan.instruments()[0], 4), StaffPlan::MtxStyle::bass);
    // The mean clef still sets the ties: the halved offset of the whole line.
    EXPECT_EQ(plan.bassClefTracks()[1], tracks[1].meanKeyOffset < StaffPlan::BASS_BELOW);
    const StaffPlan::Staff& tuba = plan.staves()[1];
    EXPECT_TRUE(tuba.clefs.empty());
    EXPECT_EQ(tuba.clefAt(3), 'b');
}

// The notators find the cut places of a staff's text only where its clef
// turns inside a measure: a line that leaps from above the treble staff to
// below it within a measure, beside a line that its clef holds.
TEST(StaffPlan, NamesTheTracksWhoseStaffChangesClefInsideAMeasure) {
    std::vector<NoteTrack> tracks(3);
    tracks[0].rename("Title");
    // Two measures of eighths: the first high, the second high in its first half and low in its second.
    std::vector<NoteEvent> leaps;
    for (const std::int32_t key : {76, 79, 84, 79, 77, 76, 74, 72, 76, 79, 84, 79, 36, 40, 43, 38})
        leaps.push_back(NoteEvent{static_cast<std::int32_t>(leaps.size()) * 480, key, 480, true});
    tracks[1].adoptNotes(std::move(leaps));
    tracks[1].endTick = 7680;
    tracks[1].rename("Synth");
    tracks[1].staffClef = StaffClef::TREBLE;
    tracks[2] = lineOf({72, 74, 76, 77});
    tracks[2].rename("Flute");
    tracks[2].staffClef = StaffClef::TREBLE;
    MeterMap meter;
    const StaffPlan plan = StaffPlan::build(tracks, meter, StaffPlan::Walk::fromLast);
    ASSERT_EQ(plan.staffCount(), 2);
    EXPECT_FALSE(plan.staves()[0].turns.empty());
    EXPECT_TRUE(plan.staves()[1].turns.empty());
    EXPECT_EQ(flags(plan.clefTurnTracks()), "010");
}

}  // namespace
}  // namespace stavix
