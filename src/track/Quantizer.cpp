#include "track/Quantizer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "base/IntMath.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "track/MeterBeats.h"
#include "track/NoteTrack.h"

namespace stavix {

namespace {

constexpr QuantizeGrid SIXTEENTHS{240, false};
constexpr QuantizeGrid EIGHTH_TRIPLETS{320, true};
// A track whose every onset lies on the 64th or the 32nd-triplet grid of its
// beat, within half a tick of a file of 96 to the quarter note, was written,
// not played: where the grid chosen for a beat of notes that all end within
// it would lose one of them (put it on the point of one that has ended), the
// beat takes the coarsest of the finer grids that holds its onsets and on
// which each of its notes lasts one value, plain or dotted (sixteenth
// triplets, 32nds, 32nd triplets, 64ths). Notes held beyond the beat, or a
// grace note squeezed before a longer one, stay on the coarser grid.
constexpr QuantizeGrid EXACT_GRIDS[] = {{80, true}, {60, false}};
constexpr QuantizeGrid FINER_GRIDS[] = {{160, true}, {120, false}, {80, true}, {60, false}};
constexpr std::int64_t NEVER_ENDS = std::numeric_limits<std::int64_t>::max();

using Span = BeatSpan;

// A quarter beat of 960 ticks holds one group of eighth triplets (3 * 320); a dotted beat of 1440
// leaves 480 over and is refused.
bool fits(const Span& span, const QuantizeGrid& grid) {
    return !grid.triplet || (span.end - span.start) % (3 * std::int64_t{grid.unit}) == 0;
}

// The grid point nearest to `t` in `span` (which holds it), the earlier on equal distance.
std::int64_t nearestPoint(const Span& span, std::int64_t unit, std::int64_t t) {
    // With unit 240 in a span from 0 to 960, 360 lies 120 from both 240 and 480 and goes to 240.
    // The span's end counts as a point even where the last step is shorter than a unit.
    const std::int64_t below = span.start + floorDiv(t - span.start, unit) * unit;
    const std::int64_t above = std::min(below + unit, span.end);
    return t - below <= above - t ? below : above;
}

std::int64_t distance(const Span& span, std::int64_t unit, std::int64_t t) {
    const std::int64_t p = nearestPoint(span, unit, t);
    return p > t ? p - t : t - p;
}

// The first grid point after `t` in `span`.
std::int64_t nextPoint(const Span& span, std::int64_t unit, std::int64_t t) {
    // The + 1 gives a later point even when t is on one: with unit 240, 240 gives 480.
    return std::min(span.start + (floorDiv(t - span.start, unit) + 1) * unit, span.end);
}

using Beats = MeterBeats;

std::int64_t largestTripletSpan(const std::vector<QuantizeGrid>& grids) {
    std::int64_t span = 0;
    for (const QuantizeGrid& g : grids)
        if (g.triplet) span = std::max(span, 3 * std::int64_t{g.unit});
    return span;
}

}  // namespace

std::optional<std::vector<QuantizeGrid>> parseQuantizeGrids(const std::string& text) {
    std::vector<QuantizeGrid> grids;
    std::size_t at = 0;
    // An empty item fails the whole text, so empty text, a double comma and a trailing comma all
    // give nullopt.
    for (;;) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        const bool triplet = !item.empty() && item.back() == 't';
        if (triplet) item.pop_back();
        // At most two digits get through, which also keeps std::stoi from throwing.
        if (item.empty() || item.size() > 2 || item[0] == '0' ||
            item.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int value = std::stoi(item);
        if (value < 1 || value > 64 || !std::has_single_bit(static_cast<unsigned>(value))) return std::nullopt;
        const std::int32_t plain = TICKS_PER_WHOLE / value;
        // A triplet unit is two thirds of the plain one: for 8t, 480 * 2 / 3 = 320.
        grids.push_back(triplet ? QuantizeGrid{plain * 2 / 3, true} : QuantizeGrid{plain, false});
        if (end == text.size()) return grids;
        at = end + 1;
    }
}

Quantizer::Quantizer(std::vector<QuantizeGrid> grids) : grids_(std::move(grids)) {}

void Quantizer::quantizeMeter(MeterMap& meter) const {
    // A copy, because the map is reset and refilled below.
    const std::vector<MeterChange> entries = meter.entries();
    meter.reset();
    std::int64_t before = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const MeterChange& e = entries[i];
        const std::int64_t beat = std::max<std::int64_t>(entries[i - 1].beatLength(), 1);
        std::int64_t tick = e.tick;
        // Adding (beat - 1) / 2 rounds to the nearest beat with ties going down: for a beat of
        // 960, offset 480 goes to 0 and 481 to 960. Counting starts from the previous change as
        // already moved, since that is where its beats now begin. A tick earlier than that change
        // is kept as it is.
        if (tick >= before) tick = before + floorDiv(tick - before + (beat - 1) / 2, beat) * beat;
        // The denominator is passed on as a power of two: 8 becomes 3.
        const std::int32_t exponent = e.denominator > 0 ? std::countr_zero(static_cast<unsigned>(e.denominator)) : 31;
        meter.append(clamp32(tick), e.numerator, exponent);
        before = tick;
    }
    meter.rewind();
}

