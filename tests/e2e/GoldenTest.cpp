// End-to-end conversions: the real binary on small MIDI files, the whole output
// file and console text compared with the golden files in tests/data/<case>/.
// STAVIX_UPDATE_GOLDEN=1 rewrites the golden files for review.
// Where pmxab (and prepmx) are installed, every output is typeset as well, and
// PMX's own MIDI output of it gives back every note with its onset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/RoundTrip.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

using test::SmfBuilder;
using test::TrackBuilder;

struct GoldenCase {
    const char* name;
    std::vector<std::string> arguments;  // after the file name
    std::function<void(SmfBuilder&)> build;
    int division = 960;
    bool typesets = true;        // whether the typesetter must accept the output
    const char* corpus = nullptr;  // a real file of the shared corpus instead of `build`
    long tolerance = 0;  // ticks (960 to the quarter) by which a note may come back from its onset
    int format = 1;
};

void conductor(SmfBuilder& smf, int numerator = 4, int exponent = 2, int sharps = 0) {
    smf.track().name("Test piece").timeSignature(0, numerator, exponent).keySignature(0, sharps);
}

void notes(TrackBuilder& track, std::uint32_t start, std::uint32_t length, std::initializer_list<int> keys) {
    std::uint32_t t = start;
    for (const int key : keys) {
        track.note(t, key, length);
        t += length;
    }
}

// M-Tx bars: a measure of sixteenth chords too long for one prepmx line,
// between two plain measures. The F sharp of its second sixteenth comes back
// in its fourteenth, written without its mark in the one measure; the bass either
// rests through it or holds a whole note across it.
void denseMeasure(SmfBuilder& smf, bool heldBass) {
    conductor(smf);
    auto& piano = smf.track().name("Piano");
    notes(piano, 0, 960, {72, 74, 76, 77});
    for (std::uint32_t i = 0; i < 16; ++i)
        for (const int key : {60, 64, i == 1 || i == 13 ? 66 : 67, 72}) piano.note(3840 + 240 * i, key, 240);
    notes(piano, 7680, 1920, {79, 72});
    auto& bass = smf.track().name("Bass");
    bass.note(0, 48, 3840);
    if (heldBass) bass.note(3840, 43, 3840);
    bass.note(7680, 48, 3840);
}

// A played-in piece at division 480, with every event a tick late: gated
// quarters, a played triplet, a spread chord, a note too short for any value.
void playedIn(SmfBuilder& smf) {
    smf.track().name("Played").timeSignature(1, 4, 2).keySignature(1, 1);
    auto& t = smf.track().name("Piano").end(3 * 1920 + 1);
    for (std::uint32_t i = 0; i < 4; ++i) t.note(1 + 480 * i, 67 + static_cast<int>(i == 3 ? 5 : 2 * i), 470);
    t.note(1920 + 5, 74, 150).note(1920 + 163, 72, 148).note(1920 + 322, 71, 152);
    t.note(2400 + 3, 69, 460);
    t.note(2880 + 1, 67, 955).note(2880 + 11, 71, 948).note(2880 + 24, 74, 940);
    t.note(3840 + 1, 79, 8).note(3960 + 2, 78, 100).note(4080 + 1, 76, 220).note(4320 + 1, 74, 1420);
}

// A format-0 file of three channels: a flute, a bass named by a channel
// prefix, and drums on channel 10.
void littleBand(SmfBuilder& smf) {
    auto& t = smf.track().name("Little Band").timeSignature(0, 4, 2).keySignature(0, 1);
    const std::string bass = "Bass guitar";
    t.meta(0, 0x20, {1}).meta(0, 0x04, std::vector<std::uint8_t>(bass.begin(), bass.end()));
    t.program(0, 73, 0).program(0, 33, 1);
    std::uint32_t tick = 0;
    for (const int key : {67, 69, 71, 72, 74, 72, 71, 69}) {
        t.note(tick, key, 480, 80, 0);
        t.note(tick, 36, 120, 100, 9);
        tick += 480;
    }
    tick = 0;
    for (const int key : {43, 50, 48, 38}) {
        t.note(tick, key, 960, 80, 1);
        tick += 960;
    }
}

