#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "base/Status.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "smf/SmfReader.h"
#include "smf/TimeScale.h"
#include "smf/TrackBuffer.h"
#include "track/NoteTrack.h"

namespace stavix {

class TrackJobs;

/**
 * The MIDI file as the run reads it: its header, its track chunks, the
 * conductor maps of track 0 and every track's notes.
 */
class MidiInput {
public:
    /** Opens the file and checks its header. */
    [[nodiscard]] Status open(const std::string& name) { return reader_.open(name); }
    [[nodiscard]] std::int32_t format() const { return reader_.format; }
    [[nodiscard]] std::int32_t trackCount() const { return reader_.trackCount; }
    [[nodiscard]] TimeScale scale() const { return reader_.timeScale; }

    /**
     * Reads every track chunk, then the meter and the key signatures of the
     * conductor track and every track's notes, each track from its own chunk
     * and so side by side on `jobs`, reported on the console in order up to
     * the first that fails. Stops with SMF_CONDUCTOR_ONLY where no track
     * holds a note: a score without a staff is unreadable to the typesetters.
     */
    [[nodiscard]] Status read(const TrackJobs& jobs, std::ostream& console);

    [[nodiscard]] MeterMap& meter() { return meter_; }
    [[nodiscard]] KeyMap& keys() { return keys_; }
    [[nodiscard]] std::vector<NoteTrack>& tracks() { return tracks_; }
    [[nodiscard]] std::span<TrackBuffer> chunks() { return buffers_; }
    /** Lets go of the track chunks, once the note lists hold all that is needed of them. */
    void releaseChunks() { buffers_ = {}; }

private:
    SmfReader reader_;
    MeterMap meter_;
    KeyMap keys_;
    std::vector<TrackBuffer> buffers_;
    std::vector<NoteTrack> tracks_;
};

}  // namespace stavix
