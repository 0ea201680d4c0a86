/*
 * Groups tracks into staves and staves into instruments, then answers questions about the result.
 * build passes over the tracks once in the direction of the walk, taking one track or a pair at a
 * time, puts the staves in track order and joins braced neighbours. The per-track vectors and the
 * M-Tx styles are worked out later from the stored staves, so they follow the pairs that this walk
 * found.
 */
#include "staff/StaffPlan.h"

#include <algorithm>
#include <iterator>

#include "conductor/MeterMap.h"
#include "track/NoteTrack.h"
#include "track/StaffClef.h"

namespace stavix {

namespace {

// A pair is named after one of its tracks, without the share mark and what follows it.
std::string nameWithoutShareMark(const std::string& name) { return name.substr(0, name.find_first_of("+*")); }

// The key offset that sets a pair's clef: the halved sum of its tracks' offsets weighted by their note counts.
std::int32_t pairOffset(const NoteTrack& a, const NoteTrack& b) {
    // The sum is halved, not divided by the number of notes: offsets -1 over 10 notes and 0 over 5
    // give -10 / 2 = -5, a bass clef that neither track has alone. The division rounds towards
    // zero, so -7 gives -3, still treble.
    return static_cast<std::int32_t>(
        (std::int64_t{a.meanKeyOffset} * a.noteCount + std::int64_t{b.meanKeyOffset} * b.noteCount) / 2);
}

char clefOfOffset(std::int32_t offset) { return offset < StaffPlan::BASS_BELOW ? StaffClef::BASS : StaffClef::TREBLE; }

}  // namespace

bool StaffPlan::Staff::holds(std::int32_t track) const {
    return std::find(voices.begin(), voices.end(), track) != voices.end();
}

char StaffPlan::Staff::clefAt(std::int32_t measure) const {
    // An empty plan must be answered first, as the clamp below would get an upper bound of -1. A
    // measure after the last planned one keeps the last clef.
    if (clefs.empty()) return meanClef;
    const auto at = std::clamp<std::int32_t>(measure, 0, static_cast<std::int32_t>(clefs.size()) - 1);
    return clefs[static_cast<std::size_t>(at)];
}

StaffPlan StaffPlan::build(std::span<const NoteTrack> tracks, MeterMap& meter, Walk walk) {
    StaffPlan plan;
    plan.trackCount_ = tracks.size();
    if (!tracks.empty()) plan.title_ = tracks[0].trackName;
    const auto count = static_cast<std::int32_t>(tracks.size());
    const auto track = [&](std::int32_t i) -> const NoteTrack& { return tracks[static_cast<std::size_t>(i)]; };
    const auto marked = [&](std::int32_t i) { return i >= 0 && i < count && track(i).shareMark != 0; };
    // The clef plans run to the last measure that begins before some track's end.
    std::int32_t endTick = 0;
    for (const NoteTrack& t : tracks) endTick = std::max(endTick, t.endTick);
    const std::int32_t last = meter.lastMeasureBefore(endTick);

    const bool fromLast = walk == Walk::fromLast;
    // With marked tracks 1 to 3 after an unmarked track 0, all three with notes, the walk from the
    // last pairs 3 with 2 and leaves 1; from the first it pairs 1 with 2 and leaves 3.
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = fromLast ? count - 1 - k : k;
        const NoteTrack& first = track(i);
        // Such a track opens no staff but can still be the partner of the track met before it: the
        // pair test reads its mark, not its count.
        if (first.noteCount == 0) continue;
        const std::int32_t partner = fromLast ? i - 1 : i + 1;
        Staff staff;
        if (first.shareMark != 0 && marked(partner)) {
            staff.voices = {std::max(i, partner), std::min(i, partner)};
            staff.meanClef = clefOfOffset(pairOffset(first, track(partner)));
            staff.name = nameWithoutShareMark(first.trackName);
            // The two voices of a staff with a clef of its own (a track written
            // as a held and a moving voice): one plan from the notes of both.
            const NoteTrack& lower = track(std::min(i, partner));
            const NoteTrack& upper = track(std::max(i, partner));
            if (lower.staffClef != 0 && upper.staffClef != 0) {
                std::vector<NoteEvent> both;
                both.reserve(lower.notes().size() + upper.notes().size());
                // Both lists must already be in order of startTick; at equal ticks the lower
                // track's notes come first.
                std::merge(lower.notes().begin(), lower.notes().end(), upper.notes().begin(), upper.notes().end(),
                           std::back_inserter(both),
                           [](const NoteEvent& a, const NoteEvent& b) { return a.startTick < b.startTick; });
                staff.clefs = StaffClef::planStaff(both, meter, last, lower.staffClef);
            }
            ++k;
        } else {
            staff.voices = {i};
            staff.meanClef = clefOfOffset(first.meanKeyOffset);
            if (first.staffClef != 0) {
                staff.clefs = StaffClef::planStaff(first.notes(), meter, last, first.staffClef);
                // The turns are planned against the measure clefs, so these must be filled first.
                staff.turns = ClefTurns::forStaff(first.notes(), meter, staff.clefs, first.octaveLines);
            }
            staff.name = first.trackName;
        }
        plan.staves_.push_back(std::move(staff));
    }
    // This comes before the instruments, which store staff indices and take the next staff as the
    // one below.
    if (fromLast) std::reverse(plan.staves_.begin(), plan.staves_.end());