// Four bars of a blues line played with swung eighths (480 to the quarter:
// the second eighth of a beat at 320, held a little short), a beat of eighth
// triplets in the second bar, and a walking bass in quarters.
void swungBlues(SmfBuilder& smf) {
    smf.track().name("Shuffle").timeSignature(0, 4, 2).keySignature(0, -1);
    auto& lead = smf.track().name("Trumpet");
    const int line[] = {60, 63, 65, 66, 67, 70, 67, 65};
    for (std::uint32_t beat = 0; beat < 16; ++beat) {
        const std::uint32_t at = 480 * beat;
        if (beat == 5) {
            for (std::uint32_t k = 0; k < 3; ++k) lead.note(at + 160 * k, 70 - 2 * static_cast<int>(k), 150);
            continue;
        }
        lead.note(at + 3, line[beat % 8], 300);
        lead.note(at + 322, line[beat % 8] + 2, 140);
    }
    auto& bass = smf.track().name("Bass");
    for (std::uint32_t beat = 0; beat < 16; ++beat) bass.note(480 * beat, 36 + 2 * static_cast<int>(beat % 4), 460);
}

// Time signatures inside measures: 3/4 one and a half measures into the
// second 4/4 measure, which then holds six quarters; 3/4 again one and a
// half measures later (a measure of nine eighths, and no new meter to print
// after it); and one where a 4/4 measure begins, a half note into it, so the
// first measure holds six quarters and is printed in 4/4. Eighth notes
// throughout, so that every onset shows where each measure is counted.
void metersInsideMeasures(SmfBuilder& smf, bool fromFirstMeasure) {
    auto& conductorTrack = smf.track().name("Meters").timeSignature(0, 4, 2);
    if (fromFirstMeasure) conductorTrack.timeSignature(5760, 4, 2);
    conductorTrack.timeSignature(9600, 3, 2).timeSignature(13920, 3, 2);
    auto& t = smf.track().name("Flute");
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (std::uint32_t i = 0; i < 41; ++i) t.note(480 * i, scale[i % 8], 480);
}