void Quantizer::quantizeKeys(KeyMap& keys, const MeterMap& meter) const {
    const Beats beats(meter, 0);
    const std::vector<KeyChange> entries = keys.entries();
    keys.reset();
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const KeyChange& k = entries[i];
        const Span beat = beats.meterBeatAt(k.tick);
        // With the whole beat as the unit, only its two ends are candidates.
        keys.append(clamp32(nearestPoint(beat, beat.end - beat.start, k.tick)), k.sharps, k.minorKey);
    }
    keys.rewind();
}

void Quantizer::quantizeTrack(NoteTrack& track, const MeterMap& meter) const {
    quantize(track, meter, {}, nullptr);
}

void Quantizer::quantizeTracks(std::span<NoteTrack> tracks, const MeterMap& meter) const {
    // The tuplets of every bar over all tracks, with the finer grids and without them.
    std::map<std::int64_t, TupletCount> bars;
    for (NoteTrack& track : tracks) quantize(track, meter, {}, &bars);
    std::vector<std::int64_t> crowded;
    for (const auto& [start, count] : bars)
        if (count.finer > count.coarser && count.finer > BAR_TUPLET_MAX / 2) crowded.push_back(start);
    for (NoteTrack& track : tracks) quantize(track, meter, crowded, nullptr);
}

