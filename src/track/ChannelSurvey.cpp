/*
 * Gathers what one track says about its channels in a single walk, whose hooks run in file order.
 * onBegin clears the results, so one object can read track after track. Notes and programs go to
 * the walk's current channel, while a channel prefix is remembered in prefix_ to direct the names
 * that follow it. Names and titles keep the first value found.
 */
#include "track/ChannelSurvey.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "smf/TrackBuffer.h"

namespace stavix {

namespace {

constexpr std::int32_t TEXT = 0x01;
constexpr std::int32_t COPYRIGHT = 0x02;
constexpr std::int32_t TRACK_NAME = 0x03;
constexpr std::int32_t INSTRUMENT_NAME = 0x04;
constexpr std::int32_t CHANNEL_PREFIX = 0x20;

}  // namespace

Status ChannelSurvey::readFromTrack(TimeScale scale, TrackBuffer& buffer) { return walkTrack(buffer, scale, *this); }

std::int32_t ChannelSurvey::channelsWithNotes() const {
    return static_cast<std::int32_t>(
        std::count_if(channels.begin(), channels.end(), [](const Channel& c) { return c.noteCount > 0; }));
}

std::optional<std::string> ChannelSurvey::cleanText(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void ChannelSurvey::onBegin() {
    channels = {};
    trackName.reset();
    instrumentName.reset();
    firstText.reset();
    karaokeTitle.reset();
    karaoke_ = false;
    labelOpen_ = false;
    prefix_ = -1;
}

// A channel prefix holds until the next channel message.
void ChannelSurvey::onNoteOff(std::int32_t, std::int32_t, std::int32_t) { prefix_ = -1; }

void ChannelSurvey::onNoteOn(std::int32_t, std::int32_t, std::int32_t velocity) {
    prefix_ = -1;
    Channel& c = channels[static_cast<std::size_t>(channel())];
    // A note-on with velocity 0 is a note-off in MIDI, so it ends the prefix but is not counted.
    if (velocity > 0 && c.noteCount < std::numeric_limits<std::int32_t>::max()) ++c.noteCount;
}

void ChannelSurvey::onProgramChange(std::int32_t, std::int32_t program) {
    prefix_ = -1;
    Channel& c = channels[static_cast<std::size_t>(channel())];
    // Programs 5 and 9 before the first note leave 9, and a later 12 is ignored; with no program
    // before the note, the first one after it stays.
    if (c.noteCount == 0 || c.program < 0) c.program = program;
}

bool ChannelSurvey::onMetaEvent(std::int32_t, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) {
    if (type == CHANNEL_PREFIX) {
        // An empty body must leave here, or length - 1 would wrap round to a huge skip.
        if (length == 0) return false;
        const std::int32_t c = buffer.readByte();
        buffer.skip(length - 1);
        prefix_ = c < CHANNELS ? c : -1;
        return true;
    }
    if (type != TEXT && type != COPYRIGHT && type != TRACK_NAME && type != INSTRUMENT_NAME) return false;
    // This consumes the body, so the paths below return true even when the text is dropped; false
    // would make the walk skip the length again.
    const std::optional<std::string> text = cleanText(buffer.readBytes(length));
    if (!text) return true;
    if (type == TEXT && (karaoke_ || text->front() == '@')) {
        // A karaoke file: "@" header lines ("@T" the title, "@K", "@V", "@L", "@I" the others),
        // then the words, which name nothing.
        karaoke_ = true;
        if (!karaokeTitle && text->size() > 2 && text->compare(0, 2, "@T") == 0) {
            const std::optional<std::string> title = cleanText(std::vector<std::uint8_t>(text->begin() + 2, text->end()));
            if (title) karaokeTitle = title;
        }
    } else if (type == TEXT || type == COPYRIGHT) {
        // A text that ends in a colon labels the next ("creator:", then the program that wrote the file).
        if (!firstText) {
            // "creator:" and then "abc" become "creator: abc"; one text is joined at most, even if
            // it ends in a colon too.
            firstText = text;
            labelOpen_ = text->back() == ':';
        } else if (labelOpen_) {
            *firstText += ' ' + *text;
            labelOpen_ = false;
        }
    } else if (prefix_ >= 0) {
        // Track and instrument names share this one slot, and the prefix stays in force after it
        // is filled.
        std::optional<std::string>& name = channels[static_cast<std::size_t>(prefix_)].name;
        if (!name) name = text;
    } else if (type == TRACK_NAME) {
        if (!trackName) trackName = text;
    } else if (!instrumentName) {
        instrumentName = text;
    }
    return true;
}

}  // namespace stavix
