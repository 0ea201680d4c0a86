#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "notation/NoteQueue.h"
#include "notation/TokenWriter.h"

namespace stavix {

class KeyMap;
class MeterMap;
class NoteTrack;

/**
 * Per track: cuts the notes measure by measure into slots (notes, chord
 * members, rests, tied pieces, tuplet marks) and formats a measure's slots
 * as PMX/M-Tx note text with its token writer.
 */
class MeasureNotator {
public:
    static constexpr std::size_t MAX_GROUP_SLOTS = 255;
    /** The shortest plain value (a 64th), in ticks. */
    static constexpr std::int32_t SHORTEST_VALUE = 60;

    MeasureNotator() = default;
    MeasureNotator(const MeasureNotator&) = delete;
    MeasureNotator& operator=(const MeasureNotator&) = delete;

    void bind(MeterMap& meterMap, KeyMap& keyMap, NoteTrack& noteTrack, NoteQueue& queue, std::int32_t numberedTies);
    /** Where the triplet notes of the measure pass are printed; none by default. */
    void setConsole(std::ostream& console) { tokens.setConsole(console); }

    [[nodiscard]] Status segmentMeasures(std::int32_t lastMeasure);
    /**
     * The same, and after each measure `finalThrough(k)` with the last measure
     * k whose slots no later measure's passes can change any more (only ever
     * growing): their text can be taken off the queue then, in order.
     */
    [[nodiscard]] Status segmentMeasures(std::int32_t lastMeasure, const std::function<void(std::int32_t)>& finalThrough);
    [[nodiscard]] Status segmentMeasure(std::int32_t measure);
    /**
     * Cuts every unmarked group that begins before tick `before` (all of them
     * by default) and whose value no value digit with dots writes into tied
     * pieces that they do. Only for measures that no later measure's passes
     * change: segmentMeasures runs it on the measures that become final and,
     * after the last measure, on the rest of the measures; the groups after
     * the last measure, which no text takes, stay as they are.
     */
    [[nodiscard]] Status splitUnwritableValues(std::int64_t before = INT64_MAX);
    /** Whether a group closed by `last` is written exactly; `u` gets its largest plain value. */
    static bool writableValue(const NoteSlot& last, std::int32_t& u);

    static std::int32_t largestValue(std::int64_t ticks);
    static std::int32_t coarsestGrid(std::int64_t position);
    /**
     * Where the syncopation split cuts a group of `value` at `pos` from the
     * measure start: `offset` ticks after the group's start; false where it
     * does not cut it.
     */
    static bool syncopationOffset(std::int64_t pos, std::int32_t value, std::int64_t& offset);

    /**
     * Takes the measure's slots off the queue and, when `written`, puts their
     * text in `out`; returns the number of groups that close with a note.
     */
    std::int32_t buildMeasureText(std::string& out, std::int32_t measure, bool written);

    /**
     * A place where a written measure's text may be cut into bars of its own
     * (for M-Tx, whose lines are short): the start of a group on the 64th
     * grid after a plain group or the last group of a run whose tuplets close,
     * and, in a run written as planned pieces, a beat between the tied pieces
     * of a held group where a tuplet closes.
     * `tick` counts from the measure's start, `offset` is the place in the text.
     */
    struct TextCut {
        std::int32_t tick;
        std::uint32_t offset;
    };
    /**
     * A note that leaves its accidental out because an earlier note of the
     * measure wrote it: in a bar cut off after that note and before this one
     * its first such note (`cell`: letter and octave) takes `mark` at `offset`.
     * `setAt` is the number of cut places before the earlier note.
     */
    struct TextReliance {
        std::int32_t setAt;
        std::int32_t cell;
        std::uint32_t offset;
        char mark;
    };
    /** Whether buildMeasureText finds the cut places of written measures. */
    bool findCuts = false;
    /** Whether the text is M-Tx, which prepmx reads before PMX. */
    bool mtxText = false;
    /** Whether the track shares its staff with another: bareNotes are listed only then. */
    bool sharesStaff = false;
    /**
     * Whether a syncopation that reads whole is left whole: a note of a
     * quarter or a dotted quarter that starts on an eighth off the beat (the
     * e8 e4 e8 of a tune), which the syncopation split would otherwise tie
     * where it passes the middle of the bar.
     */
    bool keepsReadableSyncopations = false;
    /** Whether such a note, `value` long from `pos` after the measure start, reads whole. */
    [[nodiscard]] static bool readsWhole(std::int64_t pos, std::int32_t value);
    /**
     * The notes of the last measure built (when written) that are written
     * without mark and are the first of their letter and octave in it:
     * `cell` and, at `offset`, the place after the letter where a natural
     * ("n", `mark`) would go.
     */
    std::vector<TextReliance> bareNotes;
    /** The cut places of the last measure built, and its notes that lean on an accidental, in order. */
    std::vector<TextCut> cuts;
    std::vector<TextReliance> reliances;
    /** Whether a measure's text is a whole-measure rest alone, which every bar of it repeats. */
    [[nodiscard]] static bool restsWhole(std::string_view text) { return text == "rp "; }

