/*
 * Checks when the notes of one staff are written as two voices, and what happens to a list of
 * tracks when that is done. The cases are built as short Note lists in ticks, which eventsOf sorts
 * into the NoteEvents that VoiceSplit takes. VoiceSplit::voices is tested on single lines and must
 * save tied notes as counted by VoiceSplit::tiedNotes, which has a test of its own. The last test
 * runs splitTracks, which changes the track vector in place, so that later tracks move up by one
 * for each split before them.
 */
#include "track/VoiceSplit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conductor/MeterMap.h"
#include "track/NoteTrack.h"

namespace stavix {
namespace {

constexpr std::int32_t Q = 960;  // a quarter; the meter is 4/4
constexpr std::int32_t W = 4 * Q;

struct Note {
    std::int32_t start;
    std::int32_t key;
    std::int32_t length;
};

// The notes in start order (stable: a chord as given).
std::vector<NoteEvent> eventsOf(std::vector<Note> notes) {
    // joined only appends, so a case may list a note at tick 0 after those of the second measure,
    // as the held chord with key 79 does. Sorting by start alone moves it forward behind the other
    // notes of tick 0.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    std::vector<NoteEvent> events;
    for (const Note& n : notes) events.push_back(NoteEvent{n.start, n.key, n.length, true});
    return events;
}

// A measure from `at` of a pedal note under four quarters above it.
std::vector<Note> pedalMeasure(std::int32_t at, std::int32_t pedal) {
    // The pedal need not be the lowest note: 36 or 38 lies under the quarters, while 72 or 74
    // makes a held top note over the same line.
    return {{at, pedal, W}, {at, 60, Q}, {at + Q, 62, Q}, {at + 2 * Q, 64, Q}, {at + 3 * Q, 65, Q}};
}

std::vector<Note> joined(std::vector<Note> a, const std::vector<Note>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each voice as (start, key) pairs.
using Keys = std::vector<std::pair<std::int32_t, std::int32_t>>;

Keys keysOf(const std::vector<NoteEvent>& notes) {
    Keys keys;
    for (const NoteEvent& n : notes) keys.emplace_back(n.startTick, n.keyNumber);
    return keys;
}

TEST(VoiceSplit, WritesAHeldNoteApartFromTheMovingLineWhereThatSavesTies) {
    struct Case {
        const char* what;
        std::vector<Note> notes;
        bool split;
        // Left empty where no split is expected, since the loop moves on before comparing it.
        Keys lower;  // the lower voice where the notes are split
    };
    std::vector<Note> repeated;  // a top note held for half a measure over repeated eighths
    for (std::int32_t m = 0; m < 2; ++m) {
        repeated.push_back({m * W, 76, 2 * Q});
        repeated.push_back({m * W + 2 * Q, 74, 2 * Q});
        // The product is formed before the division, so the eighths start 480 ticks apart: e = 3
        // gives 1440. Here the moving notes are the lower voice and the held ones the upper.
        for (std::int32_t e = 0; e < 8; ++e) repeated.push_back({m * W + e * Q / 2, 60, Q / 2});
    }
    Keys eighths;
    for (std::int32_t m = 0; m < 2; ++m)
        for (std::int32_t e = 0; e < 8; ++e) eighths.emplace_back(m * W + e * Q / 2, 60);
    // Ten notes, as many as in the two pedal measures that do get split, so the overlaps and not
    // the count are what this case tries.
    std::vector<Note> legato;  // every note sounds into the next one for a beat
    for (std::int32_t k = 0; k < 10; ++k) legato.push_back({k * Q, 60 + k, 2 * Q});
    const auto melodyFrom = [](std::int32_t at) {
        std::vector<Note> line;
        for (std::int32_t k = 0; k < 12; ++k) line.push_back({at + k * Q, 60 + k % 5, Q});
        return line;
    };
    // The bass held across the bar line lasts 5760 ticks and ends in the middle of the second
    // measure. The lower voice then holds that one note, and the quarters of both measures, also
    // those after its end, belong to the upper voice.
    const std::vector<Case> cases = {
        {"a pedal bass under a moving line", joined(pedalMeasure(0, 36), pedalMeasure(W, 38)), true,
         {{0, 36}, {W, 38}}},
        {"a top note held over repeated notes", repeated, true, eighths},
        {"a chord held over a moving line",
         joined(joined(pedalMeasure(0, 72), pedalMeasure(W, 74)), {{0, 79, W}, {W, 79, W}}), true,
         {{0, 60}, {Q, 62}, {2 * Q, 64}, {3 * Q, 65}, {W, 60}, {W + Q, 62}, {W + 2 * Q, 64}, {W + 3 * Q, 65}}},
        {"a bass held across the bar line keeps its voice",
         joined({{0, 36, W + 2 * Q}, {0, 60, Q}, {Q, 62, Q}, {2 * Q, 64, Q}, {3 * Q, 65, Q}},
                {{W, 67, Q}, {W + Q, 65, Q}, {W + 2 * Q, 64, Q}, {W + 3 * Q, 62, Q}}),
         true, {{0, 36}}},
        {"a pedal for a measure, then one voice", joined(pedalMeasure(0, 36), joined(pedalMeasure(W, 38), melodyFrom(2 * W))),
         true, {{0, 36}, {W, 38}}},
        {"a legato line sounding into every next note", legato, false, {}},
        {"a melody alone", melodyFrom(0), false, {}},
        // The held note's voice would rest for half the measure, the other's for a beat: no gain.
        {"chord notes of unequal length before a line",
         {{0, 60, Q}, {0, 64, 2 * Q}, {2 * Q, 62, Q}, {3 * Q, 64, Q}, {W, 60, Q}, {W, 64, 2 * Q}, {W + 2 * Q, 62, Q},
          {W + 3 * Q, 64, Q}},
         false, {}},
        {"too few notes", pedalMeasure(0, 36), false, {}},
    };
    for (const Case& c : cases) {
        MeterMap meter;
        const std::vector<NoteEvent> notes = eventsOf(c.notes);
        const std::optional<VoiceSplit::Voices> voices = VoiceSplit::voices(notes, meter);
        // A wrong answer ends the whole test here, so past the next line the optional holds a
        // value and the case expects one.
        ASSERT_EQ(voices.has_value(), c.split) << c.what;
        if (!voices) continue;
        EXPECT_EQ(keysOf(voices->lower), c.lower) << c.what;
        // Together with the comparison of the lower voice, this catches a note that is lost or
        // written in both voices.
        EXPECT_EQ(voices->upper.size() + voices->lower.size(), notes.size()) << c.what;
        // The gain must be strict: the two pedal measures count 8 tied notes in one voice, so
        // their two voices together may have 7 at most.
        EXPECT_LT(VoiceSplit::tiedNotes(voices->upper, meter) + VoiceSplit::tiedNotes(voices->lower, meter),
                  VoiceSplit::tiedNotes(notes, meter))
            << c.what;
    }
}

TEST(VoiceSplit, CountsTheTiedNotesOfOneVoice) {
    // Each piece of a cut note counts, not each tie: the whole note from tick 1920 crosses the bar
    // line at 3840, makes two pieces and adds 2.
    MeterMap meter;
    // The pedal cut by three onsets: four tied pieces a measure.
    EXPECT_EQ(VoiceSplit::tiedNotes(eventsOf(joined(pedalMeasure(0, 36), pedalMeasure(W, 38))), meter), 8);
    // A whole note from the middle of a measure: tied across the bar line.
    EXPECT_EQ(VoiceSplit::tiedNotes(eventsOf({{2 * Q, 60, W}}), meter), 2);
    EXPECT_EQ(VoiceSplit::tiedNotes(eventsOf({{0, 60, Q}, {Q, 62, Q}}), meter), 0);
}

NoteTrack trackNamed(const std::string& name, std::vector<Note> notes) {
    NoteTrack track;
    track.rename(name);
    track.adoptNotes(eventsOf(std::move(notes)));
    return track;
}

TEST(VoiceSplit, SplitsTracksIntoTwoSharesOfTheirStaff) {
    const std::vector<Note> pedal = joined(pedalMeasure(0, 36), pedalMeasure(W, 38));
    MeterMap meter;
    // Index 0 is a track without name or notes. It stays where it is and has an entry in the flags
    // and in the index list too.
    std::vector<NoteTrack> tracks(1);
    tracks.push_back(trackNamed("Organ", pedal));
    tracks.back().staffClef = 'b';
    tracks.push_back(trackNamed("Piano", {}));
    tracks.push_back(trackNamed("Flute*", pedal));  // a marked pair of the file
    tracks.push_back(trackNamed("Oboe*", pedal));
    tracks.push_back(trackNamed("Cello", pedal));  // next to the pair
    tracks.push_back(trackNamed("Guitar", pedal));
    // The notes are the same as the organ's, so the arpeggio mode is what keeps this track in one
    // piece.
    tracks.back().arpeggioMode = 1;
    tracks.push_back(trackNamed("Drums", pedal));
    tracks.push_back(trackNamed("Harp", pedal));
    // Starts as each track's own index. A split repeats the entry, so 1 becomes 1, 1 and every
    // staff can still be followed to the track it came from.
    std::vector<std::size_t> from = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The flags go by the positions before the call. Once the organ is split the drums stand at 8,
    // yet flag 7 must still hold them back and let the harp split.
    EXPECT_EQ(VoiceSplit::splitTracks(tracks, meter, {false, false, false, false, false, false, false, true, false},
                                      true, &from),
              2);
    ASSERT_EQ(tracks.size(), 11U);
    const std::vector<std::string> names = {"",      "Organ",  "Organ", "Piano", "Flute*", "Oboe*",
                                            "Cello", "Guitar", "Drums", "Harp",  "Harp"};
    const std::vector<std::int32_t> marks = {0, 1, 1, 0, -1, -1, 0, 0, 0, 1, 1};
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        EXPECT_EQ(tracks[t].trackName, names[t]) << t;
        EXPECT_EQ(tracks[t].shareMark, marks[t]) << t;
    }
    EXPECT_EQ(from, (std::vector<std::size_t>{0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 8}));
    // The upper voice comes first and the lower right after it: eight quarters at index 1, two
    // pedal notes at index 2.
    EXPECT_EQ(keysOf(tracks[2].notes()), (Keys{{0, 36}, {W, 38}}));
    EXPECT_EQ(tracks[1].noteCount, 8);
    EXPECT_EQ(tracks[2].noteCount, 2);
    EXPECT_EQ(tracks[1].staffClef, 'b');
    EXPECT_EQ(tracks[2].staffClef, 'b');

    // A keyboard's hands on braced staves get their voices only where asked; the brace stays with the upper staff.
    const auto keyboard = [&] {
        // Built afresh for each call because splitTracks alters its argument. Both hands have a
        // held note against moving quarters, so only the brace can keep them whole.
        std::vector<NoteTrack> hands(1);
        hands.push_back(trackNamed("Piano", joined(pedalMeasure(0, 67), pedalMeasure(W, 69))));
        hands.back().bracedWithNext = true;
        hands.push_back(trackNamed("Piano", pedal));
        return hands;
    };
    std::vector<NoteTrack> kept = keyboard();
    EXPECT_EQ(VoiceSplit::splitTracks(kept, meter, {}, false), 0);
    EXPECT_EQ(kept.size(), 3U);
    std::vector<NoteTrack> voiced = keyboard();
    // Both hands split although the flag list is empty, so a track without a flag is treated as
    // not marked.
    EXPECT_EQ(VoiceSplit::splitTracks(voiced, meter, {}, true), 2);
    ASSERT_EQ(voiced.size(), 5U);
    // Indexes 1 and 2 are the right hand's voices, 3 and 4 the left hand's. The brace must not be
    // copied to index 2 along with the rest.
    const std::vector<bool> braced = {false, true, false, false, false};
    for (std::size_t t = 0; t < voiced.size(); ++t) EXPECT_EQ(voiced[t].bracedWithNext, braced[t]) << t;
}

}  // namespace
}  // namespace stavix
