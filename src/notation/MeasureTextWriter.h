#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notation/NoteQueue.h"
#include "notation/TokenWriter.h"
#include "notation/TupletRunPlan.h"

namespace stavix {

class KeyMap;
class MeasureStarts;
class MeterMap;

/**
 * Per track: takes a measure's slots off the note queue and writes them as
 * PMX/M-Tx note text with its token writer, chords with their main note
 * first. Writes the runs of tuplet groups as their TupletRunPlan has them,
 * marks the chord notes that clash on one letter and octave, leaves out the
 * ties PMX cannot take, and finds where an M-Tx bar may be cut and which
 * notes the bar after a cut must mark again.
 */
class MeasureTextWriter {
public:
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
    /** What the text is for. */
    struct Options {
        bool findCuts = false;     // find the cut places of written measures
        bool mtxText = false;      // the text is M-Tx, which prepmx reads before PMX
        bool sharesStaff = false;  // the track shares its staff with another: bareNotes are listed
    };

    MeasureTextWriter() = default;
    MeasureTextWriter(const MeasureTextWriter&) = delete;
    MeasureTextWriter& operator=(const MeasureTextWriter&) = delete;

    /** The track's meter with its measure starts, the key map, and the queue whose slots it takes. */
    void bind(const MeterMap& meterMap, MeasureStarts& starts, KeyMap& keyMap, NoteQueue& queue);
    void setOptions(const Options& options) { options_ = options; }

    /**
     * Takes the measure's slots off the queue and, when `written`, puts their
     * text in `out`; returns the number of groups that close with a note.
     */
    std::int32_t write(std::string& out, std::int32_t measure, bool written);

    /** The token writing of this track's measures, with its state. */
    [[nodiscard]] TokenWriter& tokens() { return tokens_; }
    [[nodiscard]] const TokenWriter& tokens() const { return tokens_; }
    /** The cut places of the last measure written, and its notes that lean on an accidental, in order. */
    [[nodiscard]] const std::vector<TextCut>& cuts() const { return cuts_; }
    [[nodiscard]] const std::vector<TextReliance>& reliances() const { return reliances_; }
    /**
     * The notes of the last measure written that are written without mark and
     * are the first of their letter and octave in it: `cell` and, at
     * `offset`, the place after the letter where a natural ("n", `mark`)
     * would go. Listed only for a track that shares its staff.
     */
    [[nodiscard]] const std::vector<TextReliance>& bareNotes() const { return bareNotes_; }
    /** Whether a measure's text is a whole-measure rest alone, which every bar of it repeats. */
    [[nodiscard]] static bool restsWhole(std::string_view text) { return text == "rp "; }

private:
    const MeterMap* meterMap_ = nullptr;
    KeyMap* keyMap_ = nullptr;
    NoteQueue* queue_ = nullptr;
    MeasureStarts* starts_ = nullptr;
    Options options_;
    TokenWriter tokens_;
    std::vector<TextCut> cuts_;
    std::vector<TextReliance> reliances_;
    std::vector<TextReliance> bareNotes_;

    std::string groupText_;
    std::string piece_;
    std::vector<std::size_t> tokenEnds_;
    std::string pieceText_;
    TupletRunPlan run_;  // the run of tuplet groups being written
    // While a group's text is built: its notes that lean on an accidental,
    // `offset` counting from the end of the group's text so far.
    std::vector<TextReliance> groupReliances_;
    // The notes of the group being written that clash on one letter and octave.
    std::vector<std::int32_t> clashes_;
    std::vector<std::pair<std::int32_t, std::int32_t>> letterSteps_;  // written step, key number
    void findLetterClashes(const NoteSlot* first, const NoteSlot* closing, std::int32_t keySignature);
    std::vector<TextReliance> groupBare_;  // as groupReliances_, for bareNotes_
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
};

}  // namespace stavix
