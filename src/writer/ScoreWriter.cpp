#include "writer/ScoreWriter.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "base/Format.h"
#include "base/BuildInfo.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureTexts.h"
#include "writer/BarSplit.h"
#include "track/NoteTrack.h"
#include "writer/LyricsList.h"

namespace stavix {

namespace {

// A pair is named after one of its tracks, without the share mark and what follows it.
std::string nameWithoutShareMark(const std::string& name) { return name.substr(0, name.find_first_of("+*")); }

std::int32_t pairOffset(const NoteTrack& a, const NoteTrack& b) {
    return static_cast<std::int32_t>(
        (std::int64_t{a.meanKeyOffset} * a.noteCount + std::int64_t{b.meanKeyOffset} * b.noteCount) / 2);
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

constexpr std::size_t OUTPUT_BUFFER_BYTES = std::size_t{1} << 20;

// A measure's text as a voice of bars: a whole-measure rest is written whole in each.
BarSplit::Voice barVoice(const MeasureTexts::Measure& measure) {
    return BarSplit::Voice{measure.text, measure.cuts, measure.reliances, MeasureNotator::restsWhole(measure.text)};
}

bool startsWithWhiteSpace(const std::string& text) {
    return !text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\v' ||
                             text[0] == '\f' || text[0] == '\r');
}

}  // namespace

void ScoreWriter::bind(MeterMap& meterMap, KeyMap& keyMap, std::span<NoteTrack> noteTracks, LyricsList& lyrics,
                       std::span<const MeasureTexts> texts, std::int32_t trackCount) {
    meterMap_ = &meterMap;
    keyMap_ = &keyMap;
    noteTracks_ = noteTracks;
    lyrics_ = &lyrics;
    texts_ = texts;
    trackCount_ = trackCount;
    staffCount_ = 0;
    outFile_.reset();
    outputSize_ = {};
    lineLength_ = 0;
}

Status ScoreWriter::openOutput(const std::string& name) {
    outFile_.reset(std::fopen(name.c_str(), "w"));
    if (!outFile_) return FILE_CANNOT_OPEN_WRITE;
    // The measures reach the file in large writes: the stream's buffer, allocated by it, is large.
    std::setvbuf(outFile_.get(), nullptr, _IOFBF, OUTPUT_BUFFER_BYTES);
    return NO_ERROR;
}

void ScoreWriter::write(const std::string& text) {
    if (!outFile_) return;
    std::fwrite(text.data(), 1, text.size(), outFile_.get());
    outputSize_.characters += text.size();
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lineLength_ += at - from;
        outputSize_.longestLine = std::max(outputSize_.longestLine, lineLength_);
        ++outputSize_.lines;
        lineLength_ = 0;
        from = at + 1;
    }
    lineLength_ += text.size() - from;
    outputSize_.longestLine = std::max(outputSize_.longestLine, lineLength_);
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
    if (staffCount > PMX_STAFF_MAX)
        add(std::to_string(staffCount) + " staves (pmxab takes " + std::to_string(PMX_STAFF_MAX) + ")");
    std::string warning;
    if (!excess.empty())
        warning = excess + "; convert a range of measures (-s and -e) or fewer staves";
    // An M-Tx line too long: a long lyrics entry, or a dense measure, which PMX output breaks.
    if (mtxMode && size.longestLine > MTX_LINE_LENGTH_MAX) {
        warning += (warning.empty() ? "" : "; and ") + ("a line of " + std::to_string(size.longestLine) +
                                                       " characters (prepmx reads " +
                                                       std::to_string(MTX_LINE_LENGTH_MAX) +
                                                       "); shorten the lyrics entries or write PMX without -m");
    }
    std::string result;
    if (!warning.empty()) result = "stavix: warning: " + outputName + " has " + warning + "\n";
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

// Track i and i + 1 share a staff when both carry a share mark (walking up).
bool ScoreWriter::pairedUpward(std::int32_t i) const {
    return noteTracks_[static_cast<std::size_t>(i)].shareMark != 0 && i < trackCount_ - 1 &&
           noteTracks_[static_cast<std::size_t>(i) + 1].shareMark != 0;
}

// Track i and i − 1 share a staff when both carry a share mark (walking down).
bool ScoreWriter::pairedDownward(std::int32_t i) const {
    return noteTracks_[static_cast<std::size_t>(i)].shareMark != 0 && i >= 1 &&
           noteTracks_[static_cast<std::size_t>(i) - 1].shareMark != 0;
}

std::vector<bool> ScoreWriter::bassClefTracks(bool mtx) const {
    std::vector<bool> bass(static_cast<std::size_t>(trackCount_), false);
    // The staves as the header walks them: PMX from the last track down, M-Tx from the first up.
    for (std::int32_t k = 0; k < trackCount_; ++k) {
        const std::int32_t i = mtx ? k : trackCount_ - 1 - k;
        if (!hasNotes(i)) continue;
        const auto at = static_cast<std::size_t>(i);
        const bool paired = mtx ? pairedUpward(i) : pairedDownward(i);
        if (paired) {
            const std::size_t partner = mtx ? at + 1 : at - 1;
            bass[at] = bass[partner] = pairOffset(noteTracks_[at], noteTracks_[partner]) < -3;
            ++k;
        } else {
            bass[at] = noteTracks_[at].meanKeyOffset < -3;
        }
    }
    return bass;
}

std::vector<bool> ScoreWriter::pairedTracks(bool mtx) const {
    std::vector<bool> paired(static_cast<std::size_t>(trackCount_), false);
    for (std::int32_t k = 0; k < trackCount_; ++k) {
        const std::int32_t i = mtx ? k : trackCount_ - 1 - k;
        if (!hasNotes(i) || !(mtx ? pairedUpward(i) : pairedDownward(i))) continue;
        const auto at = static_cast<std::size_t>(i);
        paired[at] = paired[mtx ? at + 1 : at - 1] = true;
        ++k;
    }
    return paired;
}

void ScoreWriter::shareStaffAccidentals(std::span<MeasureTexts> texts, bool mtx) const {
    for (std::int32_t k = 0; k < trackCount_; ++k) {
        const std::int32_t i = mtx ? k : trackCount_ - 1 - k;
        if (!hasNotes(i)) continue;
        if (mtx ? pairedUpward(i) : pairedDownward(i)) {
            // The higher track's text is written first.
            const auto higher = static_cast<std::size_t>(mtx ? i + 1 : i);
            MeasureTexts::shareCarriedAccidentals(texts[higher], texts[higher - 1]);
            ++k;
        }
    }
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

void ScoreWriter::writePmxHeader(std::int32_t start) {
    const std::int32_t t = meterMap_->tickAt(start, 1, 0);
    const std::int32_t n = meterMap_->numeratorAt(t);
    const std::int32_t d = meterMap_->denominatorAt(t);
    const std::int32_t k = keyMap_->keyAt(t);
    staffCount_ = 0;
    for (std::int32_t i = 0; i < trackCount_; ++i) {
        if (!hasNotes(i)) continue;
        ++staffCount_;
        if (pairedUpward(i)) ++i;
    }
    std::string out;
    appendFormat(out, "%% converted by stavix-0.0.0\n");
    appendFormat(out, "%d\t%d\t%d\t%d\t%d\t%d\n", staffCount_, staffCount_, n, pmxLogicalDenominator(d), n, d);
    appendFormat(out, "%d\t%d\t%d\t%d\t%d\t%f\n", 0, k, 0, 4, 16, 0.08);
    std::string clefs;
    for (std::int32_t i = trackCount_ - 1; i >= 0; --i) {
        if (!hasNotes(i)) continue;
        const NoteTrack& track = noteTracks_[static_cast<std::size_t>(i)];
        std::int32_t offset = track.meanKeyOffset;
        if (pairedDownward(i)) {
            appendFormat(out, "%s\n", nameWithoutShareMark(track.trackName).c_str());
            offset = pairOffset(track, noteTracks_[static_cast<std::size_t>(i) - 1]);
            --i;
        } else {
            appendFormat(out, "%s\n", track.trackName.c_str());
        }
        clefs += offset < -3 ? 'b' : 't';
    }
    appendFormat(out, "%s", clefs.c_str());
    appendFormat(out, "\n./\n%%\n");
    appendFormat(out, "Tt\n%s\n%%\n", noteTracks_[0].trackName.c_str());
    appendFormat(out, "w190m h260m Abr B\n");
    write(out);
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
        if (!meterChangeText_.empty()) {
            // "m%d/%d/%d/%d  "
            BarSplit::appendMeterChange(block_, lastNumerator_, pmxLogicalDenominator(lastDenominator_),
                                        lastNumerator_, lastDenominator_);
            block_ += ' ';
        }
        if (!keyChangeText_.empty()) block_.append(keyChangeText_).append(" ");  // "%s "
    }
    // Staves from the last track to the first; a pair writes its higher track first.
    for (std::int32_t i = trackCount_ - 1; i >= 0; --i) {
        if (!hasNotes(i)) continue;
        std::string_view text1;
        const std::int32_t g = takeMeasure(i, m, text1);
        if (pairedDownward(i)) {
            std::string_view text2;
            const std::int32_t h = takeMeasure(i - 1, m, text2);
            if (written) {
                if (g > 0 && h > 0) {
                    block_.append(text1).append("//\n");
                    block_.append(text2).append("/ \n");
                } else {
                    block_.append(h != 0 ? text2 : text1).append("/\n");
                }
            }
            --i;
        } else if (written) {
            block_.append(text1).append("/\n");
        }
    }
    if (written) {
        block_ += '\n';
        breakLongLines(block_);
        write(block_);
    }
}

void ScoreWriter::writeMtxHeader(std::int32_t start, const std::string* style) {
    const std::int32_t t = meterMap_->tickAt(start, 1, 0);
    const std::int32_t n = meterMap_->numeratorAt(t);
    const std::int32_t d = meterMap_->denominatorAt(t);
    const std::int32_t k = keyMap_->keyAt(t);
    std::string out;
    appendFormat(out, "%% converted by stavix-0.0.0(%s %s)\n", buildDate(), buildTime());
    appendFormat(out, "Title: %s\n", noteTracks_[0].trackName.c_str());
    appendFormat(out, "Bass: Voices V; Clefs F\n");
    std::string styles;
    std::string names;
    staffCount_ = 0;
    for (std::int32_t i = 0; i < trackCount_; ++i) {
        if (!hasNotes(i)) continue;
        ++staffCount_;
        const NoteTrack& track = noteTracks_[static_cast<std::size_t>(i)];
        if (pairedUpward(i)) {
            styles += pairOffset(track, noteTracks_[static_cast<std::size_t>(i) + 1]) < -3 ? "Bass " : "Solo ";
            appendFormat(names, "%s ", nameWithoutShareMark(track.trackName).c_str());
            ++i;
        } else {
            styles += track.meanKeyOffset < -3 ? "Bass " : "Singer ";
            appendFormat(names, "%s ", track.trackName.c_str());
        }
    }
    if (style != nullptr) {
        appendFormat(out, "Style: %s\n", style->c_str());
    } else {
        appendFormat(out, "Style: %s\n", styles.c_str());
    }
    appendFormat(out, "Name: %s\n", names.c_str());
    appendFormat(out, "%s: %d\n", k >= 0 ? "Sharps" : "Flats", k >= 0 ? k : -k);
    appendFormat(out, "Meter: %d/%d\n", n, d);
    countedNumerator_ = n;
    countedDenominator_ = d;
    appendFormat(out, "Bars/Line: 4\nIndent: 0.08\nSize: 16\nDisable: unbeamVocal\nPMX: w190m h260m Abr B\n");
    appendFormat(out, "\n%%\n");
    write(out);
}

// The staves of measure `textMeasure` of the texts, from the first track to
// the last (a pair writes its higher track first); the console notes of the
// texts go out unless the measure is only looked at.
void ScoreWriter::collectStaves(std::int32_t textMeasure, bool keyChange, std::int32_t lastTrackWithNotes,
                                bool lookOnly) {
    staves_.clear();
    for (std::int32_t i = 0; i < trackCount_; ++i) {
        if (!hasNotes(i)) continue;
        MtxStaff staff;
        staff.pair = pairedUpward(i);
        staff.keyChange = keyChange && (i == lastTrackWithNotes || (staff.pair && i + 1 == lastTrackWithNotes));
        const MeasureTexts::Measure first = takeMeasure(i, textMeasure, lookOnly);
        if (staff.pair) {
            const MeasureTexts::Measure second = takeMeasure(i + 1, textMeasure, lookOnly);
            if (first.groups > 0 && second.groups > 0) {
                staff.voices[0] = second;
                staff.voices[1] = first;
                staff.voiceCount = 2;
            } else {
                staff.voices[0] = second.groups != 0 ? second : first;
            }
            ++i;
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
    if (written) appendMeasureComment(m, start);
    const bool changes = written && m != start;
    const BarredMeasure* barred = nullptr;
    if (!firstBarOf_.empty()) {
        const auto found = std::lower_bound(barredMeasures_.begin(), barredMeasures_.end(), m,
                                            [](const BarredMeasure& b, std::int32_t value) { return b.measure < value; });
        if (found != barredMeasures_.end() && found->measure == m) barred = &*found;
    }
    const std::int32_t textMeasure = firstBarOf_.empty() ? m : firstBarOf_[static_cast<std::size_t>(m)];
    collectStaves(textMeasure, changes && !keyChangeText_.empty(), lastTrackWithNotes, false);
    bool lyricsWritten = false;
    for (MtxStaff& staff : staves_) {
        const std::string* lyric = lyrics_->current();
        if (written && lyric != nullptr && !startsWithWhiteSpace(*lyric)) {
            staff.lyric = lyric;
            lyricsWritten = true;
        }
        lyrics_->advance();
    }
    if (!written) return;  // (only written measures are ever barred)
    if (barred != nullptr) {
        writeBars(*barred, textMeasure, lastTrackWithNotes);
        ++outputSize_.splitMeasures;
    } else {
        // After a measure written as several bars M-Tx counts in the meter of
        // the last of them: the next measure gives its own meter back, blind.
        std::string& meterWord = mtxMeterWord_;
        meterWord.clear();
        if (changes) {
            if (!meterChangeText_.empty()) {
                meterWord.append(meterChangeText_).append(" ");  // "%s "
            } else if (countedNumerator_ != lastNumerator_ || countedDenominator_ != lastDenominator_) {
                BarSplit::appendMeterWord(meterWord, lastNumerator_, lastDenominator_);
            }
        }
        if (!lyricsWritten && changes && meterChangeText_.empty() &&
            splitIntoBars(meterMap_->tickAt(m + 1, 1, 0) - meterMap_->tickAt(m, 1, 0), lastDenominator_,
                          meterWord.size())) {
            ++outputSize_.splitMeasures;
        } else {
            for (const MtxStaff& staff : staves_) {
                block_ += meterWord;
                if (staff.keyChange) block_.append(keyChangeText_).append(" ");  // "%s "
                appendStaffLine(staff, 0, 0, true);
                if (staff.lyric != nullptr) block_.append("L: ").append(staff.lyric->c_str());  // "L: %s"
            }
            if (!meterWord.empty()) {
                countedNumerator_ = lastNumerator_;
                countedDenominator_ = lastDenominator_;
            }
        }
    }
    block_ += '\n';
    write(block_);
}

// A measure segmented anew with its bars as measures: each bar a paragraph
// of whole texts, with its blind meter change where M-Tx counts otherwise.
void ScoreWriter::writeBars(const BarredMeasure& barred, std::int32_t textMeasure, std::int32_t lastTrackWithNotes) {
    std::string word;
    for (std::size_t b = 0; b < barred.bars.size(); ++b) {
        const BarSplit::Bar& bar = barred.bars[b];
        if (b > 0) {
            block_ += '\n';
            collectStaves(textMeasure + static_cast<std::int32_t>(b), false, lastTrackWithNotes, false);
        }
        word.clear();
        if (bar.numerator != countedNumerator_ || bar.denominator != countedDenominator_)
            BarSplit::appendMeterWord(word, bar.numerator, bar.denominator);
        // A bar that came out longer than planned is cut where its texts can be.
        const std::int32_t ticks = bar.endTick - (b == 0 ? 0 : barred.bars[b - 1].endTick);
        if (splitIntoBars(ticks, bar.denominator, word.size())) continue;
        for (const MtxStaff& staff : staves_) {
            block_ += word;
            if (staff.keyChange) block_.append(keyChangeText_).append(" ");  // "%s "
            appendStaffLine(staff, 0, 0, true);
        }
        countedNumerator_ = bar.numerator;
        countedDenominator_ = bar.denominator;
    }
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
    std::int32_t countedN = meterMap_->numeratorAt(meterMap_->tickAt(start, 1, 0));
    std::int32_t countedD = meterMap_->denominatorAt(meterMap_->tickAt(start, 1, 0));
    std::vector<BarSplit::Bar> bars;
    for (std::int32_t m = start + 1; m <= end && m > 0; ++m) {
        const std::int32_t begin = meterMap_->tickAt(m, 1, 0);
        const std::int32_t n = meterMap_->numeratorAt(begin);
        const std::int32_t d = meterMap_->denominatorAt(begin);
        const std::int32_t before = meterMap_->tickAt(m - 1, 1, 0);
        const bool meterChange = n != meterMap_->numeratorAt(before) || d != meterMap_->denominatorAt(before);
        const std::int32_t key = keyMap_->keyAt(begin);
        keyChangeText_.clear();
        if (key != keyMap_->keyAt(before)) appendKeyChange(keyChangeText_, key);
        collectStaves(m, !keyChangeText_.empty(), lastTrackWithNotes, true);
        bool lyric = false;
        for (std::size_t j = 0; j < staves_.size(); ++j) {
            const std::size_t at = static_cast<std::size_t>(m - 1) * staves_.size() + j;
            lyric = lyric || (at < lyrics.size() && !startsWithWhiteSpace(lyrics[at]));
        }
        bool planned = false;
        // After a measure of bars, this one gives its meter back.
        const std::size_t restore = countedN != n || countedD != d ? BarSplit::meterWordLength(n, d) : 0;
        if (!meterChange && !lyric && lineTooLong(restore)) {
            prepareBarLines(meterMap_->tickAt(m + 1, 1, 0) - begin);
            planned = BarSplit::plan(barVoices_, barLines_, measureTicks_, d, countedN, countedD, limit,
                                     BarSplit::Places::cutPlaces, bars);
            if (!planned) {
                planned = BarSplit::plan(barVoices_, barLines_, measureTicks_, d, countedN, countedD, limit,
                                         BarSplit::Places::halfBeats, bars);
                segmentAnew = segmentAnew || planned;
            }
        }
        if (planned) {
            barredMeasures_.push_back(BarredMeasure{m, bars});
            countedN = bars.back().numerator;
            countedD = bars.back().denominator;
        } else {
            countedN = n;
            countedD = d;
        }
    }
    return segmentAnew;
}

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
                             (staff.voiceCount == 2 ? 3 : 0);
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
bool ScoreWriter::splitIntoBars(std::int32_t ticks, std::int32_t denominator, std::size_t meterWord) {
    if (!lineTooLong(meterWord)) return false;
    prepareBarLines(ticks);
    if (!BarSplit::plan(barVoices_, barLines_, measureTicks_, denominator, countedNumerator_, countedDenominator_,
                        MTX_LINE_LENGTH_MAX, BarSplit::Places::cutPlaces, bars_))
        return false;
    std::int32_t from = 0;
    std::string word;
    for (std::size_t b = 0; b < bars_.size(); ++b) {
        const BarSplit::Bar& bar = bars_[b];
        if (b > 0) block_ += '\n';  // each bar a paragraph of its own
        word.clear();
        if (bar.meterWord) BarSplit::appendMeterWord(word, bar.numerator, bar.denominator);
        for (const MtxStaff& staff : staves_) {
            block_ += word;
            if (b == 0 && staff.keyChange) block_.append(keyChangeText_).append(" ");  // "%s "
            appendStaffLine(staff, from, bar.endTick, false);
        }
        countedNumerator_ = bar.numerator;
        countedDenominator_ = bar.denominator;
        from = bar.endTick;
    }
    return true;
}

}  // namespace stavix
