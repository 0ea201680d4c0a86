#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"
#include "notation/MeasureSegmenter.h"
#include "notation/NoteQueue.h"
#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"
#include "track/NoteTrack.h"

namespace stavix {
namespace {

constexpr TimeScale SAME_TICKS{960, 960};  // division 960: one file tick is one tick
constexpr std::int32_t NEVER_CLOSED = -1;

struct Meter {
    std::int32_t tick, numerator, exponent;
};

struct Note {
    std::int32_t start, key, length;  // length NEVER_CLOSED: no note-off at all
};

// One slot of the queue as (start, pitch, value, length, tieStart, tieEnd, tuplet).
struct Row {
    std::int32_t start, pitch, value, length;
    std::int32_t tieStart = 0, tieEnd = 0, tuplet = 0;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << "(" << r.start << ", " << r.pitch << ", " << r.value << ", " << r.length << ", " << r.tieStart << ", "
        << r.tieEnd << ", " << r.tuplet << ")";
}

std::vector<Row> dump(const NoteQueue& queue) {
    std::vector<Row> rows;
    for (const NoteSlot* s = queue.first(); s != queue.sentinel(); s = s->next)
        rows.push_back({s->startTick, s->pitch, s->value, s->lengthTicks, s->tieStart, s->tieEnd, s->tuplet});
    return rows;
}

// A meter map, key map, note track, queue and notator for one track.
struct Piece {
    MeterMap meters;
    KeyMap keys;
    NoteTrack track;
    NoteQueue queue;
    MeasureNotator notator;

    explicit Piece(const std::vector<Meter>& meterList = {}) {
        for (const Meter& m : meterList) meters.append(m.tick, m.numerator, m.exponent);
    }

    void play(const std::vector<Note>& notes) {
        for (const Note& n : notes) {
            track.openNote(n.start, n.key);
            if (n.length != NEVER_CLOSED) track.closeNote(n.start + n.length, n.key);
        }
    }

    void read(const test::TrackBuilder& builder) {
        TrackBuffer buffer;
        ASSERT_TRUE(buffer.assign(builder.body()));
        ASSERT_EQ(track.readFromTrack(SAME_TICKS, buffer), NO_ERROR);
    }

    void bind() { notator.bind(meters, keys, track, queue, 1); }

