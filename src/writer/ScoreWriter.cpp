#include "writer/ScoreWriter.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "base/Format.h"
#include "base/BuildInfo.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureTexts.h"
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
    if (warning.empty()) return {};
    return "stavix: warning: " + outputName + " has " + warning + "\n";
}

// A track's text of a measure, with its count of note groups; the notes its
// token writing printed in that measure go to the console here, in staff order.
std::int32_t ScoreWriter::takeMeasure(std::int32_t track, std::int32_t m, std::string_view& text) {
    const MeasureTexts::Measure measure = texts_[static_cast<std::size_t>(track)].measure(m);
    if (console_ != nullptr && !measure.consoleNotes.empty())
        console_->write(measure.consoleNotes.data(), static_cast<std::streamsize>(measure.consoleNotes.size()));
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
        // "m%d/%d/%d/%d "
        meterChangeText_ += 'm';
        appendDecimal(meterChangeText_, n);
        meterChangeText_ += '/';
        appendDecimal(meterChangeText_, d);
        meterChangeText_ += '/';
        appendDecimal(meterChangeText_, n);
        meterChangeText_ += '/';
        appendDecimal(meterChangeText_, d);
        meterChangeText_ += ' ';
        lastNumerator_ = n;
        lastDenominator_ = d;
    }
    const std::int32_t k = keyMap_->keyAt(t);
    if (k != lastKey_) {
        if (console_ != nullptr) print(*console_, "(meas %d key change to %+d) ", m, k);
        keyChangeText_ += "K+0";  // "K+0%+d "
        appendSignedDecimal(keyChangeText_, k);
        keyChangeText_ += ' ';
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
            block_ += 'm';
            appendDecimal(block_, lastNumerator_);
            block_ += '/';
            appendDecimal(block_, pmxLogicalDenominator(lastDenominator_));
            block_ += '/';
            appendDecimal(block_, lastNumerator_);
            block_ += '/';
            appendDecimal(block_, lastDenominator_);
            block_ += "  ";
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
    appendFormat(out, "Bars/Line: 4\nIndent: 0.08\nSize: 16\nDisable: unbeamVocal\nPMX: w190m h260m Abr B\n");
    appendFormat(out, "\n%%\n");
    write(out);
}

void ScoreWriter::writeMtxMeasure(std::int32_t m, std::int32_t start, std::int32_t lastTrackWithNotes) {
    const bool written = m >= start;
    noteChanges(m);
    block_.clear();
    if (written) appendMeasureComment(m, start);
    // Staves from the first track to the last; a pair writes its higher track first.
    for (std::int32_t i = 0; i < trackCount_; ++i) {
        if (!hasNotes(i)) continue;
        const bool pair = pairedUpward(i);
        if (written && m != start) {
            if (!meterChangeText_.empty()) block_.append(meterChangeText_).append(" ");  // "%s "
            if (!keyChangeText_.empty() && (i == lastTrackWithNotes || (pair && i + 1 == lastTrackWithNotes)))
                block_.append(keyChangeText_).append(" ");  // "%s "
        }
        std::string_view text1;
        const std::int32_t g = takeMeasure(i, m, text1);
        if (pair) {
            std::string_view text2;
            const std::int32_t h = takeMeasure(i + 1, m, text2);
            if (written) {
                if (g > 0 && h > 0) {
                    block_.append(text2).append("// ");
                    block_.append(text1).append(" \n");
                } else {
                    block_.append(h != 0 ? text2 : text1).append(" \n");
                }
            }
            ++i;
        } else if (written) {
            block_.append(text1).append("\n");
        }
        const std::string* lyric = lyrics_->current();
        if (written && lyric != nullptr && !startsWithWhiteSpace(*lyric))
            block_.append("L: ").append(lyric->c_str());  // "L: %s"
        lyrics_->advance();
    }
    if (written) {
        block_ += '\n';
        write(block_);
    }
}

}  // namespace stavix
