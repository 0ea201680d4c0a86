#include "writer/ScoreWriter.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "base/BuildInfo.h"
#include "base/Format.h"
#include "base/IntMath.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureTexts.h"
#include "staff/StaffPlan.h"
#include "track/NoteTrack.h"
#include "writer/BarSplit.h"
#include "writer/ClefChangeText.h"
#include "writer/LyricsList.h"
#include "writer/OctaveLineText.h"
#include "writer/TexText.h"

namespace stavix {

namespace {

// The letters that tell the styles of the score apart: A to Z, then AA, AB and on.
std::string styleLabel(std::int32_t n) {
    std::string label;
    for (std::int32_t k = n;; k = k / 26 - 1) {
        label.insert(label.begin(), static_cast<char>('A' + k % 26));
        if (k < 26) break;
    }
    return label;
}

// M-Tx's name of a clef: G and F for treble and bass, PMX's letter for the others.
std::string mtxClef(char clef) {
    if (clef == 't') return "G";
    if (clef == 'b') return "F";
    return std::string(1, clef);
}

// PMX reads the logical meter denominator as a note-value digit: a whole
// note is 0, a sixteenth 1, a 32nd 3 and a 64th 6 (2, 4 and 8 stand for
// themselves); the printed denominator is written as it is.
std::int32_t pmxLogicalDenominator(std::int32_t denominator) {
    switch (denominator) {
        case 1:
            return 0;
        case 16:
            return 1;
        case 32:
            return 3;
        case 64:
            return 6;
        default:
            return denominator;
    }
}

// The first system's indent for the staff names, in hundredths of the line.
constexpr std::int32_t DEFAULT_INDENT = 8;

// The first system's indent in hundredths of the line that the widest name
// needs, at least the default and at most a fifth of the line; wider names
// are shortened to that. The names are set in a roman of about 10 points
// (M-Tx's bold Palatino about a fifth wider) on a line of 190 mm, 539 points,
// beside a gap before the staff: at 10 points a thousandth of an em is a
// hundredth of a point.
std::int32_t fittedIndent(std::vector<std::vector<TexText::Piece>>& names, bool mtx) {
    constexpr std::int32_t LINE_POINTS = 539;
    constexpr std::int32_t GAP_HUNDREDTHS = 800;
    constexpr std::int32_t MAX_INDENT = 20;
    const std::int32_t scale = mtx ? 12 : 10;
    const std::int32_t maxWidth = (MAX_INDENT * LINE_POINTS - GAP_HUNDREDTHS) * 10 / scale;
    std::int64_t widest = 0;
    for (std::vector<TexText::Piece>& name : names) {
        name = TexText::shortened(name, maxWidth);
        widest = std::max(widest, TexText::width(name));
    }
    const std::int64_t needed = (widest * scale / 10 + GAP_HUNDREDTHS + LINE_POINTS - 1) / LINE_POINTS;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(needed, DEFAULT_INDENT, MAX_INDENT));
}

constexpr std::size_t OUTPUT_BUFFER_BYTES = std::size_t{1} << 20;

// A measure's text as a voice of bars: a whole-measure rest is written whole in each.
BarSplit::Voice barVoice(const MeasureTexts::Measure& measure) {
    return BarSplit::Voice{measure.text, measure.cuts, measure.reliances, MeasureNotator::restsWhole(measure.text)};
}

// The length of a meter change "m%d/%d/%d/%d ".
std::size_t meterChangeLength(std::int32_t numerator, std::int32_t denominator, std::int32_t printedNumerator,
                              std::int32_t printedDenominator) {
    std::string word;
    BarSplit::appendMeterChange(word, numerator, denominator, printedNumerator, printedDenominator);
    return word.size();
}

// The characters of a staff text that take room on the page: its notes,
// chord notes and rests with their accidentals, dots and values, not the
// ties, slurs and tuplet marks that stand between them.
std::int64_t printedWidth(std::string_view text) {
    std::int64_t width = 0;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find(' ', from), text.size());
        const char first = text[from];
        if (end > from && ((first >= 'a' && first <= 'g') || first == 'r' || first == 'z'))
            width += static_cast<std::int64_t>(end - from) + 1;
        from = end + 1;
    }
    return width;
}

bool startsWithWhiteSpace(const std::string& text) {
    return !text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\v' ||
                             text[0] == '\f' || text[0] == '\r');
}

}  // namespace

void ScoreWriter::bind(MeterMap& meterMap, KeyMap& keyMap, std::span<NoteTrack> noteTracks, const StaffPlan& plan,
                       LyricsList& lyrics, std::span<const MeasureTexts> texts, std::int32_t trackCount) {
    meterMap_ = &meterMap;
    keyMap_ = &keyMap;
    noteTracks_ = noteTracks;
    plan_ = &plan;
    lyrics_ = &lyrics;
    texts_ = texts;
    trackCount_ = trackCount;
    staffCount_ = 0;
    outFile_.reset();
    outputSize_ = {};
    lineLength_ = 0;
    openTies_.assign(static_cast<std::size_t>(std::max(trackCount, 0)), OpenTies{});
    barTuplets_ = 0;
    barOpenTies_ = 0;
}

Status ScoreWriter::openOutput(const std::string& name) {
    outFile_.reset(std::fopen(name.c_str(), "w"));
    outputSize_ = {};
    lineLength_ = 0;
    if (!outFile_) return FILE_CANNOT_OPEN_WRITE;
    // The measures reach the file in large writes: the stream's buffer, allocated by it, is large.
    std::setvbuf(outFile_.get(), nullptr, _IOFBF, OUTPUT_BUFFER_BYTES);
    return NO_ERROR;
}

void ScoreWriter::setLayout(const ScoreLayout& layout, std::int32_t firstBar) {
    layout_ = layout;
    firstBar_ = firstBar;
}

std::int32_t ScoreWriter::countStaves() const { return plan_->staffCount(); }

