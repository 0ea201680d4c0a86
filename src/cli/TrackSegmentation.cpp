#include "cli/TrackSegmentation.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <utility>

#include "base/Format.h"
#include "notation/MeasureNotator.h"
#include "notation/NoteQueue.h"
#include "staff/StaffPlan.h"
#include "track/NoteTrack.h"
#include "writer/BarSplit.h"

namespace stavix {

TrackSegmentation::TrackSegmentation(KeyMap& keys, std::span<NoteTrack> tracks, const StaffPlan& plan,
                                     const TrackJobs& jobs, bool mtxMode, std::int32_t numberedTies)
    : keys_(keys),
      tracks_(tracks),
      plan_(plan),
      jobs_(jobs),
      mtxMode_(mtxMode),
      numberedTies_(numberedTies),
      texts_(tracks.size()) {
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].noteCount != 0) worked_.push_back(i);
}

// A measure's text is taken off the track's queue as soon as no later measure
// can change it, so the queue holds only the measures still open; the
// notator and queue are released when the track is done.
std::vector<TrackJobs::Outcome> TrackSegmentation::run(const ScoreWriter& writer, MeterMap& meter,
                                                       std::vector<MeasureTexts>& into, std::int32_t first,
                                                       std::int32_t last) const {
    std::vector<std::unique_ptr<MeasureNotator>> notators(tracks_.size());
    std::vector<std::unique_ptr<NoteQueue>> queues(tracks_.size());
    for (const std::size_t i : worked_) {
        notators[i] = std::make_unique<MeasureNotator>();
        queues[i] = std::make_unique<NoteQueue>();
        notators[i]->bind(meter, keys_, tracks_[i], *queues[i], numberedTies_);
        // M-Tx may write a long measure as several bars, and a staff may change clef at a cut place.
        notators[i]->findCuts = mtxMode_ || clefTurns_[i];
        notators[i]->mtxText = mtxMode_;
        notators[i]->tokens.bassClef = bassClef_[i];
        notators[i]->sharesStaff = paired_[i];
        notators[i]->keepReadableSyncopations(readableSyncopations_);  // e8 e4 e8 as a tune is read
    }
    std::vector<TrackJobs::Outcome> outcomes = jobs_.run(
        worked_.size(), [&](std::size_t k) { return tracks_[worked_[k]].noteCount; },
        [&](std::size_t k) {
            const std::size_t i = worked_[k];
            const Status result = into[i].segmentAndBuild(*notators[i], first, last);
            notators[i].reset();
            queues[i].reset();
            return result;
        });
    writer.shareStaffAccidentals(into);
    return outcomes;
}

Status TrackSegmentation::segment(ScoreWriter& writer, MeterMap& meter, std::int32_t first, std::int32_t last,
                                  std::ostream& console, std::int32_t& lastTrackWithNotes) {
    bassClef_ = plan_.bassClefTracks();
    paired_ = plan_.pairedTracks();
    clefTurns_ = plan_.clefTurnTracks();
    const std::vector<TrackJobs::Outcome> outcomes = run(writer, meter, texts_, first, last);
    for (std::size_t i = 0, k = 0; i < tracks_.size(); ++i) {
        const NoteTrack& track = tracks_[i];
        Status status = NO_ERROR;
        if (track.noteCount != 0) {
            const TrackJobs::Outcome& outcome = outcomes[k++];
            if (outcome.outOfMemory) return OUT_OF_MEMORY;
            status = outcome.status;
        }
        print(console, "Importing track %02d (%d)... ", static_cast<int>(i), status);
        if (status != NO_ERROR) return status;
        print(console, "... ok ...");
        if (track.noteCount != 0) {
            print(console, "%s ", track.trackName.c_str());
            if (track.shareMark < 0) print(console, "(share) ");
            if (track.shareMark > 0) print(console, "(share, polyphonic) ");
            if (track.arpeggioMode != 0) print(console, "(guitar arpeggio mode) ");
            print(console, "\n");
            lastTrackWithNotes = static_cast<std::int32_t>(i);
        } else {
            print(console, "(no note: omit PMX output)\n");
        }
    }
    return NO_ERROR;
}