    [[nodiscard]] std::int32_t measureStart() const { return measureStart_; }
    [[nodiscard]] std::int32_t measureEnd() const { return measureEnd_; }

    /** The token writing of this track's measures, with its state. */
    TokenWriter tokens;

private:
    enum class Counting { none, notes, all };

    MeterMap* meterMap_ = nullptr;
    KeyMap* keyMap_ = nullptr;
    NoteTrack* noteTrack_ = nullptr;
    std::int32_t measureStart_ = 0;
    std::int32_t measureEnd_ = 0;
    NoteQueue* queue_ = nullptr;

    // The measure's template slot: a field that a step does not write keeps
    // whatever it last held, within one measure's segmentation.
    NoteSlot template_;
    // The group being worked on: every slot, and the slots a pass counts.
    std::vector<NoteSlot*> groupSlots_;
    std::vector<NoteSlot*> counted_;
    bool refillNeeded_ = false;  // after the overlap pass: whether the refill pass can find work
    std::string groupText_;
    std::string piece_;
    std::vector<std::size_t> tokenEnds_;
    std::string pieceText_;
    // The run of tuplet groups being written: its groups' values, the pieces
    // planned for it (none where it is written token by token), the next
    // piece, and the groups of the run still to write.
    std::vector<std::int32_t> runValues_;
    std::vector<bool> runRests_;  // for each of them, whether the group holds rests only
    std::vector<TokenWriter::TupletPiece> plan_;
    // While a group's text is built: its notes that lean on an accidental,
    // `offset` counting from the end of the group's text so far.
    std::vector<TextReliance> groupReliances_;
    // The notes of the group being written that clash on one letter and octave.
    std::vector<std::int32_t> clashes_;
    std::vector<std::pair<std::int32_t, std::int32_t>> letterSteps_;  // written step, key number
    void findLetterClashes(const NoteSlot* first, const NoteSlot* closing, std::int32_t keySignature);
    std::vector<TextReliance> groupBare_;  // as groupReliances_, for bareNotes
    // The ties within the measure being written that PMX cannot take: the
    // slots a tie ending there would end too far from a note before it in
    // the bar, and the starts and ends of the ties left out.
    std::vector<const NoteSlot*> farSlots_;
    std::vector<const NoteSlot*> droppedStarts_;
    std::vector<const NoteSlot*> droppedEnds_;
    std::vector<const NoteSlot*> openStarts_;
    std::vector<const NoteSlot*> reordered_;  // a chord written with another main note
    // A note of this track is written: prepmx puts an octave of its own into
    // the first note of a voice, and only there.
    bool voiceBegun_ = false;
    void findFarTies(std::int32_t end, std::int32_t keySignature);
    [[nodiscard]] bool farTie(const NoteSlot& slot) const;
    [[nodiscard]] static bool tieDropped(const std::vector<const NoteSlot*>& list, const NoteSlot& slot);
    [[nodiscard]] const NoteSlot* farTiedMember(const NoteSlot* first, const NoteSlot* closing, std::int32_t end,
                                                std::int32_t keySignature, const TokenWriter::TupletPiece* piece,
                                                bool tiedPiece) const;
    std::size_t planAt_ = 0;
    std::int32_t runGroupsLeft_ = 0;
    std::int32_t runMark_ = 0;
    bool runCloses_ = false;  // the run's tuplets close with its last group

    // The passes walk only the stretches of the queue that can still change:
    // the recent measures at its end (the tail), and earlier groups that a
    // syncopation split has just cut. Every other group is settled: no pass
    // changes it again, except a syncopation split at a measure start whose
    // distance to it, modulo a whole note, it has not met since it settled.
    struct Region {
        NoteSlot* first;
        NoteSlot* end;  // the first slot after the stretch; null for the end of the queue (the tail)
        bool live;
    };
    struct SettledGroup {
        NoteSlot* first;
        NoteSlot* last;
        std::int32_t startTick;  // the last slot's start and value
        std::int32_t value;
        std::int32_t measure;  // the measure in whose passes it last stayed unchanged
        std::uint32_t id;
    };
    std::int32_t measure_ = 0;
    std::vector<Region> regions_;
    std::vector<Region> keptRegions_;  // settleGroups' new regions_, kept for its next use
    Region* region_ = nullptr;
    bool walkEnded_ = false;  // the walk met a group at or after the measure's end, or the queue's end
    NoteSlot* walkLimit_ = nullptr;  // the earliest slot at which a walk of this measure ended
    std::vector<SettledGroup> settled_;  // in order of their measures
    std::vector<SettledGroup> settledAhead_;
    std::size_t settledStale_ = 0;
    std::uint32_t nextSettleId_ = 1;
    // The last measure whose start lay at each residue modulo a whole note.
    std::vector<std::int32_t> residueSeen_ = std::vector<std::int32_t>(4096, 0);
    // For the measures taken off the queue as they become final: the residues
    // at which some measure of the run starts, with the last such measure.
    struct ResidueReach {
        std::int32_t residue;
        std::int32_t lastMeasure;
    };
    std::vector<ResidueReach> residueReach_;
    bool residuesKnown_ = false;  // residueReach_ lists the measure starts of this run
    // For each measure that is the last to start at some residue, the
    // residues whose last measure is this one or a later one: those at
    // which a measure still starts after any measure before it. On the grid
    // of 64ths a bit for each; `offGrid` where any lies off that grid.
    struct ResidueStep {
        std::int32_t lastMeasure;
        std::uint64_t onGrid;
        bool offGrid;
    };
    std::vector<ResidueStep> residueSteps_;
    std::int32_t finalMeasure_ = 0;  // the measures up to it are final
    std::uint64_t retryOrder_ = 0;    // the place of the slot after the next measure when it was not final
    std::int32_t retrySettled_ = 0;   // and the latest measure in which one of its groups settled
    struct BarStart {
        std::int32_t measure = std::numeric_limits<std::int32_t>::min();
        std::int32_t tick = 0;
    };
    // As many as the measures that a track in work typically holds open, and more.
    std::array<BarStart, 256> barStarts_{};

