// The notator's segmentation, which walks only what can still change, against
// the straightforward one that walks every earlier measure again in every
// measure: on generated pieces and on the real files of the corpus, both must
// leave the same slots, field by field, and report the same statuses.
// STAVIX_DIFFERENTIAL_PIECES sets the number of generated pieces, and
// STAVIX_ODD_SCALE the size of the odd ones (1 by default: longer and denser
// above).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"
#include "notation/MeasureTexts.h"
#include "notation/NoteQueue.h"
#include "notation/ReferenceSegmenter.h"
#include "smf/SmfReader.h"
#include "smf/TrackBuffer.h"
#include "track/NoteTrack.h"

namespace stavix {
namespace {

std::string dump(const NoteQueue& queue) {
    std::ostringstream out;
    for (const NoteSlot* s = queue.first(); s != queue.sentinel(); s = s->next)
        out << s->startTick << ' ' << s->pitch << ' ' << s->value << ' ' << s->lengthTicks << ' ' << s->tieStart
            << ' ' << s->tieEnd << ' ' << s->tuplet << '\n';
    return out.str();
}

// Every measure's text, console notes and group count, one line apiece.
std::string dump(const MeasureTexts& texts, std::int32_t lastMeasure) {
    std::ostringstream out;
    for (std::int32_t m = 1; m <= lastMeasure; ++m) {
        const MeasureTexts::Measure measure = texts.measure(m);
        out << m << ' ' << measure.groups << " [" << measure.text << "] [" << measure.consoleNotes << "]\n";
    }
    return out.str();
}

// The texts taken from the queue as the measures become final, against those
// taken after the whole segmentation, written from measure `startMeasure` on;
// returns how many measures became final before the segmentation's end.
std::int32_t compareStreamedTexts(MeterMap& meter, const NoteTrack& track, std::int32_t lastMeasure,
                                  std::int32_t startMeasure, Status status, const std::string& what) {
    KeyMap keys;
    NoteTrack afterTrack = track;
    NoteQueue afterQueue;
    MeasureNotator after;
    after.bind(meter, keys, afterTrack, afterQueue, 1);
    EXPECT_EQ(after.segmentMeasures(lastMeasure), status) << what;
    MeasureTexts afterTexts;
    if (status == NO_ERROR) afterTexts.build(after, startMeasure, lastMeasure);

    NoteTrack streamedTrack = track;
    NoteQueue streamedQueue;
    MeasureNotator streamed;
    streamed.bind(meter, keys, streamedTrack, streamedQueue, 1);
    MeasureTexts streamedTexts;
    EXPECT_EQ(streamedTexts.segmentAndBuild(streamed, startMeasure, lastMeasure), status) << what;
    if (status == NO_ERROR) {
        EXPECT_EQ(dump(streamedTexts, lastMeasure), dump(afterTexts, lastMeasure)) << what;
    }

    NoteTrack countedTrack = track;
    NoteQueue countedQueue;
    MeasureNotator counted;
    counted.bind(meter, keys, countedTrack, countedQueue, 1);
    std::int32_t finalMeasure = 0;
    (void)counted.segmentMeasures(lastMeasure, [&](std::int32_t k) {
        EXPECT_GT(k, finalMeasure) << what;
        finalMeasure = k;
    });
    return finalMeasure;
}

// Segments one track both ways, measure by measure, comparing statuses after
// every measure and the whole queues at the end; then the texts taken as the
// measures become final against those taken at the end. Returns how many
// measures became final before the end.
std::int32_t compareSegmentations(MeterMap& meter, const NoteTrack& track, std::int32_t lastMeasure,
                                  const std::string& what) {
    NoteTrack fastTrack = track;
    NoteTrack referenceTrack = track;
    KeyMap keys;
    NoteQueue fastQueue;
    NoteQueue referenceQueue;
    MeasureNotator notator;
    notator.bind(meter, keys, fastTrack, fastQueue, 1);
    test::ReferenceSegmenter reference;
    reference.bind(meter, referenceTrack, referenceQueue);
    Status last = NO_ERROR;
    for (std::int32_t m = 1; m <= lastMeasure; ++m) {
        const Status fast = notator.segmentMeasure(m);
        last = reference.segmentMeasure(m);
        EXPECT_EQ(fast, last) << what << ", measure " << m;
        if (fast != last) return 0;
    }
    EXPECT_EQ(dump(fastQueue), dump(referenceQueue)) << what;
    if (lastMeasure >= 1 && last == NO_ERROR) {
        const std::int64_t end = meter.tickAt(lastMeasure + 1, 1, 0);
        EXPECT_EQ(notator.splitUnwritableValues(end), reference.splitUnwritableValues(end)) << what;
        EXPECT_EQ(dump(fastQueue), dump(referenceQueue)) << what << ", values split";
    }

    // The whole run at once may stop early where the outcome cannot change; its status is the same,
    // and so is the queue when it succeeds.
    NoteTrack wholeTrack = track;
    NoteQueue wholeQueue;
    MeasureNotator whole;
    whole.bind(meter, keys, wholeTrack, wholeQueue, 1);
    const Status wholeStatus = whole.segmentMeasures(lastMeasure);
    EXPECT_EQ(wholeStatus, lastMeasure >= 1 ? last : NO_ERROR) << what;
    if (wholeStatus == NO_ERROR && lastMeasure >= 1) {
        EXPECT_EQ(dump(wholeQueue), dump(referenceQueue)) << what;
    }
    const std::int32_t early = compareStreamedTexts(meter, track, lastMeasure, 1, wholeStatus, what);
    if (lastMeasure > 2) compareStreamedTexts(meter, track, lastMeasure, 1 + lastMeasure / 3, wholeStatus, what + ", later start");
    return early;
}

// Meters, their changes (on and off the bar line), pickups, and notes on the
// plain grid, in triplets and quintuplets and off any grid, with chords,
// legato overlaps, held notes, zero-length and never-closed notes.
struct Piece {
    MeterMap meter;
    NoteTrack track;
    std::int32_t measures = 0;
};

// A generated note-on or note-off.
struct Event {
    std::int32_t tick;
    bool on;
    int key;
};

// The events enter the track in time order, the note-offs of a tick before its note-ons.
void enterEvents(std::vector<Event>& events, NoteTrack& track) {
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    for (const Event& e : events) {
        if (e.on) {
            track.openNote(e.tick, e.key);
        } else {
            track.closeNote(e.tick, e.key);
        }
    }
}

void generate(std::mt19937& random, Piece& piece, int scale = 1) {
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const int meters[][2] = {{4, 2}, {3, 2}, {6, 3}, {5, 3}, {2, 1}, {7, 3}, {12, 3}, {2, 2}, {1, 2}, {9, 3}};
    std::int64_t tick = 0;
    if (pick(4) == 0) {  // a pickup measure
        piece.meter.append(0, 1, 2);
        tick = 960;
    } else if (pick(6) == 0) {  // measure 1 begins after the file's start
        tick = 60 * (1 + pick(40));
    }
    const int changes = pick(4 * scale);
    for (int c = 0; c <= changes; ++c) {
        const auto& m = meters[pick(10)];
        piece.meter.append(static_cast<std::int32_t>(tick), m[0], m[1]);
        const std::int64_t length = std::int64_t{m[0]} * 3840 / (1 << m[1]);
        tick += length * (1 + pick(4));
        if (pick(3) == 0) tick += 60 * (1 + pick(30));  // the next change falls inside a measure
    }
    piece.measures = 2 + pick(10 * scale);
    const std::int32_t end = piece.meter.tickAt(piece.measures + 1, 1, 0);
    static const int grids[] = {960, 480, 240, 320, 160, 192, 120, 60, 1, 1440};
    std::vector<Event> events;
    std::int32_t t = pick(3) == 0 ? 60 * pick(16) : 0;
    const int notes = 1 + pick(30 * scale * scale);
    for (int n = 0; n < notes && t < end; ++n) {
        const int grid = grids[pick(10)];
        const int chord = pick(5) == 0 ? 2 + pick(3) : 1;
        for (int c = 0; c < chord; ++c) {
            const int key = 40 + pick(50);
            std::int32_t length = grid * (1 + pick(6));
            if (pick(8) == 0) length = 0;                   // a note-off at its own note-on
            if (pick(6) == 0) length += grid * pick(12);    // held on under the next notes
            events.push_back({t, true, key});
            if (pick(30) != 0) events.push_back({t + length, false, key});  // else never closed
        }
        t += grid * (1 + pick(4));
        if (pick(5) == 0) t += grid * pick(8);  // a silence
    }
    enterEvents(events, piece.track);
    piece.track.arpeggioMode = pick(6) == 0 ? 1 : 0;
}

int pieceCount() {
    const char* count = std::getenv("STAVIX_DIFFERENTIAL_PIECES");
    return count != nullptr ? std::atoi(count) : 400;
}

// The seeds 1 to `pieces`, and after them the known ones beyond.
std::vector<int> seedsWith(int pieces, std::initializer_list<int> known) {
    std::vector<int> seeds;
    for (int seed = 1; seed <= pieces; ++seed) seeds.push_back(seed);
    for (const int seed : known)
        if (seed > pieces) seeds.push_back(seed);
    return seeds;
}

TEST(SegmentationDifferential, GeneratedPiecesSegmentAlike) {
    const int pieces = pieceCount();
    // Beyond the first pieces, some that once segmented otherwise: 57872
    // wakes a group settled behind in a measure where others settled ahead;
    // in 29933 the open group at the queue's end, closed by the overlap
    // pass, gets a continuation that only the refill pass walks.
    for (const int seed : seedsWith(pieces, {29933, 57872})) {
        std::mt19937 random(static_cast<unsigned>(seed));
        Piece piece;
        generate(random, piece);
        compareSegmentations(piece.meter, piece.track, piece.measures, "piece " + std::to_string(seed));
        if (HasFailure()) return;
    }
}

// A piece of odder meters and notes: lengths that reach far beyond the next
// onset, notes of no length and never closed, ticks off every grid.
void generateOdd(std::mt19937& random, Piece& piece, int scale) {
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const int meters[][2] = {{5, 3}, {7, 4},  {3, 4}, {11, 4}, {4, 2}, {3, 2},
                                    {1, 2}, {13, 5}, {2, 3}, {9, 4},  {6, 3}, {1, 4}};
    std::int64_t tick = pick(3) == 0 ? pick(200) : 0;
    const int changes = pick(12 * scale);
    for (int c = 0; c <= changes; ++c) {
        const auto& m = meters[pick(12)];
        piece.meter.append(static_cast<std::int32_t>(tick), m[0], m[1]);
        const std::int64_t length = std::int64_t{m[0]} * 3840 / (1 << m[1]);
        tick += length * (1 + pick(3));
        const int off = pick(4);
        if (off == 0) {
            tick += 60 * (1 + pick(30));
        } else if (off == 1) {
            tick += 1 + pick(200);  // off the 64th grid
        }
    }
    piece.measures = 2 + pick(12 * scale);
    const std::int32_t end = piece.meter.tickAt(piece.measures + 1, 1, 0);
    static const int grids[] = {960, 480, 240, 320, 160, 192, 120, 60, 1, 1440, 1920, 3840, 7, 45, 640};
    std::vector<Event> events;
    std::int32_t t = pick(3) == 0 ? pick(400) : 0;
    const int notes = 1 + pick(40 * scale * scale);
    const bool legato = pick(2) == 0;
    for (int n = 0; n < notes && t < end; ++n) {
        const int grid = grids[pick(15)];
        const int step = grid * (1 + pick(4));
        const int chord = pick(4) == 0 ? 2 + pick(3) : 1;
        for (int c = 0; c < chord; ++c) {
            const int key = pick(10) == 0 ? pick(128) : 40 + pick(50);
            std::int32_t length = legato && pick(4) != 0 ? step : grid * (1 + pick(6));
            if (pick(12) == 0) length = 0;
            if (pick(8) == 0) length += grid * pick(30);
            if (pick(20) == 0) length += 3840 * (1 + pick(8));
            events.push_back({t, true, key});
            if (pick(30) != 0) events.push_back({t + length, false, key});
        }
        t += step;
        if (pick(6) == 0) t += grid * pick(8);
        if (pick(15) == 0) t += 3840 * pick(4) + pick(3) * 60;
    }
    enterEvents(events, piece.track);
    piece.track.arpeggioMode = pick(6) == 0 ? 1 : 0;
}

// Odder pieces: meters of 7/16, 11/16 and 13/32, meter changes off the grid
// of 64ths, notes on grids of 7 and 45 ticks, long and never-closed notes in
// chords. Piece 120994 once took a measure's text too early, before the cut
// of a note that sounds far beyond its group's value; 42960 needs the refill
// pass after the overlap pass closed the open group at the queue's end.
TEST(SegmentationDifferential, OddPiecesSegmentAlike) {
    const int pieces = pieceCount();
    const char* scaleText = std::getenv("STAVIX_ODD_SCALE");
    const int scale = scaleText != nullptr ? std::max(1, std::atoi(scaleText)) : 1;
    for (const int seed : seedsWith(pieces, {42960, 120994})) {
        std::mt19937 random(static_cast<unsigned>(seed) * 104729u + 17u);
        Piece piece;
        generateOdd(random, piece, scale);
        compareSegmentations(piece.meter, piece.track, piece.measures, "odd piece " + std::to_string(seed));
        if (HasFailure()) return;
    }
}

// Long pieces: groups settle and are cut again many measures later.
TEST(SegmentationDifferential, LongGeneratedPiecesSegmentAlike) {
    const int pieces = pieceCount() / 20;
    std::int32_t early = 0;
    for (int seed = 1; seed <= pieces; ++seed) {
        std::mt19937 random(static_cast<unsigned>(seed) * 7919u);
        Piece piece;
        generate(random, piece, 8);
        early += compareSegmentations(piece.meter, piece.track, piece.measures, "long piece " + std::to_string(seed));
        if (HasFailure()) return;
    }
    // Measures became final and had their texts taken while later ones were still cut.
    if (pieces >= 20) {
        EXPECT_GT(early, 0);
    }
}

// A silent measure is one whole-measure rest, which nothing splits: a silent
// 3/4 measure must not keep the measures after it from becoming final, though
// the later bar lines, in changing meters, fall ever elsewhere in its beats.
TEST(SegmentationDifferential, MeasureRestDoesNotHoldBackTheMeasuresAfterIt) {
    MeterMap meter;
    meter.append(0, 4, 2);
    meter.append(3840, 3, 2);
    std::int32_t tick = 3840 + 2880;
    for (std::int32_t m = 3; m <= 201; ++m) {
        const std::int32_t numerator = m % 3 == 0 ? 4 : (m % 3 == 1 ? 3 : 5);
        const std::int32_t exponent = m % 3 == 2 ? 3 : 2;
        meter.append(tick, numerator, exponent);
        tick += numerator * (3840 >> exponent);
    }
    NoteTrack track;
    constexpr std::int32_t MEASURES = 200;
    for (std::int32_t m = 1; m <= MEASURES; ++m) {
        if (m == 2) continue;
        const std::int32_t start = meter.tickAt(m, 1, 0);
        const std::int32_t end = meter.tickAt(m + 1, 1, 0);
        for (std::int32_t t = start, q = 0; t < end; t += 480, ++q) {
            track.openNote(t, 60 + q);
            track.closeNote(t + 480, 60 + q);
        }
    }
    KeyMap keys;
    NoteQueue queue;
    MeasureNotator notator;
    notator.bind(meter, keys, track, queue, 1);
    std::vector<std::int32_t> finals;
    ASSERT_EQ(notator.segmentMeasures(MEASURES, [&](std::int32_t k) { finals.push_back(k); }), NO_ERROR);
    ASSERT_GE(finals.size(), 2U);
    // Before the last measure is cut, all but the recent ones are final.
    EXPECT_GE(finals[finals.size() - 2], MEASURES - 50);
    compareSegmentations(meter, track, MEASURES, "silent 3/4 measure");
}

TEST(SegmentationDifferential, CorpusTracksSegmentAlike) {
    const std::filesystem::path corpus(STAVIX_CORPUS_DIR);
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int files = 0;
    std::int32_t early = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".mid") continue;
        SmfReader reader;
        if (reader.open(entry.path().string()) != NO_ERROR || reader.format != 1 || reader.trackCount < 2) continue;
        std::vector<TrackBuffer> buffers(static_cast<std::size_t>(reader.trackCount));
        bool readable = true;
        for (TrackBuffer& b : buffers) readable = readable && reader.readTrack(b) == NO_ERROR;
        MeterMap meter;
        if (!readable || meter.readFromTrack(reader.timeScale, buffers[0]) != NO_ERROR) continue;
        std::vector<NoteTrack> tracks(buffers.size());
        std::int32_t last = 0;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            readable = readable && tracks[i].readFromTrack(reader.timeScale, buffers[i]) == NO_ERROR;
            last = std::max(last, meter.lastMeasureBefore(tracks[i].endTick));
        }
        if (!readable) continue;
        ++files;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            early += compareSegmentations(meter, tracks[i], last,
                                          entry.path().filename().string() + " track " + std::to_string(i));
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_GT(early, 0);
}

}  // namespace
}  // namespace stavix
