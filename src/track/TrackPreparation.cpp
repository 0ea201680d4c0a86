#include "track/TrackPreparation.h"

#include <utility>

#include "base/Format.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "smf/TrackBuffer.h"
#include "track/HandSplit.h"
#include "track/NoteTrack.h"
#include "track/OverlapTrimmer.h"
#include "track/OctaveLines.h"
#include "track/StaffClef.h"
#include "track/SwingFeel.h"
#include "track/VoiceSplit.h"

namespace stavix {

Status TrackPreparation::run(std::span<TrackBuffer> buffers, TimeScale scale, const std::string& stem, MeterMap& meter,
                             KeyMap& keys, std::vector<NoteTrack>& tracks, std::ostream& console) {
    fileTrackOf_.clear();
    swung_ = false;
    if (stages_.trackKeys && keys.entryCount() == 1) {
        const Status status = adoptTrackKeys(buffers, scale, tracks, keys);
        if (status != NO_ERROR) return status;
    }
    if (stages_.score) {
        const Status status = scoreTracks_.prepare(buffers, scale, stages_.drums, stem, tracks, console);
        if (status != NO_ERROR) return status;
    }
    if (stages_.swing) swing(meter, tracks, console);
    if (stages_.quantize) quantize(meter, keys, tracks);
    if (stages_.trimOverlaps) trimOverlaps(tracks);
    if (stages_.score) {
        prepareStaves(meter, tracks);
    } else if (stages_.voices) {
        VoiceSplit::splitTracks(tracks, meter, {}, false);
    }
    return NO_ERROR;
}

// A conductor track without key signatures leaves the map its permanent C
// major alone: the first track with notes that holds a key signature gives
// the keys of the piece.
Status TrackPreparation::adoptTrackKeys(std::span<TrackBuffer> buffers, TimeScale scale,
                                        std::span<const NoteTrack> tracks, KeyMap& keys) {
    for (std::size_t i = 1; i < tracks.size() && i < buffers.size(); ++i) {
        if (tracks[i].noteCount == 0) continue;
        KeyMap staffKeys;
        const Status status = staffKeys.readFromTrack(scale, buffers[i]);
        if (status != NO_ERROR) return status;
        if (staffKeys.entryCount() > 1) {
            keys = std::move(staffKeys);
            break;
        }
    }
    return NO_ERROR;
}

void TrackPreparation::quantize(MeterMap& meter, KeyMap& keys, std::vector<NoteTrack>& tracks) const {
    const Quantizer quantizer(*stages_.quantize);
    quantizer.quantizeMeter(meter);
    quantizer.quantizeKeys(keys, meter);
    quantizer.quantizeTracks(tracks, meter);
}

void TrackPreparation::trimOverlaps(std::vector<NoteTrack>& tracks) const {
    OverlapTrimmer(stages_.quantize.value_or(std::vector<QuantizeGrid>{})).trimTracks(tracks);
}

// Swung eighths are read straight before the notes move onto the grid.
void TrackPreparation::swing(const MeterMap& meter, std::vector<NoteTrack>& tracks, std::ostream& console) {
    swung_ = SwingFeel::swings(tracks, meter);
    if (!swung_) return;
    for (NoteTrack& track : tracks) SwingFeel::straighten(track, meter);
    print(console, "Swung eighths written straight, marked \"%s\".\n", SwingFeel::MARK);
}

// A drum track keeps its one staff, without octave lines or a second voice;
// every other track of the score follows its file track through the splits.
void TrackPreparation::prepareStaves(MeterMap& meter, std::vector<NoteTrack>& tracks) {
    const std::vector<ScoreTracks::Origin>& origins = scoreTracks_.origins();
    std::vector<bool> drums(tracks.size(), false);
    for (std::size_t i = 0; i < origins.size() && i < drums.size(); ++i)
        drums[i] = origins[i].channel == ScoreTracks::DRUM_CHANNEL;
    std::vector<std::size_t> from;
    HandSplit::splitTracks(tracks, drums, &from);
    StaffClef::assign(tracks);
    // The drum staves after the hand split (the octave lines keep the tracks as they are).
    std::vector<bool> drumStaves(tracks.size(), false);
    for (std::size_t t = 0; t < from.size() && t < drumStaves.size(); ++t)
        drumStaves[t] = from[t] < drums.size() && drums[from[t]];
    // Octave lines in PMX only: M-Tx's bars may break inside a measure.
    if (!stages_.mtx) OctaveLines::assign(tracks, meter, drumStaves);
    // PMX writes two voices on a keyboard's staves too.
    if (stages_.voices) VoiceSplit::splitTracks(tracks, meter, drumStaves, !stages_.mtx, &from);
    for (const std::size_t k : from) fileTrackOf_.push_back(k < origins.size() ? origins[k].fileTrack : -1);
}

}  // namespace stavix