    Status segment(std::int32_t lastMeasure) {
        bind();
        return notator.segmentMeasures(lastMeasure);
    }
};

struct SegmentCase {
    std::string name;
    std::vector<Meter> meters;
    std::vector<Note> notes;
    std::int32_t measures;
    Status status;
    std::vector<Row> expected;
    std::int32_t trackEnd = 0;  // the track's end-of-track tick
};

void PrintTo(const SegmentCase& c, std::ostream* out) { *out << c.name; }

class MeasureNotatorSegmentCase : public testing::TestWithParam<SegmentCase> {};

TEST_P(MeasureNotatorSegmentCase, Queue) {
    const SegmentCase& c = GetParam();
    Piece piece(c.meters);
    piece.play(c.notes);
    piece.track.endTick = c.trackEnd;
    EXPECT_EQ(piece.segment(c.measures), c.status);
    EXPECT_EQ(dump(piece.queue), c.expected);
    if (c.status == NO_ERROR) {
        EXPECT_EQ(piece.queue.current(), piece.queue.first());
    }
}

std::string caseName(const testing::TestParamInfo<SegmentCase>& info) {
    return info.param.name;
}

// Measure frame, collection and the rest passes (4/4 unless stated).
const std::vector<SegmentCase> frameCases = {
    // A half note in the middle of the measure: lead rest, the note, tail rest.
    {"half_note",
     {},
     {{960, 60, 1920}},
     1,
     NO_ERROR,
     {{0, REST_LEAD, 960, 960}, {960, 60, 1920, 1920}, {2880, REST_TAIL, 960, 960}}},
    // The silent measure after it is one whole-measure rest.
    {"half_note_then_silent_measure",
     {},
     {{960, 60, 1920}},
     2,
     NO_ERROR,
     {{0, REST_LEAD, 960, 960}, {960, 60, 1920, 1920}, {2880, REST_TAIL, 960, 960}, {3840, REST_MEASURE, 3840, 3840}}},
    // A chord sounding over the bar line is cut there; the continuations wait at the bar line.
    {"chord_cut_at_bar_line",
     {},
     {{1920, 60, 2880}, {1920, 64, 2880}, {1920, 67, 2880}, {4800, 72, 960}},
     1,
     NO_ERROR,
     {{0, REST_LEAD, 1920, 1920},
      {1920, 60, 0, 1920, TIE_CUT, 0},
      {1920, 64, 0, 1920, TIE_CUT, 0},
      {1920, 67, 1920, 1920, TIE_CUT, 0},
      {3840, 60, 0, 960, 0, TIE_CUT},
      {3840, 64, 0, 960, 0, TIE_CUT},
      {3840, 67, 960, 960, 0, TIE_CUT}}},
    // The next measure begins with the tied chord, then the note after it.
    {"chord_tied_over_bar_line",
     {},
     {{1920, 60, 2880}, {1920, 64, 2880}, {1920, 67, 2880}, {4800, 72, 960}},
     2,
     NO_ERROR,
     {{0, REST_LEAD, 1920, 1920},
      {1920, 60, 0, 1920, TIE_CUT, 0},
      {1920, 64, 0, 1920, TIE_CUT, 0},
      {1920, 67, 1920, 1920, TIE_CUT, 0},
      {3840, 60, 0, 960, 0, TIE_CUT},
      {3840, 64, 0, 960, 0, TIE_CUT},
      {3840, 67, 960, 960, 0, TIE_CUT},
      {4800, 72, 960, 960},
      {5760, REST_TAIL, 1920, 1920}}},
    // A track without notes: the lead step rests measure 1, the tail step every later one.
    {"no_notes_one_measure", {}, {}, 1, NO_ERROR, {{0, REST_MEASURE, 3840, 3840}}},
    {"no_notes",
     {},
     {},
     3,
     NO_ERROR,
     {{0, REST_MEASURE, 3840, 3840}, {3840, REST_MEASURE, 3840, 3840}, {7680, REST_MEASURE, 3840, 3840}}},
    // A first note on the downbeat needs no lead rest.
    {"first_note_at_zero", {}, {{0, 60, 960}}, 1, NO_ERROR, {{0, 60, 960, 960}, {960, REST_TAIL, 2880, 2880}}},
    // A later measure that starts with silence gets a gap rest, not a lead rest.
    {"gap_rest_in_later_measure",
     {},
     {{0, 60, 3840}, {4800, 62, 960}},
     2,
     NO_ERROR,
     {{0, 60, 3840, 3840}, {3840, REST_GAP, 960, 960}, {4800, 62, 960, 960}, {5760, REST_TAIL, 1920, 1920}}},
    // A quarter note with silence before the next note.
    {"fill_rest_before_next_note",
     {},
     {{0, 60, 960}, {1920, 62, 960}},
     1,
     NO_ERROR,
     {{0, 60, 960, 960}, {960, REST_FILL, 960, 960}, {1920, 62, 960, 960}, {2880, REST_TAIL, 960, 960}}},
    // The fill rest stops at the bar line; the next measure's silence is a gap rest.
    {"fill_rest_bounded_by_bar_line",
     {},
     {{0, 60, 2880}, {4800, 62, 960}},
     2,
     NO_ERROR,
     {{0, 60, 2880, 2880},
      {2880, REST_FILL, 960, 960},
      {3840, REST_GAP, 960, 960},
      {4800, 62, 960, 960},
      {5760, REST_TAIL, 1920, 1920}}},
    // A note never closed becomes a chord member of the fill rest after it.
    {"unclosed_note_joins_fill_rest",
     {},
     {{960, 60, NEVER_CLOSED}, {1920, 62, 960}},
     1,
     NO_ERROR,
     {{0, REST_LEAD, 960, 960},
      {960, 60, 0, 0},
      {960, REST_FILL, 960, 960},
      {1920, 62, 960, 960},
      {2880, REST_TAIL, 960, 960}}},
    // Measure 1 starts at 960: the note before it is passed over, the later notes are written.
    {"note_before_measure_one",
     {{960, 4, 2}},
     {{0, 60, 960}, {960, 62, 960}, {1920, 64, 960}},
     2,
     NO_ERROR,
     {{960, 62, 960, 960}, {1920, 64, 960, 960}, {2880, REST_TAIL, 1920, 1920}, {4800, REST_MEASURE, 3840, 3840}}},
};

// Overlapping notes: cuts, ties, swaps and the open groups that stop a measure.
const std::vector<SegmentCase> overlapCases = {
    // Legato: the first note sounds into the second.
    {"legato",
     {},
     {{0, 60, 1200}, {960, 62, 960}},
     1,
     NO_ERROR,
     {{0, 60, 960, 960, TIE_CUT, 0},
      {960, 60, 0, 240, 0, TIE_CUT},
      {960, 62, 240, 240, TIE_CUT, 0},
      {1200, 62, 720, 720, 0, TIE_CUT},
      {1920, REST_TAIL, 1920, 1920}}},
    // A bass held under four quarters is tied from chord to chord.
    {"held_bass",
     {},
     {{0, 48, 3840}, {0, 60, 960}, {960, 62, 960}, {1920, 64, 960}, {2880, 65, 960}},
     1,
     NO_ERROR,
     {{0, 48, 0, 960, TIE_CUT, 0},
      {0, 60, 960, 960},
      {960, 48, 0, 960, TIE_CUT, TIE_CUT},
      {960, 62, 960, 960},
      {1920, 48, 0, 960, TIE_CUT, TIE_CUT},
      {1920, 64, 960, 960},
      {2880, 48, 0, 960, 0, TIE_CUT},
      {2880, 65, 960, 960}}},
    // The shorter note in the last slot changes place with the longer one.
    {"swap_longest_into_last_slot",
     {},
     {{0, 64, 1920}, {0, 60, 960}, {1920, 72, 960}},
     1,
     NO_ERROR,
     {{0, 60, 0, 960},
      {0, 64, 960, 960, TIE_CUT, 0},
      {960, 64, 960, 960, 0, TIE_CUT},
      {1920, 72, 960, 960},
      {2880, REST_TAIL, 960, 960}}},
    // The first note is a shortest one: no swap; the held note's continuation fills the
    // time up to the next group.
    {"held_middle_note_fills_up_to_next_group",
     {},
     {{0, 60, 960}, {0, 64, 1920}, {0, 67, 960}, {1920, 72, 960}},
     1,
     NO_ERROR,
     {{0, 60, 0, 960},
      {0, 64, 0, 960, TIE_CUT, 0},
      {0, 67, 960, 960},
      {960, 64, 960, 960, 0, TIE_CUT},
      {1920, 72, 960, 960},
      {2880, REST_TAIL, 960, 960}}},
    // A chord note held over the bar line while the chord's last slot ends there: the
    // continuation fills the next measure up to its first note.
    {"held_chord_note_under_a_longer_note",
     {},
     {{1920, 61, 1920}, {1920, 66, 2880}, {1920, 57, 1920}, {4800, 69, 960}},
     2,
     NO_ERROR,
     {{0, REST_LEAD, 1920, 1920},
      {1920, 61, 0, 1920},
      {1920, 66, 0, 1920, TIE_CUT, 0},
      {1920, 57, 1920, 1920},
      {3840, 66, 960, 960, 0, TIE_CUT},
      {4800, 69, 960, 960},
      {5760, REST_TAIL, 1920, 1920}}},
    // A note sounding on after the track's last note: its continuation, the last slot
    // of the queue, closes where the note ends.
    {"held_past_last_note",
     {},
     {{0, 60, 1920}, {960, 62, 480}},
     1,
     NO_ERROR,
     {{0, 60, 960, 960, TIE_CUT, 0},
      {960, 60, 0, 480, TIE_CUT, TIE_CUT},
      {960, 62, 480, 480},
      {1440, 60, 480, 480, 0, TIE_CUT},
      {1920, REST_TAIL, 1920, 1920}}},
    {"held_past_last_note_two_measures",
     {},
     {{0, 60, 1920}, {960, 62, 480}},
     2,
     NO_ERROR,
     {{0, 60, 960, 960, TIE_CUT, 0},
      {960, 60, 0, 480, TIE_CUT, TIE_CUT},
      {960, 62, 480, 480},
      {1440, 60, 480, 480, 0, TIE_CUT},
      {1920, REST_TAIL, 1920, 1920},
      {3840, REST_MEASURE, 3840, 3840}}},
    // The longer note of the last chord comes first: its continuation closes the queue.
    {"last_chord_released_unevenly",
     {},
     {{0, 64, 1920}, {0, 60, 960}},
     1,
     NO_ERROR,
     {{0, 64, 0, 960, TIE_CUT, 0},
      {0, 60, 960, 960},
      {960, 64, 960, 960, 0, TIE_CUT},
      {1920, REST_TAIL, 1920, 1920}}},
    // The track's last note is never closed: it sounds to the track's end.
    {"unclosed_last_note",
     {},
     {{0, 60, 960}, {960, 62, NEVER_CLOSED}},
     1,
     NO_ERROR,
     {{0, 60, 960, 960}, {960, 62, 2880, 2880}},
     3840},
    // ... and so does a chord of them, over the bar line.
    {"unclosed_last_chord_over_bar_line",
     {},
     {{0, 60, 960}, {1920, 62, NEVER_CLOSED}, {1920, 65, NEVER_CLOSED}},
     2,
     NO_ERROR,
     {{0, 60, 960, 960},
      {960, REST_FILL, 960, 960},
      {1920, 62, 0, 1920, TIE_CUT, 0},
      {1920, 65, 1920, 1920, TIE_CUT, 0},
      {3840, 62, 0, 960, 0, TIE_CUT},
      {3840, 65, 960, 960, 0, TIE_CUT},
      {4800, REST_TAIL, 2880, 2880}},
     4800},
    // A note never closed that starts where the track ends sounds for a 64th.
    {"unclosed_note_at_track_end",
     {},
     {{0, 60, 3780}, {3780, 62, NEVER_CLOSED}},
     1,
     NO_ERROR,
     {{0, 60, 1920, 1920, TIE_SPLIT, 0},
      {1920, 60, 960, 960, TIE_SPLIT, TIE_SPLIT},
      {2880, 60, 480, 480, TIE_SPLIT, TIE_SPLIT},
      {3360, 60, 420, 420, 0, TIE_SPLIT},
      {3780, 62, 60, 60}},
     3780},
    // A note of the last chord that is never closed sounds as long as the chord.
    {"unclosed_member_of_last_chord",
     {},
     {{0, 60, 960}, {0, 62, NEVER_CLOSED}},
     1,
     NO_ERROR,
     {{0, 60, 0, 960}, {0, 62, 960, 0}, {960, REST_TAIL, 2880, 2880}},
     3840},
    // A held note's continuation fills the time up to the next group, whose notes it is
    // then cut with at the end of the shorter one; the longer is tied over the bar line.
    {"held_note_cut_again_in_next_group",
     {},
     {{0, 60, 960}, {0, 64, 3360}, {0, 67, 960}, {1920, 72, 3840}},
     1,
     NO_ERROR,
     {{0, 60, 0, 960},
      {0, 64, 0, 960, TIE_CUT, 0},
      {0, 67, 960, 960},
      {960, 64, 960, 960, TIE_CUT, TIE_CUT},
      {1920, 64, 0, 1440, 0, TIE_CUT},
      {1920, 72, 1440, 1440, TIE_CUT, 0},
      {3360, 72, 480, 480, TIE_CUT, TIE_CUT},
      {3840, 72, 1920, 1920, 0, TIE_CUT}}},
    {"held_note_cut_again_in_next_group_two_measures",
     {},
     {{0, 60, 960}, {0, 64, 3360}, {0, 67, 960}, {1920, 72, 3840}},
     2,
     NO_ERROR,
     {{0, 60, 0, 960},
      {0, 64, 0, 960, TIE_CUT, 0},
      {0, 67, 960, 960},
      {960, 64, 960, 960, TIE_CUT, TIE_CUT},
      {1920, 64, 0, 1440, 0, TIE_CUT},
      {1920, 72, 1440, 1440, TIE_CUT, 0},
      {3360, 72, 480, 480, TIE_CUT, TIE_CUT},
      {3840, 72, 1920, 1920, 0, TIE_CUT},
      {5760, REST_TAIL, 1920, 1920}}},
    // A note held over the bar line after the chord notes it was cut with have ended:
    // its continuation sounds on its own up to the next note's onset (a fill rest
    // between), instead of joining that note's chord with the time between lost.
    {"held_note_past_chord_to_a_later_onset",
     {},
     {{960, 75, 4320}, {2400, 63, 1440}, {2400, 77, 960}, {6720, 68, 1920}},
     2,
     NO_ERROR,
     {{0, REST_LEAD, 960, 960},
      {960, 75, 1440, 1440, TIE_CUT, 0},
      {2400, 77, 0, 960},
      {2400, 63, 0, 960, TIE_CUT, 0},
      {2400, 75, 960, 960, TIE_CUT, TIE_CUT},
      {3360, 63, 0, 480, 0, TIE_CUT},
      {3360, 75, 480, 480, TIE_CUT, TIE_CUT},
      {3840, 75, 1440, 1440, 0, TIE_CUT},
      {5280, REST_FILL, 480, 480},
      {5760, REST_FILL, 960, 960},
      {6720, 68, 960, 960, TIE_CUT, 0},
      {7680, 68, 960, 960, 0, TIE_CUT}}},
    // 6/8: a chord held over two bar lines to the track's end, one of its notes never
    // closed (the note-off of its key closed the same key's earlier note). The note
    // never closed stays with the chord's first piece; every other note is cut at the
    // bar lines and tied to its end.
    {"chord_with_a_note_never_closed_held_over_bar_lines",
     {{0, 6, 3}},
     {{0, 55, 6720}, {960, 48, 5760}, {960, 52, 5760}, {960, 55, NEVER_CLOSED}, {960, 60, 5760}, {960, 64, 5760}},
     3,
     NO_ERROR,
     {{0, 55, 960, 960, TIE_CUT, 0},
      {960, 55, 0, 1920, TIE_CUT, TIE_CUT},
      {960, 48, 0, 1920, TIE_CUT, 0},
      {960, 52, 0, 1920, TIE_CUT, 0},
      {960, 55, 0, 0},
      {960, 60, 0, 1920, TIE_CUT, 0},
      {960, 64, 1920, 1920, TIE_CUT, 0},
      {2880, 55, 0, 2880, TIE_CUT, TIE_CUT},
      {2880, 48, 0, 2880, TIE_CUT, TIE_CUT},
      {2880, 52, 0, 2880, TIE_CUT, TIE_CUT},
      {2880, 60, 0, 2880, TIE_CUT, TIE_CUT},
      {2880, 64, 2880, 2880, TIE_CUT, TIE_CUT},
      {5760, 55, 0, 960, 0, TIE_CUT},
      {5760, 48, 0, 960, 0, TIE_CUT},
      {5760, 52, 0, 960, 0, TIE_CUT},
      {5760, 60, 0, 960, 0, TIE_CUT},
      {5760, 64, 960, 960, 0, TIE_CUT},
      {6720, REST_TAIL, 1920, 1920}},
     6720},
    // The track's last chord, released unevenly, with its last note never closed: the
    // group, closed where its notes end, is cut at each note's end, the pieces walked on.
    {"last_chord_with_a_note_never_closed_released_unevenly",
     {},
     {{0, 60, 960}, {0, 64, 1920}, {0, 67, 2880}, {0, 55, NEVER_CLOSED}},
     1,
     NO_ERROR,
     {{0, 60, 0, 960},
      {0, 64, 0, 960, TIE_CUT, 0},
      {0, 67, 0, 960, TIE_CUT, 0},
      {0, 55, 960, 0},
      {960, 64, 0, 960, 0, TIE_CUT},
      {960, 67, 960, 960, TIE_CUT, TIE_CUT},
      {1920, 67, 960, 960, 0, TIE_CUT},
      {2880, REST_TAIL, 960, 960}},
     3840},
    // The same over the bar line, the longest note first: it takes the closing slot
    // from the note never closed and keeps it; it is cut at the shorter note's end
    // and at the bar line.
    {"last_chord_with_a_note_never_closed_over_bar_line",
     {},
     {{2880, 64, 1920}, {2880, 60, 480}, {2880, 55, NEVER_CLOSED}},
     2,
     NO_ERROR,
     {{0, REST_LEAD, 2880, 2880},
      {2880, 55, 0, 0},
      {2880, 60, 0, 480},
      {2880, 64, 480, 480, TIE_CUT, 0},
      {3360, 64, 480, 480, TIE_CUT, TIE_CUT},
      {3840, 64, 960, 960, 0, TIE_CUT},
      {4800, REST_TAIL, 2880, 2880}},
     4800},
    // A chord closed by a note never closed, cut by the syncopation split: the note
    // that sounds on carries the rest of the chord's value into the piece after the
    // cut, which closes its group, instead of joining the next note's.
    {"note_never_closed_closing_a_split_chord",
     {},
     {{1440, 60, 960}, {1440, 62, NEVER_CLOSED}, {2400, 64, 960}},
     1,
     NO_ERROR,
     {{0, REST_LEAD, 1440, 1440},
      {1440, 60, 0, 480, TIE_SPLIT, 0},
      {1440, 62, 480, 480},
      {1920, 60, 480, 480, 0, TIE_SPLIT},
      {2400, 64, 960, 960},
      {3360, REST_TAIL, 480, 480}},
     3840},
};

// Tuplet marks, syncopation splits and value splits (4/4 unless stated).
const std::vector<SegmentCase> valueCases = {
    // Three triplet eighths and a plain quarter.
    {"triplets",
     {},
     {{0, 60, 320}, {320, 62, 320}, {640, 64, 320}, {960, 65, 960}},
     1,
     NO_ERROR,
     {{0, 60, 320, 320, 0, 0, 3},
      {320, 62, 320, 320, 0, 0, 3},
      {640, 64, 320, 320, 0, 0, 3},
      {960, 65, 960, 960},
      {1920, REST_TAIL, 1920, 1920}}},
    // Five quintuplet sixteenths.
    {"quintuplets",
     {},
     {{0, 60, 192}, {192, 62, 192}, {384, 64, 192}, {576, 65, 192}, {768, 67, 192}},
     1,
     NO_ERROR,
     {{0, 60, 192, 192, 0, 0, 5},
      {192, 62, 192, 192, 0, 0, 5},
      {384, 64, 192, 192, 0, 0, 5},
      {576, 65, 192, 192, 0, 0, 5},
      {768, 67, 192, 192, 0, 0, 5},
      {960, REST_TAIL, 2880, 2880}}},
    // Triplets with one end on the plain grid. The rest after a triplet quarter
    // is cut at the next quarter: a triplet eighth, then plain time.
    {"triplet_rest_cut_at_the_next_quarter",
     {},
     {{0, 60, 640}},
     1,
     NO_ERROR,
     {{0, 60, 640, 640, 0, 0, 3}, {640, REST_TAIL, 320, 320, 0, 0, 3}, {960, REST_TAIL, 2880, 2880}}},
    // A note from a triplet position to the bar line: cut at the first quarter after its start.
    {"triplet_note_to_the_bar_line_cut_after_its_start",
     {},
     {{0, 62, 1280}, {1280, 64, 2560}},
     1,
     NO_ERROR,
     {{0, 62, 1280, 1280, 0, 0, 3},
      {1280, 64, 640, 640, TIE_SPLIT, 0, 3},
      {1920, 64, 1920, 1920, 0, TIE_SPLIT}}},
    // A note from the beat to a triplet position: cut at the last quarter before its end;
    // the plain piece loses its mark, and the rest after it is cut as above.
    {"note_to_a_triplet_position_cut_before_its_end",
     {},
     {{0, 60, 1600}},
     1,
     NO_ERROR,
     {{0, 60, 960, 960, TIE_SPLIT, 0},
      {960, 60, 640, 640, 0, TIE_SPLIT, 3},
      {1600, REST_TAIL, 320, 320, 0, 0, 3},
      {1920, REST_TAIL, 1920, 1920}}},
    // Triplet half notes on the beat are each one triplet note: left whole.
    {"triplet_half_notes_stay_whole",
     {},
     {{0, 60, 1280}, {1280, 62, 1280}, {2560, 64, 1280}},
     1,
     NO_ERROR,
     {{0, 60, 1280, 1280, 0, 0, 3}, {1280, 62, 1280, 1280, 0, 0, 3}, {2560, 64, 1280, 1280, 0, 0, 3}}},
    // A silent measure of 131/512 (982 ticks) from 3840 is marked as a triplet and
    // holds a quarter boundary at 4800, but "rp" is never cut.
    {"measure_rest_off_the_grid_stays_whole",
     {{0, 4, 2}, {3840, 131, 9}},
     {{0, 60, 3840}},
     2,
     NO_ERROR,
     {{0, 60, 3840, 3840}, {3840, REST_MEASURE, 982, 982, 0, 0, 3}}},
    // A quarter off the beat across the middle of the measure is tied there.
    {"quarter_across_middle",
     {},
     {{1440, 60, 960}},
     1,
     NO_ERROR,
     {{0, REST_LEAD, 1440, 1440},
      {1440, 60, 480, 480, TIE_SPLIT, 0},
      {1920, 60, 480, 480, 0, TIE_SPLIT},
      {2400, REST_TAIL, 1440, 1440}}},
    // A dotted quarter from 720 is tied at the second beat; the tail rest at the middle.
    {"dotted_quarter_from_sixteenth",
     {},
     {{720, 60, 720}},
     1,
     NO_ERROR,
     {{0, REST_LEAD, 720, 720},
      {720, 60, 240, 240, TIE_SPLIT, 0},
      {960, 60, 480, 480, 0, TIE_SPLIT},
      {1440, REST_TAIL, 480, 480},
      {1920, REST_TAIL, 1920, 1920}}},
    // Quarter plus sixteenth: quarter tied to a sixteenth.
    {"quarter_plus_sixteenth",
     {},
     {{0, 60, 1200}},
     1,
     NO_ERROR,
     {{0, 60, 960, 960, TIE_SPLIT, 0},
      {960, 60, 240, 240, 0, TIE_SPLIT},
      {1200, REST_TAIL, 1920, 1920},
      {3120, REST_TAIL, 720, 720}}},
    // A dotted quarter stays whole.
    {"dotted_quarter",
     {},
     {{0, 60, 1440}},
     1,
     NO_ERROR,
     {{0, 60, 1440, 1440}, {1440, REST_TAIL, 480, 480}, {1920, REST_TAIL, 1920, 1920}}},
    // A double-dotted quarter stays whole.
    {"double_dotted_quarter",
     {},
     {{0, 60, 1680}},
     1,
     NO_ERROR,
     {{0, 60, 1680, 1680}, {1680, REST_TAIL, 240, 240}, {1920, REST_TAIL, 1920, 1920}}},
    // Longer than double-dotted: a quarter tied to a double-dotted eighth.
    {"quarter_tied_to_double_dotted_eighth",
     {},
     {{0, 60, 1800}},
     1,
     NO_ERROR,
     {{0, 60, 960, 960, TIE_SPLIT, 0},
      {960, 60, 840, 840, 0, TIE_SPLIT},
      {1800, REST_TAIL, 120, 120},
      {1920, REST_TAIL, 1920, 1920}}},
    // A quarter, an eighth and a 32nd: no value with dots writes it, so it is tied in three.
    {"quarter_eighth_and_thirty_second",
     {},
     {{0, 60, 1560}},
     1,
     NO_ERROR,
     {{0, 60, 960, 960, TIE_SPLIT, 0},
      {960, 60, 480, 480, TIE_SPLIT, TIE_SPLIT},
      {1440, 60, 120, 120, 0, TIE_SPLIT},
      {1560, REST_TAIL, 1920, 1920},
      {3480, REST_TAIL, 360, 360}}},
    // A rest is at most dotted; the syncopated note after it is tied at the middle.
    {"long_lead_rest",
     {},
     {{1680, 60, 2160}},
     1,
     NO_ERROR,
     {{0, REST_LEAD, 960, 960},
      {960, REST_LEAD, 720, 720},
      {1680, 60, 240, 240, TIE_SPLIT, 0},
      {1920, 60, 1920, 1920, 0, TIE_SPLIT}}},
    // A note filling an 8/4 measure becomes two tied whole notes.
    {"eight_four_whole_notes",
     {{0, 8, 2}},
     {{0, 60, 7680}},
     1,
     NO_ERROR,
     {{0, 60, 3840, 3840, TIE_SPLIT, 0}, {3840, 60, 3840, 3840, 0, TIE_SPLIT}}},
    // A silent 8/4 measure stays one whole-measure rest.
    {"eight_four_measure_rest",
     {{0, 8, 2}},
     {{0, 60, 7680}},
     2,
     NO_ERROR,
     {{0, 60, 3840, 3840, TIE_SPLIT, 0}, {3840, 60, 3840, 3840, 0, TIE_SPLIT}, {7680, REST_MEASURE, 7680, 7680}}},
    // 5/4 and 7/8: neither the value splits nor, when the next measure walks it again,
    // the syncopation split cut a whole-measure rest.
    {"five_four_measure_rest",
     {{0, 5, 2}},
     {{0, 60, 4800}},
     2,
     NO_ERROR,
     {{0, 60, 3840, 3840, TIE_SPLIT, 0}, {3840, 60, 960, 960, 0, TIE_SPLIT}, {4800, REST_MEASURE, 4800, 4800}}},
    {"seven_eight_measure_rests_rewalked",
     {{0, 7, 3}},
     {{0, 60, 3360}},
     3,
     NO_ERROR,
     {{0, 60, 1440, 1440, TIE_SPLIT, 0},
      {1440, 60, 1440, 1440, TIE_SPLIT, TIE_SPLIT},
      {2880, 60, 480, 480, 0, TIE_SPLIT},
      {3360, REST_MEASURE, 3360, 3360},
      {6720, REST_MEASURE, 3360, 3360}}},
    // A note filling a 6/4 measure is a dotted whole.
    {"six_four_dotted_whole", {{0, 6, 2}}, {{0, 60, 5760}}, 1, NO_ERROR, {{0, 60, 5760, 5760}}},
    // A half note from 480 stays whole in the last measure of the piece.
    {"half_note_from_eighth_in_last_measure",
     {},
     {{480, 60, 1920}},
     1,
     NO_ERROR,
     {{0, REST_LEAD, 480, 480}, {480, 60, 1920, 1920}, {2400, REST_TAIL, 1440, 1440}}},
    // The next measure walks it again and ties it at the middle.
    {"half_note_from_eighth_rewalked",
     {},
     {{480, 60, 1920}},
     2,
     NO_ERROR,
     {{0, REST_LEAD, 480, 480},
      {480, 60, 1440, 1440, TIE_SPLIT, 0},
      {1920, 60, 480, 480, 0, TIE_SPLIT},
      {2400, REST_TAIL, 1440, 1440},
      {3840, REST_MEASURE, 3840, 3840}}},
    // 3/4: a quarter on the second half of beat 2 is tied at beat 3 in every measure.
    {"three_four_quarters",
     {{0, 3, 2}},
     {{1440, 60, 960}, {4320, 62, 960}},
     2,
     NO_ERROR,
     {{0, REST_LEAD, 1440, 1440},
      {1440, 60, 480, 480, TIE_SPLIT, 0},
      {1920, 60, 480, 480, 0, TIE_SPLIT},
      {2400, REST_FILL, 480, 480},
      {2880, REST_GAP, 1440, 1440},
      {4320, 62, 480, 480, TIE_SPLIT, 0},
      {4800, 62, 480, 480, 0, TIE_SPLIT},
      {5280, REST_TAIL, 480, 480}}},
    // Values below a 64th are left whole; the note after them is split as usual.
    {"values_below_a_sixty_fourth",
     {},
     {{0, 60, 30}, {30, 62, 30}, {60, 64, 900}},
     1,
     NO_ERROR,
     {{0, 60, 30, 30},
      {30, 62, 30, 30},
      {60, 64, 480, 480, TIE_SPLIT, 0},
      {540, 64, 420, 420, 0, TIE_SPLIT},
      {960, REST_TAIL, 2880, 2880}}},
};

INSTANTIATE_TEST_SUITE_P(MeasureNotatorSegmentFrame, MeasureNotatorSegmentCase, testing::ValuesIn(frameCases),
                         caseName);
INSTANTIATE_TEST_SUITE_P(MeasureNotatorSegmentOverlap, MeasureNotatorSegmentCase, testing::ValuesIn(overlapCases),
                         caseName);
INSTANTIATE_TEST_SUITE_P(MeasureNotatorSegmentValues, MeasureNotatorSegmentCase, testing::ValuesIn(valueCases),
                         caseName);

TEST(MeasureNotatorSegment, NoMeasuresChangeNothing) {
    Piece piece;
    piece.play({{0, 60, 960}});
    piece.bind();
    EXPECT_EQ(piece.notator.segmentMeasures(0), NO_ERROR);
    EXPECT_EQ(piece.notator.segmentMeasures(-1), NO_ERROR);
    EXPECT_TRUE(piece.queue.empty());
    ASSERT_NE(piece.track.current(), nullptr);
    EXPECT_EQ(piece.track.current()->startTick, 0);
}

// A syncopation that reads whole stays whole where asked: the quarter and the
// dotted quarter from an eighth off the beat over the middle of the bar; a
// sixteenth off the beat, an eighth value and a rest are tied as before.
TEST(MeasureNotatorSegment, ReadableSyncopationsStayWholeWhereAsked) {
    struct Case {
        const char* what;
        Note note;
        bool whole;
    } cases[] = {
        {"a quarter from the eighth before the middle", {1440, 60, 960}, true},
        {"a dotted quarter from the eighth before the middle", {1440, 60, 1440}, true},
        {"a dotted eighth from the eighth before the middle", {1440, 60, 720}, false},
        {"an eighth from the sixteenth before the beat", {720, 60, 480}, false},
        {"a half from the eighth before the middle", {1440, 60, 1920}, false},
    };
    for (const Case& c : cases) {
        for (const bool keep : {false, true}) {
            Piece piece;
            piece.play({c.note});
            piece.bind();
            piece.notator.keepReadableSyncopations(keep);
            ASSERT_EQ(piece.notator.segmentMeasures(1), NO_ERROR) << c.what;
            std::int32_t pieces = 0;
            for (const Row& row : dump(piece.queue)) pieces += row.pitch == 60 ? 1 : 0;
            EXPECT_EQ(pieces, keep && c.whole ? 1 : 2) << c.what << (keep ? ", kept" : "");
        }
    }
    // A quarter rest from the same place is cut however asked.
    Piece rest;
    rest.play({{0, 62, 1440}, {2400, 64, 1440}});
    rest.bind();
    rest.notator.keepReadableSyncopations(true);
    ASSERT_EQ(rest.notator.segmentMeasures(1), NO_ERROR);
    std::int32_t rests = 0;
    for (const Row& row : dump(rest.queue)) rests += row.pitch < 0 && row.start >= 1440 && row.start < 2400 ? 1 : 0;
    EXPECT_EQ(rests, 2);
    // The sixteenth, eighth, sixteenth figure inside a beat is whole however asked; an eighth
    // from the last sixteenth of a beat passes the beat and is tied.
    for (const bool keep : {false, true}) {
        Piece figure;
        figure.play({{0, 60, 240}, {240, 62, 480}, {720, 60, 240}, {1920 + 720, 64, 480}});
        figure.bind();
        figure.notator.keepReadableSyncopations(keep);
        ASSERT_EQ(figure.notator.segmentMeasures(1), NO_ERROR);
        std::int32_t eighths = 0;
        std::int32_t overTheBeat = 0;
        for (const Row& row : dump(figure.queue)) {
            eighths += row.pitch == 62 ? 1 : 0;
            overTheBeat += row.pitch == 64 ? 1 : 0;
        }
        EXPECT_EQ(eighths, 1) << (keep ? "kept" : "not asked");
        EXPECT_EQ(overTheBeat, 2) << (keep ? "kept" : "not asked");
    }
    // Only from an eighth off the beat.
    EXPECT_FALSE(MeasureSegmenter::readsWhole(1440 + 240, 960));
    EXPECT_TRUE(MeasureSegmenter::readsWhole(480, 960));
}

// A plucked instrument (program 25): the held bass is shortened, not tied.
TEST(MeasureNotatorSegment, ArpeggioModeShortensTheHeldBass) {
    Piece piece;
    test::TrackBuilder track;
    track.program(0, 25).note(0, 48, 3840).note(0, 60, 960).note(960, 62, 960).note(1920, 64, 960).note(2880, 65, 960);
    piece.read(track);
    ASSERT_EQ(piece.track.arpeggioMode, 1);
    EXPECT_EQ(piece.segment(1), NO_ERROR);
    const std::vector<Row> expected = {
        {0, 48, 0, 960}, {0, 60, 960, 960}, {960, 62, 960, 960}, {1920, 64, 960, 960}, {2880, 65, 960, 960}};
    EXPECT_EQ(dump(piece.queue), expected);
}

// A plucked instrument's last chord closes where its sounding note ends before
// notes are shortened to the chord's value: the note never closed keeps length 0.
TEST(MeasureNotatorSegment, ArpeggioModeClosesTheLastChordFirst) {
    Piece piece;
    test::TrackBuilder track;
    track.program(0, 25).note(0, 60, 480).noteOn(0, 62).end(3840);
    piece.read(track);
    ASSERT_EQ(piece.track.arpeggioMode, 1);
    ASSERT_EQ(piece.track.endTick, 3840);
    EXPECT_EQ(piece.segment(1), NO_ERROR);
    const std::vector<Row> expected = {
        {0, 60, 0, 480}, {0, 62, 480, 0}, {480, REST_TAIL, 1920, 1920}, {2400, REST_TAIL, 1440, 1440}};
    EXPECT_EQ(dump(piece.queue), expected);
}

// A program change back to a piano (0) ties the held bass again.
TEST(MeasureNotatorSegment, LastProgramChangeDecidesTheArpeggioMode) {
    Piece piece;
    test::TrackBuilder track;
    track.program(0, 25).program(0, 0).note(0, 48, 1920).note(0, 60, 960).note(960, 62, 960);
    piece.read(track);
    ASSERT_EQ(piece.track.arpeggioMode, 0);
    EXPECT_EQ(piece.segment(1), NO_ERROR);
    const std::vector<Row> expected = {{0, 48, 0, 960, TIE_CUT, 0},
                                       {0, 60, 960, 960},
                                       {960, 48, 0, 960, 0, TIE_CUT},
                                       {960, 62, 960, 960},
                                       {1920, REST_TAIL, 1920, 1920}};
    EXPECT_EQ(dump(piece.queue), expected);
}

// A chord member whose note-off falls on its own note-on: nothing to cut, and the
// queue gains only one rest per silent measure.
TEST(MeasureNotatorSegment, ZeroLengthChordMemberStaysPutOverManyMeasures) {
    Piece piece;
    piece.track.openNote(0, 60);
    piece.track.openNote(0, 64);
    piece.track.closeNote(0, 64);
    piece.track.openNote(0, 67);
    piece.track.closeNote(960, 60);
    piece.track.closeNote(960, 67);
    piece.bind();
    for (std::int32_t m = 1; m <= 300; ++m) {
        ASSERT_EQ(piece.notator.segmentMeasure(m), NO_ERROR) << "measure " << m;
        ASSERT_EQ(dump(piece.queue).size(), static_cast<std::size_t>(3 + m)) << "measure " << m;
    }
    const std::vector<Row> rows = dump(piece.queue);
    const std::vector<Row> head = {{0, 60, 0, 960}, {0, 64, 0, 0}, {0, 67, 960, 960}, {960, REST_TAIL, 2880, 2880}};
    EXPECT_EQ(std::vector<Row>(rows.begin(), rows.begin() + 4), head);
    for (std::size_t i = 4; i < rows.size(); ++i) {
        const auto start = static_cast<std::int32_t>(3840 * (i - 3));
        EXPECT_EQ(rows[i], (Row{start, REST_MEASURE, 3840, 3840})) << "slot " << i;
    }
    Piece again;
    again.track.openNote(0, 60);
    again.track.openNote(0, 64);
    again.track.closeNote(0, 64);
    again.track.openNote(0, 67);
    again.track.closeNote(960, 60);
    again.track.closeNote(960, 67);
    EXPECT_EQ(again.segment(300), NO_ERROR);
    EXPECT_EQ(dump(again.queue), rows);
}

struct FullChordCase {
    std::int32_t notes;
    std::int32_t measures;
    Status status;
};

void PrintTo(const FullChordCase& c, std::ostream* out) { *out << c.notes << " notes, " << c.measures << " measures"; }

class MeasureNotatorSegmentFullChord : public testing::TestWithParam<FullChordCase> {};

// One chord of many notes: up to 255 notes fit a group, the 256th fills it in every measure.
TEST_P(MeasureNotatorSegmentFullChord, Status) {
    const FullChordCase& c = GetParam();
    Piece piece;
    for (std::int32_t i = 0; i < c.notes; ++i) piece.play({{0, 1 + i % 127, 960}});
    EXPECT_EQ(piece.segment(c.measures), c.status);
    const std::vector<Row> rows = dump(piece.queue);
    if (c.status == NOTEQUEUE_FULL) {
        // The overlap pass stops the measure before any rest is made.
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.notes));
    } else {
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.notes + c.measures));
        EXPECT_EQ(rows[static_cast<std::size_t>(c.notes)], (Row{960, REST_TAIL, 2880, 2880}));
    }
}

