#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "smf/TimeScale.h"
#include "smf/TrackEventSink.h"

namespace stavix {

class TrackBuffer;

/** One note: its note-on tick, key and the distance to the event that closed it. */
struct NoteEvent {
    std::int32_t startTick = 0;
    std::int32_t keyNumber = 0;
    std::int32_t lengthTicks = 0;
    bool closed = false;  // whether an event closed it; a note never closed keeps length 0
};

/**
 * A measure of a staff written an octave off its sound under an octave line:
 * `octaves` +1 where the notes sound an octave above the written ones (8va),
 * −1 where they sound below (8va bassa), 0 where the measure has no line;
 * and the staff steps of its lowest and highest written note, held ones
 * included, which place the line clear of them.
 */
struct OctaveLine {
    std::int8_t octaves = 0;
    std::int16_t lowStep = 0;
    std::int16_t highStep = 0;
};

/**
 * Where each run of notes that start together (a chord, or a single note)
 * begins in a list in start order, and the list's size after the last.
 */
std::vector<std::size_t> chordStarts(std::span<const NoteEvent> notes);

/**
 * The notes of one track, paired first in first out across channels, with the
 * facts the score needs: name, share mark, mean key offset, arpeggio mode, end.
 */
class NoteTrack : private TrackEventSink {
public:
    static constexpr std::int32_t MAX_OPEN_NOTES = 256;

    /** Every channel of the track, as the default conversion reads it. */
    static constexpr std::uint32_t ALL_CHANNELS = 0xFFFF;

    [[nodiscard]] Status readFromTrack(TimeScale scale, TrackBuffer& buffer);
    /**
     * Reads only the notes and program changes of the channels whose bits are
     * set in `channels` (bit c for channel c, 0 to 15); with no bit set, the
     * track's facts without any note.
     */
    [[nodiscard]] Status readFromTrack(TimeScale scale, TrackBuffer& buffer, std::uint32_t channels);
    /** Gives the track another name; the share mark follows the new name. */
    void rename(std::string name);
    void reset();
    void openNote(std::int32_t tick, std::int32_t key);
    void closeNote(std::int32_t tick, std::int32_t key);

    void rewind() { cursor_ = 0; }
    [[nodiscard]] const NoteEvent* current() const { return cursor_ < notes_.size() ? &notes_[cursor_] : nullptr; }
    const NoteEvent* advance() {
        if (cursor_ < notes_.size()) ++cursor_;
        return current();
    }

    [[nodiscard]] const std::vector<NoteEvent>& notes() const { return notes_; }
    /**
     * Puts another list in place of the notes read (in nondecreasing start
     * order) and rewinds; the facts, the note count among them, stay as read.
     */
    void replaceNotes(std::vector<NoteEvent> notes) {
        notes_ = std::move(notes);
        rewind();
    }
    /** Puts another list in place of the notes (in nondecreasing start order), with its note count and mean key offset. */
    void adoptNotes(std::vector<NoteEvent> notes);

    std::int32_t noteCount = 0;
    std::string trackName;
    std::int32_t endTick = 0;
    std::int32_t meanKeyOffset = 0;
    std::int32_t shareMark = 0;
    std::int32_t arpeggioMode = 0;
    // Set by the score stages only: the clef letter of the track's staff (0:
    // from the mean key offset), and whether the next track's staff belongs
    // to the same instrument (a keyboard's left hand below its right).
    char staffClef = 0;
    bool bracedWithNext = false;
    // Set by the octave lines of the score only: the line of each measure
    // (by measure number; empty where the staff has none, and the notes then
    // stand as they sound), and the number MusiXTeX knows the staff's lines by.
    std::vector<OctaveLine> octaveLines;
    std::int32_t octaveLineNumber = 0;

private:
    std::vector<NoteEvent> notes_;
    std::size_t cursor_ = 0;
    std::uint32_t channels_ = ALL_CHANNELS;
    std::array<std::size_t, MAX_OPEN_NOTES> openNotes_{};
    std::int32_t openCount_ = 0;
    std::optional<std::string> firstName_;
    std::int64_t opened_ = 0;
    std::int64_t keySum_ = 0;

    void onBegin() override;
    void onNoteOff(std::int32_t tick, std::int32_t key, std::int32_t velocity) override;
    void onNoteOn(std::int32_t tick, std::int32_t key, std::int32_t velocity) override;
    void onProgramChange(std::int32_t tick, std::int32_t program) override;
    bool onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) override;
    void onEndOfTrack(std::int32_t tick) override { endTick = tick; }
    void onFinish() override;
    [[nodiscard]] bool takesChannel() const { return ((channels_ >> channel()) & 1U) != 0; }
    void markShare();
    void setNoteFacts(std::int64_t count, std::int64_t keySum);
};

}  // namespace stavix