std::vector<GoldenCase> goldenCases() {
    return {
        // The eight notes of a C major scale in quarters, division 480: two measures.
        {"road", {}, [](SmfBuilder& smf) {
             conductor(smf);
             notes(smf.track().name("Piano"), 0, 480, {60, 62, 64, 65, 67, 69, 71, 72});
         }, 480},
        // The same scale at division 384, which does not divide 960.
        {"division384", {}, [](SmfBuilder& smf) {
             conductor(smf);
             notes(smf.track().name("Piano"), 0, 384, {60, 62, 64, 65, 67, 69, 71, 72});
         }, 384},
        // A triad in half notes, then two quarter notes.
        {"chord", {}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Organ");
             t.note(0, 60, 1920).note(0, 64, 1920).note(0, 67, 1920);
             t.note(1920, 72, 960).note(2880, 71, 960);
         }},
        // Lead rest, fill rest, gap into the next measure, tail rest and a silent measure.
        {"rests", {}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Flute").end(4 * 3840);
             t.note(960, 72, 480).note(1920, 74, 960).note(4800, 76, 960);
             t.note(3 * 3840 + 1920, 77, 960);
         }},
        // Accidentals remembered within a measure and cancelled in the next.
        {"accidentals", {}, [](SmfBuilder& smf) {
             conductor(smf);
             notes(smf.track().name("Violin"), 0, 480, {61, 61, 60, 63, 66, 73, 70, 71, 60, 63, 62, 66, 65, 73, 72, 61});
         }},
        // Three flats: scale notes bare, naturals where the signature's flats are lifted.
        {"flats", {}, [](SmfBuilder& smf) {
             conductor(smf, 4, 2, -3);
             notes(smf.track().name("Clarinet"), 0, 480, {63, 65, 67, 68, 70, 72, 74, 75, 64, 69, 71, 63, 61, 59, 58, 63});
         }},
        // A meter change to 3/4 and a key change to two sharps in mid-piece.
        {"changes", {}, [](SmfBuilder& smf) {
             smf.track().name("Changes").timeSignature(0, 4, 2).keySignature(0, 0).timeSignature(7680, 3, 2)
                 .keySignature(7680 + 2880, 2);
             auto& t = smf.track().name("Oboe");
             notes(t, 0, 960, {60, 62, 64, 65, 67, 69, 71, 72});
             notes(t, 7680, 960, {72, 71, 69, 66, 64, 62});
         }},
        // The same piece from measure 3: numbered 001 with the MIDI number.
        {"start3", {"3"}, [](SmfBuilder& smf) {
             smf.track().name("Changes").timeSignature(0, 4, 2).keySignature(0, 0).timeSignature(7680, 3, 2)
                 .keySignature(7680 + 2880, 2);
             auto& t = smf.track().name("Oboe");
             notes(t, 0, 960, {60, 62, 64, 65, 67, 69, 71, 72});
             notes(t, 7680, 960, {72, 71, 69, 66, 64, 62});
         }},
        // A piano pair marked with "*" written as two voices, and a single staff above.
        {"pair", {}, [](SmfBuilder& smf) {
             conductor(smf);
             notes(smf.track().name("Violin"), 0, 1920, {76, 74, 72, 71});
             notes(smf.track().name("Piano R*"), 0, 960, {67, 65, 64, 62, 60, 62, 64, 65});
             auto& left = smf.track().name("Piano L*");
             left.note(0, 48, 3840);
             left.note(3840 + 1920, 43, 1920);
         }},
        // A measure of 64th notes whose staff line must be broken for the typesetter.
        {"longline", {}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Piccolo");
             for (int i = 0; i < 64; ++i) t.note(static_cast<std::uint32_t>(i) * 60, 72 + (i % 12), 60);
         }},
        // A half note between a lead and a tail rest; a chord tied over the bar line.
        {"segmentation", {}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Horn");
             t.note(960, 60, 1920);
             t.note(3840 + 1920, 60, 2880).note(3840 + 1920, 64, 2880).note(3840 + 1920, 67, 2880);
             t.note(3 * 3840 + 960, 72, 960);
         }},
        // The track's last group left open: a chord released unevenly, and a last note never closed.
        {"track_end", {}, [](SmfBuilder& smf) {
             conductor(smf);
             smf.track().name("Horn").note(0, 64, 1920).note(0, 60, 960);
             smf.track().name("Bassoon").note(0, 48, 960).noteOn(960, 50).end(3840);
         }},
        // A note held over the bar line beside a note that ends a sixteenth before the
        // next bar line: the held note's last sixteenth stands alone, and the next
        // note starts on the bar line, not a sixteenth early.
        {"held_note_past_chord", {}, [](SmfBuilder& smf) {
             conductor(smf);
             smf.track().name("Strings").note(0, 78, 7680).note(3600, 73, 3840).note(7680, 71, 3840);
         }},
        // A note never closed beside a note held over two bar lines: the held note is
        // tied on, whether the note never closed comes after it in the file or before.
        {"never_closed_chord", {}, [](SmfBuilder& smf) {
             conductor(smf);
             smf.track().name("Organ").note(0, 60, 3840).note(3840, 69, 7680).noteOn(3840, 73).note(11520, 60, 3840);
             smf.track().name("Pedal").note(0, 48, 3840).noteOn(3840, 61).note(3840, 57, 7680).note(11520, 48, 3840);
         }},
        // A note held over the bar line after the chord notes it sounded with have
        // ended: it sounds alone up to the bar line and on, then a rest, then the
        // next note on its own beat.
        {"held_note_after_chord", {}, [](SmfBuilder& smf) {
             conductor(smf);
             smf.track().name("Piano").note(960, 75, 4320).note(2400, 63, 1440).note(2400, 77, 960)
                 .note(6720, 68, 1920);
         }},
        // 6/8 at division 192: a chord held over two bar lines to the track's end; the
        // note-off of G3 closes the G3 struck first, so the chord's G3 is never closed.
        {"chord_held_to_track_end", {}, [](SmfBuilder& smf) {
             conductor(smf, 6, 3);
             auto& t = smf.track().name("Organ").noteOn(0, 55).end(1344);
             for (const int key : {48, 52, 55, 60, 64}) t.noteOn(192, key);
             for (const int key : {48, 52, 55, 60, 64}) t.noteOff(1344, key);
         }, 192},
        // Measures made longer by a time signature inside them: counted in their true
        // length by blind meter changes, their printed meters unchanged.
        {"meter_inside_measure", {}, [](SmfBuilder& smf) { metersInsideMeasures(smf, false); }},
        {"meter_inside_first_measure", {}, [](SmfBuilder& smf) { metersInsideMeasures(smf, true); }},
        {"mtx_meter_inside_measure", {"-m"}, [](SmfBuilder& smf) { metersInsideMeasures(smf, false); }},
        {"mtx_meter_inside_first_measure", {"-m"}, [](SmfBuilder& smf) { metersInsideMeasures(smf, true); }},
        // 8/4: a staff silent for a whole measure gets one "rp".
        {"measure_rests", {}, [](SmfBuilder& smf) {
             conductor(smf, 8, 2);
             notes(smf.track().name("Flute"), 0, 1920, {72, 74, 76, 77, 79, 77, 76, 74});
             smf.track().name("Viola").note(0, 60, 7680);
         }},
        // A chord note held over the bar line past the chord's last note: tied into the next bar.
        {"held_chord_note", {}, [](SmfBuilder& smf) {
             conductor(smf);
             smf.track().name("Harmonium").note(1920, 61, 1920).note(1920, 66, 2880).note(1920, 57, 1920)
                 .note(4800, 69, 960);
         }},
        // Values that no value with dots writes: tied pieces that add up.
        {"unwritable_values", {}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Bassoon");
             t.note(0, 48, 1560).note(1920, 50, 1500);
         }},
        // Ties across bar lines, a syncopation, a held bass and a triplet.
        {"ties", {}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Cello");
             t.note(0, 48, 960).note(960, 55, 5760);
             t.note(3840 + 2880, 52, 960).note(3840 + 1440, 60, 960);
             t.note(2 * 3840, 53, 320).note(2 * 3840 + 320, 55, 320).note(2 * 3840 + 640, 57, 320);
             t.note(2 * 3840 + 1440, 58, 960).note(2 * 3840 + 2880, 60, 960 + 3840);
         }},
        // The same with bracketed ties.
        {"ties_nonumtie", {"--nonumtie"}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Cello");
             t.note(0, 48, 960).note(960, 55, 5760);
             t.note(3840 + 2880, 52, 960).note(3840 + 1440, 60, 960);
             t.note(2 * 3840, 53, 320).note(2 * 3840 + 320, 55, 320).note(2 * 3840 + 640, 57, 320);
             t.note(2 * 3840 + 1440, 58, 960).note(2 * 3840 + 2880, 60, 960 + 3840);
         }},
        // Triplet eighths and quintuplet sixteenths, each after a plain quarter.
        {"tuplets", {}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Marimba");
             notes(t, 0, 320, {60, 62, 64});
             t.note(960, 65, 960);
             notes(t, 1920, 192, {60, 62, 64, 65, 67});
             t.note(2880, 67, 960);
         }},
        // Triplets with one end on the plain grid, cut at a quarter: a rest after a
        // triplet quarter, a note from a triplet position to the bar line, a note from
        // the beat to a triplet position; then triplet half notes and triplet eighths
        // before plain values, which stay as they are.
        {"triplet_cuts", {}, [](SmfBuilder& smf) {
             conductor(smf);
             auto& t = smf.track().name("Clarinet");
             t.note(0, 60, 640);
             t.note(3840, 62, 1280).note(3840 + 1280, 64, 2560);
             t.note(2 * 3840, 60, 1600);
             notes(t, 3 * 3840, 1280, {60, 62, 64});
             notes(t, 4 * 3840, 320, {60, 62, 64});
             t.note(4 * 3840 + 960, 65, 960).note(4 * 3840 + 1920, 67, 1920);
         }},
        // Tuplet values that the notes of a tuplet cannot each take, division
        // 480: a triplet note of five eighth-triplet units; a quarter-triplet
        // value across the beat; a rest of half the unit inside a triplet.
        // Each tuplet is written as spans of three units, with tied pieces.
        {"tuplet_five_units", {}, [](SmfBuilder& smf) {
             conductor(smf);
             smf.track().name("Flute").note(0, 60, 800).note(800, 62, 160).note(960, 64, 960).note(1920, 65, 1920);
         }, 480},
        {"tuplet_across_beat", {}, [](SmfBuilder& smf) {
             conductor(smf);
             smf.track().name("Flute").note(0, 60, 320).note(640, 62, 640).note(1280, 64, 320).note(1600, 65, 320)
                 .note(1920, 67, 1920);
         }, 480},
        {"tuplet_half_unit_rest", {}, [](SmfBuilder& smf) {
             conductor(smf);
             smf.track().name("Flute").note(0, 60, 320).note(320, 62, 320).note(800, 64, 160).note(960, 65, 960)
                 .note(1920, 67, 1920);
         }, 480},
        // A format-0 file is refused with its numbered message.
        {"format0", {}, [](SmfBuilder& smf) { notes(smf.track().name("Solo"), 0, 960, {60, 62}); }, 960, false,
         nullptr, 0, 0},
        // A score of a format-0 band: a flute and a bass named by a channel prefix on staves of their own, the drums left out.
        {"score_format0", {"--score"}, littleBand, 480, true, nullptr, 0, 0},
        // Swung eighths written straight under "Swing", the triplet beat as it is.
        {"score_swing", {"--score"}, swungBlues, 480, true, nullptr, 20},
        // M-Tx with lyrics: continued lines, an empty entry, and a last entry left open with "$".
        {"mtx_lyrics", {"-m", "--mtxlyr=lyrics.txt"}, [](SmfBuilder& smf) {
             conductor(smf, 3, 2, -1);
             auto& t = smf.track().name("Voice");
             notes(t, 0, 960, {65, 67, 69, 70, 69, 67, 65, 64, 65, 72, 70, 69});
         }},
        // A two-voice M-Tx staff with a single staff above, no lyrics.
        {"mtx_pair", {"-m"}, [](SmfBuilder& smf) {
             conductor(smf);
             notes(smf.track().name("Soprano"), 0, 1920, {72, 71, 72, 74});
             notes(smf.track().name("Piano+"), 0, 960, {64, 65, 67, 65, 64, 62, 64, 65});
             notes(smf.track().name("Bass+"), 0, 3840, {48, 43});
         }},
        // M-Tx from measure 2: a meter change, a key change on the last staff only, lyrics used up.
        {"mtx_changes", {"--mtx", "2", "--mtxlyr=lyrics.txt", "--mtxstyle=Singer Solo"}, [](SmfBuilder& smf) {
             smf.track().name("Changes").timeSignature(0, 4, 2).keySignature(0, 0).timeSignature(7680, 3, 2)
                 .keySignature(7680 + 2880, -2);
             auto& voice = smf.track().name("Voice");
             notes(voice, 0, 1920, {72, 74, 76, 77});
             notes(voice, 7680, 960, {79, 77, 76, 74, 75, 70});
             auto& right = smf.track().name("Piano R*");
             notes(right, 0, 960, {64, 65, 67, 65, 64, 62, 64, 65, 67, 65, 64, 62, 63, 62});
             auto& left = smf.track().name("Piano L*");
             notes(left, 0, 3840, {48, 43});
             notes(left, 7680, 2880, {48, 46});
         }},
        // Karaoke words in a track of their own, sung by the melody below the piano:
        // hyphens, a tied note across the bar line, a melisma within a word.
        {"mtx_midi_lyrics", {"-m", "--midi-lyrics"}, [](SmfBuilder& smf) {
             const auto text = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
             conductor(smf);
             smf.track().name("Piano").note(0, 48, 1920).note(1920, 43, 1920).note(3840, 48, 3840);
             auto& words = smf.track().name("Words").meta(0, 1, text("@KMIDI KARAOKE FILE")).meta(0, 1, text("@TSong"));
             const std::pair<std::uint32_t, const char*> sung[] = {{0, "\\Hap"}, {240, "py"}, {480, " birth"},
                 {720, "day"}, {960, " to"}, {1440, " you"}, {2400, "/hap"}, {2640, "py"}, {2880, " birth"}, {3360, "day"}};
             for (const auto& [tick, syllable] : sung) words.meta(tick, 1, text(syllable));
             smf.track().name("Melody").note(0, 67, 240).note(240, 67, 240).note(480, 69, 240).note(720, 69, 240).note(960, 67, 480)
                 .note(1440, 72, 960).note(2400, 67, 240).note(2640, 67, 240).note(2880, 69, 240).note(3120, 71, 240)
                 .note(3360, 72, 480);
         }, 480},
        // A real multi-track file at division 384: every reading line and the measure range.
        {"corpus_quartet", {}, nullptr, 960, true, "ly-string-quartet-template-simple-1.mid"},
        // The pictures of the score tutorial: a piano rag's hands on one braced
        // instrument, and a song with its own words under the melody (M-Tx).
        {"score_grand_staff", {"--score", "9", "12"}, nullptr, 960, true, "npm-jam-solace.mid"},
        {"score_song_words", {"-m", "--score"}, nullptr, 960, true, "abc-happyb-1.mid"},
        // The played-in piece on the grids chosen per beat, and on sixteenths only.
        {"quantize", {"--quantize"}, playedIn, 480, true, nullptr, 160},
        {"quantize_grid", {"--quantize=16"}, playedIn, 480, true, nullptr, 120},
        {"quantize_mtx", {"-m", "--quantize"}, playedIn, 480, true, nullptr, 160},
        // A measure too long for a prepmx line, written as bars of blind meters:
        // cut where its texts can be, or segmented anew with the bars as measures.
        {"mtx_bars", {"-m"}, [](SmfBuilder& smf) { denseMeasure(smf, false); }},
        {"mtx_bars_held", {"-m"}, [](SmfBuilder& smf) { denseMeasure(smf, true); }},
        // A key change after an alteration of the same letter: PMX carries the
        // bar's accidentals over such a bar line, so the scale note is marked.
        {"key_change_carry", {}, [](SmfBuilder& smf) {
             smf.track().name("Keys").timeSignature(0, 4, 2).keySignature(0, 0).keySignature(3840, 2);
             notes(smf.track().name("Flute"), 0, 1920, {65, 66, 66, 64, 66, 67});
         }},
        // Key signatures only in the staff tracks: the first staff track's are taken.
        {"track_keys", {"--track-keys"}, [](SmfBuilder& smf) {
             smf.track().name("Keys in staves").timeSignature(0, 4, 2);
             auto& flute = smf.track().name("Flute").keySignature(0, -2).keySignature(3840, 3);
             notes(flute, 0, 960, {70, 72, 74, 75, 73, 69, 66, 68});
             auto& bass = smf.track().name("Bass").keySignature(0, 1);
             notes(bass, 0, 1920, {46, 51, 45, 52});
         }},
    };
}

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