std::vector<ScoreLayout::MeasureExtent> ScoreWriter::measureExtents(std::int32_t start, std::int32_t end,
                                                                    bool mtxMode) {
    std::vector<ScoreLayout::MeasureExtent> extents(static_cast<std::size_t>(std::max(end - start + 1, 0)));
    if (extents.empty()) return extents;
    // Onsets: the distinct note starts of each measure over all staves, which
    // is what the spacing of a system aligns.
    std::vector<std::pair<std::int32_t, std::int32_t>> starts;  // measure, tick
    for (std::int32_t i = 0; i < trackCount_; ++i) {
        if (!hasNotes(i)) continue;
        for (const NoteEvent& note : noteTracks_[static_cast<std::size_t>(i)].notes()) {
            const std::int32_t m = meterMap_->measureAt(note.startTick);
            if (m >= start && m <= end) starts.emplace_back(m, note.startTick);
        }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (const auto& [m, tick] : starts) ++extents[static_cast<std::size_t>(m - start)].onsets;
    // Lines and characters: the comment line, a line per voice (broken where
    // it is longer than the typesetter reads) and the empty line after it.
    const std::uint64_t lineLimit = mtxMode ? MTX_LINE_LENGTH_MAX : LINE_LIMIT;
    for (std::int32_t m = start; m <= end; ++m) {
        ScoreLayout::MeasureExtent& e = extents[static_cast<std::size_t>(m - start)];
        e.lines = 2;
        e.characters = 42;
        // (M-Tx texts with the bars of long measures as measures: the measure's first bar)
        const std::int32_t textMeasure = firstBarOf_.empty() ? m : firstBarOf_[static_cast<std::size_t>(m)];
        for (std::int32_t i = 0; i < trackCount_; ++i) {
            if (!hasNotes(i)) continue;
            const std::string_view text = texts_[static_cast<std::size_t>(i)].measure(textMeasure).text;
            const std::size_t length = text.size();
            e.lines += 1 + length / lineLimit;
            e.characters += length + 4;
            e.widest = std::max(e.widest, printedWidth(text));
        }
    }
    return extents;
}

void ScoreWriter::write(const std::string& text) {
    if (!outFile_) return;
    std::fwrite(text.data(), 1, text.size(), outFile_.get());
    outputSize_.characters += text.size();
    // A line is of the preamble, or of lyrics where it begins "L: ", else of a staff.
    const auto lineStarts = [&](std::size_t at) {
        if (lineLength_ != 0 || at >= text.size()) return;
        lineKind_ = writingPreamble_                 ? LineKind::preamble
                    : text.compare(at, 3, "L: ") == 0 ? LineKind::lyrics
                                                      : LineKind::staff;
    };
    const auto measured = [&]() {
        outputSize_.longestLine = std::max(outputSize_.longestLine, lineLength_);
        std::uint64_t& longest = lineKind_ == LineKind::preamble ? outputSize_.longestPreambleLine
                                 : lineKind_ == LineKind::lyrics ? outputSize_.longestLyricsLine
                                                                 : outputSize_.longestStaffLine;
        longest = std::max(longest, lineLength_);
    };
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lineStarts(from);
        lineLength_ += at - from;
        measured();
        ++outputSize_.lines;
        lineLength_ = 0;
        from = at + 1;
    }
    lineStarts(from);
    lineLength_ += text.size() - from;
    measured();
}

// The tuplets of a track's text of the bar being written (each begins with
// "x" and its count), and the most ties or slurs open in it at once: a
// numbered tie "s%d" opens or closes its number, "(" opens and ")" closes.
void ScoreWriter::countBarLimits(std::int32_t track, std::string_view text) {
    if (track < 0 || static_cast<std::size_t>(track) >= openTies_.size()) return;
    OpenTies& ties = openTies_[static_cast<std::size_t>(track)];
    std::uint64_t most = ties.count;
    // One walk over the characters, token by token (tokens stand between blanks).
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        if (p == end) break;
        const char* q = p;
        while (q < end && *q != ' ') ++q;
        const auto length = static_cast<std::size_t>(q - p);
        if (length == 1 && *p == '(') {
            ++ties.bracketed;
            ++ties.count;
        } else if (length == 1 && *p == ')') {
            if (ties.bracketed > 0) {
                --ties.bracketed;
                --ties.count;
            }
        } else if (length >= 2 && length <= 4 && *p == 's' && std::all_of(p + 1, q, isDigit)) {
            std::size_t number = 0;
            for (const char* c = p + 1; c < q; ++c) number = number * 10 + static_cast<std::size_t>(*c - '0');
            if (number >= ties.numbered.size()) ties.numbered.resize(number + 1, false);
            ties.numbered[number] = !ties.numbered[number];
            if (ties.numbered[number]) {
                ++ties.count;
            } else {
                --ties.count;
            }
        } else {
            for (const char* c = p; c + 1 < q; ++c)
                if (*c == 'x' && isDigit(c[1])) ++barTuplets_;
        }
        most = std::max(most, ties.count);
        p = q;
    }
    barOpenTies_ += most;
}

// The end of a bar: its counts, where it is written, against pmxab's limits.
void ScoreWriter::closeBar(bool written, std::int32_t measure) {
    if (written) {
        if (barTuplets_ > PMX_BAR_TUPLET_MAX) ++outputSize_.tupletBars;
        if (barTuplets_ > outputSize_.mostTuplets) {
            outputSize_.mostTuplets = barTuplets_;
            outputSize_.mostTupletsMeasure = measure;
        }
        if (barOpenTies_ > PMX_OPEN_SLUR_MAX) ++outputSize_.tieBars;
        if (barOpenTies_ > outputSize_.mostOpenTies) {
            outputSize_.mostOpenTies = barOpenTies_;
            outputSize_.mostOpenTiesMeasure = measure;
        }
    }
    barTuplets_ = 0;
    barOpenTies_ = 0;
}

std::string ScoreWriter::limitWarning(const OutputSize& size, std::int32_t staffCount, bool mtxMode,
                                      const std::string& outputName) {
    // Too much music for one file: a range of measures or fewer staves help.
    std::string excess;
    const auto add = [&excess](const std::string& what) { excess += (excess.empty() ? "" : ", ") + what; };
    if (!mtxMode) {
        if (size.lines > PMX_LINE_MAX)
            add(std::to_string(size.lines) + " lines (pmxab reads " + std::to_string(PMX_LINE_MAX) + ")");
        if (size.characters > PMX_CHARACTER_MAX)
            add(std::to_string(size.characters) + " characters (pmxab reads " + std::to_string(PMX_CHARACTER_MAX) +
                ")");
    }
    if (mtxMode && staffCount > PMX_STAFF_MAX) {
        add(std::to_string(staffCount) + " staves (M-Tx takes " + std::to_string(MTX_STAFF_MAX) + ", pmxab " +
            std::to_string(PMX_STAFF_MAX) + ")");
    } else if (staffCount > PMX_STAFF_MAX) {
        add(std::to_string(staffCount) + " staves (pmxab takes " + std::to_string(PMX_STAFF_MAX) + ")");
    }
    // M-Tx takes fewer staves than PMX: there PMX output is the remedy.
    const bool mtxStaves = mtxMode && staffCount > MTX_STAFF_MAX && staffCount <= PMX_STAFF_MAX;
    std::string warning;
    if (!excess.empty())
        warning = excess + "; convert a range of measures (-s and -e) or fewer staves";
    // An M-Tx line too long, named by its kind: a long lyrics entry is
    // shortened; a dense measure or a long preamble PMX output does not have.
    if (mtxMode) {
        std::string lines;
        const auto addLine = [&lines](const char* kind, std::uint64_t length) {
            if (length <= MTX_LINE_LENGTH_MAX) return;
            lines += (lines.empty() ? "a " : " and a ") + std::string(kind) + " line of " + std::to_string(length) +
                     " characters";
        };
        addLine("staff", size.longestStaffLine);
        addLine("lyrics", size.longestLyricsLine);
        addLine("preamble", size.longestPreambleLine);
        if (!lines.empty()) {
            const bool lyrics = size.longestLyricsLine > MTX_LINE_LENGTH_MAX;
            const bool other =
                size.longestStaffLine > MTX_LINE_LENGTH_MAX || size.longestPreambleLine > MTX_LINE_LENGTH_MAX;
            warning += (warning.empty() ? "" : "; and ") + lines + " (prepmx reads " +
                       std::to_string(MTX_LINE_LENGTH_MAX) + "); " +
                       (lyrics && other ? "shorten the lyrics entries or write PMX without -m"
                        : lyrics        ? "shorten the lyrics entries"
                                        : "write PMX without -m");
        }
    }
    if (mtxStaves) {
        warning += (warning.empty() ? "" : "; and ") + (std::to_string(staffCount) + " staves (M-Tx takes " +
                                                       std::to_string(MTX_STAFF_MAX) + "); write PMX without -m");
    }
    std::string result;
    if (!warning.empty()) result = "stavix: warning: " + outputName + " has " + warning + "\n";
    // What pmxab sets in one bar: fewer staves help, a range of measures does not.
    std::string crowded;
    if (size.tupletBars > 0)
        crowded += std::to_string(size.tupletBars) + (size.tupletBars == 1 ? " bar" : " bars") + " of more than " +
                   std::to_string(PMX_BAR_TUPLET_MAX) + " tuplets over all staves (" +
                   std::to_string(size.mostTuplets) + " in measure " + std::to_string(size.mostTupletsMeasure) + ")";
    if (size.tieBars > 0)
        crowded += (crowded.empty() ? "" : " and ") + std::to_string(size.tieBars) +
                   (size.tieBars == 1 ? " bar" : " bars") + " with more than " + std::to_string(PMX_OPEN_SLUR_MAX) +
                   " ties or slurs open at once over all staves (" + std::to_string(size.mostOpenTies) +
                   " in measure " + std::to_string(size.mostOpenTiesMeasure) + ")";
    if (!crowded.empty())
        result += "stavix: warning: " + outputName + " has " + crowded + ", more than pmxab sets in a bar (it stops); " +
                  "convert fewer staves\n";
    if (mtxMode && size.splitMeasures > 0)
        result += "stavix: warning: " + outputName + " writes " + std::to_string(size.splitMeasures) +
                  (size.splitMeasures == 1 ? " measure as several bars (blind meter changes), since a line of it"
                                           : " measures as several bars each (blind meter changes), since a line of "
                                             "each") +
                  " would be longer than the " + std::to_string(MTX_LINE_LENGTH_MAX) + " characters that prepmx reads\n";
    return result;
}

