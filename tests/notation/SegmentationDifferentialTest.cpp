// The notator's segmentation, which walks only what can still change, against
// the straightforward one that walks every earlier measure again in every
// measure: on generated pieces and on the real files of the corpus, both must
// leave the same slots, field by field, and report the same statuses.
// STAVIX_DIFFERENTIAL_PIECES sets the number of generated pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"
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

// Segments one track both ways, measure by measure, comparing statuses after
// every measure and the whole queues at the end.
void compareSegmentations(MeterMap& meter, const NoteTrack& track, std::int32_t lastMeasure, const std::string& what) {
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
        ASSERT_EQ(fast, last) << what << ", measure " << m;
    }
    ASSERT_EQ(dump(fastQueue), dump(referenceQueue)) << what;
    if (lastMeasure >= 1 && last == NO_ERROR) {
        ASSERT_EQ(notator.splitUnwritableValues(), reference.splitUnwritableValues()) << what;
        ASSERT_EQ(dump(fastQueue), dump(referenceQueue)) << what << ", values split";
    }

    // The whole run at once may stop early where the outcome cannot change; its status is the same,
    // and so is the queue when it succeeds.
    NoteTrack wholeTrack = track;
    NoteQueue wholeQueue;
    MeasureNotator whole;
    whole.bind(meter, keys, wholeTrack, wholeQueue, 1);
    const Status wholeStatus = whole.segmentMeasures(lastMeasure);
    ASSERT_EQ(wholeStatus, lastMeasure >= 1 ? last : NO_ERROR) << what;
    if (wholeStatus == NO_ERROR && lastMeasure >= 1) {
        ASSERT_EQ(dump(wholeQueue), dump(referenceQueue)) << what;
    }
}

// Meters, their changes (on and off the bar line), pickups, and notes on the
// plain grid, in triplets and quintuplets and off any grid, with chords,
// legato overlaps, held notes, zero-length and never-closed notes.
struct Piece {
    MeterMap meter;
    NoteTrack track;
    std::int32_t measures = 0;
};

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
    struct Event {
        std::int32_t tick;
        bool on;
        int key;
    };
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
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    for (const Event& e : events) {
        if (e.on) {
            piece.track.openNote(e.tick, e.key);
        } else {
            piece.track.closeNote(e.tick, e.key);
        }
    }
    piece.track.arpeggioMode = pick(6) == 0 ? 1 : 0;
}

int pieceCount() {
    const char* count = std::getenv("STAVIX_DIFFERENTIAL_PIECES");
    return count != nullptr ? std::atoi(count) : 400;
}

TEST(SegmentationDifferential, GeneratedPiecesSegmentAlike) {
    const int pieces = pieceCount();
    for (int seed = 1; seed <= pieces; ++seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        Piece piece;
        generate(random, piece);
        compareSegmentations(piece.meter, piece.track, piece.measures, "piece " + std::to_string(seed));
        if (HasFatalFailure()) return;
    }
}

// Long pieces: groups settle and are cut again many measures later.
TEST(SegmentationDifferential, LongGeneratedPiecesSegmentAlike) {
    const int pieces = pieceCount() / 20;
    for (int seed = 1; seed <= pieces; ++seed) {
        std::mt19937 random(static_cast<unsigned>(seed) * 7919u);
        Piece piece;
        generate(random, piece, 8);
        compareSegmentations(piece.meter, piece.track, piece.measures, "long piece " + std::to_string(seed));
        if (HasFatalFailure()) return;
    }
}

TEST(SegmentationDifferential, CorpusTracksSegmentAlike) {
    const std::filesystem::path corpus(STAVIX_CORPUS_DIR);
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int files = 0;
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
            compareSegmentations(meter, tracks[i], last,
                                 entry.path().filename().string() + " track " + std::to_string(i));
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace stavix
