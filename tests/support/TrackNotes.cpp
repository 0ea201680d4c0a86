/*
 * Turns lists of notes into tracks and back, so that tests can compare plain values. A list goes
 * in as note-on and note-off events, which the track pairs up itself, and a note left open comes
 * back with length OPEN. Whole files are read track by track.
 */
#include "support/TrackNotes.h"

#include <algorithm>

#include "support/SmfBuilder.h"

namespace stavix::test {

NoteTrack trackOf(const std::vector<Note>& notes) {
    // At one tick: note-offs, note-ons, then the note-offs of notes of length 0.
    struct Event {
        std::int32_t tick;
        int rank;
        std::int32_t key;
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
        events.push_back({n.start, 1, n.key});
        if (n.length != OPEN) events.push_back({n.start + n.length, n.length == 0 ? 2 : 0, n.key});
    }
    // With (0, 60, 960) and (960, 60, 0), tick 960 gives off, on, off, so the first note ends
    // before its key opens again. The stable sort keeps a chord in list order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank;
    });
    NoteTrack track;
    for (const Event& e : events) {
        if (e.rank == 1) {
            track.openNote(e.tick, e.key);
        } else {
            track.closeNote(e.tick, e.key);
        }
    }
    return track;
}

std::vector<Note> notesOf(const NoteTrack& track) {
    std::vector<Note> notes;
    for (const NoteEvent& e : track.notes()) notes.push_back({e.startTick, e.keyNumber, e.closed ? e.lengthTicks : OPEN});
    return notes;
}

bool readChunks(const std::vector<TrackBuilder>& file, TimeScale scale, std::vector<TrackBuffer>& buffers,
                std::vector<NoteTrack>& tracks) {
    buffers = std::vector<TrackBuffer>(file.size());
    tracks = std::vector<NoteTrack>(file.size());
    bool read = true;
    for (std::size_t i = 0; i < file.size(); ++i) {
        // The call stands before && so that one failed chunk does not stop the later ones from
        // being read.
        read = buffers[i].assign(file[i].body()) && read;
        read = tracks[i].readFromTrack(scale, buffers[i]) == NO_ERROR && read;
    }
    return read;
}

}  // namespace stavix::test
