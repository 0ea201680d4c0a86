#include "track/ClefTurns.h"

#include <algorithm>

#include "conductor/MeterMap.h"
#include "track/StaffClef.h"

namespace stavix {

namespace {

// The tick after the last one a note sounds (its start where no event closed it).
std::int64_t endOf(const NoteEvent& note) {
    return std::int64_t{note.startTick} + (note.closed ? std::max(note.lengthTicks, 0) : 0);
}

// A place in a measure where the staff may change clef: the tick, and the first of the measure's notes from it.
struct Place {
    std::int32_t tick;
    std::size_t from;
};

}  // namespace

std::vector<ClefTurn> ClefTurns::plan(std::span<const NoteEvent> notes, MeterMap& meter, const std::vector<char>& clefs,
                                      const std::vector<OctaveLine>& lines) {
    std::vector<ClefTurn> turns;
    if (clefs.size() < 2) return turns;
    const auto last = static_cast<std::int32_t>(clefs.size()) - 1;
    std::int64_t heldTo = 0;  // the end of the notes of the measures before
    std::vector<std::int64_t> costIn[2];
    std::vector<Place> places;
    for (std::size_t begin = 0; begin < notes.size();) {
        const std::int32_t m = meter.measureAt(notes[begin].startTick);
        std::size_t end = begin + 1;
        while (end < notes.size() && meter.measureAt(notes[end].startTick) == m) ++end;
        const std::span<const NoteEvent> measure = notes.subspan(begin, end - begin);
        const std::int64_t heldBefore = heldTo;
        for (const NoteEvent& note : measure) heldTo = std::max(heldTo, endOf(note));
        begin = end;
        if (m < 1 || m > last) continue;
        const auto at = static_cast<std::size_t>(m);
        if (at < lines.size() && lines[at].octaves != 0) continue;
        const char home = clefs[at];
        if (home != StaffClef::TREBLE && home != StaffClef::BASS) continue;
        const char other = home == StaffClef::TREBLE ? StaffClef::BASS : StaffClef::TREBLE;
        const char next = m < last ? clefs[at + 1] : home;
        if (StaffClef::farNotes(home, measure) == 0) continue;
        // The reading costs of the first k notes in either clef.
        for (int c = 0; c < 2; ++c) {
            costIn[c].assign(measure.size() + 1, 0);
            for (std::size_t k = 0; k < measure.size(); ++k)
                costIn[c][k + 1] = costIn[c][k] + StaffClef::readingCost(c == 0 ? home : other, measure[k].keyNumber);
        }
        // The beats after the first where a note starts and none sounds across.
        places.clear();
        const std::int32_t beats = meter.numeratorAt(meter.tickAt(m, 1, 0));
        for (std::int32_t b = 2; b <= beats; ++b) {
            const std::int32_t tick = meter.tickAt(m, b, 0);
            if (heldBefore > tick) continue;
            std::size_t from = 0;
            bool held = false;
            for (; from < measure.size() && measure[from].startTick < tick; ++from)
                if (endOf(measure[from]) > tick) held = true;
            if (!held && from < measure.size() && measure[from].startTick == tick) places.push_back(Place{tick, from});
        }
        if (places.empty()) continue;
        const std::size_t n = measure.size();
        const auto& h = costIn[0];
        const auto& o = costIn[1];
        const std::int64_t barChange = home != next ? TURN_COST : 0;
        std::int64_t best = h[n] + barChange;
        std::size_t first = places.size();
        std::size_t second = places.size();
        for (std::size_t p = 0; p < places.size(); ++p) {
            const std::size_t k = places[p].from;
            // One turn, to the other clef for the rest of the measure.
            const std::int64_t one = h[k] + (o[n] - o[k]) + TURN_COST + (other != next ? TURN_COST : 0);
            if (one < best) {
                best = one;
                first = p;
                second = places.size();
            }
            // Two, to the other clef and back.
            for (std::size_t q = p + 1; q < places.size(); ++q) {
                const std::size_t j = places[q].from;
                const std::int64_t two = h[k] + (o[j] - o[k]) + (h[n] - h[j]) + 2 * TURN_COST + barChange;
                if (two < best) {
                    best = two;
                    first = p;
                    second = q;
                }
            }
        }
        if (first == places.size()) continue;
        turns.push_back(ClefTurn{m, places[first].tick, other});
        if (second != places.size()) turns.push_back(ClefTurn{m, places[second].tick, home});
    }
    return turns;
}

std::vector<ClefTurn> ClefTurns::forStaff(std::span<const NoteEvent> notes, MeterMap& meter,
                                          const std::vector<char>& clefs, const std::vector<OctaveLine>& lines) {
    if (notes.empty() || clefs.empty()) return {};
    const std::int64_t far = StaffClef::farNotes(clefs, notes, meter);
    if (far * 100 <= FAR_SHARE * static_cast<std::int64_t>(notes.size())) return {};
    return plan(notes, meter, clefs, lines);
}

}  // namespace stavix
