/*
 * Checks how notes, signatures and track ends move onto a grid of note values, and how grid texts
 * such as "16,8t" are parsed. The table cases build a track and a meter with one signature,
 * quantize the track in place and compare the whole note list. The meter has to be filled first,
 * because the beat decides which grids fit. Other tests cover the meter and key maps, and several
 * tracks quantized together, where the choice of grid depends on their number. Ticks run at 960 to
 * a quarter note.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "support/TrackNotes.h"
#include "track/NoteTrack.h"
#include "track/Quantizer.h"

namespace stavix {
namespace {

using test::Note;
using test::notesOf;
using test::OPEN;
using test::trackOf;

// The two lists give notes as {start, key, length}; they may differ in size, since notes that fall
// together on one key are joined.
struct QuantizeCase {
    const char* name;
    std::int32_t numerator;
    // The denominator as a power of two, as in MIDI files: 4 and 2 mean 4/4, 6 and 3 mean 6/8.
    std::int32_t exponent;
    const char* grids;  // nullptr: chosen from the music
    std::vector<Note> read;
    std::vector<Note> quantized;
};

void PrintTo(const QuantizeCase& c, std::ostream* out) { *out << c.name; }

std::vector<QuantizeCase> quantizeCases() {
    // In the played triplet the onsets 10, 335 and 650 lie 10, 15 and 10 ticks from 0, 320 and
    // 640, whereas 335 and 650 lie 95 and 70 from the nearest sixteenths, 240 and 720, so the
    // triplet grid fits better. With "16" as the sole grid the same notes go to 0, 240 and 720
    // instead.
    return {
        {"GatedNotesGetTheirFullValue", 4, 2, nullptr,
         {{0, 60, 950}, {960, 62, 959}, {1920, 64, 479}, {2400, 65, 470}},
         {{0, 60, 960}, {960, 62, 960}, {1920, 64, 480}, {2400, 65, 480}}},
        {"OneTickOffsetsGoBackOnTheGrid", 4, 2, nullptr,
         {{1, 60, 479}, {481, 62, 479}, {961, 64, 959}, {1921, 65, 1919}},
         {{0, 60, 480}, {480, 62, 480}, {960, 64, 960}, {1920, 65, 1920}}},
        {"APlayedTripletStaysATriplet", 4, 2, nullptr,
         {{10, 60, 300}, {335, 62, 290}, {650, 64, 300}, {960, 65, 940}},
         {{0, 60, 320}, {320, 62, 320}, {640, 64, 320}, {960, 65, 960}}},
        {"EvenEighthsStayPlain", 4, 2, nullptr,
         {{5, 60, 470}, {470, 62, 480}, {955, 64, 480}, {1450, 65, 470}},
         {{0, 60, 480}, {480, 62, 480}, {960, 64, 480}, {1440, 65, 480}}},
        {"ASpreadChordBecomesOneChord", 4, 2, nullptr,
         {{0, 48, 1900}, {20, 55, 1890}, {45, 64, 1860}, {70, 67, 1850}},
         {{0, 48, 1920}, {0, 55, 1920}, {0, 64, 1920}, {0, 67, 1920}}},
        {"ANoteThatWouldVanishKeepsOneGridUnit", 4, 2, nullptr,
         {{0, 60, 30}, {960, 62, 0}, {1920, 64, 940}},
         {{0, 60, 240}, {960, 62, 240}, {1920, 64, 960}}},
        {"ANoteNeverClosedKeepsLengthZero", 4, 2, nullptr,
         {{0, 60, 950}, {965, 62, OPEN}},
         {{0, 60, 960}, {960, 62, OPEN}}},
        // In 6/8 the beat is three eighths, which holds no eighth triplet:
        // onsets that a quarter beat would take as a triplet stay plain.
        {"SixEightBeatsTakeNoEighthTriplets", 6, 3, nullptr,
         {{0, 60, 340}, {350, 62, 290}, {650, 64, 300}, {960, 65, 470}, {1440, 67, 1430}},
         {{0, 60, 240}, {240, 62, 480}, {720, 64, 240}, {960, 65, 480}, {1440, 67, 1440}}},
        {"TheSameOnsetsInFourFourAreATriplet", 4, 2, nullptr,
         {{0, 60, 340}, {350, 62, 290}, {650, 64, 300}, {960, 65, 470}, {1440, 67, 1430}},
         {{0, 60, 320}, {320, 62, 320}, {640, 64, 320}, {960, 65, 480}, {1440, 67, 1440}}},
        {"ThirtySecondsWhereTheOnsetsNeedThem", 4, 2, nullptr,
         {{0, 60, 715}, {722, 62, 118}, {840, 64, 120}, {965, 65, 955}},
         {{0, 60, 720}, {720, 62, 120}, {840, 64, 120}, {960, 65, 960}}},
        {"LooseThirtySecondsTakeSixteenths", 4, 2, nullptr,
         {{0, 60, 700}, {760, 62, 100}, {870, 64, 90}, {960, 65, 960}, {1920, 67, 960}},
         {{0, 60, 720}, {720, 62, 240}, {960, 64, 240}, {960, 65, 960}, {1920, 67, 960}}},
        // Written music on a grid finer than those chosen by the distances keeps it.
        {"ExactSixteenthTripletsKeepTheirGrid", 4, 2, nullptr,
         {{0, 60, 160}, {160, 62, 160}, {320, 64, 160}, {480, 65, 160}, {640, 67, 160}, {800, 69, 160}, {960, 72, 960}},
         {{0, 60, 160}, {160, 62, 160}, {320, 64, 160}, {480, 65, 160}, {640, 67, 160}, {800, 69, 160}, {960, 72, 960}}},
        {"Exact64thsKeepTheirGrid", 4, 2, nullptr,
         {{0, 48, 240}, {240, 47, 120}, {360, 48, 60}, {420, 47, 60}, {480, 48, 480}, {960, 50, 960}},
         {{0, 48, 240}, {240, 47, 120}, {360, 48, 60}, {420, 47, 60}, {480, 48, 480}, {960, 50, 960}}},
        {"Exact32ndTripletsKeepTheirGrid", 4, 2, nullptr,
         {{0, 60, 80}, {80, 62, 80}, {160, 64, 80}, {240, 65, 240}, {480, 67, 480}, {960, 69, 960}},
         {{0, 60, 80}, {80, 62, 80}, {160, 64, 80}, {240, 65, 240}, {480, 67, 480}, {960, 69, 960}}},
        {"ExactSixteenthTripletsInACompoundBeat", 6, 3, nullptr,
         {{0, 60, 160}, {160, 62, 160}, {320, 64, 160}, {480, 65, 960}, {1440, 67, 1440}},
         {{0, 60, 160}, {160, 62, 160}, {320, 64, 160}, {480, 65, 960}, {1440, 67, 1440}}},
        // Notes that sound together lose nothing on one point: a strum a 64th apart stays one chord.
        {"AnExactStrumStaysOneChord", 4, 2, nullptr,
         {{0, 48, 960}, {60, 52, 900}, {120, 55, 840}, {960, 60, 960}},
         {{0, 48, 960}, {0, 52, 960}, {0, 55, 960}, {960, 60, 960}}},
        // Off those grids by ten ticks the onsets were played: sixteenths as before.
        {"PlayedSixteenthTripletsTakeSixteenths", 4, 2, nullptr,
         {{0, 60, 150}, {170, 62, 150}, {330, 64, 150}, {490, 65, 150}, {650, 67, 150}, {800, 69, 150}, {960, 72, 960}},
         {{0, 60, 240}, {240, 62, 240}, {240, 64, 240}, {480, 65, 240}, {720, 67, 240}, {720, 69, 240}, {960, 72, 960}}},
        {"SixteenthsOnlyWhenGiven", 4, 2, "16",
         {{10, 60, 300}, {335, 62, 290}, {650, 64, 300}, {960, 65, 940}},
         {{0, 60, 240}, {240, 62, 480}, {720, 64, 240}, {960, 65, 960}}},
        {"EighthsWhenGiven", 4, 2, "8",
         {{0, 60, 200}, {250, 62, 200}, {500, 64, 440}},
         {{0, 60, 480}, {480, 62, 480}, {480, 64, 480}}},
        {"OneKeyStartingTwiceTogetherIsOneNote", 4, 2, nullptr,
         {{0, 60, 900}, {30, 60, 940}, {960, 62, 960}},
         {{0, 60, 960}, {960, 62, 960}}},
        {"ANoteEndsWhereItsKeyStartsAgain", 4, 2, nullptr,
         {{0, 60, 700}, {470, 60, 480}},
         {{0, 60, 480}, {480, 60, 480}}},
        {"TheLastChordEndsTogether", 4, 2, nullptr,
         {{0, 48, 1900}, {960, 36, 230}, {960, 40, 470}},
         {{0, 48, 960}, {960, 36, 480}, {960, 40, 480}}},
        // A note never closed in the last chord sounds as long as the chord.
        {"ANoteNeverClosedInTheLastChordEndsWithIt", 6, 3, nullptr,
         {{0, 55, 6720}, {960, 48, 5760}, {960, 55, OPEN}, {960, 64, 5760}},
         {{0, 55, 960}, {960, 48, 5760}, {960, 55, 5760}, {960, 64, 5760}}},
    };
}

class Quantize : public testing::TestWithParam<QuantizeCase> {};

TEST_P(Quantize, NotesMoveOntoTheGrid) {
    const QuantizeCase& c = GetParam();
    MeterMap meter;
    meter.append(0, c.numerator, c.exponent);
    NoteTrack track = trackOf(c.read);
    std::vector<QuantizeGrid> grids;
    // An empty grid list makes the Quantizer choose the grids from the music; a text in the case
    // fixes them instead.
    if (c.grids != nullptr) {
        const std::optional<std::vector<QuantizeGrid>> parsed = parseQuantizeGrids(c.grids);
        ASSERT_TRUE(parsed.has_value()) << c.grids;
        grids = *parsed;
    }
    Quantizer(grids).quantizeTrack(track, meter);
    // The list can be shorter than what was read while noteCount is not: in
    // OneKeyStartingTwiceTogetherIsOneNote the onsets 0 and 30 both go to 0 on key 60, so three
    // notes are read, two are left and noteCount stays 3.
    EXPECT_EQ(notesOf(track), c.quantized);
    // The note count stays as read.
    EXPECT_EQ(track.noteCount, static_cast<std::int32_t>(c.read.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, Quantize, testing::ValuesIn(quantizeCases()),
                         [](const testing::TestParamInfo<QuantizeCase>& p) { return std::string(p.param.name); });

// Signatures go to beats, not to the finer note grids. The meter map starts with an entry of its
// own, so three appended signatures give four entries and the first appended one is at index 1.
TEST(QuantizerConductor, SignaturesMoveToTheNearestBeat) {
    MeterMap meter;
    meter.append(1, 4, 2);
    meter.append(7679, 3, 2);
    meter.append(7680 + 2880 + 480, 6, 3);  // half a beat off: the earlier beat
    KeyMap keys;
    keys.append(1, 1, 0);
    keys.append(7680 + 1000, -2, 1);
    const Quantizer quantizer;
    // The meter goes first because quantizeKeys takes it to find the beats. The key at 8680 lies
    // 1000 past the 3/4 signature at 7680 and goes to the beat 960 past it, 8640.
    quantizer.quantizeMeter(meter);
    quantizer.quantizeKeys(keys, meter);
    ASSERT_EQ(meter.entryCount(), 4);
    EXPECT_EQ(meter.entries()[1].tick, 0);
    EXPECT_EQ(meter.entries()[2].tick, 7680);
    EXPECT_EQ(meter.entries()[2].numerator, 3);
    EXPECT_EQ(meter.entries()[3].tick, 7680 + 2880);
    EXPECT_EQ(meter.entries()[3].denominator, 8);
    EXPECT_EQ(meter.tickAt(3, 1, 0), 7680);
    ASSERT_EQ(keys.entryCount(), 3);
    EXPECT_EQ(keys.entries()[1].tick, 0);
    EXPECT_EQ(keys.entries()[2].tick, 7680 + 960);
    EXPECT_EQ(keys.entries()[2].sharps, -2);
    EXPECT_EQ(keys.entries()[2].minorKey, 1);
}

// The track end is a value apart from the notes, so it has to move with them; an end left at 3841
// would lie one tick past the bar that the note fills.
TEST(QuantizerTrackEnd, TheEndMovesWithTheNotes) {
    MeterMap meter;
    NoteTrack track = trackOf({{1, 60, 3835}});
    track.endTick = 3841;
    Quantizer().quantizeTrack(track, meter);
    EXPECT_EQ(track.endTick, 3840);
    EXPECT_EQ(meter.lastMeasureBefore(track.endTick), 1);
    // A note lengthened to one grid unit past the end takes the end with it.
    NoteTrack shortNote = trackOf({{3830, 60, 5}});
    // The onset 3830 goes to 3840 and the length 5 is raised to one unit, 240, so the note ends at
    // 4080, later than the end of 3835 set here.
    shortNote.endTick = 3835;
    Quantizer().quantizeTrack(shortNote, meter);
    EXPECT_EQ(notesOf(shortNote), (std::vector<Note>{{3840, 60, 240}}));
    EXPECT_EQ(shortNote.endTick, 4080);
}

// Sixteenth triplets of one bar: on every staff they would be more tuplets than pmxab sets in it.
TEST(QuantizerTracks, FinerGridsOnlyWhereTheBarKeepsItsTupletsFew) {
    MeterMap meter;
    meter.append(0, 4, 2);
    std::vector<Note> sextuplets;
    // 24 notes of 160 ticks fill the bar, three to a tuplet. The keys step through 60 to 64 so
    // that neighbours differ: two onsets that fall together on a sixteenth would be joined into
    // one note if they shared a key, and the sizes compared below would not match.
    for (std::int32_t t = 0; t < 3840; t += 160) sextuplets.push_back({t, 60 + (t / 160) % 5, 160});
    sextuplets.push_back({3840, 60, 960});
    std::vector<Note> sixteenths;  // the same on sixteenths, as one track alone would not be
    for (const Note& n : sextuplets) {
        // Nearest sixteenth by integer division. Starts are multiples of 160, so they lie 0, 80 or
        // 160 past a sixteenth; adding 80 carries just the last of these to the next step. Both
        // 160 and 320 give 240.
        const std::int32_t start = n.start < 3840 ? (n.start + 80) / 240 * 240 : n.start;
        sixteenths.push_back({start, n.key, 0});
    }
    for (const std::size_t staves : {1U, 2U}) {
        std::vector<NoteTrack> tracks;
        for (std::size_t i = 0; i < staves; ++i) tracks.push_back(trackOf(sextuplets));
        // The tracks are passed in one call because tuplets are counted over the staves together;
        // a call for a single track would see 8.
        Quantizer().quantizeTracks(tracks, meter);
        // One staff: 8 tuplets; two: 16, more than half of the 24 that pmxab sets.
        if (staves == 1) {
            EXPECT_EQ(notesOf(tracks[0]), sextuplets);
        } else {
            for (const NoteTrack& track : tracks) {
                const std::vector<Note> notes = notesOf(track);
                // Keeps the index loop within both lists. Only starts are compared, as the
                // expected notes carry a length of 0.
                ASSERT_EQ(notes.size(), sixteenths.size());
                for (std::size_t k = 0; k < notes.size(); ++k) EXPECT_EQ(notes[k].start, sixteenths[k].start) << k;
            }
        }
    }
}

struct GridText {
    const char* text;
    std::optional<std::vector<QuantizeGrid>> grids;
};

TEST(QuantizeGrids, TextsAndTheirGrids) {
    // A grid is its step in ticks and a triplet flag. The step is 3840 divided by the number, and
    // two thirds of that for a triplet: 8t gives 480 * 2 / 3 = 320. The result keeps the order of
    // the text. The numbers 12, 0 and 128 are refused, as are leading zeros, signs, blanks, a
    // capital T and empty items, and one bad item spoils the whole text.
    const std::vector<GridText> cases = {
        {"16", std::vector<QuantizeGrid>{{240, false}}},
        {"16,8t", std::vector<QuantizeGrid>{{240, false}, {320, true}}},
        {"8t,16", std::vector<QuantizeGrid>{{320, true}, {240, false}}},
        {"32,16t", std::vector<QuantizeGrid>{{120, false}, {160, true}}},
        {"1", std::vector<QuantizeGrid>{{3840, false}}},
        {"4t", std::vector<QuantizeGrid>{{640, true}}},
        {"64t", std::vector<QuantizeGrid>{{40, true}}},
        {"", std::nullopt},
        {"12", std::nullopt},
        {"0", std::nullopt},
        {"128", std::nullopt},
        {"016", std::nullopt},
        {"08", std::nullopt},
        {"16,", std::nullopt},
        {",16", std::nullopt},
        {"t", std::nullopt},
        {"8tt", std::nullopt},
        {"8T", std::nullopt},
        {"-16", std::nullopt},
        {"+16", std::nullopt},
        {"16 ", std::nullopt},
        {"sixteen", std::nullopt},
    };
    // The quotes in the message make an empty text or a trailing blank visible.
    for (const GridText& c : cases) EXPECT_EQ(parseQuantizeGrids(c.text), c.grids) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace stavix