// A track's text of a measure, with its count of note groups; the notes its
// token writing printed in that measure go to the console here, in staff order.
MeasureTexts::Measure ScoreWriter::takeMeasure(std::int32_t track, std::int32_t m, bool lookOnly) {
    const MeasureTexts::Measure measure = texts_[static_cast<std::size_t>(track)].measure(m);
    if (!lookOnly) countBarLimits(track, measure.text);
    if (!lookOnly && console_ != nullptr && !measure.consoleNotes.empty())
        console_->write(measure.consoleNotes.data(), static_cast<std::streamsize>(measure.consoleNotes.size()));
    return measure;
}

std::int32_t ScoreWriter::takeMeasure(std::int32_t track, std::int32_t m, std::string_view& text) {
    const MeasureTexts::Measure measure = takeMeasure(track, m, false);
    text = measure.text;
    return measure.groups;
}

// The comment line that opens a written measure: its number among the written
// measures and its number in the file.
void ScoreWriter::appendMeasureComment(std::int32_t m, std::int32_t start) {
    // "%%========== meas %03d (MIDI:%03d) ==========%%\n"
    block_ += "%========== meas ";
    appendZeroPadded(block_, std::int64_t{m} - start + 1, 3);
    block_ += " (MIDI:";
    appendZeroPadded(block_, m, 3);
    block_ += ") ==========%\n";
}

bool ScoreWriter::hasNotes(std::int32_t track) const {
    return noteTracks_[static_cast<std::size_t>(track)].noteCount != 0;
}

// The clef of a staff in a measure: its own clef's plan, else 0.
char ScoreWriter::clefAt(std::size_t s, std::int32_t m) const {
    const StaffPlan::Staff& staff = plan_->staves()[s];
    return staff.clefs.empty() ? 0 : staff.clefAt(m);
}

// Whether a staff changes its clef where measure m, of text `text`, begins:
// where its plan has another clef than the one in force, unless the measure
// begins with a tuplet, before which pmxab was seen to crash on a clef
// change (the change then goes after the tuplet where it may, else waits for
// the next measure).
bool ScoreWriter::takesClefChange(std::size_t s, std::int32_t m, std::string_view text, std::size_t* inside) {
    const char clef = clefAt(s, m);
    if (clef == 0 || s >= clefInForce_.size()) return false;
    char& inForce = clefInForce_[s];
    if (inForce == 0) inForce = clefAt(s, m - 1);
    if (clef == inForce) return false;
    if (inside != nullptr) *inside = 0;
    if (beginsTuplet(text)) {
        // Where it may, the change goes inside the measure, after the opening tuplet.
        const std::size_t place = inside != nullptr ? ClefChangeText::place(text) : std::string_view::npos;
        if (place == std::string_view::npos || place == 0) return false;
        *inside = place;
    }
    inForce = clef;
    return true;
}

// The text of a measure of a staff, under the measure's octave line where it has one.
void ScoreWriter::appendStaffText(std::size_t s, std::int32_t m, std::string_view text) {
    const NoteTrack& track = noteTracks_[static_cast<std::size_t>(plan_->staves()[s].voices[0])];
    const auto measure = static_cast<std::size_t>(std::max(m, 0));
    if (measure >= track.octaveLines.size() || track.octaveLines[measure].octaves == 0) {
        block_.append(text);
        return;
    }
    // The line stands off the staff in the clef in force (a clef change may wait a measure).
    const char inForce = s < clefInForce_.size() ? clefInForce_[s] : 0;
    OctaveLineText::append(block_, text, track.octaveLines[measure], track.octaveLineNumber,
                           inForce != 0 ? inForce : clefAt(s, m));
}

// A staff whose notes leap further within a measure than a clef holds turns
// to the other clef at a beat and, maybe, back: the change goes before the
// note at the cut place of the turn's beat, where the text has one.
std::string_view ScoreWriter::withClefTurns(std::size_t s, std::int32_t m, const MeasureTexts::Measure& texts,
                                            std::string_view text) {
    const std::vector<ClefTurn>& turns = plan_->staves()[s].turns;
    if (s >= clefInForce_.size() || turns.empty()) return text;
    const auto first = std::lower_bound(turns.begin(), turns.end(), m,
                                        [](const ClefTurn& turn, std::int32_t measure) { return turn.measure < measure; });
    if (first == turns.end() || first->measure != m) return text;
    const std::int32_t start = meterMap_->tickAt(m, 1, 0);
    char& inForce = clefInForce_[s];
    if (inForce == 0) inForce = clefAt(s, m);
    turnText_.clear();
    std::size_t copied = 0;
    for (auto turn = first; turn != turns.end() && turn->measure == m; ++turn) {
        if (turn->clef == inForce) continue;
        const std::size_t at = ClefChangeText::placeAt(text, texts.cuts, turn->tick - start);
        if (at == std::string_view::npos || at < copied) continue;
        turnText_.append(text.substr(copied, at - copied)).append("C").append(1, turn->clef).append(" ");
        copied = at;
        inForce = turn->clef;
    }
    if (copied == 0) return text;
    turnText_.append(text.substr(copied));
    return turnText_;
}

bool ScoreWriter::beginsTuplet(std::string_view text) {
    const std::string_view first = text.substr(0, text.find(' '));
    return first.find('x') != std::string_view::npos;
}

