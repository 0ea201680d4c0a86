#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Status.h"
#include "notation/MeasureTexts.h"
#include "writer/BarSplit.h"
#include "writer/ScoreLayout.h"

namespace stavix {

class KeyMap;
class LyricsList;
class MeterMap;
class NoteTrack;
class StaffPlan;

/**
 * Owns the output file and writes the score as PMX or M-Tx: the staves of
 * the staff plan, and every measure of every staff.
 */
class ScoreWriter {
public:
    /**
     * The longest line the typesetter reads safely: PMX reads 128 characters of
     * a line, and a token that ends in the 128th runs into the next line.
     */
    static constexpr std::size_t LINE_LIMIT = 127;

    /** What pmxab reads at most: lines and characters of a file, and staves. */
    static constexpr std::uint64_t PMX_LINE_MAX = 9600;
    static constexpr std::uint64_t PMX_CHARACTER_MAX = 131072;
    static constexpr std::int32_t PMX_STAFF_MAX = 24;
    /** What pmxab sets in one bar over all staves: tuplets, and ties or slurs open at once. */
    static constexpr std::uint64_t PMX_BAR_TUPLET_MAX = 24;
    static constexpr std::uint64_t PMX_OPEN_SLUR_MAX = 24;
    /** The staves that M-Tx takes. */
    static constexpr std::int32_t MTX_STAFF_MAX = 15;
    /**
     * The longest line prepmx reads: it takes 255 characters with the line
     * feed, so a line of 255 leaves its line feed to end the paragraph.
     */
    static constexpr std::uint64_t MTX_LINE_LENGTH_MAX = 254;
    /** What bars planned for a segmentation anew keep free of that limit. */
    static constexpr std::uint64_t RESEGMENTED_ROOM = 24;

    /** The extent of the text written so far. */
    struct OutputSize {
        std::uint64_t lines = 0;
        std::uint64_t characters = 0;
        std::uint64_t longestLine = 0;  // without its line feed
        std::uint64_t splitMeasures = 0;  // M-Tx measures written as several bars
        // The longest line of each kind: of the staves, of the lyrics, of the preamble.
        std::uint64_t longestStaffLine = 0;
        std::uint64_t longestLyricsLine = 0;
        std::uint64_t longestPreambleLine = 0;
        // Bars past pmxab's limits over all staves, the most found and the measure of it.
        std::uint64_t tupletBars = 0;
        std::uint64_t mostTuplets = 0;
        std::int32_t mostTupletsMeasure = 0;
        std::uint64_t tieBars = 0;
        std::uint64_t mostOpenTies = 0;
        std::int32_t mostOpenTiesMeasure = 0;
    };

    /**
     * `plan`: the staves of the tracks, walked as the output form walks them;
     * `texts`: every track's measure texts, built before the first measure is written.
     */
    void bind(MeterMap& meterMap, KeyMap& keyMap, std::span<NoteTrack> noteTracks, const StaffPlan& plan,
              LyricsList& lyrics, std::span<const MeasureTexts> texts, std::int32_t trackCount);
    void setConsole(std::ostream& console) { console_ = &console; }
    /**
     * Fits the staff names to the first system's indentation: the indent
     * widens to the widest name, up to a fifth of the line, and a name wider
     * than that is shortened.
     */
    void setFitNames(bool fit) { fitNames_ = fit; }

    [[nodiscard]] Status openOutput(const std::string& name);
    /** Closes the output file (before the next part is opened). */
    void closeOutput() { outFile_.reset(); }

    /**
     * The layout of a printable score for the headers that follow, and the
     * bar number of their first measure (1 leaves the numbering as it is).
     * Without it the headers keep their fixed layout.
     */
    void setLayout(const ScoreLayout& layout, std::int32_t firstBar);
    /** A word set above the top staff at the start of a laid-out score ("Swing"); empty for none. */
    void setStyleMark(std::string mark) { styleMark_ = std::move(mark); }
    /** The staves that the tracks make. */
    [[nodiscard]] std::int32_t countStaves() const;
    /** What each measure from `start` to `end` adds to the file, in the form written. */
    [[nodiscard]] std::vector<ScoreLayout::MeasureExtent> measureExtents(std::int32_t start, std::int32_t end,
                                                                         bool mtxMode);

    void writePmxHeader(std::int32_t startMeasure);
    void writePmxMeasure(std::int32_t measure, std::int32_t startMeasure, std::int32_t lastTrackWithNotes);
    void writeMtxHeader(std::int32_t startMeasure, const std::string* style);
    void writeMtxMeasure(std::int32_t measure, std::int32_t startMeasure, std::int32_t lastTrackWithNotes);

    /** Fills the change texts of a measure and reports changes on the console. */
    void noteChanges(std::int32_t measure);

