#include "track/HandSplit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "track/NoteTrack.h"

namespace stavix {
namespace {

constexpr std::int32_t Q = 960;

// Notes given as (onset in quarters, key), in start order, each a quarter long.
std::vector<NoteEvent> notesAt(const std::vector<std::pair<std::int32_t, std::int32_t>>& onsets) {
    std::vector<NoteEvent> notes;
    for (const auto& [quarter, key] : onsets) notes.push_back(NoteEvent{quarter * Q, key, Q, true});
    return notes;
}

// The keys that the left hand takes, in note order.
std::vector<std::int32_t> leftKeys(const std::vector<NoteEvent>& notes) {
    const std::vector<bool> left = HandSplit::leftHand(notes);
    std::vector<std::int32_t> keys;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (left[i]) keys.push_back(notes[i].keyNumber);
    return keys;
}

TEST(HandSplit, DividesTheNotesAsAPianistReadsThem) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int32_t, std::int32_t>> notes;
        std::vector<std::int32_t> left;
    } cases[] = {
        {"a chord across the split", {{0, 48}, {0, 52}, {0, 55}, {0, 72}, {0, 76}, {0, 79}}, {48, 52, 55}},
        {"both hands in one chord, each within its span",
         {{0, 36}, {0, 43}, {0, 48}, {0, 60}, {0, 64}, {0, 67}, {0, 72}},
         {36, 43, 48}},
        // The melody steps down to B3 and A3 over the held bass and comes back: it stays in the right hand.
        {"a line dipping below middle C",
         {{0, 36}, {0, 67}, {1, 64}, {2, 62}, {3, 60}, {4, 43}, {4, 59}, {5, 57}, {6, 60}, {7, 64}, {8, 36}, {8, 67}},
         {36, 43, 36}},
        // The left hand leaps up to G3 and E4 under a high melody: the leap stays in the left hand.
        {"a wide leap in the left hand",
         {{0, 36}, {0, 76}, {1, 55}, {1, 79}, {2, 64}, {2, 81}, {3, 36}, {3, 79}},
         {36, 55, 64, 36}},
        // A line around middle C alone never alternates between the hands.
        {"no note-by-note alternation", {{0, 58}, {1, 62}, {2, 57}, {3, 63}, {4, 59}, {5, 61}}, {}},
        // Alberti bass around middle C under a high melody: the bass pattern is the left hand's.
        {"an Alberti bass on middle C",
         {{0, 48}, {0, 76}, {1, 55}, {2, 52}, {3, 55}, {4, 48}, {4, 79}, {5, 55}, {6, 52}, {7, 55}},
         {48, 55, 52, 55, 48, 55, 52, 55}},
    };
    for (const Case& c : cases) EXPECT_EQ(leftKeys(notesAt(c.notes)), c.left) << c.what;
}

// A piano piece in one track: a melody from G4 up and a bass from C2 to G3.
NoteTrack pianoTrack(const std::string& name) {
    std::vector<std::pair<std::int32_t, std::int32_t>> onsets;
    for (std::int32_t q = 0; q < 32; ++q) {
        onsets.push_back({q, q % 2 == 0 ? 36 + q % 7 : 43 + q % 5});
        onsets.push_back({q, 67 + q % 12});
    }
    NoteTrack track;
    track.adoptNotes(notesAt(onsets));
    track.trackName = name;
    return track;
}

TEST(HandSplit, SplitsAKeyboardTrackThatNeedsBothClefs) {
    struct Case {
        const char* what;
        NoteTrack track;
        bool wanted;
    } cases[] = {
        {"a piano piece in one track", pianoTrack("Piano"), true},
        {"a track named as one hand", pianoTrack("Piano left hand"), false},
        {"a marked pair's track", [] {
             NoteTrack t = pianoTrack("Piano*");
             t.shareMark = -1;
             return t;
         }(), false},
        {"a guitar written as arpeggios", [] {
             NoteTrack t = pianoTrack("Guitar");
             t.arpeggioMode = 1;
             return t;
         }(), false},
        {"a melody alone", [] {
             NoteTrack t;
             std::vector<std::pair<std::int32_t, std::int32_t>> onsets;
             for (std::int32_t q = 0; q < 32; ++q) onsets.push_back({q, 67 + q % 12});
             t.adoptNotes(notesAt(onsets));
             return t;
         }(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(HandSplit::wanted(c.track), c.wanted) << c.what;

    std::vector<NoteTrack> tracks(1);
    tracks.push_back(pianoTrack("Piano"));
    EXPECT_EQ(HandSplit::splitTracks(tracks), 1);
    ASSERT_EQ(tracks.size(), 3U);
    EXPECT_TRUE(tracks[1].bracedWithNext);
    EXPECT_FALSE(tracks[2].bracedWithNext);
    EXPECT_EQ(tracks[1].noteCount, 32);
    EXPECT_EQ(tracks[2].noteCount, 32);
    for (const NoteEvent& note : tracks[1].notes()) EXPECT_GE(note.keyNumber, 67);
    for (const NoteEvent& note : tracks[2].notes()) EXPECT_LE(note.keyNumber, 47);
    EXPECT_EQ(tracks[2].trackName, "Piano");

    // A track kept on one staff (a drum track) is not split, and the marks follow the tracks as they move.
    std::vector<NoteTrack> kept(1);
    kept.push_back(pianoTrack("Piano"));
    kept.push_back(pianoTrack("Drums"));
    kept.push_back(pianoTrack("Organ"));
    EXPECT_EQ(HandSplit::splitTracks(kept, {false, false, true, false}), 2);
    ASSERT_EQ(kept.size(), 6U);
    EXPECT_EQ(kept[3].trackName, "Drums");
    EXPECT_FALSE(kept[3].bracedWithNext);
    EXPECT_TRUE(kept[4].bracedWithNext);
}

TEST(HandSplit, BracesTracksNamedAsTheTwoHands) {
    struct Case {
        const char* upper;
        const char* lower;
        bool braced;
        const char* instrument;  // the name both staves then carry
    } cases[] = {
        {"Piano right", "Piano left", true, "Piano"},
        {"rh:", "lh:", true, "Piano"},
        {"Klavier rechts", "Klavier links", true, "Klavier"},
        {"Organ (RH)", "Organ (LH)", true, "Organ"},
        {"Piano left", "Piano right", false, "Piano left"},
        {"Violin", "Piano", false, "Violin"},
        {"Right*", "Left*", false, "Right*"},
        {"Thrash", "Flash", false, "Thrash"},
        {"Melody upper", "Bass", false, "Melody upper"},
    };
    for (const Case& c : cases) {
        std::vector<NoteTrack> tracks(3);
        tracks[1].adoptNotes(notesAt({{0, 72}}));
        tracks[1].trackName = c.upper;
        tracks[1].shareMark = std::string(c.upper).find('*') != std::string::npos ? -1 : 0;
        tracks[2].adoptNotes(notesAt({{0, 48}}));
        tracks[2].trackName = c.lower;
        tracks[2].shareMark = tracks[1].shareMark;
        HandSplit::splitTracks(tracks);
        EXPECT_EQ(tracks[1].bracedWithNext, c.braced) << c.upper << " / " << c.lower;
        EXPECT_EQ(tracks[1].trackName, c.instrument);
        if (c.braced) {
            EXPECT_EQ(tracks[2].trackName, c.instrument);
        }
    }
}

}  // namespace
}  // namespace stavix
