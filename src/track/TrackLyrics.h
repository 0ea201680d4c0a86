#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Status.h"
#include "smf/TimeScale.h"
#include "smf/TrackEventSink.h"

namespace stavix {

class TrackBuffer;

/** One syllable of sung text: where it is sung, its letters, and how it joins its neighbours. */
struct Syllable {
    std::int32_t tick = 0;
    std::string text;            // the letters as written under the note (nothing that TeX reads as a command)
    bool beginsWord = true;      // a word starts with it
    bool continuesWord = false;  // the next syllable belongs to the same word
};

/**
 * The sung text of one track: its lyric events (meta type 5) or, in a
 * karaoke file, its text events after the "@" header lines, as syllables.
 *
 * The events read as one running text: a syllable that begins with a blank
 * or with a line mark ("/" or "\") begins a word, one that ends with a blank
 * ends it, and one that ends with a hyphen continues it; other neighbours
 * join (karaoke files break words wherever a syllable ends). A track whose
 * lyric events hold no blank or hyphen at all has one word per event, as
 * engravers write them. In a karaoke track the words begin with the first
 * text event after its last "@" line that begins with a line mark; a track
 * without one holds no words (only notes on what it is).
 */
class TrackLyrics : private TrackEventSink {
public:
    [[nodiscard]] Status readFromTrack(TimeScale scale, TrackBuffer& buffer, bool karaoke);

    [[nodiscard]] const std::vector<Syllable>& syllables() const { return syllables_; }
    /** Whether some text event of the track begins a karaoke header line ("@K..."). */
    [[nodiscard]] bool karaokeHeader() const { return karaokeHeader_; }

    /** The syllables of a list of raw event texts, in order; the rule above. */
    static std::vector<Syllable> syllablesOf(const std::vector<std::pair<std::int32_t, std::string>>& events);

private:
    struct Event {
        std::int32_t tick;
        std::int32_t type;
        std::string text;
    };
    std::vector<Event> events_;
    std::vector<Syllable> syllables_;
    bool karaoke_ = false;
    bool karaokeHeader_ = false;

    void onBegin() override;
    bool onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) override;
    void onFinish() override;
};

}  // namespace stavix