bool updating() {
    const char* update = std::getenv("STAVIX_UPDATE_GOLDEN");
    return update != nullptr && *update != '\0' && *update != '0';
}

void compareWithGolden(const std::string& caseName, const std::string& file, const std::string& actual) {
    const std::string goldenPath = std::string(STAVIX_TEST_DATA) + "/" + caseName + "/" + file;
    if (updating()) {
        std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path());
        test::writeFile(goldenPath, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(goldenPath)) << "missing golden file " << goldenPath;
    EXPECT_EQ(test::readFile(goldenPath), actual) << "differs from " << goldenPath;
}

// Typesets a PMX or M-Tx file in its folder; returns the typesetter's messages on failure.
std::string typesetFailure(const test::TempDir& dir, const std::string& stem, bool mtx) {
    const std::string cd = "cd '" + dir.path().string() + "' && ";
    if (mtx && test::runCommand(cd + "prepmx " + stem + " > prepmx.out 2>&1 < /dev/null") != 0)
        return "prepmx rejected the file:\n" + test::readFile(dir.file("prepmx.out"));
    if (test::runCommand(cd + "pmxab " + stem + " > pmxab.out 2>&1 < /dev/null") != 0)
        return "pmxab rejected the file:\n" + test::readFile(dir.file("pmxab.out"));
    return {};
}

