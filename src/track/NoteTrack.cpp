/*
 * Collects one track's notes and derives the facts kept beside them. Reading hands this object to
 * the track walker as its event sink: note-ons append notes and enter them in a table of open
 * ones, and note-offs look there for the note to close. The count, mean key offset, name and share
 * mark are settled once the events are in. Later stages can swap the note list, with or without
 * recomputing its facts.
 */
#include "track/NoteTrack.h"

#include <algorithm>

#include "base/IntMath.h"
#include "smf/TrackBuffer.h"

namespace stavix {

std::vector<std::size_t> chordStarts(std::span<const NoteEvent> notes) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (i == 0 || notes[i].startTick != notes[i - 1].startTick) starts.push_back(i);
    // The closing entry lets a caller take chord c as starts[c] up to starts[c + 1]: ticks 0, 0,
    // 480 give 0, 2, 3. An empty list gives a single 0, so no chords.
    starts.push_back(notes.size());
    return starts;
}

Status NoteTrack::readFromTrack(TimeScale scale, TrackBuffer& buffer) {
    return readFromTrack(scale, buffer, ALL_CHANNELS);
}

Status NoteTrack::readFromTrack(TimeScale scale, TrackBuffer& buffer, std::uint32_t channels) {
    // Set before the walk, because the event handlers test each channel against it.
    channels_ = channels;
    return walkTrack(buffer, scale, *this);
}

void NoteTrack::rename(std::string name) {
    trackName = std::move(name);
    // markShare leaves the mark alone when the name holds neither sign, so the old one is cleared
    // first.
    shareMark = 0;
    markShare();
}

void NoteTrack::reset() {
    notes_.clear();
    cursor_ = 0;
    noteCount = 0;
    openCount_ = 0;
}

void NoteTrack::adoptNotes(std::vector<NoteEvent> notes) {
    std::int64_t keySum = 0;
    for (const NoteEvent& note : notes) keySum += note.keyNumber - 64;
    setNoteFacts(static_cast<std::int64_t>(notes.size()), keySum);
    replaceNotes(std::move(notes));
}

// The note count and the mean key offset (from key 64) of `count` notes whose offsets add up to `keySum`.
void NoteTrack::setNoteFacts(std::int64_t count, std::int64_t keySum) {
    noteCount = clamp32(count);
    // Keys 60 and 72 have offsets -4 and 8, a mean of 2.
    meanKeyOffset = count == 0 ? 0 : clamp32(quot(keySum, count));
}

// The table stores indices, which stay valid when notes_ reallocates.
void NoteTrack::openNote(std::int32_t tick, std::int32_t key) {
    notes_.push_back(NoteEvent{tick, key, 0});
    noteCount = static_cast<std::int32_t>(std::min<std::size_t>(notes_.size(), TICK_MAX));
    // With every slot of the table in use, the note is kept but nothing can close it.
    if (openCount_ < MAX_OPEN_NOTES) openNotes_[static_cast<std::size_t>(openCount_++)] = notes_.size() - 1;
}

// Searches from the oldest open note: with key 60 opened at 0 and 10, a close at 20 ends the
// first. A key with no open note changes nothing.
void NoteTrack::closeNote(std::int32_t tick, std::int32_t key) {
    for (std::int32_t i = 0; i < openCount_; ++i) {
        NoteEvent& note = notes_[openNotes_[static_cast<std::size_t>(i)]];
        if (note.keyNumber != key) continue;
        // Unsigned subtraction wraps where a signed one could overflow.
        note.lengthTicks = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) -
                                                     static_cast<std::uint32_t>(note.startTick));
        note.closed = true;
        // Shifting the rest down, rather than swapping in the last, keeps the table in opening
        // order.
        std::copy(openNotes_.begin() + i + 1, openNotes_.begin() + openCount_, openNotes_.begin() + i);
        --openCount_;
        return;
    }
}

void NoteTrack::onBegin() {
    reset();
    opened_ = 0;
    keySum_ = 0;
    firstName_.reset();
}

void NoteTrack::onNoteOff(std::int32_t tick, std::int32_t key, std::int32_t) {
    if (takesChannel()) closeNote(tick, key);
}

void NoteTrack::onNoteOn(std::int32_t tick, std::int32_t key, std::int32_t velocity) {
    if (!takesChannel()) return;
    // In MIDI a note-on with velocity 0 is a note-off.
    if (velocity == 0) {
        closeNote(tick, key);
        return;
    }
    openNote(tick, key);
    ++opened_;
    keySum_ += key - 64;
}

// Chromatic percussion, guitars, ethnic and percussive programs are written as arpeggios.
void NoteTrack::onProgramChange(std::int32_t, std::int32_t program) {
    if (!takesChannel()) return;
    arpeggioMode = (program >= 8 && program <= 15) || (program >= 24 && program <= 31) ||
                           (program >= 104 && program <= 119)
                       ? 1
                       : 0;
}

bool NoteTrack::onMetaEvent(std::int32_t, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) {
    if (type != 0x03) return false;
    if (firstName_) {
        // The first name stands, even an empty one; later ones are still skipped so that reading
        // resumes after them.
        buffer.skip(length);
        return true;
    }
    const std::vector<std::uint8_t> bytes = buffer.readBytes(length);
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    firstName_.emplace(bytes.begin(), end);
    return true;
}

void NoteTrack::onFinish() {
    trackName = firstName_ ? *firstName_ : std::string("(noname)");
    rewind();
    setNoteFacts(opened_, keySum_);
    markShare();
}

// "+" marks a polyphonic share of a staff, "*" a plain one; "+" wins over "*".
void NoteTrack::markShare() {
    if (trackName.find('+') != std::string::npos) {
        shareMark = 1;
    } else if (trackName.find('*') != std::string::npos) {
        shareMark = -1;
    }
}

}  // namespace stavix