INSTANTIATE_TEST_SUITE_P(MeasureNotatorSegment, MeasureNotatorSegmentFullChord,
                         testing::Values(FullChordCase{255, 1, NO_ERROR}, FullChordCase{255, 3, NO_ERROR},
                                         FullChordCase{256, 1, NOTEQUEUE_FULL}, FullChordCase{256, 3, NOTEQUEUE_FULL}));

// 255 unclosed notes and their fill rest: the rest is the group's 256th slot for the
// tuplet pass, which counts rests too.
TEST(MeasureNotatorSegment, TupletPassCountsTheRestOfAFullGroup) {
    Piece piece;
    for (std::int32_t i = 0; i < 255; ++i) piece.play({{0, 1 + i % 127, 0}});
    piece.play({{1920, 62, 960}});
    EXPECT_EQ(piece.segment(1), NOTEQUEUE_FULL);
    const std::vector<Row> rows = dump(piece.queue);
    ASSERT_EQ(rows.size(), 258u);
    EXPECT_EQ(rows[254], (Row{0, 1, 0, 0}));
    EXPECT_EQ(rows[255], (Row{0, REST_FILL, 1920, 1920}));
    EXPECT_EQ(rows[256], (Row{1920, 62, 960, 960}));
    EXPECT_EQ(rows[257], (Row{2880, REST_TAIL, 960, 960}));
}