    // A keyboard's right hand and the left hand on the staff after it are one
    // instrument, also where either hand is written in two voices.
    const auto lowest = [](const Staff& staff) { return *std::min_element(staff.voices.begin(), staff.voices.end()); };
    const auto highest = [](const Staff& staff) { return *std::max_element(staff.voices.begin(), staff.voices.end()); };
    // A right hand in tracks 1 and 2 with the left in track 3 gives one instrument of two staves,
    // since 3 is 2 + 1. If track 3 had no staff and the next one held track 4, the right hand
    // would stand alone.
    for (std::size_t s = 0; s < plan.staves_.size(); ++s) {
        const Staff& staff = plan.staves_[s];
        const bool braced = track(lowest(staff)).bracedWithNext && s + 1 < plan.staves_.size() &&
                            lowest(plan.staves_[s + 1]) == highest(staff) + 1;
        plan.instruments_.push_back(Instrument{s, braced ? std::size_t{2} : std::size_t{1}});
        if (braced) ++s;
    }
    return plan;
}

std::vector<bool> StaffPlan::bassClefTracks() const {
    // Tracks without a staff stay false. The mean clef counts here even where a clef plan says
    // otherwise.
    std::vector<bool> bass(trackCount_, false);
    for (const Staff& staff : staves_)
        for (const std::int32_t t : staff.voices) bass[static_cast<std::size_t>(t)] = staff.meanClef == StaffClef::BASS;
    return bass;
}

std::vector<bool> StaffPlan::pairedTracks() const {
    std::vector<bool> paired(trackCount_, false);
    for (const Staff& staff : staves_)
        for (const std::int32_t t : staff.voices) paired[static_cast<std::size_t>(t)] = staff.paired();
    return paired;
}

std::vector<bool> StaffPlan::clefTurnTracks() const {
    std::vector<bool> turning(trackCount_, false);
    for (const Staff& staff : staves_)
        for (const std::int32_t t : staff.voices) turning[static_cast<std::size_t>(t)] = !staff.turns.empty();
    return turning;
}

StaffPlan::MtxStyle StaffPlan::mtxStyle(const Instrument& instrument, std::int32_t measure) const {
    if (instrument.staffCount > 1) return MtxStyle::keys;
    const Staff& staff = staves_[instrument.firstStaff];
    // A pair goes by its mean clef even when it has a plan; a single voice goes by the clef of the
    // given measure.
    if (staff.paired()) return staff.meanClef == StaffClef::BASS ? MtxStyle::bass : MtxStyle::solo;
    const char clef = staff.clefAt(measure);
    if (clef == StaffClef::BASS) return MtxStyle::bass;
    if (clef == StaffClef::TREBLE) return MtxStyle::singer;
    return MtxStyle::staff;
}

const char* StaffPlan::mtxStyleWord(MtxStyle style) {
    switch (style) {
        case MtxStyle::singer:
            return "Singer";
        case MtxStyle::bass:
            return "Bass";
        case MtxStyle::solo:
            return "Solo";
        case MtxStyle::keys:
            return "Keys";
        case MtxStyle::staff:
            break;
    }
    return "Staff";
}

}  // namespace stavix