    /** Breaks every line longer than LINE_LIMIT at its last blank that keeps the piece within the limit. */
    static void breakLongLines(std::string& block);

    [[nodiscard]] std::int32_t staffCount() const { return staffCount_; }
    [[nodiscard]] const OutputSize& outputSize() const { return outputSize_; }

    /**
     * A warning line for the user when the written text exceeds what the
     * typesetter reads or sets (pmxab, and prepmx as well in M-Tx mode),
     * naming what is too long or too many, the limits and the remedy; empty
     * when it fits.
     */
    [[nodiscard]] static std::string limitWarning(const OutputSize& size, std::int32_t staffCount, bool mtxMode,
                                                  const std::string& outputName);
    /** A measure written in M-Tx as several bars: its number and its bars. */
    struct BarredMeasure {
        std::int32_t measure;
        std::vector<BarSplit::Bar> bars;
    };
    /**
     * M-Tx: plans the written measures that go out as several bars, since a
     * line of them would be longer than prepmx reads: those without lyrics,
     * cut where their texts can be cut as they stand, else on half beats. The
     * first written measure counts in its first bar's meter from the preamble;
     * a measure of a meter change prints the new meter in its first bar. True when a measure is cut
     * elsewhere than its texts can be: its texts must then come from a
     * segmentation with its bars as measures (useBarredTexts).
     */
    [[nodiscard]] bool planMtxBars(std::int32_t startMeasure, std::int32_t endMeasure, std::int32_t lastTrackWithNotes);
    [[nodiscard]] const std::vector<BarredMeasure>& barredMeasures() const { return barredMeasures_; }
    /**
     * The texts of a segmentation with the bars of the planned measures as
     * measures: measure m of the piece is measure `firstBarOf[m]` of the
     * texts and those after it, one for each bar. With `firstBarOf` empty,
     * texts of the measures as they are.
     */
    void useBarredTexts(std::span<const MeasureTexts> texts, std::vector<std::int32_t> firstBarOf);
    /**
     * With the texts of a segmentation with the bars as measures: the bars
     * planned, in `result`, with every bar whose line still came out longer
     * than prepmx reads, and cannot be cut where its texts can, halved on its
     * middle half beat. True when a bar was halved: with those bars (useBars)
     * the texts must be made anew.
     */
    [[nodiscard]] bool splitOverlongBars(std::int32_t startMeasure, std::int32_t lastTrackWithNotes,
                                         std::vector<BarredMeasure>& result);
    /** The measures written as several bars, and their bars, from now on. */
    void useBars(std::vector<BarredMeasure> bars);

    /**
     * Shares the accidentals carried over bar lines between the two tracks
     * of every staff that holds a pair: see MeasureTexts::shareCarriedAccidentals.
     */
    void shareStaffAccidentals(std::span<MeasureTexts> texts) const;

    [[nodiscard]] const std::string& meterChangeText() const { return meterChangeText_; }
    [[nodiscard]] const std::string& keyChangeText() const { return keyChangeText_; }

private:
    struct CountedMeter {
        std::int32_t numerator;
        std::int32_t denominator;
        bool operator==(const CountedMeter&) const = default;
    };
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    std::unique_ptr<std::FILE, FileCloser> outFile_;
    MeterMap* meterMap_ = nullptr;
    KeyMap* keyMap_ = nullptr;
    std::span<NoteTrack> noteTracks_;
    const StaffPlan* plan_ = nullptr;
    LyricsList* lyrics_ = nullptr;
    std::span<const MeasureTexts> texts_;
    std::int32_t staffCount_ = 0;
    std::int32_t instrumentCount_ = 0;  // a keyboard's braced staves are one instrument
    std::int32_t trackCount_ = 0;
    std::int32_t lastNumerator_ = 0;
    std::int32_t lastDenominator_ = 0;
    std::int32_t lastKey_ = 0;
    std::string meterChangeText_;
    std::string keyChangeText_;
    CountedMeter pmxCounted_{0, 0};  // the meter pmxab counts the written measures in
    std::ostream* console_ = nullptr;
    bool fitNames_ = false;
    std::optional<ScoreLayout> layout_;
    std::string styleMark_;
    std::int32_t firstBar_ = 1;
    std::string mtxLayoutLines_;  // M-Tx: the layout's commands for the first written paragraph
    OutputSize outputSize_;
    std::uint64_t lineLength_ = 0;  // of the line being written
    enum class LineKind { staff, lyrics, preamble };
    LineKind lineKind_ = LineKind::staff;  // of the line being written
    bool writingPreamble_ = false;
    // The bar being written, for pmxab's limits: its tuplets and the ties or
    // slurs open in it, summed over the staves; per track the ties open.
    struct OpenTies {
        std::vector<bool> numbered;  // by tie number
        std::uint64_t bracketed = 0;
        std::uint64_t count = 0;
    };
    std::vector<OpenTies> openTies_;
    std::uint64_t barTuplets_ = 0;
    std::uint64_t barOpenTies_ = 0;
    std::string block_;

