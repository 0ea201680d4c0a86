/*
 * Turns the lyric or text events of a track into syllables that know whether they begin a word and
 * whether it goes on. readFromTrack hands this object to walkTrack as the event sink: onMetaEvent
 * gathers raw texts in events_, and onFinish chooses which of them are sung and passes them to
 * syllablesOf. The karaoke flag must be stored before the walk, since onFinish reads it to decide
 * whether plain text events may stand in for missing lyric events.
 */
#include "track/TrackLyrics.h"

#include <algorithm>
#include <utility>

#include "smf/TrackBuffer.h"

namespace stavix {

namespace {

constexpr std::int32_t LYRIC_EVENT = 0x05;
constexpr std::int32_t TEXT_EVENT = 0x01;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isLineMark(char c) {
    return c == '/' || c == '\\';
}

// The characters a syllable keeps: letters, digits and plain punctuation;
// an inner blank becomes the hard blank "~" that keeps one syllable on one note.
std::string printable(const std::string& raw) {
    // Bytes outside ASCII are dropped, and a run of blanks, hyphens or underscores gives a single
    // hard blank, so "a - b" becomes "a~b".
    std::string text;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            text += c;
        } else if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '(' ||
                   c == ')') {
            text += c;
        } else if ((isBlank(c) || c == '-' || c == '_') && !text.empty() && text.back() != '~') {
            text += '~';
        }
    }
    while (!text.empty() && text.back() == '~') text.pop_back();
    return text;
}

}  // namespace

Status TrackLyrics::readFromTrack(TimeScale scale, TrackBuffer& buffer, bool karaoke) {
    karaoke_ = karaoke;
    return walkTrack(buffer, scale, *this);
}

void TrackLyrics::onBegin() {
    events_.clear();
    syllables_.clear();
    karaokeHeader_ = false;
}

bool TrackLyrics::onMetaEvent(std::int32_t tick, std::int32_t type, std::uint32_t length, TrackBuffer& buffer) {
    if (type != LYRIC_EVENT && type != TEXT_EVENT) return false;
    const std::vector<std::uint8_t> bytes = buffer.readBytes(length);
    // The text stops at the first zero byte, if there is one.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    std::string text(bytes.begin(), end);
    if (type == TEXT_EVENT && text.rfind("@K", 0) == 0) karaokeHeader_ = true;
    events_.push_back(Event{tick, type, std::move(text)});
    return true;
}

void TrackLyrics::onFinish() {
    std::vector<std::pair<std::int32_t, std::string>> sung;
    for (const Event& e : events_)
        if (e.type == LYRIC_EVENT) sung.emplace_back(e.tick, e.text);
    if (sung.empty() && karaoke_) {
        // One past the last "@" text event, or 0 where there is none.
        std::size_t from = 0;
        for (std::size_t i = 0; i < events_.size(); ++i)
            if (events_[i].type == TEXT_EVENT && !events_[i].text.empty() && events_[i].text[0] == '@') from = i + 1;
        // Without a line mark this search runs to the end, and nothing is sung.
        std::size_t first = from;
        while (first < events_.size() && (events_[first].type != TEXT_EVENT || events_[first].text.empty() ||
                                          !isLineMark(events_[first].text[0])))
            ++first;
        for (std::size_t i = first; i < events_.size(); ++i)
            if (events_[i].type == TEXT_EVENT && (events_[i].text.empty() || events_[i].text[0] != '@'))
                sung.emplace_back(events_[i].tick, events_[i].text);
    }
    events_.clear();
    syllables_ = syllablesOf(sung);
}

std::vector<Syllable> TrackLyrics::syllablesOf(const std::vector<std::pair<std::int32_t, std::string>>& events) {
    // Without a blank or hyphen anywhere, every event is a word of its own.
    const bool marked = std::any_of(events.begin(), events.end(), [](const auto& e) {
        const std::string& t = e.second;
        return !t.empty() && (isBlank(t.front()) || isBlank(t.back()) || t.back() == '-' || isLineMark(t.front()));
    });
    std::vector<Syllable> syllables;
    bool wordOpen = false;  // the last syllable's word goes on unless this one begins another
    for (const auto& [tick, raw] : events) {
        std::size_t b = 0;
        // An unmarked list begins a word at every event; a marked one only where no word is open,
        // unless a leading blank or line mark follows here.
        bool begins = !marked || !wordOpen;
        while (b < raw.size() && (isBlank(raw[b]) || isLineMark(raw[b]))) {
            begins = true;
            ++b;
        }
        std::size_t e = raw.size();
        bool ends = !marked;
        bool hyphen = false;
        while (e > b && (isBlank(raw[e - 1]) || raw[e - 1] == '-')) {
            if (raw[e - 1] == '-') hyphen = true;
            if (isBlank(raw[e - 1])) ends = true;
            --e;
        }
        Syllable s;
        s.tick = tick;
        s.text = printable(raw.substr(b, e - b));
        s.beginsWord = begins;
        // Done before the empty check, so the previous word closes even if this event leaves no
        // letters.
        if (!syllables.empty() && begins) syllables.back().continuesWord = false;
        if (s.text.empty()) {
            // A line mark or blank alone: only where the words break.
            if (!syllables.empty() && (begins || ends)) syllables.back().continuesWord = false;
            // A lone blank closes an open word, while a lone hyphen leaves it open.
            wordOpen = wordOpen && !begins && !ends;
            continue;
        }
        // A hyphen outweighs a trailing blank, so "la- " still continues. "Hel-" then "lo " gives
        // a first syllable that continues and a second that neither begins a word nor continues
        // one.
        s.continuesWord = marked && (hyphen || !ends);
        wordOpen = s.continuesWord;
        syllables.push_back(std::move(s));
    }
    // The last syllable has no successor to join, even if it ended with a hyphen.
    if (!syllables.empty()) syllables.back().continuesWord = false;
    return syllables;
}

}  // namespace stavix