    std::int32_t barTick(std::int32_t measure);
    // Where a measure ends: the next one's start (the last measure's own start stands for it).
    std::int32_t barEnd(std::int32_t measure);

    static std::size_t residueOf(std::int64_t tick);
    void findResidueReach(std::int32_t lastMeasure);
    [[nodiscard]] std::int32_t lastNeverWaking() const;
    std::int32_t advanceFinalMeasure();

    template <typename Action>
    Status walkGroups(Counting counting, Action action);
    template <typename Action>
    Status walkRegion(Region& region, Counting counting, Action action);
    void stepCursor();
    void endWalkAt(NoteSlot* slot);
    void absorbNext(Region& region);
    void touch(NoteSlot* slot);
    void wakeSettledGroups();
    void settleGroups();
    [[nodiscard]] std::size_t residueStepAfter(std::int32_t in) const;
    [[nodiscard]] bool neverWakes(const NoteSlot& last, std::size_t after) const;
    [[nodiscard]] bool settlesAhead(std::int32_t earliest, std::int32_t latest, const NoteSlot& last) const;
    [[nodiscard]] static bool wakes(std::int64_t distance, std::int32_t value);
    [[nodiscard]] bool syncopationPoint(std::int32_t startTick, std::int32_t value, std::int64_t& at) const;
    [[nodiscard]] bool tripletCutPoint(const NoteSlot& last, std::int64_t& at) const;

    void collectNotes();
    bool leadStep();
    Status fillPass(std::int32_t code);
    NoteSlot* closeAtTrackEnd();
    Status arpeggioPass();
    Status overlapPass();
    Status overlapGroup(NoteSlot* last);
    [[nodiscard]] std::int32_t longestInGroup() const;
    void gapPassAndTail();
    void gapPassInRegion(Region& region);
    void markTuplets(const NoteSlot* last);
    Status tupletMarksAndCuts(bool& cutsAhead);
    Status tupletMarksAndValueSplits();
    Status syncopationSplit();
    Status valueSplits();
    void splitValue(NoteSlot* last);
    /** Whether the value splits cut the group closed by `last`. */
    [[nodiscard]] static bool cutsValue(const NoteSlot& last);
    [[nodiscard]] bool syncopationCut(const NoteSlot& last, std::int64_t& at) const;
    void splitGroup(std::int64_t at, NoteSlot* last);
    void insertRest(NoteSlot* after, std::int64_t start, std::int32_t code, std::int64_t length);
    void planRun(const NoteSlot* first, std::int32_t start, std::int32_t end);
    // A group of a run planned by position, or consecutive groups of rests
    // only, which are planned as one rest: where it begins and ends, whether
    // it holds rests only, its tuplet mark (a rest's: the first marked one's),
    // and the number of groups it takes.
    struct SpanGroup {
        std::int64_t begin;
        std::int64_t end;
        bool restsOnly;
        std::int32_t mark;
        std::int32_t groups;
        std::int32_t pitch;  // the note written first, for a group with notes
    };
    void markLoneNote(std::size_t from, std::size_t gi, std::size_t k, std::int64_t p, std::int64_t spanEnd);
    [[nodiscard]] bool restsLeadToTuplet(const NoteSlot* first, std::int32_t start, std::int32_t end);
    std::vector<SpanGroup> spanGroups_;
    std::int64_t restsPlainBefore_ = INT64_MIN;  // the rests before this tick are tested
    std::vector<std::size_t> spanStarts_;  // the plan's pieces that begin a tuplet span
    // From this many tuplets in one voice in a bar on, PMX sets wrong notes.
    static constexpr std::int32_t MAX_BAR_TUPLETS = 10;
    [[nodiscard]] bool planSpans(const NoteSlot* first, std::int32_t start, std::int32_t end, std::int32_t& groups);
};

}  // namespace stavix
