#include "notation/TupletBeams.h"

#include <cstddef>
#include <string_view>

namespace stavix {

namespace {

constexpr std::int64_t QUARTER = 960;
constexpr std::int64_t HALF = 2 * QUARTER;
// The most notes of one tuplet.
constexpr std::int32_t MOST_TUPLET_NOTES = 24;

// The length of a value digit (PMX's: 0 a whole, 2 a half, 4 a quarter,
// 8 an eighth, 1, 3 and 6 the 16th, 32nd and 64th), else 0.
std::int64_t digitTicks(char c) {
    switch (c) {
        case '0':
            return 4 * QUARTER;
        case '2':
            return HALF;
        case '4':
            return QUARTER;
        case '8':
            return QUARTER / 2;
        case '1':
            return QUARTER / 4;
        case '3':
            return QUARTER / 8;
        case '6':
            return QUARTER / 16;
        default:
            return 0;
    }
}

// What a measure text holds, in order: plain notes and rests, and tuplets
// from their first note to their last, each with the chord notes and ties
// that go with its notes.
struct Item {
    std::size_t begin = 0;   // the first character of its text
    std::size_t end = 0;     // just after its text (and the blank after it)
    std::int64_t start = 0;  // from the measure's start
    std::int64_t length = 0;
    bool tuplet = false;
    bool beamable = false;   // a note shorter than a quarter, or a tuplet of such notes
    std::int32_t notes = 0;  // its notes and rests (not counting chord notes)
};

// The value and dots at `at` in `word`: the ticks, or 0 where there is no digit.
std::int64_t valueAt(std::string_view word, std::size_t at) {
    if (at >= word.size()) return 0;
    std::int64_t dot = digitTicks(word[at]);
    std::int64_t ticks = dot;
    for (std::size_t i = at + 1; i < word.size() && word[i] == 'd' && dot > 0; ++i) {
        dot /= 2;
        ticks += dot;
    }
    return ticks;
}

// The items of a measure text; false where a word is none that the token
// writing puts there.
bool readItems(const std::string& text, std::vector<Item>& items) {
    items.clear();
    std::int64_t at = 0;
    std::int32_t room = 0;                       // the units the open tuplet still takes
    std::size_t slurBefore = std::string::npos;  // a "(" that belongs to the next note
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t to = text.find(' ', i);
        if (to == std::string::npos) to = text.size();
        const std::string_view word(text.data() + i, to - i);
        const std::size_t wordEnd = to < text.size() ? to + 1 : to;
        const std::size_t begin = slurBefore != std::string::npos ? slurBefore : i;
        i = to;
        if (word == "(") {
            if (slurBefore == std::string::npos) slurBefore = begin;
            continue;
        }
        // Ties, slur ends and chord notes go with the note before them.
        if (word == ")" || word[0] == 'z' || (word[0] == 's' && word.size() > 1 && word[1] >= '0' && word[1] <= '9')) {
            if (items.empty()) return false;
            items.back().end = wordEnd;
            continue;
        }
        slurBefore = std::string::npos;
        const bool rest = word[0] == 'r';
        if (!rest && (word[0] < 'a' || word[0] > 'g')) return false;
        if (word == "rp") return false;
        std::size_t p = 1;
        while (!rest && p < word.size() && (word[p] == 's' || word[p] == 'f' || word[p] == 'n')) ++p;
        if (word.substr(p, 2) == "Ao") p += 2;
        const std::size_t x = word.find('x', p);
        if (room > 0) {
            // A later note of the open tuplet.
            if (x != std::string_view::npos) return false;
            Item& t = items.back();
            t.end = wordEnd;
            ++t.notes;
            room -= word.back() == 'D' ? 2 : 1;
            if (room < 0) return false;
            continue;
        }
        const std::int64_t value = valueAt(word, p);
        if (value == 0) return false;
        Item item{begin, wordEnd, at, value, false, false, 1};
        if (x != std::string_view::npos) {
            std::int32_t count = 0;
            std::size_t c = x + 1;
            for (; c < word.size() && word[c] >= '0' && word[c] <= '9'; ++c) {
                count = count * 10 + (word[c] - '0');
                if (count > MOST_TUPLET_NOTES) return false;
            }
            if (count < 2) return false;
            // The notes print as the value over the power of two below the count.
            std::int64_t printedOver = 1;
            while (printedOver * 2 <= count) printedOver *= 2;
            item.tuplet = true;
            item.beamable = value < QUARTER * printedOver;
            room = count - (c < word.size() && word[c] == 'D' ? 2 : 1);
        } else {
            item.beamable = !rest && value < QUARTER;
        }
        items.push_back(item);
        at += value;
    }
    return room == 0 && slurBefore == std::string::npos;
}

// Whether the text may come to more beams than PMX takes, from a count of
// its words alone: every beam holds a tuplet (whose first word has an "x")
// or two plain notes, so there are at most (notes + tuplets) / 2 of them.
bool mayCrowd(const std::string& text) {
    std::int32_t notes = 0;
    std::int32_t tuplets = 0;
    bool wordStart = true;
    for (const char c : text) {
        if (c == 'x') ++tuplets;
        if (wordStart && ((c >= 'a' && c <= 'g') || c == 'r')) ++notes;
        wordStart = c == ' ';
    }
    return notes + tuplets > 2 * TupletBeams::MAX_BEAMS + 1;
}

}  // namespace