int consoleNumber(const std::string& console, const std::string& label) {
    const std::size_t at = console.find(label);
    return at == std::string::npos ? 0 : std::atoi(console.c_str() + at + label.size());
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputAndConsoleMatch) {
    const GoldenCase& c = GetParam();
    test::TempDir dir;
    if (c.corpus != nullptr) {
        const std::filesystem::path source = std::filesystem::path(STAVIX_CORPUS) / c.corpus;
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus file " << source;
        std::filesystem::copy_file(source, dir.file(std::string(c.name) + ".mid"));
    } else {
        SmfBuilder smf(c.division, c.format);
        c.build(smf);
        smf.writeTo(dir.file(std::string(c.name) + ".mid"));
    }
    const std::string lyricsPath = std::string(STAVIX_TEST_DATA) + "/" + c.name + "/lyrics.txt";
    if (std::filesystem::exists(lyricsPath)) test::writeFile(dir.file("lyrics.txt"), test::readFile(lyricsPath));

    std::string commandLine = "cd '" + dir.path().string() + "' && '" STAVIX_BINARY "' " + c.name;
    for (const std::string& a : c.arguments) commandLine += " '" + a + "'";
    const int exitStatus = test::runCommand(commandLine + " > console.out 2>&1 < /dev/null");
    const std::string console =
        test::maskBuildDate(test::readFile(dir.file("console.out"))) + "exit status " + std::to_string(exitStatus) + "\n";
    compareWithGolden(c.name, "console.txt", console);

    bool mtx = false;
    for (const std::string& a : c.arguments) mtx = mtx || a == "-m" || a == "--mtx";
    const std::string outputName = std::string(c.name) + (mtx ? ".mtx" : ".pmx");
    if (!c.typesets) {
        EXPECT_NE(exitStatus, 0);
        return;
    }
    ASSERT_EQ(exitStatus, 0) << console;
    compareWithGolden(c.name, outputName, test::maskBuildDate(test::readFile(dir.file(outputName))));

    if (!test::haveProgram("pmxab") || (mtx && !test::haveProgram("prepmx"))) {
        GTEST_SKIP() << "typesetter not installed: output not typeset";
    }
    const std::string failure = typesetFailure(dir, c.name, mtx);
    ASSERT_TRUE(failure.empty()) << failure << "\noutput:\n" << test::readFile(dir.file(outputName));

    // Every note of the converted measures comes back from PMX's own MIDI
    // output (of the PMX text that prepmx makes of M-Tx).
    const std::string pmxName = std::string(c.name) + ".pmx";
    const test::RoundTripResult trip = test::roundTrip(dir.file(std::string(c.name) + ".mid"), dir.file(pmxName),
                                                       dir.path().string(), consoleNumber(console, "Start measure: "),
                                                       consoleNumber(console, "Stop measure : "), c.tolerance,
                                                       std::find(c.arguments.begin(), c.arguments.end(), "--score") !=
                                                           c.arguments.end());
    EXPECT_TRUE(trip.failure.empty()) << trip.failure;
    EXPECT_EQ(trip.matched, trip.expected) << "agreement " << trip.agreement() << "%, first missing: " << trip.firstMissing;
}

INSTANTIATE_TEST_SUITE_P(Conversions, Golden, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace stavix
