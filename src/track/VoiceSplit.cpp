#include "track/VoiceSplit.h"

#include <algorithm>
#include <cstddef>

#include "base/IntMath.h"
#include "conductor/MeterMap.h"

namespace stavix {

namespace {

bool sounds(const NoteEvent& n) { return n.closed && n.lengthTicks > 0; }

std::int64_t endOf(const NoteEvent& n) { return std::int64_t{n.startTick} + n.lengthTicks; }

// The places where the notes of one voice cut each other: every start and
// every end, in order, with how many of the first k are bar lines.
class Cuts {
public:
    Cuts(std::span<const NoteEvent> notes, const std::vector<bool>& in, MeterMap& meter) {
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (!in[i]) continue;
            times_.push_back(notes[i].startTick);
            if (sounds(notes[i])) times_.push_back(endOf(notes[i]));
        }
        std::sort(times_.begin(), times_.end());
        times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
        barsBefore_.assign(times_.size() + 1, 0);
        for (std::size_t k = 0; k < times_.size(); ++k)
            barsBefore_[k + 1] = barsBefore_[k] + (isBarLine(meter, times_[k]) ? 1 : 0);
    }

    // The places strictly inside (s, e) where a note sounding from s to e is
    // cut: the voice's starts and ends, and the bar lines.
    [[nodiscard]] std::int64_t inside(std::int64_t s, std::int64_t e, MeterMap& meter) const {
        const auto from = std::upper_bound(times_.begin(), times_.end(), s) - times_.begin();
        const auto to = std::lower_bound(times_.begin(), times_.end(), e) - times_.begin();
        if (to <= from) return barLinesInside(s, e, meter);
        const std::int64_t barTimes = barsBefore_[static_cast<std::size_t>(to)] - barsBefore_[static_cast<std::size_t>(from)];
        return (to - from) + barLinesInside(s, e, meter) - barTimes;
    }

    static bool isBarLine(MeterMap& meter, std::int64_t t) {
        const std::int32_t tick = clamp32(t);
        return tick == t && meter.tickAt(meter.measureAt(tick), 1, 0) == tick;
    }

    // The bar lines strictly inside (s, e).
    static std::int64_t barLinesInside(std::int64_t s, std::int64_t e, MeterMap& meter) {
        if (e - s < 2) return 0;
        const std::int32_t first = meter.measureAt(clamp32(s));
        const std::int32_t last = meter.measureAt(clamp32(e - 1));
        return std::max<std::int64_t>(std::int64_t{last} - first, 0);
    }

private:
    std::vector<std::int64_t> times_;
    std::vector<std::int64_t> barsBefore_;
};

// The tied notes of one note cut at `cuts` places: its pieces, or none.
std::int64_t piecesTied(std::int64_t cuts) { return cuts > 0 ? cuts + 1 : 0; }

// Where the notes of one voice sound, as disjoint stretches in order.
struct Stretch {
    std::int64_t begin;
    std::int64_t end;
};

std::vector<Stretch> soundingStretches(std::span<const NoteEvent> notes, const std::vector<bool>& in) {
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (!in[i] || !sounds(notes[i])) continue;
        const Stretch s{notes[i].startTick, endOf(notes[i])};
        if (!stretches.empty() && s.begin <= stretches.back().end) {
            stretches.back().end = std::max(stretches.back().end, s.end);
        } else {
            stretches.push_back(s);
        }
    }
    return stretches;
}

// The silences of a voice within [begin, end): each is at least one rest.
// None where the voice does not sound there at all (it is not written).
std::int64_t silences(const std::vector<Stretch>& stretches, std::int64_t begin, std::int64_t end) {
    auto it = std::upper_bound(stretches.begin(), stretches.end(), begin,
                               [](std::int64_t t, const Stretch& s) { return t < s.end; });
    std::int64_t count = 0;
    std::int64_t at = begin;
    bool sounded = false;
    for (; it != stretches.end() && it->begin < end; ++it) {
        sounded = true;
        if (it->begin > at) ++count;
        at = std::max(at, it->end);
    }
    if (!sounded) return 0;
    return count + (at < end ? 1 : 0);
}

}  // namespace

std::int64_t VoiceSplit::tiedNotes(std::span<const NoteEvent> notes, MeterMap& meter) {
    const std::vector<bool> all(notes.size(), true);
    const Cuts cuts(notes, all, meter);
    std::int64_t tied = 0;
    for (const NoteEvent& n : notes)
        if (sounds(n)) tied += piecesTied(cuts.inside(n.startTick, endOf(n), meter));
    return tied;
}