    // M-Tx: the meter prepmx counts in, the staves of the measure being
    // written, and the bars of a measure written as several.
    struct MtxStaff {
        MeasureTexts::Measure voices[2];
        std::size_t voiceCount = 1;
        bool pair = false;
        bool keyChange = false;
        const std::string* lyric = nullptr;
        std::size_t staff = 0;   // of the plan
        char clefChange = 0;     // the clef the staff changes to where the measure begins, or 0
    };
    std::int32_t countedNumerator_ = 0;
    std::int32_t countedDenominator_ = 0;
    std::string mtxMeterWord_;
    std::vector<MtxStaff> staves_;
    std::vector<BarSplit::Voice> barVoices_;
    std::vector<BarSplit::Line> barLines_;
    std::vector<BarSplit::Bar> bars_;
    std::int32_t measureTicks_ = 0;
    std::vector<BarredMeasure> barredMeasures_;
    std::vector<std::int32_t> firstBarOf_;  // empty unless the texts have the bars as measures
    std::vector<char> clefInForce_;  // the clef each staff is in at the measure being written (0: not yet)
    std::string clefText_;           // a measure's text with a clef change inside it
    std::string turnText_;           // a measure's text with the clef changes of its turns

    [[nodiscard]] bool hasNotes(std::int32_t track) const;
    [[nodiscard]] char clefAt(std::size_t staff, std::int32_t measure) const;
    // Whether the staff changes clef at measure `measure`; with `inside`, a measure that opens with a tuplet
    // may take it inside, at the offset `inside` is set to (0: at the bar line).
    bool takesClefChange(std::size_t staff, std::int32_t measure, std::string_view text,
                         std::size_t* inside = nullptr);
    void appendStaffText(std::size_t staff, std::int32_t measure, std::string_view text);
    // The text of a staff's measure with the clef changes its plan turns to inside it, at its cut places.
    [[nodiscard]] std::string_view withClefTurns(std::size_t staff, std::int32_t measure,
                                                 const MeasureTexts::Measure& texts, std::string_view text);
    // Whether a measure text begins with a tuplet, before which pmxab was seen to crash on a clef change.
    [[nodiscard]] static bool beginsTuplet(std::string_view text);
    void write(const std::string& text);
    void countBarLimits(std::int32_t track, std::string_view text);
    void closeBar(bool written, std::int32_t measure);
    void appendMeasureComment(std::int32_t measure, std::int32_t start);
    std::int32_t takeMeasure(std::int32_t track, std::int32_t measure, std::string_view& text);
    MeasureTexts::Measure takeMeasure(std::int32_t track, std::int32_t measure, bool lookOnly);
    void collectStaves(std::int32_t textMeasure, bool keyChange, std::int32_t lastTrackWithNotes, bool lookOnly);
    void appendStaffLine(const MtxStaff& staff, std::int32_t from, std::int32_t to, bool whole);
    [[nodiscard]] bool lineTooLong(std::size_t meterWord) const;
    void prepareBarLines(std::int32_t ticks);
    // The meter of a measure's first bar: counted as the bars before it, the
    // preamble's (the first written measure), or counted and printed (a meter change).
    enum class FirstBar { counted, preamble, printed };
    bool splitIntoBars(std::int32_t ticks, std::int32_t denominator, std::size_t meterWord, FirstBar first);
    void writeCutBars(const std::vector<BarSplit::Bar>& bars, std::int32_t ticks, FirstBar first);
    void appendBarMeter(std::string& word, const BarSplit::Bar& bar, FirstBar rule) const;
    [[nodiscard]] const BarredMeasure* plannedBars(std::int32_t measure) const;
    bool planBars(std::int32_t start, std::int32_t end, std::int32_t lastTrackWithNotes, std::size_t limit);
    static void appendKeyChange(std::string& out, std::int32_t key);
    /**
     * The meter that measure `measure`, in the meter `numerator`/`denominator`,
     * is counted in: its own, or where a time signature inside the measure
     * before the next one gives it another length, a meter of that length.
     */
    [[nodiscard]] CountedMeter countedMeter(std::int32_t measure, std::int32_t numerator, std::int32_t denominator) const;
    void writeBars(const BarredMeasure& barred, std::int32_t textMeasure, std::int32_t lastTrackWithNotes,
                   FirstBar first);
    void appendStyleMark(std::string& out) const;
    void appendLayoutCommands(std::string& out) const;
};

}  // namespace stavix