bool TupletBeams::join(std::string& text, std::vector<std::uint32_t>& inserted) {
    inserted.clear();
    if (text.find('x') == std::string::npos || text.find('[') != std::string::npos || !mayCrowd(text)) return false;
    std::vector<Item> items;
    if (!readItems(text, items)) return false;
    // The beams PMX makes: one a tuplet, one for each stretch of plain notes
    // it beams (at the least one where two beamable notes follow each other).
    std::int32_t tuplets = 0;
    std::int32_t plainBeams = 0;
    std::int32_t stretch = 0;
    for (const Item& item : items) {
        if (item.tuplet) ++tuplets;
        stretch = !item.tuplet && item.beamable ? stretch + 1 : 0;
        if (stretch == 2) ++plainBeams;
    }
    if (tuplets + plainBeams <= MAX_BEAMS) return false;

    // Neighbouring beamable tuplets joined from left to right, within a half
    // note of the measure (`window`) or anywhere (0); `heads[i]` is the first
    // item of item i's beam.
    std::vector<std::size_t> heads(items.size());
    const auto plan = [&](std::int64_t window) {
        std::int32_t beams = plainBeams;
        std::int32_t notes = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            heads[i] = i;
            if (!items[i].tuplet) continue;
            const Item& before = items[i > 0 ? i - 1 : 0];
            const std::size_t head = i > 0 ? heads[i - 1] : 0;
            const bool joins =
                i > 0 && before.tuplet && before.beamable && items[i].beamable &&
                notes + items[i].notes <= MAX_BEAM_NOTES &&
                (window == 0 || (items[head].start / window == (items[i].start + items[i].length - 1) / window));
            if (joins) {
                heads[i] = head;
                notes += items[i].notes;
            } else {
                ++beams;
                notes = items[i].notes;
            }
        }
        return beams;
    };
    if (plan(HALF) > MAX_BEAMS) plan(0);

    std::string joined;
    joined.reserve(text.size() + 4 * static_cast<std::size_t>(tuplets));
    std::size_t copied = 0;
    const auto insert = [&](std::size_t at, const char* what) {
        joined.append(text, copied, at - copied);
        joined += what;
        copied = at;
        inserted.push_back(static_cast<std::uint32_t>(at));
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool opens = i + 1 < items.size() && heads[i + 1] == i && heads[i] == i;
        const bool closes = heads[i] != i && (i + 1 == items.size() || heads[i + 1] != heads[i]);
        if (opens) insert(items[i].begin, "[ ");
        if (closes) insert(items[i].end, items[i].end > 0 && text[items[i].end - 1] == ' ' ? "] " : " ]");
    }
    if (inserted.empty()) return false;
    joined.append(text, copied, std::string::npos);
    text.swap(joined);
    return true;
}

}  // namespace stavix