// Exactly a plain value, dotted, or (a note only) double-dotted; marked groups,
// whole-measure rests and values below a 64th are not cut.
TEST(MeasureNotatorSegment, WritableValue) {
    struct Case {
        std::int32_t pitch, value, tuplet;
        bool writable;
        std::int32_t u;
    };
    const std::vector<Case> table = {
        {60, 960, 0, true, 960},    {60, 1440, 0, true, 960},   {60, 1680, 0, true, 960},
        {60, 1560, 0, false, 960},  {60, 1500, 0, false, 960},  {60, 600, 0, false, 480},
        {60, 6720, 0, true, 3840},  {60, 7680, 0, false, 3840}, {60, 105, 0, true, 60},
        {60, 75, 0, false, 60},     {60, 45, 0, true, 0},       {60, 1560, 3, true, 0},
        {REST_TAIL, 1680, 0, false, 960}, {REST_TAIL, 1440, 0, true, 960}, {0, 1680, 0, false, 960},
        {REST_MEASURE, 7680, 0, true, 0},
    };
    for (const Case& c : table) {
        NoteSlot last;
        last.pitch = c.pitch;
        last.value = c.value;
        last.tuplet = c.tuplet;
        std::int32_t u = -1;
        EXPECT_EQ(MeasureNotator::writableValue(last, u), c.writable) << c.pitch << " " << c.value;
        EXPECT_EQ(u, c.u) << c.pitch << " " << c.value;
    }
}

TEST(MeasureNotatorSegment, LargestValue) {
    const std::vector<std::pair<std::int64_t, std::int32_t>> table = {
        {7680, 1}, {3840, 1}, {3839, 2}, {1920, 2}, {1440, 4}, {960, 4}, {480, 8},
        {240, 16}, {120, 32}, {60, 64},  {59, 0},   {30, 0},   {0, 0},   {-1920, 0}};
    for (const auto& [ticks, k] : table) EXPECT_EQ(MeasureNotator::largestValue(ticks), k) << ticks;
}

TEST(MeasureNotatorSegment, CoarsestGrid) {
    const std::vector<std::pair<std::int64_t, std::int32_t>> table = {{0, 1},    {960, 4},  {1440, 8},  {2880, 4},
                                                                      {60, 64},  {90, 0},   {-1920, 2}, {-3360, 8},
                                                                      {3840, 1}, {7680, 1}, {320, 0},   {-60, 64}};
    for (const auto& [position, k] : table) EXPECT_EQ(MeasureNotator::coarsestGrid(position), k) << position;
}

}  // namespace
}  // namespace stavix