void Quantizer::quantize(NoteTrack& track, const MeterMap& meter, std::span<const std::int64_t> coarseBars,
                         std::map<std::int64_t, TupletCount>* tuplets) const {
    const Beats beats(meter, largestTripletSpan(grids_));
    const std::vector<NoteEvent>& read = track.notes();

    // The onsets of every beat, and where the notes that begin there end.
    std::map<std::int64_t, std::pair<Span, std::vector<std::int64_t>>> onsets;
    std::map<std::int64_t, std::vector<std::int64_t>> ends;  // NEVER_ENDS for a note never closed
    for (const NoteEvent& n : read) {
        const Span beat = beats.gridBeatAt(n.startTick);
        auto& entry = onsets[beat.start];
        entry.first = beat;
        entry.second.push_back(n.startTick);
        ends[beat.start].push_back(n.closed ? std::int64_t{n.startTick} + n.lengthTicks : NEVER_ENDS);
    }
    // Whether the grid of `unit` would put a note on the point of an earlier
    // one that has ended by then, so that one of them is lost: notes that
    // sound together (a spread chord) may come to one point.
    const auto losesNotes = [](const Span& beat, std::int64_t unit, const std::vector<std::int64_t>& starts,
                               const std::vector<std::int64_t>& noteEnds) {
        // Per point: the latest onset, and the earliest end of the notes that begin before it.
        std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> points;
        for (const std::int64_t t : starts) {
            auto [it, added] = points.try_emplace(nearestPoint(beat, unit, t), t, NEVER_ENDS);
            if (!added) it->second.first = std::max(it->second.first, t);
        }
        for (std::size_t i = 0; i < starts.size(); ++i) {
            auto& [latest, earliestEnd] = points[nearestPoint(beat, unit, starts[i])];
            if (starts[i] < latest) earliestEnd = std::min(earliestEnd, noteEnds[i]);
        }
        return std::any_of(points.begin(), points.end(), [](const auto& p) {
            return p.second.second <= p.second.first + Quantizer::EXACT_TOLERANCE;
        });
    };

    // The grid of every beat with onsets; the others take `emptyGrid`.
    QuantizeGrid emptyGrid = SIXTEENTHS;
    for (const QuantizeGrid& g : grids_)
        if (!g.triplet) {
            emptyGrid = g;
            break;
        }
    const auto cost = [](const Span& beat, std::int64_t unit, const std::vector<std::int64_t>& ticks) {
        std::int64_t sum = 0;
        for (const std::int64_t t : ticks) sum += distance(beat, unit, t);
        return sum;
    };
    // Onsets that all lie on the 64th or the 32nd-triplet grid were written, not played.
    const auto onGrid = [](const Span& beat, const QuantizeGrid& grid, const std::vector<std::int64_t>& ticks) {
        return fits(beat, grid) && std::all_of(ticks.begin(), ticks.end(), [&](std::int64_t t) {
                   return distance(beat, grid.unit, t) <= Quantizer::EXACT_TOLERANCE;
               });
    };
    // Whether every note of the beat, on the grid of `unit`, lasts one value
    // of that grid, plain or dotted (1, 2, 3, 4, 6, 8, 12 or 16 units), so
    // that each is written as one note.
    const auto writesWhole = [](const Span& beat, std::int64_t unit, const std::vector<std::int64_t>& starts,
                                const std::vector<std::int64_t>& noteEnds) {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::int64_t units =
                (nearestPoint(beat, unit, std::min(noteEnds[i], beat.end)) - nearestPoint(beat, unit, starts[i])) / unit;
            if (units != 1 && units != 2 && units != 3 && units != 4 && units != 6 && units != 8 && units != 12 &&
                units != 16)
                return false;
        }
        return true;
    };
    bool exact = true;
    for (const auto& [start, entry] : onsets) {
        const auto& [beat, ticks] = entry;
        exact = exact && std::all_of(ticks.begin(), ticks.end(), [&](std::int64_t t) {
                    return std::any_of(std::begin(EXACT_GRIDS), std::end(EXACT_GRIDS), [&](const QuantizeGrid& g) {
                        return fits(beat, g) && distance(beat, g.unit, t) <= Quantizer::EXACT_TOLERANCE;
                    });
                });
    }
    std::map<std::int64_t, std::int64_t> units;
    for (const auto& [start, entry] : onsets) {
        const auto& [beat, ticks] = entry;
        QuantizeGrid chosen = SIXTEENTHS;
        if (grids_.empty()) {
            if (fits(beat, EIGHTH_TRIPLETS) && cost(beat, EIGHTH_TRIPLETS.unit, ticks) < cost(beat, SIXTEENTHS.unit, ticks))
                chosen = EIGHTH_TRIPLETS;
            // Half the unit where the onsets lie on that grid and not on this one.
            const std::int64_t half = chosen.unit / 2;
            bool onFine = true;
            bool needsFine = false;
            for (const std::int64_t t : ticks) {
                onFine = onFine && distance(beat, half, t) <= FINE_TOLERANCE;
                needsFine = needsFine || distance(beat, chosen.unit, t) > chosen.unit / 4;
            }
            if (onFine && needsFine) chosen.unit = static_cast<std::int32_t>(half);
            // Written music whose onsets this grid would move: the coarsest finer grid that holds them all.
            const std::vector<std::int64_t>& noteEnds = ends[start];
            const bool shortNotes = std::all_of(noteEnds.begin(), noteEnds.end(), [&](std::int64_t e) {
                return e <= beat.end + Quantizer::EXACT_TOLERANCE;
            });
            const QuantizeGrid coarser = chosen;
            const std::int64_t bar = beats.barStartAt(beat.start);
            if (exact && shortNotes && !onGrid(beat, chosen, ticks) && losesNotes(beat, chosen.unit, ticks, noteEnds) &&
                !std::binary_search(coarseBars.begin(), coarseBars.end(), bar)) {
                for (const QuantizeGrid& g : FINER_GRIDS) {
                    if (g.unit < chosen.unit && onGrid(beat, g, ticks) && writesWhole(beat, g.unit, ticks, noteEnds)) {
                        chosen = g;
                        break;
                    }
                }
            }
            if (tuplets != nullptr) {
                // A triplet grid gives a tuplet for every three of its units.
                const auto count = [&](const QuantizeGrid& g) {
                    return g.triplet ? static_cast<std::uint64_t>((beat.end - beat.start) / (3 * std::int64_t{g.unit})) : 0;
                };
                TupletCount& c = (*tuplets)[bar];
                c.finer += count(chosen);
                c.coarser += count(coarser);
            }
        } else {
            std::int64_t best = -1;
            for (const QuantizeGrid& g : grids_) {
                if (!fits(beat, g)) continue;
                const std::int64_t c = cost(beat, g.unit, ticks);
                if (best < 0 || c < best) {
                    best = c;
                    chosen = g;
                }
            }
        }
        units[start] = chosen.unit;
    }
    if (tuplets != nullptr) return;  // only counted
    const auto snap = [&](std::int64_t t, bool after) {
        const Span beat = beats.gridBeatAt(t);
        const auto it = units.find(beat.start);
        const std::int64_t unit = it != units.end() ? it->second : (fits(beat, emptyGrid) ? emptyGrid : SIXTEENTHS).unit;
        return after ? nextPoint(beat, unit, t) : nearestPoint(beat, unit, t);
    };

    struct Moved {
        std::int64_t start;
        std::int64_t end;
        std::int32_t key;
        bool closed;
        bool withinTrack;  // it ended no later than the track's end
        bool kept;
    };
    std::vector<Moved> moved;
    moved.reserve(read.size());
    for (const NoteEvent& n : read) {
        const std::int64_t start = snap(n.startTick, false);
        std::int64_t end = start;
        const std::int64_t readEnd = std::int64_t{n.startTick} + n.lengthTicks;
        if (n.closed) end = std::max(snap(readEnd, false), snap(start, true));
        moved.push_back(Moved{start, end, n.keyNumber, n.closed, readEnd <= track.endTick, true});
    }
    std::stable_sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) { return a.start < b.start; });

    // From the last note back: notes of one key that start together merge,
    // and a note ends at the latest where its key starts again.
    constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
    std::unordered_map<std::int32_t, std::size_t> nextOfKey;
    std::vector<std::size_t> following(moved.size(), NONE);
    std::int64_t lastEnd = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = moved.size(); i-- > 0;) {
        Moved& n = moved[i];
        const auto found = nextOfKey.find(n.key);
        std::size_t next = found == nextOfKey.end() ? NONE : found->second;
        if (next != NONE && moved[next].start == n.start) {
            Moved& twin = moved[next];
            twin.kept = false;
            if (twin.closed) n.end = n.closed ? std::max(n.end, twin.end) : twin.end;
            n.closed = n.closed || twin.closed;
            n.withinTrack = n.withinTrack && twin.withinTrack;
            next = following[next];
        }
        following[i] = next;
        if (next != NONE && n.closed && moved[next].start < n.end) n.end = moved[next].start;
        nextOfKey[n.key] = i;
    }
    // A track cannot end in notes that end apart: the notes of its last chord
    // end with the longest of them, a note never closed among them too, and
    // earlier notes at the latest where it begins.
    if (!moved.empty()) {
        const std::int64_t lastOnset = moved.back().start;
        std::int64_t finalEnd = lastOnset;
        for (const Moved& n : moved)
            if (n.kept && n.closed && n.start == lastOnset) finalEnd = std::max(finalEnd, n.end);
        for (Moved& n : moved) {
            if (n.kept && !n.closed && n.start == lastOnset && finalEnd > lastOnset) n.closed = true;
            if (!n.kept || !n.closed) continue;
            if (n.start == lastOnset) {
                n.end = finalEnd;
            } else if (n.end > lastOnset) {
                n.end = lastOnset;
            }
        }
    }
    for (const Moved& n : moved)
        if (n.kept && n.closed && n.withinTrack) lastEnd = std::max(lastEnd, n.end);

    std::vector<NoteEvent> notes;
    notes.reserve(moved.size());
    for (const Moved& n : moved) {
        if (!n.kept) continue;
        notes.push_back(NoteEvent{clamp32(n.start), n.key, n.closed ? clamp32(n.end - n.start) : 0, n.closed});
    }
    track.replaceNotes(std::move(notes));
    if (track.endTick != 0) track.endTick = clamp32(std::max(snap(track.endTick, false), lastEnd));
}

}  // namespace stavix