// M-Tx reads lines of 255 characters: a measure with a longer line is
// written as several bars.
void TrackSegmentation::segmentBars(ScoreWriter& writer, MeterMap& meter, std::int32_t first, std::int32_t last,
                                    std::int32_t lastTrackWithNotes) {
    if (!writer.planMtxBars(first, last, lastTrackWithNotes)) return;
    std::vector<std::int32_t> firstBarOf;
    if (!barMeter(meter, writer.barredMeasures(), last, barredMeter_, firstBarOf)) return;
    // The first segmentation's texts are done with once the bars are planned.
    std::vector<MeasureTexts>().swap(texts_);
    bool done = false;
    std::vector<ScoreWriter::BarredMeasure> bars = writer.barredMeasures();
    for (int round = 0; round < BAR_ROUNDS; ++round) {
        if (round > 0 && (!writer.splitOverlongBars(first, lastTrackWithNotes, bars) ||
                          !barMeter(meter, bars, last, barredMeter_, firstBarOf)))
            break;
        std::vector<MeasureTexts> made(tracks_.size());
        const std::vector<TrackJobs::Outcome> again =
            run(writer, barredMeter_, made, firstBarOf[static_cast<std::size_t>(first)],
                firstBarOf[static_cast<std::size_t>(last) + 1] - 1);
        const bool segmented =
            std::none_of(again.begin(), again.end(), [](const TrackJobs::Outcome& o) { return o.failed(); });
        if (!segmented) break;
        barredTexts_.swap(made);
        writer.useBars(bars);
        writer.useBarredTexts(barredTexts_, firstBarOf);
        done = true;
    }
    // Else the writer holds the texts of the last segmentation made. Where
    // the bars do not segment, the measures as they are, once more (as they
    // did the first time).
    if (!done) {
        std::vector<MeasureTexts>().swap(barredTexts_);
        texts_.resize(tracks_.size());
        run(writer, meter, texts_, first, last);
        writer.useBarredTexts(texts_, {});
    }
}

bool TrackSegmentation::barMeter(MeterMap& meter, const std::vector<ScoreWriter::BarredMeasure>& barred,
                                 std::int32_t last, MeterMap& result, std::vector<std::int32_t>& firstBarOf) {
    const std::vector<MeterChange>& entries = meter.entries();
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::int32_t tick = entries[i].tick;
        const bool ordered = i == 1 ? tick >= entries[0].tick : tick > entries[i - 1].tick;
        if (!ordered || meter.tickAt(meter.measureAt(tick), 1, 0) != tick) return false;
    }
    struct Entry {
        std::int32_t tick;
        std::int32_t numerator;
        std::int32_t denominator;
    };
    std::vector<Entry> changes;
    for (std::size_t i = 1; i < entries.size(); ++i)
        changes.push_back(Entry{entries[i].tick, entries[i].numerator, entries[i].denominator});
    for (const ScoreWriter::BarredMeasure& b : barred) {
        std::int32_t tick = meter.tickAt(b.measure, 1, 0);
        for (const BarSplit::Bar& bar : b.bars) {
            changes.push_back(Entry{tick, bar.numerator, bar.denominator});
            tick = meter.tickAt(b.measure, 1, 0) + bar.endTick;
        }
        // The measure after it in its own meter again, unless a change of the file stands there.
        changes.push_back(Entry{tick, meter.numeratorAt(tick), meter.denominatorAt(tick)});
    }
    // By tick; at one tick the last entry made counts, that is a bar's over the measure's own meter.
    std::stable_sort(changes.begin(), changes.end(), [](const Entry& a, const Entry& b) { return a.tick < b.tick; });
    result.reset();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i + 1 < changes.size() && changes[i + 1].tick == changes[i].tick) continue;
        std::int32_t exponent = 0;
        while (exponent < 30 && (std::int32_t{1} << exponent) < changes[i].denominator) ++exponent;
        if ((std::int32_t{1} << exponent) != changes[i].denominator) return false;
        result.append(changes[i].tick, changes[i].numerator, exponent);
    }
    firstBarOf.assign(static_cast<std::size_t>(last) + 2, 0);
    std::size_t next = 0;
    std::int32_t bar = 1;
    for (std::int32_t m = 1; m <= last + 1; ++m) {
        firstBarOf[static_cast<std::size_t>(m)] = bar;
        std::int32_t bars = 1;
        if (next < barred.size() && barred[next].measure == m)
            bars = static_cast<std::int32_t>(barred[next++].bars.size());
        bar += bars;
    }
    // The new map must agree: every measure begins where its first bar does.
    for (std::int32_t m = 1; m <= last + 1; ++m)
        if (result.tickAt(firstBarOf[static_cast<std::size_t>(m)], 1, 0) != meter.tickAt(m, 1, 0)) return false;
    return true;
}

}  // namespace stavix
