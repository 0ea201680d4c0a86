#include "notation/MeasureTexts.h"

#include <algorithm>
#include <sstream>

#include "notation/MeasureNotator.h"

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
    if (lastMeasure >= startMeasure) {
        const auto written = static_cast<std::size_t>(std::int64_t{lastMeasure} - startMeasure + 1);
        textEnds_.reserve(written);
        groups_.reserve(written);
    }
}

void MeasureTexts::add(MeasureNotator& notator, std::int32_t m, std::ostringstream& console) {
    const bool written = m >= startMeasure_;
    const std::int32_t groups = notator.buildMeasureText(measureText_, m, written);
    if (written) {
        text_ += measureText_;
        textEnds_.push_back(text_.size());
        groups_.push_back(groups);
        if (notator.findCuts) {
            cuts_.insert(cuts_.end(), notator.cuts.begin(), notator.cuts.end());
            cutEnds_.push_back(cuts_.size());
            reliances_.insert(reliances_.end(), notator.reliances.begin(), notator.reliances.end());
            relianceEnds_.push_back(reliances_.size());
        }
    }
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
    measureText_ = {};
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
    const Status status = notator.segmentMeasures(lastMeasure, [&](std::int32_t finalMeasure) {
        for (; next <= finalMeasure; ++next) add(notator, next, console);
    });
    if (status == NO_ERROR)
        for (; next <= lastMeasure && next > 0; ++next) add(notator, next, console);
    finish();
    return status;
}

MeasureTexts::Measure MeasureTexts::measure(std::int32_t m) const {
    Measure result;
    // The measures are mostly asked for in order: the place found last time,
    // or the one after it, is tried first.
    auto found = noteEnds_.end();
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
    if (m < startMeasure_) return result;
    const auto index = static_cast<std::size_t>(std::int64_t{m} - startMeasure_);
    if (index >= textEnds_.size()) return result;
    const std::size_t begin = index == 0 ? 0 : textEnds_[index - 1];
    result.text = std::string_view(text_).substr(begin, textEnds_[index] - begin);
    result.groups = groups_[index];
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
