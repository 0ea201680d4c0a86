#include "writer/ClefChangeText.h"

#include <algorithm>
#include <cctype>

namespace stavix {

namespace {

bool isNote(std::string_view word) {
    return !word.empty() && word[0] >= 'a' && word[0] <= 'g';
}

// A note or a rest: a word that takes time (a chord's other notes begin with z, a tie with s).
bool takesTime(std::string_view word) {
    return isNote(word) || (!word.empty() && word[0] == 'r');
}

// The units of a tuplet that a word begins ("x3": three), else 0.
int tupletUnits(std::string_view word) {
    const std::size_t x = word.find('x');
    if (x == std::string_view::npos || x + 1 >= word.size() || !std::isdigit(static_cast<unsigned char>(word[x + 1])))
        return 0;
    int units = 0;
    for (std::size_t p = x + 1; p < word.size() && std::isdigit(static_cast<unsigned char>(word[p])) && units < 100;
         ++p)
        units = units * 10 + (word[p] - '0');
    return units;
}

// The units of a tuplet that a note or rest fills: two where it is doubled ("D").
int filled(std::string_view word) {
    return !word.empty() && word.back() == 'D' ? 2 : 1;
}

}  // namespace

std::size_t ClefChangeText::place(std::string_view text) {
    int open = 0;  // the units still to come of the tuplet under way
    bool first = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (takesTime(word)) {
            const int units = tupletUnits(word);
            if (!first && open <= 0 && isNote(word)) return at;
            first = false;
            open = units > 0 ? units - filled(word) : open - filled(word);
        }
        at = end + 1;
    }
    return std::string_view::npos;
}

std::size_t ClefChangeText::placeAt(std::string_view text, std::span<const MeasureNotator::TextCut> cuts,
                                    std::int32_t tick) {
    for (const MeasureNotator::TextCut& cut : cuts) {
        if (cut.tick != tick) continue;
        const std::size_t at = cut.offset;
        if (at == 0 || at >= text.size() || text[at - 1] != ' ') return std::string_view::npos;
        const std::string_view word = text.substr(at, text.find(' ', at) - at);
        return takesTime(word) ? at : std::string_view::npos;
    }
    return std::string_view::npos;
}

}  // namespace stavix
