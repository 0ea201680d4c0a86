#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Status.h"
#include "smf/TimeScale.h"
#include "smf/TrackEventSink.h"

namespace stavix {

class TrackBuffer;

/**
 * What one track holds per MIDI channel: the notes, the first program and
 * the first name tied to the channel by a channel prefix, beside the names
 * and texts that no prefix ties to a channel.
 */
class ChannelSurvey : private TrackEventSink {
public:
    static constexpr std::int32_t CHANNELS = 16;

    struct Channel {
        std::int32_t noteCount = 0;       // note-ons with a velocity above 0
        std::int32_t program = -1;        // the program at the first note, else the first one after it, or -1
        std::optional<std::string> name;  // the first track or instrument name under its prefix
    };

    [[nodiscard]] Status readFromTrack(TimeScale scale, TrackBuffer& buffer);

    [[nodiscard]] std::int32_t channelsWithNotes() const;

    std::array<Channel, CHANNELS> channels{};
    std::optional<std::string> trackName;       // the first track name outside any prefix
    std::optional<std::string> instrumentName;  // the first instrument name outside any prefix
    std::optional<std::string> firstText;       // the first copyright notice or text, with the text it labels
    std::optional<std::string> karaokeTitle;    // a karaoke file's first "@T" line, without the "@T"

    /**
     * A name or text as it may stand on a line of the score: up to its first
     * zero byte, control characters as blanks, without blanks around it;
     * none when nothing is left.
     */
    [[nodiscard]] static std::optional<std::string> cleanText(const std::vector<std::uint8_t>& bytes);

private:
    std::int32_t prefix_ = -1;  // the channel that the last channel prefix ties meta events to, or -1
    bool labelOpen_ = false;    // the first text is a label that waits for its text
    bool karaoke_ = false;      // an "@" header line was read: the texts are a karaoke file's words

    void onBegin() override;
    void onNoteOff(std::int32_t tick, std::int32_t key, std::int32_t velocity) override;
    void onNoteOn(std::int32_t tick, std::int32_t key, std::int32_t velocity) override;
    void onProgramChange(std::int32_t tick, std::int32_t program) override;
    bool onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) override;
};

}  // namespace stavix
