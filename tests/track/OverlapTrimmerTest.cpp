/*
 * Feeds small tracks to the overlap trimmer and compares the whole note list afterwards, so a note
 * that should stay is checked as strictly as one that should move. trackOf builds a NoteTrack from
 * {start, key, length} triples, trimTrack changes it in place, and notesOf reads the triples back.
 * Times are in ticks, 960 to a quarter note. A last test checks chordUnit, which depends on the
 * grids the trimmer is built with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "support/TrackNotes.h"
#include "track/NoteTrack.h"
#include "track/OverlapTrimmer.h"
#include "track/Quantizer.h"

namespace stavix {
namespace {

using test::Note;
using test::notesOf;
using test::OPEN;
using test::trackOf;

struct TrimCase {
    const char* name;
    std::vector<Note> read;
    std::vector<Note> trimmed;
};

// GoogleTest finds this by argument-dependent lookup when it reports a parameter; without it a
// failing case would show as raw bytes.
void PrintTo(const TrimCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<TrimCase> trimCases() {
    // The share of a note that overlaps matters. In the first case a note of 1200 meets an onset
    // at 960: the 240 beyond it are a fifth of the note and are cut. In the half-note case 960 of
    // 1920 lie beyond the onset, and the note stays. Chord ends of 960, 1200 and 1080 with no
    // onset among them are drawn together to the latest, 1200.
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
        // A note let go a little early sounds on to what follows.
        {"StaccatoQuarterEndsAtTheNextOnset",
         {{0, 60, 720}, {960, 62, 840}, {1920, 64, 960}},
         {{0, 60, 960}, {960, 62, 960}, {1920, 64, 960}}},
        {"GateOfFiveSixteenthsEndsAtTheOffbeatOnset",
         {{0, 60, 1200}, {1440, 62, 480}},
         {{0, 60, 1440}, {1440, 62, 480}}},
        {"FifteenSixteenthsBeforeTheBarLineEndAtIt",
         {{0, 60, 3600}, {4800, 62, 960}},
         {{0, 60, 3840}, {4800, 62, 960}}},
        {"TheTracksLastNoteEndsAtTheBeat", {{0, 60, 1680}}, {{0, 60, 1920}}},
        {"AChordLetGoEarlyEndsAtTheNextOnset",
         {{0, 60, 840}, {0, 64, 900}, {0, 67, 720}, {960, 62, 960}},
         {{0, 60, 960}, {0, 64, 960}, {0, 67, 960}, {960, 62, 960}}},
        // Rests: an eighth's gap after a quarter, a sixteenth's after a sixteenth or an eighth.
        {"AnEighthRestAfterAQuarterStays",
         {{0, 60, 480}, {960, 62, 480}, {1920, 64, 1440}},
         {{0, 60, 480}, {960, 62, 480}, {1920, 64, 1440}}},
        {"ASixteenthRestAfterShortNotesStays",
         {{0, 60, 240}, {480, 62, 480}, {1200, 64, 240}, {1920, 65, 480}},
         {{0, 60, 240}, {480, 62, 480}, {1200, 64, 240}, {1920, 65, 480}}},
        {"AGapFarFromTheBeatStays", {{0, 60, 1320}, {2880, 62, 960}}, {{0, 60, 1320}, {2880, 62, 960}}},
        {"ANoteNeverClosedStaysOpen", {{0, 60, 1200}, {960, 62, OPEN}}, {{0, 60, 960}, {960, 62, OPEN}}},
    };
}

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, OverlapsThatAreNotMusicEnd) {
    const TrimCase& c = GetParam();
    NoteTrack track = trackOf(c.read);
    // Stops before trimming if building the track already lost or joined a note, so such a failure
    // is not taken for the trimmer's.
    ASSERT_EQ(notesOf(track).size(), c.read.size());
    OverlapTrimmer().trimTrack(track);
    EXPECT_EQ(notesOf(track), c.trimmed);
}

// The case names become part of the test names, so they must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Trim, testing::ValuesIn(trimCases()),
                         [](const testing::TestParamInfo<TrimCase>& p) { return std::string(p.param.name); });

// A triplet grid does not count: with "16,8t" the step of 320 is coarser than 240, yet the unit
// stays 240, while the plain eighth of "16,8" raises it to 480. The optionals are dereferenced
// unchecked, so the texts here must be ones that parse.
TEST(OverlapTrimmer, ChordUnitIsTheCoarsestPlainGrid) {
    EXPECT_EQ(OverlapTrimmer().chordUnit(), 240);
    EXPECT_EQ(OverlapTrimmer(*parseQuantizeGrids("16,8t")).chordUnit(), 240);
    EXPECT_EQ(OverlapTrimmer(*parseQuantizeGrids("16,8")).chordUnit(), 480);
}

}  // namespace
}  // namespace stavix
