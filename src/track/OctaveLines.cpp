#include "track/OctaveLines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <set>
#include <utility>

#include "conductor/MeterMap.h"
#include "track/StaffClef.h"

namespace stavix {

namespace {

// The states of a measure: its clef, and whether its notes stand an octave
// off under a line (the treble staff's 8 above, the bass staff's 8 bassa below).
struct State {
    char clef;
    std::int8_t octaves;
};
constexpr std::array<State, 4> STATES = {State{StaffClef::TREBLE, 0}, State{StaffClef::TREBLE, 1},
                                         State{StaffClef::BASS, 0}, State{StaffClef::BASS, -1}};

constexpr std::int64_t UNWRITABLE = std::numeric_limits<std::int64_t>::max() / 4;

// The measure in which a tick falls, within 1 to last.
std::int32_t measureOf(MeterMap& meter, std::int32_t tick, std::int32_t last) {
    return std::clamp(meter.measureAt(tick), 1, last);
}

// The last tick a note sounds.
std::int32_t lastTickOf(const NoteEvent& note, std::int32_t endTick) {
    if (!note.closed) return std::max(note.startTick, endTick - 1);
    return note.lengthTicks > 0 ? note.startTick + (note.lengthTicks - 1) : note.startTick;
}

// The cost of the cheapest plan and the plan itself, with or without lines.
struct Planned {
    std::int64_t cost = 0;
    std::vector<std::int8_t> octaves;
};

Planned cheapest(std::span<const NoteEvent> notes, MeterMap& meter, std::int32_t last, std::int32_t endTick,
                 bool lines) {
    Planned planned;
    planned.octaves.assign(static_cast<std::size_t>(std::max(last, 0)) + 1, 0);
    if (last < 1) return planned;
    const auto measures = static_cast<std::size_t>(last);
    constexpr std::size_t S = STATES.size();
    // cost[m * S + s]: the notes that begin in measure m + 1, written in state s.
    std::vector<std::int64_t> cost(measures * S, 0);
    // Where the notes held across bar lines begin and end, counted up below
    // into held[m]: a note sounds across the bar line after measure m + 1.
    std::vector<std::int32_t> heldFrom(measures + 1, 0);
    for (const NoteEvent& note : notes) {
        const std::int32_t m = measureOf(meter, note.startTick, last);
        const std::int32_t end = measureOf(meter, lastTickOf(note, endTick), last);
        for (std::size_t s = 0; s < S; ++s) {
            std::int64_t& c = cost[(static_cast<std::size_t>(m) - 1) * S + s];
            const std::int32_t key = OctaveLines::writtenKey(note.keyNumber, STATES[s].octaves);
            if (key < 0 || key > 127) {
                c = UNWRITABLE;
            } else if (c < UNWRITABLE) {
                c += StaffClef::readingCost(STATES[s].clef, key);
            }
        }
        if (end > m) {
            ++heldFrom[static_cast<std::size_t>(m) - 1];
            --heldFrom[static_cast<std::size_t>(end) - 1];
        }
    }
    std::vector<bool> held(measures, false);
    for (std::size_t m = 0, open = 0; m < measures; ++m) {
        open = static_cast<std::size_t>(static_cast<std::int64_t>(open) + heldFrom[m]);
        held[m] = open > 0;
    }
    const auto measureCost = [&](std::size_t m, std::size_t s) {
        const std::int64_t c = cost[m * S + s];
        if (c >= UNWRITABLE) return UNWRITABLE;
        return c + (STATES[s].octaves != 0 ? OctaveLines::LINE_COST : 0);
    };
    // Without lines the states are the clefs alone, as the staff's own clef plan has them.
    const auto active = [&](std::size_t s) { return lines || STATES[s].octaves == 0; };
    const auto step = [&](std::size_t p, std::size_t s, std::size_t m) -> std::int64_t {
        std::int64_t c = STATES[p].clef != STATES[s].clef ? OctaveLines::CLEF_CHANGE_COST : 0;
        if (STATES[p].octaves != STATES[s].octaves) {
            if (held[m - 1]) return UNWRITABLE;  // a held note keeps its octave
            c += OctaveLines::LINE_MOVE_COST;
        }
        return c;
    };
    std::vector<std::uint8_t> from(measures * S, 0);
    std::vector<std::int64_t> total(S, UNWRITABLE);
    std::vector<std::int64_t> next(S, UNWRITABLE);
    for (std::size_t s = 0; s < S; ++s)
        if (active(s)) total[s] = measureCost(0, s);
    for (std::size_t m = 1; m < measures; ++m) {
        for (std::size_t s = 0; s < S; ++s) {
            next[s] = UNWRITABLE;
            if (!active(s)) continue;
            const std::int64_t here = measureCost(m, s);
            for (std::size_t p = 0; p < S; ++p) {
                if (!active(p) || total[p] >= UNWRITABLE) continue;
                const std::int64_t move = step(p, s, m);
                if (move >= UNWRITABLE || here >= UNWRITABLE) continue;
                if (total[p] + move + here < next[s]) {
                    next[s] = total[p] + move + here;
                    from[m * S + s] = static_cast<std::uint8_t>(p);
                }
            }
        }
        total.swap(next);
    }
    std::size_t state = 0;
    for (std::size_t s = 1; s < S; ++s)
        if (total[s] < total[state]) state = s;
    planned.cost = total[state];
    if (planned.cost >= UNWRITABLE) {
        // No plan writes every note (keys at the ends of the MIDI range under a line cannot be): none.
        planned.octaves.assign(planned.octaves.size(), 0);
        return planned;
    }
    for (std::size_t m = measures; m-- > 0;) {
        planned.octaves[m + 1] = STATES[state].octaves;
        state = from[m * S + state];
    }
    return planned;
}

}  // namespace

std::vector<std::int8_t> OctaveLines::plan(std::span<const NoteEvent> notes, MeterMap& meter, std::int32_t last,
                                           std::int32_t endTick) {
    return cheapest(notes, meter, last, endTick, true).octaves;
}

std::int32_t OctaveLines::assign(std::span<NoteTrack> tracks, MeterMap& meter, const std::vector<bool>& drums) {
    std::int32_t endTick = 0;
    for (const NoteTrack& track : tracks) endTick = std::max(endTick, track.endTick);
    const std::int32_t last = meter.lastMeasureBefore(endTick);
    // What lines save each staff, and their plans.
    struct Candidate {
        std::size_t track;
        std::int64_t saving;
        std::vector<std::int8_t> octaves;
    };
    std::vector<Candidate> candidates;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        NoteTrack& track = tracks[t];
        track.octaveLines.clear();
        track.octaveLineNumber = 0;
        if (track.noteCount == 0 || track.staffClef == 0 || (t < drums.size() && drums[t])) continue;
        Planned with = cheapest(track.notes(), meter, last, track.endTick, true);
        if (std::none_of(with.octaves.begin(), with.octaves.end(), [](std::int8_t o) { return o != 0; })) continue;
        const Planned without = cheapest(track.notes(), meter, last, track.endTick, false);
        candidates.push_back(Candidate{t, without.cost - with.cost, std::move(with.octaves)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.saving > b.saving; });
    if (candidates.size() > static_cast<std::size_t>(MAX_STAVES))
        candidates.resize(static_cast<std::size_t>(MAX_STAVES));
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.track < b.track; });
    std::int32_t number = 0;
    for (Candidate& candidate : candidates) {
        NoteTrack& track = tracks[candidate.track];
        const std::vector<std::int8_t>& octaves = candidate.octaves;
        std::vector<OctaveLine> lines(octaves.size());
        for (std::size_t m = 0; m < octaves.size(); ++m) lines[m].octaves = octaves[m];
        // The last measure of the run of measures of one line that each measure begins.
        std::vector<std::size_t> runEnd(octaves.size(), 0);
        for (std::size_t m = octaves.size(); m-- > 1;)
            runEnd[m] = m + 1 < octaves.size() && octaves[m + 1] == octaves[m] ? runEnd[m + 1] : m;
        // A note stands in its own measure and in those it is held into, which keep its line.
        struct Standing {
            std::size_t from;
            std::size_t to;
            std::int16_t step;
        };
        std::vector<Standing> standing;  // in the order of their first measures, as the notes start
        std::vector<NoteEvent> notes = track.notes();
        for (NoteEvent& note : notes) {
            const auto m = static_cast<std::size_t>(measureOf(meter, note.startTick, last));
            note.keyNumber = writtenKey(note.keyNumber, octaves[m]);
            if (octaves[m] == 0) continue;
            const auto end = static_cast<std::size_t>(measureOf(meter, lastTickOf(note, track.endTick), last));
            standing.push_back(
                {m, std::min(end, runEnd[m]), static_cast<std::int16_t>(StaffClef::staffStep(note.keyNumber))});
        }
        // One walk through the measures, with the steps of the notes that stand in each.
        std::multiset<std::int16_t> steps;
        std::priority_queue<std::pair<std::size_t, std::int16_t>, std::vector<std::pair<std::size_t, std::int16_t>>,
                            std::greater<>>
            leaving;
        for (std::size_t m = 1, next = 0; m < lines.size(); ++m) {
            for (; next < standing.size() && standing[next].from == m; ++next) {
                steps.insert(standing[next].step);
                leaving.emplace(standing[next].to, standing[next].step);
            }
            for (; !leaving.empty() && leaving.top().first < m; leaving.pop())
                steps.erase(steps.find(leaving.top().second));
            if (steps.empty() || octaves[m] == 0) {
                lines[m] = OctaveLine{};  // a measure of rests needs no line
            } else {
                lines[m].lowStep = *steps.begin();
                lines[m].highStep = *steps.rbegin();
            }
        }
        track.replaceNotes(std::move(notes));
        track.octaveLines = std::move(lines);
        track.octaveLineNumber = number++;
    }
    return number;
}

}  // namespace stavix