void ScoreWriter::shareStaffAccidentals(std::span<MeasureTexts> texts) const {
    // The later track's text is written first.
    for (const StaffPlan::Staff& staff : plan_->staves())
        if (staff.paired())
            MeasureTexts::shareCarriedAccidentals(texts[static_cast<std::size_t>(staff.voices[0])],
                                                  texts[static_cast<std::size_t>(staff.voices[1])]);
}

void ScoreWriter::breakLongLines(std::string& block) {
    std::size_t lineStart = 0;
    while (lineStart < block.size()) {
        std::size_t lineEnd = block.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = block.size();
        // Each cut turns a blank of this line into a line feed; the line's end stays where it is.
        while (lineEnd - lineStart > LINE_LIMIT) {
            // The last blank that leaves at most LINE_LIMIT characters before it; failing that, the first after it.
            std::size_t cut = block.rfind(' ', lineStart + LINE_LIMIT);
            if (cut == std::string::npos || cut <= lineStart) {
                const auto after = std::find(block.begin() + static_cast<std::ptrdiff_t>(lineStart + LINE_LIMIT),
                                             block.begin() + static_cast<std::ptrdiff_t>(lineEnd), ' ');
                if (after == block.begin() + static_cast<std::ptrdiff_t>(lineEnd)) break;
                cut = static_cast<std::size_t>(after - block.begin());
            }
            block[cut] = '\n';
            lineStart = cut + 1;
        }
        lineStart = lineEnd + 1;
    }
}

// A time signature that falls inside a measure gives the part before it to
// that measure, which is then longer or shorter than its meter: it is
// counted in a meter of its true length, in its own note value or the
// coarsest finer one that holds it; its printed meter stays. A length that
// no meter writes is left in the measure's own meter.
ScoreWriter::CountedMeter ScoreWriter::countedMeter(std::int32_t m, std::int32_t n, std::int32_t d) const {
    const CountedMeter own{n, d};
    if (n <= 0 || d <= 0) return own;
    const std::int64_t ticks =
        std::int64_t{meterMap_->tickAt(clamp32(std::int64_t{m} + 1), 1, 0)} - meterMap_->tickAt(m, 1, 0);
    if (ticks == std::int64_t{n} * TICKS_PER_WHOLE / d || ticks > TICK_MAX) return own;
    CountedMeter counted = own;
    if (!BarSplit::meterOf(static_cast<std::int32_t>(ticks), d, counted.numerator, counted.denominator)) return own;
    return counted;
}

void ScoreWriter::writePmxHeader(std::int32_t start) {
    const std::int32_t t = meterMap_->tickAt(start, 1, 0);
    const std::int32_t n = meterMap_->numeratorAt(t);
    const std::int32_t d = meterMap_->denominatorAt(t);
    // The first measure written is counted in its true length, printed in its meter.
    pmxCounted_ = countedMeter(start, n, d);
    const std::int32_t k = keyMap_->keyAt(t);
    const std::vector<StaffPlan::Staff>& staves = plan_->staves();
    const std::vector<StaffPlan::Instrument>& instrumentList = plan_->instruments();
    clefInForce_.assign(staves.size(), 0);
    staffCount_ = plan_->staffCount();
    const auto instruments = static_cast<std::int32_t>(instrumentList.size());
    instrumentCount_ = instruments;
    // The instruments and staves from the bottom one up; an instrument of
    // several staves is named once, beside its bottom staff.
    std::vector<std::string> names;
    for (auto it = instrumentList.rbegin(); it != instrumentList.rend(); ++it)
        names.push_back(staves[it->firstStaff + it->staffCount - 1].name);
    std::string clefs;
    for (auto it = staves.rbegin(); it != staves.rend(); ++it) clefs += it->clefAt(start);
    std::int32_t indent = DEFAULT_INDENT;
    if (fitNames_) {
        std::vector<std::vector<TexText::Piece>> pieces;
        for (const std::string& name : names) pieces.push_back(TexText::pieces(name));
        indent = fittedIndent(pieces, false);
        for (std::size_t i = 0; i < names.size(); ++i) names[i] = TexText::pmxName(pieces[i]);
    } else {
        for (std::string& name : names) name = TexText::pmxName(name);
    }
    std::string out;
    appendFormat(out, "%% converted by stavix-0.0.0\n");
    if (instruments == staffCount_) {
        appendFormat(out, "%d\t%d\t%d\t%d\t%d\t%d\n", staffCount_, staffCount_, pmxCounted_.numerator,
                     pmxLogicalDenominator(pmxCounted_.denominator), n, d);
    } else {
        // "-" before the instrument count: the staves of each instrument follow it.
        appendFormat(out, "%d\t-%d", staffCount_, instruments);
        for (auto it = instrumentList.rbegin(); it != instrumentList.rend(); ++it)
            appendFormat(out, " %d", static_cast<std::int32_t>(it->staffCount));
        appendFormat(out, "\t%d\t%d\t%d\t%d\n", pmxCounted_.numerator, pmxLogicalDenominator(pmxCounted_.denominator), n,
                     d);
    }
    if (layout_) {
        appendFormat(out, "%d\t%d\t%d\t%d\t%d\t%f\n", 0, k, layout_->pages, layout_->systems, layout_->musicSize,
                     indent / 100.0);
    } else {
        appendFormat(out, "%d\t%d\t%d\t%d\t%d\t%f\n", 0, k, 0, 4, 16, indent / 100.0);
    }
    for (const std::string& name : names) appendFormat(out, "%s\n", name.c_str());
    appendFormat(out, "%s", clefs.c_str());
    appendFormat(out, "\n./\n%%\n");
    appendFormat(out, "Tt\n%s\n%%\n", TexText::title(plan_->title()).c_str());
    appendFormat(out, "w190m h260m Abr B\n");
    if (layout_) appendLayoutCommands(out);
    appendStyleMark(out);
    write(out);
}

// The style mark as a header text: above the top staff in the first bar of the block.
void ScoreWriter::appendStyleMark(std::string& out) const {
    if (!styleMark_.empty()) out.append("h\n").append(styleMark_).append("\n");
}

// The commands of the layout that follow the header: small staves for many
// of them, and the bar number of the first measure where it is not 1 (MusiXTeX
// counts from \barno, which this type 3 TeX string sets before the first bar).
void ScoreWriter::appendLayoutCommands(std::string& out) const {
    if (layout_->smallStaves) {
        out += "AS";  // one size for each instrument
        out.append(static_cast<std::size_t>(std::max(instrumentCount_, 0)), '-');
        out += '\n';
    }
    if (firstBar_ != 1) appendFormat(out, "\\\\\\global\\barno=%d\\\n", firstBar_);
}

void ScoreWriter::appendKeyChange(std::string& out, std::int32_t key) {
    out += "K+0";  // "K+0%+d "
    appendSignedDecimal(out, key);
    out += ' ';
}

void ScoreWriter::noteChanges(std::int32_t m) {
    if (lastNumerator_ == 0) {
        lastNumerator_ = meterMap_->numeratorAt(0);
        lastDenominator_ = meterMap_->denominatorAt(0);
        lastKey_ = keyMap_->keyAt(0);
    }
    const std::int32_t t = meterMap_->tickAt(m, 1, 0);
    meterChangeText_.clear();
    keyChangeText_.clear();
    const std::int32_t n = meterMap_->numeratorAt(t);
    const std::int32_t d = meterMap_->denominatorAt(t);
    if (n != lastNumerator_ || d != lastDenominator_) {
        if (console_ != nullptr) print(*console_, "(meas %d meter change to %d/%d) ", m, n, d);
        BarSplit::appendMeterChange(meterChangeText_, n, d, n, d);
        lastNumerator_ = n;
        lastDenominator_ = d;
    }
    const std::int32_t k = keyMap_->keyAt(t);
    if (k != lastKey_) {
        if (console_ != nullptr) print(*console_, "(meas %d key change to %+d) ", m, k);
        appendKeyChange(keyChangeText_, k);
        lastKey_ = k;
    }
}

