/*
 * Turns one track's measures into text ahead of the writing, then answers for a single measure by
 * slicing shared buffers. Texts, cut places, reliances, altered cells and unmarked notes are
 * appended to long arrays, each with a parallel array of end positions indexed from startMeasure_,
 * so a measure's part runs from the end before it to its own. build and segmentAndBuild run begin,
 * then add in measure order, then finish. For two tracks on one staff, shareCarriedAccidentals may
 * then insert naturals; this moves text and end positions, so it has to come before views are
 * taken from measure.
 */
#include "notation/MeasureTexts.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "notation/MeasureNotator.h"
#include "notation/TupletBeams.h"

namespace stavix {

void MeasureTexts::begin(std::int32_t startMeasure, std::int32_t lastMeasure) {
    startMeasure_ = startMeasure;
    text_.clear();
    textEnds_.clear();
    groups_.clear();
    notes_.clear();
    noteEnds_.clear();
    noteHint_ = 0;
    cuts_.clear();
    cutEnds_.clear();
    reliances_.clear();
    relianceEnds_.clear();
    alteredCells_.clear();
    alteredEnds_.clear();
    bareNotes_.clear();
    bareEnds_.clear();
    notesRaised_ = 0;
    if (lastMeasure >= startMeasure) {
        // Widened to 64 bits so that the difference cannot overflow; measures 5 to 8 give 4
        // entries.
        const auto written = static_cast<std::size_t>(std::int64_t{lastMeasure} - startMeasure + 1);
        textEnds_.reserve(written);
        groups_.reserve(written);
    }
}

// Expects m to rise by one from call to call: a text's index is its distance from startMeasure_,
// and noteEnds_ is searched as a sorted list.
void MeasureTexts::add(MeasureNotator& notator, std::int32_t m, std::ostringstream& console) {
    const bool written = m >= startMeasure_;
    const std::int64_t raisedBefore = notator.tokens.notesRaised;
    // Runs for unwritten measures too, so the notator has already worked through what comes before
    // when the first written measure is reached.
    const std::int32_t groups = notator.buildMeasureText(measureText_, m, written);
    // Must come before measureText_ is appended to text_; the positions left in beamsAt_ correct
    // the note offsets below.
    const bool beamed = written && !notator.mtxText && TupletBeams::join(measureText_, beamsAt_);
    if (written) {
        // The notator's counter runs on across measures, so just the rise during this one is
        // added.
        notesRaised_ += notator.tokens.notesRaised - raisedBefore;
        if (notator.sharesStaff) {
            // Read here while it still shows the state at this measure's end: the speller's
            // startMeasure moves it into previousAccidentals and clears it.
            const PitchSpeller::Memory& memory = notator.tokens.speller.currentAccidentals;
            // Most rows hold no accidental: each is first read whole.
            static_assert(sizeof(memory[0]) <= sizeof(std::uint64_t));
            for (std::size_t row = 0; row < memory.size(); ++row) {
                std::uint64_t cells = 0;
                std::memcpy(&cells, memory[row].data(), sizeof(memory[row]));
                // Nonzero also covers the speller's UNKNOWN mark, so such a cell counts as
                // altered.
                if (cells == 0) continue;
                for (std::size_t column = 0; column < memory[row].size(); ++column)
                    if (memory[row][column] != 0)
                        alteredCells_.push_back(static_cast<std::uint16_t>(row * PitchSpeller::DEGREES + column));
            }
            // Pushed even when nothing was altered, to keep the index in step with textEnds_.
            alteredEnds_.push_back(alteredCells_.size());
            const std::size_t bareFrom = bareNotes_.size();
            bareNotes_.insert(bareNotes_.end(), notator.bareNotes().begin(), notator.bareNotes().end());
            // The forced beams moved the notes after them.
            if (beamed) {
                for (std::size_t k = bareFrom; k < bareNotes_.size(); ++k) {
                    std::uint32_t shift = 0;
                    // Beam positions are compared with the offset as it was before any shift, two
                    // characters per beam: with beams at 4 and 10, a note at 12 moves to 16 and
                    // one at 7 moves to 9.
                    for (const std::uint32_t at : beamsAt_) shift += at <= bareNotes_[k].offset ? 2 : 0;
                    bareNotes_[k].offset += shift;
                }
            }
            bareEnds_.push_back(bareNotes_.size());
        }
        text_ += measureText_;
        textEnds_.push_back(text_.size());
        groups_.push_back(groups);
        if (notator.findCuts) {
            // The forced beams moved the text after them and would enclose a
            // cut: such a measure offers no cut place (a staff's clef then
            // changes at a bar line only).
            if (!beamed) {
                cuts_.insert(cuts_.end(), notator.cuts().begin(), notator.cuts().end());
                reliances_.insert(reliances_.end(), notator.reliances().begin(), notator.reliances().end());
            }
            // A beamed measure repeats the previous end, which makes its slices empty and keeps
            // later indexes right.
            cutEnds_.push_back(cuts_.size());
            relianceEnds_.push_back(reliances_.size());
        }
    }
    // Kept for unwritten measures as well, which is why these entries carry a measure number
    // instead of relying on an index.
    if (!console.view().empty()) {
        notes_ += console.view();
        noteEnds_.push_back(Notes{m, notes_.size()});
        console.str({});
    }
}

// The texts stay until the last measure is written: no room beyond them.
void MeasureTexts::finish() {
    text_.shrink_to_fit();
    notes_.shrink_to_fit();
    noteEnds_.shrink_to_fit();
    cuts_.shrink_to_fit();
    reliances_.shrink_to_fit();
    alteredCells_.shrink_to_fit();
    bareNotes_.shrink_to_fit();
    measureText_ = {};
}

// Empty for a track that does not share its staff, since add then leaves alteredEnds_ without
// entries.
std::span<const std::uint16_t> MeasureTexts::alteredCells(std::size_t index) const {
    if (index >= alteredEnds_.size()) return {};
    const std::size_t first = index == 0 ? 0 : alteredEnds_[index - 1];
    return std::span<const std::uint16_t>(alteredCells_).subspan(first, alteredEnds_[index] - first);
}

std::span<const MeasureNotator::TextReliance> MeasureTexts::bareNotes(std::size_t index) const {
    if (index >= bareEnds_.size()) return {};
    const std::size_t first = index == 0 ? 0 : bareEnds_[index - 1];
    return std::span<const MeasureNotator::TextReliance>(bareNotes_).subspan(first, bareEnds_[index] - first);
}

// Walks neighbouring measures voice by voice. If both tracks have notes in one measure and only
// the second in the next, voice 0 passes from first to second, so the cells first left altered are
// matched against second's unmarked notes.
void MeasureTexts::shareCarriedAccidentals(MeasureTexts& first, MeasureTexts& second) {
    const std::size_t count = std::min(first.textEnds_.size(), second.textEnds_.size());
    if (count < 2) return;
    MeasureTexts* const tracks[2] = {&first, &second};
    // The track in each voice of measure `index`: both where both have notes, else the one that has.
    const auto voicesOf = [&](std::size_t index, MeasureTexts* (&voices)[2]) {
        const bool one = first.groups_[index] > 0;
        const bool two = second.groups_[index] > 0;
        voices[0] = one ? &first : two ? &second : nullptr;
        voices[1] = one && two ? &second : nullptr;
    };
    std::vector<std::pair<std::size_t, std::uint32_t>> places[2];
    MeasureTexts* before[2] = {};
    voicesOf(0, before);
    for (std::size_t index = 1; index < count; ++index) {
        MeasureTexts* now[2] = {};
        voicesOf(index, now);
        for (int v = 0; v < 2; ++v) {
            // A voice that is silent in either measure carries nothing over, and one that stays on
            // its track is already covered by that track's own accidental memory.
            if (now[v] == nullptr || before[v] == nullptr || now[v] == before[v]) continue;
            const std::span<const std::uint16_t> altered = before[v]->alteredCells(index - 1);
            if (altered.empty()) continue;
            const int track = now[v] == tracks[0] ? 0 : 1;
            for (const MeasureNotator::TextReliance& note : now[v]->bareNotes(index))
                if (std::find(altered.begin(), altered.end(), note.cell) != altered.end())
                    places[track].emplace_back(index, note.offset);
        }
        before[0] = now[0];
        before[1] = now[1];
    }
    // Inserted only after the whole walk, because the collected offsets refer to the texts as
    // built. The offsets in bareNotes_ are not moved along, so this runs once per build.
    for (int track = 0; track < 2; ++track)
        if (!places[track].empty()) tracks[track]->insertNaturals(places[track]);
}

void MeasureTexts::insertNaturals(const std::vector<std::pair<std::size_t, std::uint32_t>>& places) {
    std::string text;
    text.reserve(text_.size() + places.size());
    std::size_t from = 0;  // in text_
    std::size_t next = 0;  // in places
    std::vector<std::size_t> shifts(textEnds_.size(), 0);  // the naturals put before each measure's end
    for (std::size_t index = 0; index < textEnds_.size(); ++index) {
        // textEnds_ keeps its old values until the loop is over, so begin and the places still
        // address the old text_.
        const std::size_t begin = index == 0 ? 0 : textEnds_[index - 1];
        std::uint32_t added = 0;
        for (; next < places.size() && places[next].first == index; ++next) {
            // With places 4 and 9 in one measure, the second natural lands at 10, after the first
            // has pushed it on. Cuts and reliances already moved by the first are therefore
            // compared in the same, grown text.
            const std::uint32_t offset = places[next].second + added;  // in the measure's text as it grows
            const std::size_t at = begin + places[next].second;
            text.append(text_, from, at - from);
            text += 'n';
            from = at;
            // What lies after the natural in this measure moves on by one.
            if (index < cutEnds_.size()) {
                // An entry exactly at the natural's place moves too, so it stays with the
                // character it pointed to.
                const std::size_t firstCut = index == 0 ? 0 : cutEnds_[index - 1];
                for (std::size_t c = firstCut; c < cutEnds_[index]; ++c)
                    if (cuts_[c].offset >= offset) ++cuts_[c].offset;
                const std::size_t firstReliance = index == 0 ? 0 : relianceEnds_[index - 1];
                for (std::size_t r = firstReliance; r < relianceEnds_[index]; ++r)
                    if (reliances_[r].offset >= offset) ++reliances_[r].offset;
            }
            ++added;
        }
        // Running total over the measures: with ends 10 and 20 and one natural in each, the shifts
        // are 1 and 2 and the ends become 11 and 22.
        shifts[index] = (index == 0 ? 0 : shifts[index - 1]) + added;
    }
    text.append(text_, from, std::string::npos);
    text_ = std::move(text);
    for (std::size_t index = 0; index < textEnds_.size(); ++index) textEnds_[index] += shifts[index];
}

void MeasureTexts::build(MeasureNotator& notator, std::int32_t startMeasure, std::int32_t lastMeasure) {
    begin(startMeasure, lastMeasure);
    std::ostringstream console;
    notator.setConsole(console);
    for (std::int32_t m = 1; m <= lastMeasure && m > 0; ++m) add(notator, m, console);
    finish();
}

Status MeasureTexts::segmentAndBuild(MeasureNotator& notator, std::int32_t startMeasure, std::int32_t lastMeasure) {
    begin(startMeasure, lastMeasure);
    std::ostringstream console;
    notator.setConsole(console);
    std::int32_t next = 1;  // the first measure not yet taken
    // The callback may release several measures at once; next remembers how far they were taken,
    // so none is added twice.
    const Status status = notator.segmentMeasures(lastMeasure, [&](std::int32_t finalMeasure) {
        for (; next <= finalMeasure; ++next) add(notator, next, console);
    });
    // Takes the measures the callback had not yet released. After a failure they stay untaken, and
    // finish still runs on what was gathered.
    if (status == NO_ERROR)
        for (; next <= lastMeasure && next > 0; ++next) add(notator, next, console);
    finish();
    return status;
}

// The result holds views into this object's buffers, so they last only until the next build or
// inserted natural.
MeasureTexts::Measure MeasureTexts::measure(std::int32_t m) const {
    Measure result;
    // The measures are mostly asked for in order: the place found last time,
    // or the one after it, is tried first.
    auto found = noteEnds_.end();
    // True when i is the place lower_bound would give. With notes in measures 2 and 5, asking for
    // 3 finds place 1, asking for 5 keeps it, and asking for 6 moves to place 2, the end.
    const auto firstAtOrAfter = [&](std::size_t i) {
        return i <= noteEnds_.size() && (i == noteEnds_.size() || noteEnds_[i].measure >= m) &&
               (i == 0 || noteEnds_[i - 1].measure < m);
    };
    if (firstAtOrAfter(noteHint_)) {
        found = noteEnds_.begin() + static_cast<std::ptrdiff_t>(noteHint_);
    } else if (firstAtOrAfter(noteHint_ + 1)) {
        found = noteEnds_.begin() + static_cast<std::ptrdiff_t>(noteHint_ + 1);
    } else {
        found = std::lower_bound(noteEnds_.begin(), noteEnds_.end(), m,
                                 [](const Notes& n, std::int32_t value) { return n.measure < value; });
    }
    noteHint_ = static_cast<std::size_t>(found - noteEnds_.begin());
    if (found != noteEnds_.end() && found->measure == m) {
        const std::size_t begin = found == noteEnds_.begin() ? 0 : (found - 1)->end;
        result.consoleNotes = std::string_view(notes_).substr(begin, found->end - begin);
    }
    // The console notes are already set, so an unwritten measure still returns them with an empty
    // text.
    if (m < startMeasure_) return result;
    const auto index = static_cast<std::size_t>(std::int64_t{m} - startMeasure_);
    if (index >= textEnds_.size()) return result;
    const std::size_t begin = index == 0 ? 0 : textEnds_[index - 1];
    result.text = std::string_view(text_).substr(begin, textEnds_[index] - begin);
    result.groups = groups_[index];
    // cutEnds_ stays empty when the notator does not look for cuts, and both spans are then left
    // empty.
    if (index < cutEnds_.size()) {
        const std::size_t first = index == 0 ? 0 : cutEnds_[index - 1];
        result.cuts = std::span<const MeasureNotator::TextCut>(cuts_).subspan(first, cutEnds_[index] - first);
        const std::size_t firstReliance = index == 0 ? 0 : relianceEnds_[index - 1];
        result.reliances = std::span<const MeasureNotator::TextReliance>(reliances_)
                               .subspan(firstReliance, relianceEnds_[index] - firstReliance);
    }
    return result;
}

}  // namespace stavix
