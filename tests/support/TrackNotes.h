#pragma once

// Note lists of a track as the tests write them: (start, key, length), with
// OPEN for a note that no event closes, made into a NoteTrack through its
// note-on and note-off events and read back.

#include <cstdint>
#include <ostream>
#include <vector>

#include "smf/TimeScale.h"
#include "smf/TrackBuffer.h"
#include "track/NoteTrack.h"

namespace stavix::test {

inline constexpr std::int32_t OPEN = -1;  // a note that no event closes

struct Note {
    std::int32_t start;
    std::int32_t key;
    std::int32_t length;  // OPEN: never closed

    bool operator==(const Note&) const = default;
};

inline void PrintTo(const Note& n, std::ostream* out) {
    *out << "(" << n.start << ", " << n.key << ", " << n.length << ")";
}

/** The notes as the track reads them: note-ons and note-offs in time order. */
NoteTrack trackOf(const std::vector<Note>& notes);

/** The notes of a track, as the tests write them. */
std::vector<Note> notesOf(const NoteTrack& track);

class TrackBuilder;

/**
 * The chunks of a file's tracks and every track's notes read from its own
 * chunk, as the driver reads them; false where a chunk cannot be taken or read.
 */
bool readChunks(const std::vector<TrackBuilder>& file, TimeScale scale, std::vector<TrackBuffer>& buffers,
                std::vector<NoteTrack>& tracks);

}  // namespace stavix::test