void ScoreWriter::writePmxMeasure(std::int32_t m, std::int32_t start, std::int32_t) {
    const bool written = m >= start;
    noteChanges(m);
    block_.clear();
    if (written) {
        appendMeasureComment(m, start);
        // prepmx turns M-Tx's literal meter into this form itself; PMX needs it here.
        // A measure counted in another meter than its own (or the first after
        // one) changes the count blind, where its printed meter stays.
        const CountedMeter counted = countedMeter(m, lastNumerator_, lastDenominator_);
        if (!meterChangeText_.empty()) {
            // "m%d/%d/%d/%d  "
            BarSplit::appendMeterChange(block_, counted.numerator, pmxLogicalDenominator(counted.denominator),
                                        lastNumerator_, lastDenominator_);
            block_ += ' ';
        } else if (m != start && counted != pmxCounted_) {
            BarSplit::appendMeterChange(block_, counted.numerator, pmxLogicalDenominator(counted.denominator), 0, 0);
            block_ += ' ';
        }
        pmxCounted_ = counted;
        if (!keyChangeText_.empty()) block_.append(keyChangeText_).append(" ");  // "%s "
    }
    // Staves from the bottom one up; a pair writes its later track first.
    const std::vector<StaffPlan::Staff>& staves = plan_->staves();
    for (std::size_t s = staves.size(); s-- > 0;) {
        const StaffPlan::Staff& staff = staves[s];
        const MeasureTexts::Measure measure1 = takeMeasure(staff.voices[0], m, false);
        std::string_view text1 = measure1.text;
        const std::int32_t g = measure1.groups;
        if (staff.paired()) {
            std::string_view text2;
            const std::int32_t h = takeMeasure(staff.voices[1], m, text2);
            if (written) {
                // Two voices with a clef of their own change it where their notes move, as one staff does.
                if (m > start && !beginsTuplet(text2) && takesClefChange(s, m, text1))
                    block_.append("C").append(1, clefAt(s, m)).append(" ");
                // An octave line of the staff spans the measure of its first voice written.
                if (g > 0 && h > 0) {
                    appendStaffText(s, m, text1);
                    block_.append("//\n");
                    block_.append(text2).append("/ \n");
                } else {
                    appendStaffText(s, m, h != 0 ? text2 : text1);
                    block_.append("/\n");
                }
            }
        } else if (written) {
            // A clef change at the bar line where the staff's notes move.
            std::size_t inside = 0;
            if (m > start && takesClefChange(s, m, text1, &inside)) {
                if (inside == 0) {
                    block_.append("C").append(1, clefAt(s, m)).append(" ");
                } else {
                    // The change after the measure's opening tuplet.
                    clefText_.assign(text1.substr(0, inside)).append("C").append(1, clefAt(s, m)).append(" ");
                    clefText_.append(text1.substr(inside));
                    text1 = clefText_;
                }
            }
            if (inside == 0) text1 = withClefTurns(s, m, measure1, text1);
            appendStaffText(s, m, text1);
            block_.append("/\n");
        }
    }
    if (written) {
        block_ += '\n';
        breakLongLines(block_);
        write(block_);
    }
    closeBar(written, m);
}

void ScoreWriter::writeMtxHeader(std::int32_t start, const std::string* style) {
    const std::int32_t t = meterMap_->tickAt(start, 1, 0);
    const std::int32_t n = meterMap_->numeratorAt(t);
    const std::int32_t d = meterMap_->denominatorAt(t);
    const std::int32_t k = keyMap_->keyAt(t);
    std::string out;
    appendFormat(out, "%% converted by stavix-0.0.0(%s %s)\n", buildDate(), buildTime());
    appendFormat(out, "Title: %s\n", TexText::title(plan_->title()).c_str());
    appendFormat(out, "Bass: Voices V; Clefs F\n");
    std::string styles;
    std::string definitions;
    std::int32_t definedStyles = 0;
    std::vector<std::vector<TexText::Piece>> pieces;
    const std::vector<StaffPlan::Staff>& staves = plan_->staves();
    clefInForce_.assign(staves.size(), 0);
    staffCount_ = plan_->staffCount();
    instrumentCount_ = static_cast<std::int32_t>(plan_->instruments().size());
    // Each instrument named after its top staff; a keyboard's two braced
    // staves, or a staff of a clef that the usual styles do not give, take a
    // style of their own.
    for (const StaffPlan::Instrument& instrument : plan_->instruments()) {
        const StaffPlan::Staff& staff = staves[instrument.firstStaff];
        const StaffPlan::MtxStyle kind = plan_->mtxStyle(instrument, start);
        if (kind == StaffPlan::MtxStyle::keys) {
            const std::string label = styleLabel(definedStyles++);
            appendFormat(definitions, "Keys%s: Voices R%s L%s; Clefs %s %s; Continuo\n", label.c_str(), label.c_str(),
                         label.c_str(), mtxClef(staff.clefAt(start)).c_str(),
                         mtxClef(staves[instrument.firstStaff + 1].clefAt(start)).c_str());
            appendFormat(styles, "Keys%s ", label.c_str());
        } else if (kind == StaffPlan::MtxStyle::staff) {
            const std::string label = styleLabel(definedStyles++);
            appendFormat(definitions, "Staff%s: Voices V%s; Clefs %s\n", label.c_str(), label.c_str(),
                         mtxClef(staff.clefAt(start)).c_str());
            appendFormat(styles, "Staff%s ", label.c_str());
        } else {
            styles.append(StaffPlan::mtxStyleWord(kind)).append(" ");
        }
        pieces.push_back(TexText::pieces(staff.name));
    }
    out += definitions;
    const std::int32_t indent = fitNames_ ? fittedIndent(pieces, true) : DEFAULT_INDENT;
    // prepmx reads the names from one line: where they make it too long, each keeps an equal share.
    std::string names;
    for (const std::vector<TexText::Piece>& name : pieces) appendFormat(names, "%s ", TexText::mtxName(name).c_str());
    if (std::size("Name: ") - 1 + names.size() > MTX_LINE_LENGTH_MAX) {
        const std::size_t each = (MTX_LINE_LENGTH_MAX - (std::size("Name: ") - 1)) / pieces.size();
        const std::size_t share = each > 1 ? each - 1 : 1;
        names.clear();
        for (const std::vector<TexText::Piece>& name : pieces)
            appendFormat(names, "%s ", TexText::mtxName(name, share).c_str());
    }
    if (style != nullptr) {
        appendFormat(out, "Style: %s\n", style->c_str());
    } else {
        appendFormat(out, "Style: %s\n", styles.c_str());
    }
    appendFormat(out, "Name: %s\n", names.c_str());
    appendFormat(out, "%s: %d\n", k >= 0 ? "Sharps" : "Flats", k >= 0 ? k : -k);
    // A first measure of another length than its meter is counted in that
    // length and printed in its meter, in the form of a meter change.
    const CountedMeter counted = countedMeter(start, n, d);
    countedNumerator_ = counted.numerator;
    countedDenominator_ = counted.denominator;
    if (const BarredMeasure* first = plannedBars(start); first != nullptr && !first->bars.empty()) {
        // The first measure is written as bars: M-Tx counts in the first bar's
        // meter and prints the measure's (a meter change in the first bar
        // would read as a pickup).
        const BarSplit::Bar& bar = first->bars.front();
        appendFormat(out, "Meter: m%d/%d/%d/%d\n", bar.numerator, bar.denominator, n, d);
        countedNumerator_ = bar.numerator;
        countedDenominator_ = bar.denominator;
    } else if (counted == CountedMeter{n, d}) {
        appendFormat(out, "Meter: %d/%d\n", n, d);
    } else {
        appendFormat(out, "Meter: m%d/%d/%d/%d\n", counted.numerator, counted.denominator, n, d);
    }
    if (layout_) {
        appendFormat(out, "Pages: %d\nSystems: %d\nIndent: 0.%02d\nSize: %d\n", layout_->pages, layout_->systems,
                     static_cast<int>(indent), layout_->musicSize);
        appendFormat(out, "Disable: unbeamVocal\nPMX: w190m h260m Abr B\n");
    } else {
        appendFormat(out, "Bars/Line: 4\nIndent: 0.%02d\nSize: 16\nDisable: unbeamVocal\nPMX: w190m h260m Abr B\n",
                     static_cast<int>(indent));
    }
    // prepmx passes the "%%" lines of a paragraph on to PMX.
    mtxLayoutLines_.clear();
    std::string commands;
    if (layout_) appendLayoutCommands(commands);
    appendStyleMark(commands);
    for (std::size_t from = 0; from < commands.size();) {
        const std::size_t end = commands.find('\n', from);
        mtxLayoutLines_.append("%%").append(commands, from, end - from + 1);
        from = end + 1;
    }
    appendFormat(out, "\n%%\n");
    writingPreamble_ = true;
    write(out);
    writingPreamble_ = false;
}

