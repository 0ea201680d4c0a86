#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "conductor/MeterMap.h"
#include "support/TrackNotes.h"
#include "track/NoteTrack.h"
#include "track/SwingFeel.h"

namespace stavix {
namespace {

using test::Note;
using test::notesOf;
using test::trackOf;

// Four bars of 4/4 (960 to the quarter) with a pair of eighths on every
// beat: the second at `second` ticks into the beat, each note held `held`
// of its written time.
std::vector<Note> eighthPairs(std::int32_t second, std::int32_t key = 60) {
    std::vector<Note> notes;
    for (std::int32_t beat = 0; beat < 16; ++beat) {
        notes.push_back({beat * 960, key, second - 20});
        notes.push_back({beat * 960 + second, key + 2, 960 - second - 20});
    }
    return notes;
}

TEST(SwingFeel, TellsASwungPieceFromStraightEighthsAndTriplets) {
    struct Case {
        const char* name;
        std::vector<Note> notes;
        bool swings;
    };
    std::vector<Note> triplets;
    for (std::int32_t t = 0; t < 16 * 960; t += 320) triplets.push_back({t, 64, 300});
    std::vector<Note> fewPairs = eighthPairs(640);
    fewPairs.resize(10);
    const Case cases[] = {
        {"pairs at two thirds of the beat", eighthPairs(640), true},
        {"a light swing at three fifths", eighthPairs(580), true},
        {"straight eighths", eighthPairs(480), false},
        {"dotted eighths and sixteenths", eighthPairs(720), false},
        {"eighth triplets", triplets, false},
        {"too few off-beat notes to tell", fewPairs, false},
    };
    MeterMap meter;
    for (const Case& c : cases) {
        const std::vector<NoteTrack> tracks = {trackOf({}), trackOf(c.notes)};
        EXPECT_EQ(SwingFeel::swings(tracks, meter), c.swings) << c.name;
    }
}

TEST(SwingFeel, CompoundMetersNeverSwing) {
    MeterMap meter;
    meter.append(0, 6, 3);  // 6/8: the beat is a dotted quarter, already in threes
    const std::vector<NoteTrack> tracks = {trackOf(eighthPairs(640))};
    EXPECT_FALSE(SwingFeel::swings(tracks, meter));
    NoteTrack track = trackOf(eighthPairs(640));
    SwingFeel::straighten(track, meter);
    EXPECT_EQ(notesOf(track), eighthPairs(640));
}

TEST(SwingFeel, StraightensSwungBeatsOnlyAndKeepsTheirEnds) {
    MeterMap meter;
    // Beat 1 swings; beat 2 holds a triplet and keeps its onsets; beat 3
    // holds no onset, only the end of a note begun in beat 2; beat 5 swings.
    NoteTrack track = trackOf({
        {0, 60, 600},      // long eighth: ends 600 of the swung beat's 640
        {640, 62, 300},    // short eighth, ends 940
        {960, 64, 320},    // a triplet beat
        {1280, 65, 320},
        {1600, 67, 960},   // held into beat 3: ends 640 into it
        {3840, 69, 640},   // a quarter of the swung pair's long note
        {4480, 71, 320},
    });
    SwingFeel::straighten(track, meter);
    EXPECT_EQ(notesOf(track), (std::vector<Note>{
                                  {0, 60, 450},
                                  {480, 62, 450},
                                  {960, 64, 320},
                                  {1280, 65, 320},
                                  {1600, 67, 800},
                                  {3840, 69, 480},
                                  {4320, 71, 480},
                              }));
}

}  // namespace
}  // namespace stavix
