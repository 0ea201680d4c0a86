/*
 * Loads the track chunks one after another, takes the conductor maps from track 0 and then parses
 * the tracks' notes side by side, reporting the results in track order.
 */
#include "cli/MidiInput.h"

#include <algorithm>
#include <ostream>

#include "base/Format.h"
#include "cli/TrackJobs.h"

namespace stavix {

Status MidiInput::read(const TrackJobs& jobs, std::ostream& console) {
    // A negative count would become a huge size, so it is taken as 0.
    const auto count = static_cast<std::size_t>(std::max(reader_.trackCount, 0));
    if (count == 0) return SMF_CONDUCTOR_ONLY;
    // Both lists get their full length before the jobs start, since each job writes the element at
    // its own index.
    buffers_ = std::vector<TrackBuffer>(count);
    tracks_ = std::vector<NoteTrack>(count);
    for (TrackBuffer& buffer : buffers_) {
        const Status status = reader_.readTrack(buffer);
        if (status != NO_ERROR) return status;
    }
    print(console, "Reading conductor track %d (meter)...\n", 0);
    Status status = meter_.readFromTrack(reader_.timeScale, buffers_[0]);
    if (status != NO_ERROR) return status;
    print(console, "Reading conductor track %d (key)...\n", 0);
    status = keys_.readFromTrack(reader_.timeScale, buffers_[0]);
    if (status != NO_ERROR) return status;
    const std::vector<TrackJobs::Outcome> reading = jobs.run(
        count, [&](std::size_t i) { return static_cast<std::int64_t>(buffers_[i].size()); },
        [&](std::size_t i) { return tracks_[i].readFromTrack(reader_.timeScale, buffers_[i]); });
    // The line is begun before the outcome is checked, so a failing track's line stays without a
    // count. Returning there also keeps later tracks that were not started, whose outcome reads
    // NO_ERROR, from being reported.
    for (std::size_t i = 0; i < count; ++i) {
        print(console, "Reading track %02d... ", static_cast<int>(i));
        if (reading[i].outOfMemory) return OUT_OF_MEMORY;
        if (reading[i].status != NO_ERROR) return reading[i].status;
        print(console, "%d note events found.\n", tracks_[i].noteCount);
    }
    const bool anyNotes =
        std::any_of(tracks_.begin(), tracks_.end(), [](const NoteTrack& track) { return track.noteCount != 0; });
    return anyNotes ? NO_ERROR : SMF_CONDUCTOR_ONLY;
}

}  // namespace stavix