// The staves of measure `textMeasure` of the texts, from the first track to
// the last (a pair writes its higher track first); the console notes of the
// texts go out unless the measure is only looked at.
void ScoreWriter::collectStaves(std::int32_t textMeasure, bool keyChange, std::int32_t lastTrackWithNotes,
                                bool lookOnly) {
    staves_.clear();
    const std::vector<StaffPlan::Staff>& planned = plan_->staves();
    for (std::size_t s = 0; s < planned.size(); ++s) {
        const StaffPlan::Staff& p = planned[s];
        MtxStaff staff;
        staff.staff = s;
        staff.pair = p.paired();
        staff.keyChange = keyChange && p.holds(lastTrackWithNotes);
        // The earlier track's text is taken first, the later written first.
        const MeasureTexts::Measure first = takeMeasure(p.voices.back(), textMeasure, lookOnly);
        if (staff.pair) {
            const MeasureTexts::Measure second = takeMeasure(p.voices[0], textMeasure, lookOnly);
            if (first.groups > 0 && second.groups > 0) {
                staff.voices[0] = second;
                staff.voices[1] = first;
                staff.voiceCount = 2;
            } else {
                staff.voices[0] = second.groups != 0 ? second : first;
            }
        } else {
            staff.voices[0] = first;
        }
        staves_.push_back(staff);
    }
}

void ScoreWriter::writeMtxMeasure(std::int32_t m, std::int32_t start, std::int32_t lastTrackWithNotes) {
    const bool written = m >= start;
    noteChanges(m);
    block_.clear();
    if (written) {
        appendMeasureComment(m, start);
        block_ += mtxLayoutLines_;
        mtxLayoutLines_.clear();
    }
    const bool changes = written && m != start;
    const BarredMeasure* planned = plannedBars(m);
    const BarredMeasure* barred = firstBarOf_.empty() ? nullptr : planned;
    const std::int32_t textMeasure = firstBarOf_.empty() ? m : firstBarOf_[static_cast<std::size_t>(m)];
    collectStaves(textMeasure, changes && !keyChangeText_.empty(), lastTrackWithNotes, false);
    if (changes) {
        // A clef change at the bar line where the staff's notes move.
        for (MtxStaff& staff : staves_)
            if ((staff.voiceCount == 1 || !beginsTuplet(staff.voices[1].text)) &&
                takesClefChange(staff.staff, m, staff.voices[0].text))
                staff.clefChange = clefAt(staff.staff, m);
    }
    bool lyricsWritten = false;
    for (MtxStaff& staff : staves_) {
        const std::string* lyric = lyrics_->current();
        if (written && lyric != nullptr && !startsWithWhiteSpace(*lyric)) {
            staff.lyric = lyric;
            lyricsWritten = true;
        }
        lyrics_->advance();
    }
    if (!written) {
        closeBar(false, m);
        return;  // (only written measures are ever barred)
    }
    // The first written measure and a measure of a meter change are cut as
    // planned: the preamble or the meter change gives the first bar's meter.
    const FirstBar first = m == start                            ? FirstBar::preamble
                           : changes && !meterChangeText_.empty() ? FirstBar::printed
                                                                  : FirstBar::counted;
    if (barred != nullptr) {
        writeBars(*barred, textMeasure, lastTrackWithNotes, first);
        ++outputSize_.splitMeasures;
    } else if (planned != nullptr && first != FirstBar::counted && !lyricsWritten) {
        writeCutBars(planned->bars, meterMap_->tickAt(m + 1, 1, 0) - meterMap_->tickAt(m, 1, 0), first);
        ++outputSize_.splitMeasures;
    } else {
        // After a measure written as several bars M-Tx counts in the meter of
        // the last of them: the next measure gives its own meter back, blind.
        // A measure of another length than its meter is counted in that length.
        std::string& meterWord = mtxMeterWord_;
        meterWord.clear();
        const CountedMeter counted = countedMeter(m, lastNumerator_, lastDenominator_);
        const bool own = counted == CountedMeter{lastNumerator_, lastDenominator_};
        if (changes) {
            if (!meterChangeText_.empty() && own) {
                meterWord.append(meterChangeText_).append(" ");  // "%s "
            } else if (!meterChangeText_.empty()) {
                BarSplit::appendMeterChange(meterWord, counted.numerator, counted.denominator, lastNumerator_,
                                            lastDenominator_);
                meterWord += ' ';
            } else if (countedNumerator_ != counted.numerator || countedDenominator_ != counted.denominator) {
                BarSplit::appendMeterWord(meterWord, counted.numerator, counted.denominator);
            }
        }
        if (!lyricsWritten && changes && meterChangeText_.empty() &&
            splitIntoBars(meterMap_->tickAt(m + 1, 1, 0) - meterMap_->tickAt(m, 1, 0), lastDenominator_,
                          meterWord.size(), FirstBar::counted)) {
            ++outputSize_.splitMeasures;
        } else {
            for (const MtxStaff& staff : staves_) {
                block_ += meterWord;
                if (staff.keyChange) block_.append(keyChangeText_).append(" ");  // "%s "
                appendStaffLine(staff, 0, 0, true);
                if (staff.lyric != nullptr) block_.append("L: ").append(staff.lyric->c_str());  // "L: %s"
            }
            if (!meterWord.empty()) {
                countedNumerator_ = counted.numerator;
                countedDenominator_ = counted.denominator;
            }
        }
    }
    block_ += '\n';
    write(block_);
    closeBar(true, m);
}

