#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace stavix {

/** Rest codes: a negative pitch tells which step made the rest. */
inline constexpr std::int32_t REST_MEASURE = -1;
inline constexpr std::int32_t REST_LEAD = -2;
inline constexpr std::int32_t REST_FILL = -3;
inline constexpr std::int32_t REST_REFILL = -4;
inline constexpr std::int32_t REST_GAP = -5;
inline constexpr std::int32_t REST_TAIL = -6;

/** Tie kinds: made at an overlap or bar-line cut, or by a syncopation or value split. */
inline constexpr std::int32_t TIE_CUT = 1;
inline constexpr std::int32_t TIE_SPLIT = 2;

/** One note, chord member or rest of a measure; `value` 0 marks a chord member that is not the last. */
struct NoteSlot {
    std::int32_t startTick = 0;
    std::int16_t pitch = 0;  // a key number (a data byte) or a rest code
    std::int32_t value = 0;
    std::int32_t lengthTicks = 0;
    std::int8_t tieStart = 0;  // 0 or a tie kind
    std::int8_t tieEnd = 0;
    std::int8_t tuplet = 0;  // 0, 3 or 5
    NoteSlot* next = nullptr;
};

/**
 * A track's slots in order, ending in a sentinel, with a read cursor. Adding
 * copies every field of the source but the link. The queue owns every slot:
 * slots and their marks stand side by side in a few large blocks that keep
 * their place while the queue grows, and a removed slot is taken again by
 * the next one added.
 */
class NoteQueue {
public:
    /** Bookkeeping of the segmentation, kept beside each slot. */
    struct Marks {
        std::uint64_t order = 0;    // grows along the queue: compares two slots' places
        std::int32_t changed = 0;   // the last measure whose passes changed or made the slot
        std::uint32_t settled = 0;  // nonzero on the first slot of a group that no pass will change
        std::int32_t settledIn = 0;  // with `settled`: the measure whose passes left the group settled
        bool regionFirst = false;   // the first slot of a stretch that the passes still walk
    };

    NoteQueue();
    NoteQueue(const NoteQueue&) = delete;
    NoteQueue& operator=(const NoteQueue&) = delete;

    /** The sentinel takes the copy, so a cursor on the sentinel lands on the new slot. */
    NoteSlot* append(const NoteSlot& source);
    NoteSlot* insertFront(const NoteSlot& source);
    NoteSlot* insertAfter(const NoteSlot& source, NoteSlot* slot);
    /** The new first slot (the sentinel when the queue became empty), or null when it was empty. */
    NoteSlot* removeFront();
    NoteSlot* rewind() {
        cursor_ = first_;
        return first_;
    }
    [[nodiscard]] NoteSlot* current() const { return cursor_ == sentinel_ ? nullptr : cursor_; }
    NoteSlot* advance() {
        if (cursor_ != sentinel_) cursor_ = cursor_->next;
        return current();
    }

    [[nodiscard]] bool empty() const { return first_ == sentinel_; }
    [[nodiscard]] NoteSlot* first() const { return first_; }
    [[nodiscard]] NoteSlot* sentinel() const { return sentinel_; }
    void setCursor(NoteSlot* slot) { cursor_ = slot; }

    /** The marks of a slot of any queue. */
    static Marks& marks(NoteSlot* slot);

private:
    struct Node {
        NoteSlot slot;  // first, so that a slot's address is its node's
        Marks marks;
    };

    // Blocks double in size up to MAX_BLOCK_NODES, so a short queue stays small.
    static constexpr std::size_t FIRST_BLOCK_NODES = 16;
    static constexpr std::size_t MAX_BLOCK_NODES = 4096;

    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::size_t blockSize_ = 0;  // nodes in the last block
    std::size_t blockUsed_ = 0;  // of those, handed out
    NoteSlot* free_ = nullptr;   // removed slots, linked through their `next`
    NoteSlot* first_;
    NoteSlot* sentinel_;
    NoteSlot* cursor_;

    NoteSlot* newSlot();
    static void copyFields(NoteSlot& to, const NoteSlot& from);
    void spreadOrder(NoteSlot* from);
};

}  // namespace stavix
