#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Status.h"
#include "smf/TimeScale.h"

namespace stavix {

class NoteTrack;
class TrackBuffer;

/**
 * The tracks of a score to print, made from the file's tracks: a track that
 * plays on several channels (the one track of a format-0 file above all)
 * becomes one track per channel, drum tracks are left out unless kept, and
 * the title and every staff get a name that says what they are.
 */
class ScoreTracks {
public:
    /** Channel 10 as musicians count, where General MIDI plays its drum kits. */
    static constexpr std::int32_t DRUM_CHANNEL = 9;

    /** Where a track of the score comes from. */
    struct Origin {
        std::int32_t fileTrack = 0;
        std::int32_t channel = -1;  // -1: the file's track as it is, on every channel
    };

    /**
     * Puts the tracks of the score in place of `tracks`, which the file's
     * track chunks `buffers` gave: first the conductor track, without notes and
     * named after the piece, then the tracks with notes of every file track in
     * order, one per channel where a track holds notes on several (track 0's
     * notes always on tracks of their own), and the file's tracks without notes.
     * Reports the tracks made and those left out on the console. Stops with
     * SMF_CONDUCTOR_ONLY when no track with notes is left, and with the status
     * of a walk that fails (the first walks over every track come before any
     * change, so a damaged track leaves `tracks` as they were).
     */
    [[nodiscard]] Status prepare(std::span<TrackBuffer> buffers, TimeScale scale, bool keepDrums,
                                 const std::string& stem, std::vector<NoteTrack>& tracks, std::ostream& console);

    /** Where each track of the score comes from, by index. */
    [[nodiscard]] const std::vector<Origin>& origins() const { return origins_; }
    /** The file tracks and channels of the drum tracks left out, with the name each would have had. */
    struct LeftOut {
        Origin origin;
        std::string name;
    };
    [[nodiscard]] const std::vector<LeftOut>& leftOut() const { return leftOut_; }

    /** The General MIDI instrument of a program (0 to 127); empty for any other number. */
    [[nodiscard]] static std::string_view programName(std::int32_t program);

private:
    std::vector<Origin> origins_;
    std::vector<LeftOut> leftOut_;
};

}  // namespace stavix