// A measure segmented anew with its bars as measures: each bar a paragraph
// of whole texts, with its blind meter change where M-Tx counts otherwise.
void ScoreWriter::writeBars(const BarredMeasure& barred, std::int32_t textMeasure, std::int32_t lastTrackWithNotes,
                            FirstBar first) {
    std::string word;
    for (std::size_t b = 0; b < barred.bars.size(); ++b) {
        const BarSplit::Bar& bar = barred.bars[b];
        if (b > 0) {
            block_ += '\n';
            closeBar(true, barred.measure);
            collectStaves(textMeasure + static_cast<std::int32_t>(b), false, lastTrackWithNotes, false);
        }
        const FirstBar rule = b == 0 ? first : FirstBar::counted;
        appendBarMeter(word, bar, rule);
        // A bar that came out longer than planned is cut where its texts can be.
        const std::int32_t ticks = bar.endTick - (b == 0 ? 0 : barred.bars[b - 1].endTick);
        if (splitIntoBars(ticks, bar.denominator, word.size(), rule)) continue;
        for (const MtxStaff& staff : staves_) {
            block_ += word;
            if (staff.keyChange) block_.append(keyChangeText_).append(" ");  // "%s "
            appendStaffLine(staff, 0, 0, true);
        }
        countedNumerator_ = bar.numerator;
        countedDenominator_ = bar.denominator;
    }
}

const ScoreWriter::BarredMeasure* ScoreWriter::plannedBars(std::int32_t m) const {
    const auto found = std::lower_bound(barredMeasures_.begin(), barredMeasures_.end(), m,
                                        [](const BarredMeasure& b, std::int32_t value) { return b.measure < value; });
    return found != barredMeasures_.end() && found->measure == m ? &*found : nullptr;
}

bool ScoreWriter::planMtxBars(std::int32_t start, std::int32_t end, std::int32_t lastTrackWithNotes) {
    // A segmentation with bars as measures marks accidentals again and ties
    // what crosses the bars, which the texts at hand do not show: where it is
    // needed, every measure is planned once more with room for that.
    const bool segmentAnew = planBars(start, end, lastTrackWithNotes, MTX_LINE_LENGTH_MAX);
    if (segmentAnew) planBars(start, end, lastTrackWithNotes, MTX_LINE_LENGTH_MAX - RESEGMENTED_ROOM);
    keyChangeText_.clear();
    return segmentAnew;
}

bool ScoreWriter::planBars(std::int32_t start, std::int32_t end, std::int32_t lastTrackWithNotes, std::size_t limit) {
    barredMeasures_.clear();
    bool segmentAnew = false;
    const std::vector<std::string>& lyrics = lyrics_->entries();
    const CountedMeter opening = countedMeter(start, meterMap_->numeratorAt(meterMap_->tickAt(start, 1, 0)),
                                              meterMap_->denominatorAt(meterMap_->tickAt(start, 1, 0)));
    std::int32_t countedN = opening.numerator;
    std::int32_t countedD = opening.denominator;
    std::vector<BarSplit::Bar> bars;
    for (std::int32_t m = start; m <= end && m > 0; ++m) {
        const std::int32_t begin = meterMap_->tickAt(m, 1, 0);
        const std::int32_t n = meterMap_->numeratorAt(begin);
        const std::int32_t d = meterMap_->denominatorAt(begin);
        const std::int32_t before = meterMap_->tickAt(m - 1, 1, 0);
        // The first written measure writes no changes: the preamble gives its meter and key.
        const bool first = m == start;
        const bool meterChange =
            !first && (n != meterMap_->numeratorAt(before) || d != meterMap_->denominatorAt(before));
        const std::int32_t key = keyMap_->keyAt(begin);
        keyChangeText_.clear();
        if (!first && key != keyMap_->keyAt(before)) appendKeyChange(keyChangeText_, key);
        collectStaves(m, !keyChangeText_.empty(), lastTrackWithNotes, true);
        bool lyric = false;
        for (std::size_t j = 0; j < staves_.size(); ++j) {
            const std::size_t at = static_cast<std::size_t>(m - 1) * staves_.size() + j;
            lyric = lyric || (at < lyrics.size() && !startsWithWhiteSpace(lyrics[at]));
        }
        bool planned = false;
        // After a measure of bars, this one gives back the meter it is
        // counted in; a meter change stands at the head of its lines.
        const CountedMeter counted = countedMeter(m, n, d);
        std::size_t word = countedN != counted.numerator || countedD != counted.denominator
                               ? BarSplit::meterWordLength(counted.numerator, counted.denominator)
                               : 0;
        if (first) word = 0;
        if (meterChange) word = meterChangeLength(counted.numerator, counted.denominator, n, d);
        if (!lyric && lineTooLong(word)) {
            // The first bar of the first measure and of a meter change always
            // takes a meter (in the preamble, or counted and printed in its
            // lines), which may be longer than a blind one.
            const std::int32_t planN = first || meterChange ? 0 : countedN;
            const std::int32_t planD = first || meterChange ? 0 : countedD;
            const std::size_t printed = meterChange ? meterChangeLength(0, 0, n, d) - meterChangeLength(0, 0, 0, 0) : 0;
            const std::size_t room = limit > printed ? limit - printed : 0;
            prepareBarLines(meterMap_->tickAt(m + 1, 1, 0) - begin);
            planned = BarSplit::plan(barVoices_, barLines_, measureTicks_, d, planN, planD, room,
                                     BarSplit::Places::cutPlaces, bars);
            if (!planned) {
                planned = BarSplit::plan(barVoices_, barLines_, measureTicks_, d, planN, planD, room,
                                         BarSplit::Places::halfBeats, bars);
                segmentAnew = segmentAnew || planned;
            }
        }
        if (planned) {
            barredMeasures_.push_back(BarredMeasure{m, bars});
            countedN = bars.back().numerator;
            countedD = bars.back().denominator;
        } else {
            countedN = counted.numerator;
            countedD = counted.denominator;
        }
    }
    return segmentAnew;
}

