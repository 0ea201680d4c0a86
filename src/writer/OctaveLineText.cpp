#include "writer/OctaveLineText.h"

#include <algorithm>

#include "base/Format.h"

namespace stavix {

namespace {

// The staff step of the bottom line: E4 on the treble staff, G2 on the bass staff.
std::int32_t bottomLine(char clef) {
    return clef == 'b' ? 18 : 30;
}

// A note or rest of PMX's words (a chord's other notes begin with z, a tie with s).
bool beginsNoteOrRest(std::string_view word) {
    return !word.empty() && ((word[0] >= 'a' && word[0] <= 'g') || word[0] == 'r');
}

}  // namespace

std::int32_t OctaveLineText::height(const OctaveLine& line, char clef) {
    const std::int32_t bottom = bottomLine(clef);
    if (line.octaves > 0) return std::max(line.highStep - bottom + 4, 11);
    return std::min(line.lowStep - bottom - 5, -4);
}

void OctaveLineText::append(std::string& out, std::string_view text, const OctaveLine& line, std::int32_t number,
                            char clef) {
    // The first and the last note or rest, by where their words begin.
    std::size_t first = std::string_view::npos;
    std::size_t last = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (beginsNoteOrRest(text.substr(at, end - at))) {
            if (first == std::string_view::npos) first = at;
            last = at;
        }
        at = end + 1;
    }
    if (first == std::string_view::npos || line.octaves == 0) {
        out.append(text);
        return;
    }
    out.append(text.substr(0, first));
    // "\Ioctfinup{%d}{%d}\ " or "\Ioctfindown{%d}{%d}\ "
    out += line.octaves > 0 ? "\\Ioctfinup{" : "\\Ioctfindown{";
    appendDecimal(out, number);
    out += "}{";
    appendDecimal(out, height(line, clef));
    out += "}\\ ";
    out.append(text.substr(first, last - first));
    // "\roffset{1}{\Toctfin{%d}}\ "
    out += "\\roffset{1}{\\Toctfin{";
    appendDecimal(out, number);
    out += "}}\\ ";
    out.append(text.substr(last));
}

}  // namespace stavix
