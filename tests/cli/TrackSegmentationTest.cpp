/*
 * Runs track segmentation on small note tracks built in memory and checks its status, console
 * report and measure texts. The segment() helper builds the staff plan from the tracks, binds a
 * writer to the texts held by the segmentation, and only then runs it over measures 1 to 4. The
 * first two tests repeat a run with other job counts and expect the same result, while the last
 * one calls barMeter directly, without any tracks.
 */
#include "cli/TrackSegmentation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "conductor/KeyMap.h"
#include "support/TrackNotes.h"
#include "staff/StaffPlan.h"
#include "track/NoteTrack.h"
#include "writer/LyricsList.h"

namespace stavix {
namespace {

using test::Note;
using test::trackOf;

// Ticks in a quarter note, so a 4/4 measure is 4 * 960 = 3840 ticks long.
constexpr std::int32_t Q = 960;

NoteTrack named(NoteTrack track, const std::string& name) {
    track.trackName = name;
    return track;
}

// Four measures of quarters in 4/4.
NoteTrack scale(const std::string& name) {
    std::vector<Note> notes;
    // The keys climb from 60 to 67 and start over at i = 8, the first beat of measure 3. The last
    // note ends at 16 * Q, the end of measure 4, where segment() stops too.
    for (std::int32_t i = 0; i < 16; ++i) notes.push_back(Note{i * Q, 60 + i % 8, Q});
    return named(trackOf(notes), name);
}

// A chord of 300 notes at once is more than a group holds.
NoteTrack cluster() {
    std::vector<Note> notes;
    // The keys run from 30 to 89 and each comes five times, all at tick 0.
    for (std::int32_t i = 0; i < 300; ++i) notes.push_back(Note{0, 30 + i % 60, Q});
    return named(trackOf(notes), "Cluster");
}

struct Segmented {
    Status status = NO_ERROR;
    std::string console;
    // Starts at -1, which is no track index, so an index found here was set by the run.
    std::int32_t lastTrackWithNotes = -1;
    std::vector<std::string> measure2;  // every track's text of measure 2
};

// The tracks are taken by value, so a test can pass the same vector to several runs.
Segmented segment(std::vector<NoteTrack> tracks, std::int32_t jobs, bool mtx = false) {
    MeterMap meter;
    KeyMap keys;
    LyricsList lyrics;
    const TrackJobs trackJobs(jobs);
    const StaffPlan plan =
        StaffPlan::build(tracks, meter, mtx ? StaffPlan::Walk::fromFirst : StaffPlan::Walk::fromLast);
    TrackSegmentation segmentation(keys, tracks, plan, trackJobs, mtx, 1);
    ScoreWriter writer;
    writer.bind(meter, keys, tracks, plan, lyrics, segmentation.texts(), static_cast<std::int32_t>(tracks.size()));
    std::ostringstream console;
    Segmented s;
    s.status = segmentation.segment(writer, meter, 1, 4, console, s.lastTrackWithNotes);
    s.console = console.str();
    // Copies each text into a string of its own, because the segmentation ends with this function.
    for (const MeasureTexts& t : segmentation.written()) s.measure2.emplace_back(t.measure(2).text);
    return s;
}

TEST(TrackSegmentation, EveryTrackWithNotesIsSegmentedAndReportedInOrder) {
    std::vector<NoteTrack> tracks(1);
    tracks.push_back(scale("Melody"));
    tracks.emplace_back();
    tracks.push_back(scale("Bass"));
    // This mark is what puts "(share)" after the name in the report.
    tracks.back().shareMark = -1;
    const Segmented one = segment(tracks, 1);
    ASSERT_EQ(one.status, NO_ERROR);
    EXPECT_EQ(one.console,
              "Importing track 00 (0)... ... ok ...(no note: omit PMX output)\n"
              "Importing track 01 (0)... ... ok ...Melody \n"
              "Importing track 02 (0)... ... ok ...(no note: omit PMX output)\n"
              "Importing track 03 (0)... ... ok ...Bass (share) \n");
    EXPECT_EQ(one.lastTrackWithNotes, 3);
    ASSERT_EQ(one.measure2.size(), 4U);
    // A track without notes keeps its entry, so the indexes here match those of the tracks.
    EXPECT_EQ(one.measure2[0], "");
    EXPECT_NE(one.measure2[1], "");
    EXPECT_EQ(one.measure2[2], "");
    const Segmented three = segment(tracks, 3);
    EXPECT_EQ(three.console, one.console);
    EXPECT_EQ(three.measure2, one.measure2);
}

// Track 2 fails: its line ends with its status, and nothing is said of the tracks after it.
TEST(TrackSegmentation, TheFirstFailingTrackEndsTheReport) {
    std::vector<NoteTrack> tracks(1);
    tracks.push_back(scale("One"));
    tracks.push_back(cluster());
    tracks.push_back(scale("Three"));
    // With four jobs this track may fail as well, yet the report must still stop at track 2.
    tracks.push_back(cluster());
    for (const std::int32_t jobs : {1, 4}) {
        const Segmented s = segment(tracks, jobs);
        EXPECT_EQ(s.status, NOTEQUEUE_FULL) << jobs;
        EXPECT_EQ(s.console,
                  "Importing track 00 (0)... ... ok ...(no note: omit PMX output)\n"
                  "Importing track 01 (0)... ... ok ...One \nImporting track 02 (10)... ")
            << jobs;
    }
}

// A barred 4/4 measure of two 2/4 bars: the bars become measures 2 and 3 of
// the new map, and the measures after it move on by one.
TEST(TrackSegmentation, BarredMeasuresBecomeMeasuresOfTheirOwn) {
    MeterMap meter;
    // Each bar gives its end counted from the start of the measure, then its meter: 2 * Q and 4 *
    // Q are the ends of two 2/4 bars.
    const std::vector<ScoreWriter::BarredMeasure> barred = {{2, {{2 * Q, 2, 4, false}, {4 * Q, 2, 4, false}}}};
    MeterMap result;
    std::vector<std::int32_t> firstBarOf;
    ASSERT_TRUE(TrackSegmentation::barMeter(meter, barred, 3, result, firstBarOf));
    // Indexed by old measure number, giving the new number of its first bar: measure 2 stays 2,
    // and measure 3 becomes 4 because two bars now stand before it. The list runs one past the
    // last measure, 3.
    EXPECT_EQ(firstBarOf, (std::vector<std::int32_t>{0, 1, 2, 4, 5}));
    const struct {
        std::int32_t measure;
        std::int32_t tick;
        std::int32_t numerator;
    } bars[] = {{1, 0, 4}, {2, 4 * Q, 2}, {3, 6 * Q, 2}, {4, 8 * Q, 4}, {5, 12 * Q, 4}};
    for (const auto& b : bars) {
        EXPECT_EQ(result.tickAt(b.measure, 1, 0), b.tick) << b.measure;
        // Asked at the bar's first tick, so a meter must hold from there on, and measure 4 must be
        // back to four beats after the 2/4 bars.
        EXPECT_EQ(result.numeratorAt(b.tick), b.numerator) << b.measure;
    }

    // A bar of a meter that is no power of two, and a file's change off the bar line, make no map.
    const std::vector<ScoreWriter::BarredMeasure> thirds = {{2, {{2 * Q, 2, 3, false}, {4 * Q, 2, 3, false}}}};
    EXPECT_FALSE(TrackSegmentation::barMeter(meter, thirds, 3, result, firstBarOf));
    MeterMap offBar;
    // Tick Q is one quarter into measure 1. The barred list is the one accepted above, so only
    // this change can cause the refusal.
    offBar.append(Q, 3, 2);
    EXPECT_FALSE(TrackSegmentation::barMeter(offBar, barred, 3, result, firstBarOf));
}

}  // namespace
}  // namespace stavix