std::optional<VoiceSplit::Voices> VoiceSplit::voices(std::span<const NoteEvent> notes, MeterMap& meter) {
    if (notes.size() < MIN_NOTES) return std::nullopt;
    // Held: a later start while it sounds, or a note of its own chord ending while it sounds on.
    std::vector<bool> held(notes.size(), false);
    const std::vector<std::size_t> runs = chordStarts(notes);
    for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
        const std::size_t first = runs[r];
        const std::size_t last = runs[r + 1];
        const std::int64_t next = last < notes.size() ? notes[last].startTick : -1;
        for (std::size_t i = first; i < last; ++i) {
            if (!sounds(notes[i])) continue;
            const std::int64_t e = endOf(notes[i]);
            bool h = next >= 0 && next < e;
            for (std::size_t j = first; j < last && !h; ++j)
                h = sounds(notes[j]) && endOf(notes[j]) > notes[i].startTick && endOf(notes[j]) < e;
            held[i] = h;
        }
    }
    if (std::none_of(held.begin(), held.end(), [](bool h) { return h; })) return std::nullopt;
    std::vector<bool> moving(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) moving[i] = !held[i];
    const std::vector<bool> all(notes.size(), true);
    const Cuts oneVoice(notes, all, meter);
    const Cuts heldVoice(notes, held, meter);
    const Cuts movingVoice(notes, moving, meter);
    const std::vector<Stretch> allSound = soundingStretches(notes, all);
    const std::vector<Stretch> heldSound = soundingStretches(notes, held);
    const std::vector<Stretch> movingSound = soundingStretches(notes, moving);

    // Measure by measure (of the notes' starts): the gain of two voices, and which is the held one.
    std::vector<bool> upper(notes.size(), true);
    bool anySplit = false;
    for (std::size_t a = 0; a < notes.size();) {
        const std::int32_t m = meter.measureAt(notes[a].startTick);
        std::size_t b = a;
        while (b < notes.size() && meter.measureAt(notes[b].startTick) == m) ++b;
        std::int64_t one = 0;
        std::int64_t two = 0;
        std::int64_t heldTies = 0;
        std::int64_t heldKeys = 0;
        std::int64_t movingKeys = 0;
        std::int64_t heldCount = 0;
        std::int64_t movingCount = 0;
        for (std::size_t i = a; i < b; ++i) {
            if (held[i]) {
                heldKeys += notes[i].keyNumber;
                ++heldCount;
            } else {
                movingKeys += notes[i].keyNumber;
                ++movingCount;
            }
            if (!sounds(notes[i])) continue;
            const std::int64_t s = notes[i].startTick;
            const std::int64_t e = endOf(notes[i]);
            one += piecesTied(oneVoice.inside(s, e, meter));
            const std::int64_t tied = piecesTied((held[i] ? heldVoice : movingVoice).inside(s, e, meter));
            two += tied;
            if (held[i]) heldTies += tied;
        }
        if (heldCount > 0) {
            const std::int64_t begin = meter.tickAt(m, 1, 0);
            const std::int64_t end = std::max<std::int64_t>(meter.tickAt(clamp32(std::int64_t{m} + 1), 1, 0), begin + 1);
            const std::int64_t addedRests = silences(heldSound, begin, end) + silences(movingSound, begin, end) -
                                            silences(allSound, begin, end);
            if (one - two - REST_COST * addedRests > 0 && heldTies * HELD_TIES_SHARE <= one) {
                anySplit = true;
                // The held notes above the moving ones take the upper voice (compared by their mean keys).
                const bool heldAbove = movingCount == 0 || heldKeys * movingCount >= movingKeys * heldCount;
                for (std::size_t i = a; i < b; ++i) upper[i] = held[i] == heldAbove;
            }
        }
        a = b;
    }
    if (!anySplit) return std::nullopt;
    Voices voices;
    for (std::size_t i = 0; i < notes.size(); ++i) (upper[i] ? voices.upper : voices.lower).push_back(notes[i]);
    if (voices.upper.empty() || voices.lower.empty()) return std::nullopt;
    // The voices as divided must tie fewer notes than the one voice did.
    if (tiedNotes(voices.upper, meter) + tiedNotes(voices.lower, meter) >= tiedNotes(notes, meter)) return std::nullopt;
    return voices;
}

std::int32_t VoiceSplit::splitTracks(std::vector<NoteTrack>& tracks, MeterMap& meter,
                                     const std::vector<bool>& oneStaff, bool hands, std::vector<std::size_t>* from) {
    const std::size_t count = tracks.size();
    // A share of a staff, and whether a track stands on a keyboard's braced staves, as the tracks are.
    std::vector<bool> shares(count);
    std::vector<bool> braced(count, false);
    for (std::size_t t = 0; t < count; ++t) {
        shares[t] = tracks[t].shareMark != 0;
        if (tracks[t].bracedWithNext && t + 1 < count) braced[t] = braced[t + 1] = true;
    }
    std::vector<std::optional<Voices>> divided(count);
    for (std::size_t t = 0; t < count; ++t) {
        const NoteTrack& track = tracks[t];
        if (track.noteCount == 0 || shares[t] || track.arpeggioMode != 0) continue;
        if ((t > 0 && shares[t - 1]) || (t + 1 < count && shares[t + 1])) continue;
        if (t < oneStaff.size() && oneStaff[t]) continue;
        if (braced[t] && !hands) continue;
        divided[t] = voices(track.notes(), meter);
    }
    std::vector<NoteTrack> result;
    std::vector<std::size_t> origins;
    std::int32_t split = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t origin = from != nullptr && t < from->size() ? (*from)[t] : t;
        if (!divided[t]) {
            result.push_back(std::move(tracks[t]));
            origins.push_back(origin);
            continue;
        }
        NoteTrack lower = tracks[t];
        lower.adoptNotes(std::move(divided[t]->lower));
        lower.bracedWithNext = false;
        lower.shareMark = 1;
        NoteTrack& upper = tracks[t];
        upper.adoptNotes(std::move(divided[t]->upper));
        upper.shareMark = 1;
        result.push_back(std::move(upper));
        result.push_back(std::move(lower));
        origins.push_back(origin);
        origins.push_back(origin);
        ++split;
    }
    tracks = std::move(result);
    if (from != nullptr) *from = std::move(origins);
    return split;
}

}  // namespace stavix
