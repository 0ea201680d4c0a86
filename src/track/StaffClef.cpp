#include "track/StaffClef.h"

#include <array>
#include <cstdlib>

#include "conductor/MeterMap.h"
#include "track/NoteTrack.h"

namespace stavix {

namespace {

// The staff position of each clef's middle line.
std::int32_t middleStep(char clef) {
    switch (clef) {
        case StaffClef::BASS: return 22;           // D3
        case StaffClef::ALTO: return 28;           // C4
        case StaffClef::TENOR: return 26;          // A3
        case StaffClef::OCTAVE_TREBLE: return 27;  // B3, written an octave up
        default: return 34;                        // B4
    }
}

}  // namespace

// How hard a note is to read in a clef: its ledger lines, a far note twenty more.
std::int32_t StaffClef::readingCost(char clef, std::int32_t key) {
    const std::int32_t lines = ledgerLines(clef, key);
    return lines + (lines >= FAR_LEDGERS ? 20 : 0);
}

std::int32_t StaffClef::staffStep(std::int32_t key) {
    static constexpr std::array<std::int32_t, 12> letter = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    const std::int32_t octave = key >= 0 ? key / 12 : (key - 11) / 12;
    return (octave - 1) * 7 + letter[static_cast<std::size_t>(key - octave * 12)];
}

std::int32_t StaffClef::ledgerLines(char clef, std::int32_t key) {
    const std::int32_t distance = std::abs(staffStep(key) - middleStep(clef));
    return distance < 6 ? 0 : (distance - 4) / 2;
}

std::int64_t StaffClef::farNotes(char clef, std::span<const NoteEvent> notes) {
    std::int64_t far = 0;
    for (const NoteEvent& note : notes)
        if (ledgerLines(clef, note.keyNumber) >= FAR_LEDGERS) ++far;
    return far;
}

char StaffClef::choose(std::span<const NoteEvent> notes) {
    // The clef of the lower reading cost. No clef but treble and bass is
    // chosen yet: pmxab was seen to crash on a
    // staff in the alto clef, and PMX plays a staff in the octave treble
    // clef an octave below its written notes, which the note text does not
    // write for.
    std::int64_t treble = 0;
    std::int64_t bass = 0;
    for (const NoteEvent& note : notes) {
        treble += readingCost(TREBLE, note.keyNumber);
        bass += readingCost(BASS, note.keyNumber);
    }
    return bass < treble ? BASS : TREBLE;
}

std::vector<char> StaffClef::plan(std::span<const NoteEvent> notes, MeterMap& meter, std::int32_t last, char home) {
    if (last < 1) return std::vector<char>(1, home);
    std::vector<char> clefs{home};
    if (home != TREBLE) clefs.push_back(TREBLE);
    if (home != BASS) clefs.push_back(BASS);
    const std::size_t states = clefs.size();
    const auto measures = static_cast<std::size_t>(last);
    // cost[m * states + c]: the ledger lines of measure m + 1 in clef c, a far note twenty more.
    std::vector<std::int64_t> cost(measures * states, 0);
    for (const NoteEvent& note : notes) {
        const std::int32_t m = meter.measureAt(note.startTick);
        if (m < 1 || m > last) continue;
        for (std::size_t c = 0; c < states; ++c)
            cost[(static_cast<std::size_t>(m) - 1) * states + c] += readingCost(clefs[c], note.keyNumber);
    }
    // The cheapest clefs through the measures, a change costing more than two far notes.
    constexpr std::int64_t CHANGE_COST = 50;
    std::vector<std::uint8_t> from(measures * states, 0);
    std::vector<std::int64_t> total(states, 0);
    std::vector<std::int64_t> next(states, 0);
    for (std::size_t c = 0; c < states; ++c) total[c] = cost[c];  // the first clef is no change
    for (std::size_t m = 1; m < measures; ++m) {
        for (std::size_t c = 0; c < states; ++c) {
            std::size_t best = c;
            for (std::size_t p = 0; p < states; ++p)
                if (total[p] + (p == c ? 0 : CHANGE_COST) < total[best] + (best == c ? 0 : CHANGE_COST)) best = p;
            next[c] = total[best] + (best == c ? 0 : CHANGE_COST) + cost[m * states + c];
            from[m * states + c] = static_cast<std::uint8_t>(best);
        }
        total.swap(next);
    }
    std::size_t state = 0;
    for (std::size_t c = 1; c < states; ++c)
        if (total[c] < total[state]) state = c;
    std::vector<char> result(measures + 1, home);
    for (std::size_t m = measures; m-- > 0;) {
        result[m + 1] = clefs[state];
        state = from[m * states + state];
    }
    result[0] = result[1];
    return result;
}

std::int64_t StaffClef::farNotes(const std::vector<char>& plan, std::span<const NoteEvent> notes, MeterMap& meter) {
    std::int64_t far = 0;
    for (const NoteEvent& note : notes) {
        const std::int32_t m = meter.measureAt(note.startTick);
        const char clef = plan[static_cast<std::size_t>(std::clamp<std::int32_t>(m, 0, static_cast<std::int32_t>(plan.size()) - 1))];
        if (ledgerLines(clef, note.keyNumber) >= FAR_LEDGERS) ++far;
    }
    return far;
}

std::vector<char> StaffClef::planStaff(std::span<const NoteEvent> notes, MeterMap& meter, std::int32_t last,
                                       char chosen) {
    return plan(notes, meter, last, chosen == TREBLE || chosen == BASS ? chosen : choose(notes));
}

void StaffClef::assign(std::span<NoteTrack> tracks) {
    for (NoteTrack& track : tracks)
        if (track.noteCount != 0 && track.shareMark == 0) track.staffClef = choose(track.notes());
}

}  // namespace stavix
