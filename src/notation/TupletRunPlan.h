#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "notation/NoteQueue.h"
#include "notation/TokenWriter.h"

namespace stavix {

/**
 * The plan of a run of tuplet groups in a measure's text: which groups the
 * run takes and, where PMX would not read them as written token by token,
 * the pieces they are written as instead (tied values of one unit or two in
 * spans that PMX reads, plain values between them, a stretch of rests as one
 * rest). A run that reads as written has no pieces.
 */
class TupletRunPlan {
public:
    void bind(const NoteQueue& queue) { queue_ = &queue; }
    /** Before a measure's text: no run is open, and no rest has been tested. */
    void startMeasure() {
        restsPlainBefore_ = INT64_MIN;
        groupsLeft_ = 0;
    }
    /**
     * At a group outside a run (from `first`, closed by `closing`, in the
     * measure from `start` to `end`): plans the run that begins there, a
     * tuplet group or rests that lead to one. `tokens` is the token writing
     * as it stands: its open tuplet and the tuplets begun in the bar.
     */
    void beginAt(const NoteSlot* first, const NoteSlot* closing, std::int32_t start, std::int32_t end,
                 const TokenWriter& tokens);
    /** Whether groups of the run are still to be written. */
    [[nodiscard]] bool inRun() const { return groupsLeft_ > 0; }
    /** Whether the next group is written as planned pieces. */
    [[nodiscard]] bool planned() const { return groupsLeft_ > 0 && at_ < pieces_.size(); }
    [[nodiscard]] bool piecesLeft() const { return at_ < pieces_.size(); }
    /** The next piece; only while piecesLeft(). */
    const TokenWriter::TupletPiece* takePiece() { return &pieces_[at_++]; }
    /** Whether the next piece writes nothing: a rest taken into the rest before it. */
    [[nodiscard]] bool nextSkipped() const { return at_ < pieces_.size() && pieces_[at_].skipped; }
    /** Whether the run's tuplets close with its last group. */
    [[nodiscard]] bool closes() const { return closes_; }
    /** After each group of the text. */
    void groupWritten() {
        if (groupsLeft_ > 0) --groupsLeft_;
    }

private:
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
    // From this many tuplets in one voice in a bar on, PMX sets wrong notes.
    static constexpr std::int32_t MAX_BAR_TUPLETS = 10;

    const NoteQueue* queue_ = nullptr;
    // The run's groups' values and, for each, whether the group holds rests
    // only; the pieces planned for it, the next piece, and the groups of the
    // run still to write.
    std::vector<std::int32_t> values_;
    std::vector<bool> rests_;
    std::vector<TokenWriter::TupletPiece> pieces_;
    std::size_t at_ = 0;
    std::int32_t groupsLeft_ = 0;
    bool closes_ = false;
    std::vector<SpanGroup> spanGroups_;
    std::int64_t restsPlainBefore_ = INT64_MIN;  // the rests before this tick are tested
    std::vector<std::size_t> spanStarts_;        // the pieces that begin a tuplet span

    void planRun(const NoteSlot* first, std::int32_t start, std::int32_t end, const TokenWriter& tokens);
    [[nodiscard]] bool planSpans(const NoteSlot* first, std::int32_t start, std::int32_t end, const TokenWriter& tokens,
                                 std::int32_t& groups);
    void markLoneNote(std::size_t from, std::size_t gi, std::size_t k, std::int64_t p, std::int64_t spanEnd);
    [[nodiscard]] bool restsLeadToTuplet(const NoteSlot* first, std::int32_t start, std::int32_t end,
                                         const TokenWriter& tokens);
};

}  // namespace stavix
