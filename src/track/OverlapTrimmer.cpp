#include "track/OverlapTrimmer.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "track/NoteTrack.h"

namespace stavix {

OverlapTrimmer::OverlapTrimmer(const std::vector<QuantizeGrid>& grids) {
    std::int32_t coarsest = 0;
    for (const QuantizeGrid& g : grids)
        if (!g.triplet) coarsest = std::max(coarsest, g.unit);
    if (coarsest > 0) unit_ = coarsest;
}

void OverlapTrimmer::trimTracks(std::span<NoteTrack> tracks) const {
    for (NoteTrack& track : tracks) trimTrack(track);
}

void OverlapTrimmer::trimTrack(NoteTrack& track) const {
    std::vector<NoteEvent> notes = track.notes();
    if (notes.empty()) return;
    const auto endOf = [](const NoteEvent& n) { return std::int64_t{n.startTick} + n.lengthTicks; };

    // The notes that start together, as runs of the list in start order.
    const std::vector<std::size_t> runStarts = chordStarts(notes);

    std::vector<std::size_t> order;
    for (std::size_t r = 0; r + 1 < runStarts.size(); ++r) {
        const std::size_t first = runStarts[r];
        const std::size_t last = runStarts[r + 1];
        // One chord's ends: from the earliest end, those within a unit of it
        // end together, at the next onset where that lies among them, else
        // with the latest of them; the later ends the same way on.
        const std::int64_t next = last < notes.size() ? notes[last].startTick : -1;
        order.clear();
        for (std::size_t i = first; i < last; ++i)
            if (notes[i].closed) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return notes[a].lengthTicks < notes[b].lengthTicks; });
        for (std::size_t k = 0; k < order.size();) {
            const std::int32_t anchor = notes[order[k]].lengthTicks;
            std::size_t j = k;
            while (j < order.size() && std::int64_t{notes[order[j]].lengthTicks} - anchor <= unit_) ++j;
            std::int32_t together = notes[order[j - 1]].lengthTicks;
            const std::int64_t toNext = next - notes[first].startTick;
            if (next >= 0 && toNext >= anchor && toNext <= together) together = static_cast<std::int32_t>(toNext);
            for (std::size_t q = k; q < j; ++q) notes[order[q]].lengthTicks = together;
            k = j;
        }
        // What sounds on a little after the next onset ends there.
        for (std::size_t i = first; i < last && next >= 0; ++i) {
            NoteEvent& n = notes[i];
            if (!n.closed) continue;
            const std::int64_t overlap = endOf(n) - next;
            if (overlap <= 0 || overlap > OVERLAP_MAX) continue;
            if (overlap * OVERLAP_SHARE > n.lengthTicks) continue;
            n.lengthTicks = static_cast<std::int32_t>(next - n.startTick);
        }
        // What is let go a little before the next onset sounds on to it; with
        // nothing starting before the next beat, to that beat.
        for (std::size_t i = first; i < last; ++i) {
            NoteEvent& n = notes[i];
            if (!n.closed || n.lengthTicks <= 0) continue;
            const std::int64_t end = endOf(n);
            std::int64_t to = next;
            if (next < 0 || next > end + GAP_MAX) to = (end + GAP_BEAT - 1) / GAP_BEAT * GAP_BEAT;
            if (next >= 0 && to > next) continue;
            const std::int64_t gap = to - end;
            if (gap <= 0 || gap > GAP_MAX || gap * GAP_SHARE > n.lengthTicks) continue;
            n.lengthTicks = static_cast<std::int32_t>(to - n.startTick);
        }
    }
    // A chord's end moved later never passes the next start of its key.
    std::unordered_map<std::int32_t, std::int64_t> nextOfKey;
    for (std::size_t i = notes.size(); i-- > 0;) {
        NoteEvent& n = notes[i];
        const auto found = nextOfKey.find(n.keyNumber);
        if (found != nextOfKey.end() && n.closed && endOf(n) > found->second && found->second > n.startTick)
            n.lengthTicks = static_cast<std::int32_t>(found->second - n.startTick);
        if (found == nextOfKey.end() || notes[i].startTick < found->second) nextOfKey[n.keyNumber] = n.startTick;
    }
    track.replaceNotes(std::move(notes));
}

}  // namespace stavix
