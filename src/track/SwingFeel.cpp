#include "track/SwingFeel.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "base/IntMath.h"
#include "conductor/MeterMap.h"
#include "track/MeterBeats.h"
#include "track/NoteTrack.h"

namespace stavix {

namespace {

constexpr std::int64_t BEAT = TICKS_PER_QUARTER;
constexpr std::int64_t SWUNG = 2 * BEAT / 3;  // where a swung second eighth falls
// How far from a point of the beat an onset may lie and still be read as on it.
constexpr std::int64_t ON_BEAT = BEAT / 16;
constexpr std::int64_t NEAR = BEAT / 16;
// A swung eighth falls anywhere from a light swing (three fifths of the beat) to a hard one (three quarters less a bit).
constexpr std::int64_t SWUNG_FROM = 3 * BEAT / 5;
constexpr std::int64_t SWUNG_TO = 7 * BEAT / 10;

enum class Place { OnBeat, Swung, Straight, Triplet, Other };

Place placeIn(std::int64_t p) {
    if (p <= ON_BEAT || p >= BEAT - ON_BEAT) return Place::OnBeat;
    if (p >= SWUNG_FROM && p <= SWUNG_TO) return Place::Swung;
    for (const std::int64_t straight : {BEAT / 4, BEAT / 2, 3 * BEAT / 4})
        if (p >= straight - NEAR && p <= straight + NEAR) return Place::Straight;
    if (p >= BEAT / 3 - NEAR && p <= BEAT / 3 + NEAR) return Place::Triplet;
    return Place::Other;
}

// The quarter beat of a simple meter holding `t`, or none (a compound meter,
// or a beat that a bar line or a time signature cuts short).
std::optional<std::int64_t> quarterBeatAt(const MeterBeats& beats, std::int64_t t) {
    if (beats.compoundAt(t)) return std::nullopt;
    const BeatSpan span = beats.gridBeatAt(t);
    if (span.end - span.start != BEAT) return std::nullopt;
    return span.start;
}

// The time of a swung beat played straight: two thirds of it fill the first half.
std::int64_t straightened(std::int64_t p) {
    if (p <= SWUNG) return p * (BEAT / 2) / SWUNG;
    return BEAT / 2 + (p - SWUNG) * (BEAT / 2) / (BEAT - SWUNG);
}

}  // namespace

bool SwingFeel::swings(std::span<const NoteTrack> tracks, const MeterMap& meter) {
    const MeterBeats beats(meter, 0);
    std::int64_t offBeat = 0;
    std::int64_t swung = 0;
    std::int64_t straight = 0;
    std::int64_t triplet = 0;
    for (const NoteTrack& track : tracks) {
        for (const NoteEvent& n : track.notes()) {
            const std::optional<std::int64_t> beat = quarterBeatAt(beats, n.startTick);
            if (!beat) continue;
            const Place place = placeIn(n.startTick - *beat);
            if (place == Place::OnBeat) continue;
            ++offBeat;
            if (place == Place::Swung) ++swung;
            if (place == Place::Straight) ++straight;
            if (place == Place::Triplet) ++triplet;
        }
    }
    return offBeat >= SWING_ONSETS_MIN && 2 * swung >= offBeat && 5 * straight <= offBeat && 2 * triplet <= swung;
}

void SwingFeel::straighten(NoteTrack& track, const MeterMap& meter) {
    const MeterBeats beats(meter, 0);
    // Whether each beat with onsets swings: every onset on the beat or swung.
    std::map<std::int64_t, bool> swungBeats;
    for (const NoteEvent& n : track.notes()) {
        const std::optional<std::int64_t> beat = quarterBeatAt(beats, n.startTick);
        if (!beat) continue;
        const Place place = placeIn(n.startTick - *beat);
        auto [it, added] = swungBeats.try_emplace(*beat, true);
        it->second = it->second && (place == Place::OnBeat || place == Place::Swung);
    }
    const auto move = [&](std::int64_t t) {
        const std::optional<std::int64_t> beat = quarterBeatAt(beats, t);
        if (!beat) return t;
        const auto it = swungBeats.find(*beat);
        if (it != swungBeats.end() && !it->second) return t;
        return *beat + straightened(t - *beat);
    };
    std::vector<NoteEvent> notes = track.notes();
    for (NoteEvent& n : notes) {
        const std::int64_t start = move(n.startTick);
        if (n.closed) {
            const std::int64_t end = std::max(move(std::int64_t{n.startTick} + n.lengthTicks), start);
            n.lengthTicks = clamp32(end - start);
        }
        n.startTick = clamp32(start);
    }
    // Straightening keeps the order of onsets within a beat and across beats.
    track.replaceNotes(std::move(notes));
}

}  // namespace stavix
