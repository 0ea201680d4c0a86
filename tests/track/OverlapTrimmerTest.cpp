#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "track/NoteTrack.h"
#include "track/OverlapTrimmer.h"
#include "track/Quantizer.h"

namespace stavix {
namespace {

constexpr std::int32_t OPEN = -1;  // a note that no event closes

struct Note {
    std::int32_t start;
    std::int32_t key;
    std::int32_t length;  // OPEN: never closed

    bool operator==(const Note&) const = default;
};

void PrintTo(const Note& n, std::ostream* out) {
    *out << "(" << n.start << ", " << n.key << ", " << n.length << ")";
}

struct TrimCase {
    const char* name;
    std::vector<Note> read;
    std::vector<Note> trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* out) {
    *out << c.name;
}

// The notes as the track reads them: note-ons and note-offs in time order.
NoteTrack trackOf(const std::vector<Note>& notes) {
    struct Event {
        std::int32_t tick;
        int rank;  // note-offs before note-ons at one tick
        std::int32_t key;
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
        events.push_back({n.start, 1, n.key});
        if (n.length != OPEN) events.push_back({n.start + n.length, 0, n.key});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank;
    });
    NoteTrack track;
    for (const Event& e : events) {
        if (e.rank == 1) {
            track.openNote(e.tick, e.key);
        } else {
            track.closeNote(e.tick, e.key);
        }
    }
    return track;
}

std::vector<Note> notesOf(const NoteTrack& track) {
    std::vector<Note> notes;
    for (const NoteEvent& e : track.notes())
        notes.push_back({e.startTick, e.keyNumber, e.closed ? e.lengthTicks : OPEN});
    return notes;
}

std::vector<TrimCase> trimCases() {
    return {
        {"LegatoOverlapEndsAtTheNextOnset",
         {{0, 60, 1200}, {960, 62, 1200}, {1920, 64, 960}},
         {{0, 60, 960}, {960, 62, 960}, {1920, 64, 960}}},
        {"SustainOverlapOfAThirdEndsThere",
         {{0, 60, 720}, {480, 62, 720}, {960, 64, 960}},
         {{0, 60, 480}, {480, 62, 480}, {960, 64, 960}}},
        {"PedalPointUnderAMovingLineStaysHeld",
         {{0, 48, 3840}, {0, 60, 960}, {960, 62, 960}, {1920, 64, 960}, {2880, 65, 960}},
         {{0, 48, 3840}, {0, 60, 960}, {960, 62, 960}, {1920, 64, 960}, {2880, 65, 960}}},
        {"HalfNoteUnderTwoQuartersStaysHeld",
         {{0, 48, 1920}, {0, 60, 960}, {960, 62, 960}},
         {{0, 48, 1920}, {0, 60, 960}, {960, 62, 960}}},
        {"ChordEndsWithinAUnitEndTogether",
         {{0, 60, 960}, {0, 64, 1200}, {0, 67, 1080}, {1920, 72, 960}},
         {{0, 60, 1200}, {0, 64, 1200}, {0, 67, 1200}, {1920, 72, 960}}},
        // One note of the chord is held into the next chord: the others are not drawn along.
        {"ChordEndsMeetAtTheNextOnsetAmongThem",
         {{0, 60, 840}, {0, 64, 1920}, {0, 67, 1080}, {960, 62, 960}},
         {{0, 60, 960}, {0, 64, 1920}, {0, 67, 960}, {960, 62, 960}}},
        {"UnevenlyReleasedChordEndsAtTheNextOnset",
         {{0, 60, 960}, {0, 64, 1200}, {960, 65, 960}},
         {{0, 60, 960}, {0, 64, 960}, {960, 65, 960}}},
        {"HeldChordUnderAMelodyStaysHeld",
         {{0, 60, 3840}, {0, 64, 3840}, {0, 67, 3840}, {960, 72, 960}, {1920, 74, 960}, {2880, 76, 960}},
         {{0, 60, 3840}, {0, 64, 3840}, {0, 67, 3840}, {960, 72, 960}, {1920, 74, 960}, {2880, 76, 960}}},
        {"ChordBassHeldApartFromItsUpperNotes",
         {{0, 36, 3840}, {0, 60, 960}, {0, 64, 1080}, {960, 62, 960}},
         {{0, 36, 3840}, {0, 60, 960}, {0, 64, 960}, {960, 62, 960}}},
        // A third of a very long note is more than a beat: still a held note.
        {"LongOverlapsStayHeld", {{0, 48, 7680}, {5760, 60, 1920}}, {{0, 48, 7680}, {5760, 60, 1920}}},
        {"AChordEndMovedLaterStopsWhereItsKeyStartsAgain",
         {{0, 60, 1920}, {0, 64, 2160}, {960, 72, 960}, {1920, 60, 960}},
         {{0, 60, 1920}, {0, 64, 2160}, {960, 72, 960}, {1920, 60, 960}}},
        {"ANoteNeverClosedStaysOpen", {{0, 60, 1200}, {960, 62, OPEN}}, {{0, 60, 960}, {960, 62, OPEN}}},
    };
}

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, OverlapsThatAreNotMusicEnd) {
    const TrimCase& c = GetParam();
    NoteTrack track = trackOf(c.read);
    ASSERT_EQ(notesOf(track).size(), c.read.size());
    OverlapTrimmer().trimTrack(track);
    EXPECT_EQ(notesOf(track), c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(Cases, Trim, testing::ValuesIn(trimCases()),
                         [](const testing::TestParamInfo<TrimCase>& p) { return std::string(p.param.name); });

TEST(OverlapTrimmer, ChordUnitIsTheCoarsestPlainGrid) {
    EXPECT_EQ(OverlapTrimmer().chordUnit(), 240);
    EXPECT_EQ(OverlapTrimmer(*parseQuantizeGrids("16,8t")).chordUnit(), 240);
    EXPECT_EQ(OverlapTrimmer(*parseQuantizeGrids("16,8")).chordUnit(), 480);
}

}  // namespace
}  // namespace stavix