bool ScoreWriter::splitOverlongBars(std::int32_t start, std::int32_t lastTrackWithNotes,
                                    std::vector<BarredMeasure>& result) {
    result = barredMeasures_;
    if (firstBarOf_.empty()) return false;
    bool split = false;
    std::vector<BarSplit::Bar> kept;
    for (BarredMeasure& barred : result) {
        const std::int32_t m = barred.measure;
        const std::int32_t begin = meterMap_->tickAt(m, 1, 0);
        const std::int32_t before = meterMap_->tickAt(m - 1, 1, 0);
        const std::int32_t n = meterMap_->numeratorAt(begin);
        const std::int32_t d = meterMap_->denominatorAt(begin);
        const bool first = m == start;
        const bool meterChange =
            !first && (n != meterMap_->numeratorAt(before) || d != meterMap_->denominatorAt(before));
        if (d <= 0 || TICKS_PER_WHOLE % d != 0) continue;
        const std::int32_t beat = TICKS_PER_WHOLE / d;
        const std::int32_t step = beat % 2 == 0 && (beat / 2) % 60 == 0 ? beat / 2 : beat;
        kept.clear();
        std::int32_t from = 0;
        for (std::size_t b = 0; b < barred.bars.size(); ++b) {
            const BarSplit::Bar bar = barred.bars[b];
            keyChangeText_.clear();
            const std::int32_t key = keyMap_->keyAt(begin);
            if (b == 0 && !first && key != keyMap_->keyAt(before)) appendKeyChange(keyChangeText_, key);
            collectStaves(firstBarOf_[static_cast<std::size_t>(m)] + static_cast<std::int32_t>(b),
                          !keyChangeText_.empty(), lastTrackWithNotes, true);
            // The bar's meter word as it may be written: none, printed, or blind.
            const std::size_t word = b == 0 && first        ? 0
                                     : b == 0 && meterChange ? meterChangeLength(bar.numerator, bar.denominator, n, d)
                                                             : BarSplit::meterWordLength(bar.numerator, bar.denominator);
            bool overlong = lineTooLong(word);
            if (overlong) {
                // Written all the same where its texts can be cut.
                prepareBarLines(bar.endTick - from);
                std::vector<BarSplit::Bar> cut;
                overlong = !BarSplit::plan(barVoices_, barLines_, measureTicks_, bar.denominator, 0, 0,
                                           MTX_LINE_LENGTH_MAX - word, BarSplit::Places::cutPlaces, cut);
            }
            // Halved on the half beat nearest its middle, where it holds more than one.
            const std::int32_t middle = from + ((bar.endTick - from) / 2 / step) * step;
            BarSplit::Bar left;
            BarSplit::Bar right = bar;
            if (overlong && middle > from && middle < bar.endTick &&
                BarSplit::meterOf(middle - from, d, left.numerator, left.denominator) &&
                BarSplit::meterOf(bar.endTick - middle, d, right.numerator, right.denominator)) {
                left.endTick = middle;
                kept.push_back(left);
                kept.push_back(right);
                split = true;
            } else {
                kept.push_back(bar);
            }
            from = bar.endTick;
        }
        barred.bars = kept;
    }
    keyChangeText_.clear();
    return split;
}

void ScoreWriter::useBars(std::vector<BarredMeasure> bars) { barredMeasures_ = std::move(bars); }

void ScoreWriter::useBarredTexts(std::span<const MeasureTexts> texts, std::vector<std::int32_t> firstBarOf) {
    texts_ = texts;
    firstBarOf_ = std::move(firstBarOf);
}

// A staff's line of the bar from `from` to `to` in the measure (the whole
// measure when `whole`), without what precedes its voices.
void ScoreWriter::appendStaffLine(const MtxStaff& staff, std::int32_t from, std::int32_t to, bool whole) {
    const auto append = [&](const MeasureTexts::Measure& voice) {
        if (whole) {
            block_ += voice.text;
        } else {
            BarSplit::appendBar(block_, barVoice(voice), from, to, measureTicks_);
        }
    };
    if (staff.clefChange != 0 && (whole || from == 0)) block_.append("C").append(1, staff.clefChange).append(" ");
    append(staff.voices[0]);
    if (staff.voiceCount == 2) {
        block_ += "// ";
        append(staff.voices[1]);
    }
    block_ += staff.pair ? " \n" : "\n";
}

// Whether a line of the staves, after a meter word of `meterWord`
// characters, would be longer than prepmx reads.
bool ScoreWriter::lineTooLong(std::size_t meterWord) const {
    std::size_t longest = 0;
    for (const MtxStaff& staff : staves_) {
        std::size_t length = meterWord + (staff.keyChange ? keyChangeText_.size() + 1 : 0) + (staff.pair ? 1 : 0) +
                             (staff.voiceCount == 2 ? 3 : 0) + (staff.clefChange != 0 ? 3 : 0);
        for (std::size_t v = 0; v < staff.voiceCount; ++v) length += staff.voices[v].text.size();
        longest = std::max(longest, length);
    }
    return longest > MTX_LINE_LENGTH_MAX;
}

// The voices and lines of the staves for the bar planning of a measure (or bar) of `ticks`.
void ScoreWriter::prepareBarLines(std::int32_t ticks) {
    measureTicks_ = ticks;
    barVoices_.clear();
    barLines_.clear();
    for (const MtxStaff& staff : staves_) {
        BarSplit::Line line;
        line.firstVoice = barVoices_.size();
        line.voiceCount = staff.voiceCount;
        line.fixed = (staff.pair ? 1 : 0) + (staff.voiceCount == 2 ? 3 : 0);
        line.firstExtra = staff.keyChange ? keyChangeText_.size() + 1 : 0;
        for (std::size_t v = 0; v < staff.voiceCount; ++v)
            barVoices_.push_back(barVoice(staff.voices[v]));
        barLines_.push_back(line);
    }
}

// Writes the staves of a measure (or bar) of `ticks` as several bars when a
// line of them, after its meter word, is longer than prepmx reads and every
// voice can be cut; false (and nothing written) else.
bool ScoreWriter::splitIntoBars(std::int32_t ticks, std::int32_t denominator, std::size_t meterWord, FirstBar first) {
    if (!lineTooLong(meterWord)) return false;
    prepareBarLines(ticks);
    if (!BarSplit::plan(barVoices_, barLines_, measureTicks_, denominator, countedNumerator_, countedDenominator_,
                        MTX_LINE_LENGTH_MAX, BarSplit::Places::cutPlaces, bars_))
        return false;
    writeCutBars(bars_, ticks, first);
    return true;
}

// Writes the staves as the bars `bars` of a measure (or bar) of `ticks`, cut
// where their texts can be, each bar a paragraph with its meter word where
// M-Tx counts otherwise; the first bar of a meter change counts its own meter
// and prints the new one, the first of the first written measure takes the
// preamble's.
void ScoreWriter::writeCutBars(const std::vector<BarSplit::Bar>& bars, std::int32_t ticks, FirstBar first) {
    prepareBarLines(ticks);
    std::int32_t from = 0;
    std::string word;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const BarSplit::Bar& bar = bars[b];
        if (b > 0) block_ += '\n';  // each bar a paragraph of its own
        appendBarMeter(word, bar, b == 0 ? first : FirstBar::counted);
        for (const MtxStaff& staff : staves_) {
            block_ += word;
            if (b == 0 && staff.keyChange) block_.append(keyChangeText_).append(" ");  // "%s "
            appendStaffLine(staff, from, bar.endTick, false);
        }
        countedNumerator_ = bar.numerator;
        countedDenominator_ = bar.denominator;
        from = bar.endTick;
    }
}

// The meter word of a bar: none for the preamble's, the bar's meter counted
// and the measure's printed for a meter change, else blind where M-Tx counts
// otherwise.
void ScoreWriter::appendBarMeter(std::string& word, const BarSplit::Bar& bar, FirstBar rule) const {
    word.clear();
    if (rule == FirstBar::preamble) return;
    if (rule == FirstBar::printed) {
        BarSplit::appendMeterChange(word, bar.numerator, bar.denominator, lastNumerator_, lastDenominator_);
    } else if (bar.numerator != countedNumerator_ || bar.denominator != countedDenominator_) {
        BarSplit::appendMeterWord(word, bar.numerator, bar.denominator);
    }
}

}  // namespace stavix
