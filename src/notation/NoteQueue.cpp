/*
 * Keeps a track's notes as a linked list in which each slot also carries an order number, so two
 * slots' places can be compared without walking the list. Adding a slot takes a number beyond or
 * between its neighbours' numbers, and spreadOrder renumbers a stretch when no number is left.
 * Slots come from blocks that never move, or from the list of removed slots.
 */
#include "notation/NoteQueue.h"

#include <algorithm>
#include <type_traits>

namespace stavix {

namespace {

// Places along the queue: slots are appended ORDER_STEP apart, and a slot
// inserted between two takes the middle of their places.
constexpr std::uint64_t ORDER_START = std::uint64_t{1} << 62;
constexpr std::uint64_t ORDER_STEP = std::uint64_t{1} << 32;

}  // namespace

// newSlot already uses the block fields and free_ here, so those must stay declared before first_.
NoteQueue::NoteQueue() : first_(newSlot()), sentinel_(first_), cursor_(first_) { marks(first_).order = ORDER_START; }

// Valid only for slots that live in a queue's node; a free-standing NoteSlot has no marks behind
// it.
NoteQueue::Marks& NoteQueue::marks(NoteSlot* slot) {
    static_assert(std::is_standard_layout_v<Node>, "a slot's address must be its node's");
    return reinterpret_cast<Node*>(slot)->marks;
}

NoteSlot* NoteQueue::newSlot() {
    if (free_ != nullptr) {
        NoteSlot* slot = free_;
        // Must be read before the node is reset, which clears the link along with the old marks.
        free_ = slot->next;
        *reinterpret_cast<Node*>(slot) = Node{};
        return slot;
    }
    if (blockUsed_ == blockSize_) {
        const std::size_t size = blockSize_ == 0 ? FIRST_BLOCK_NODES : std::min(2 * blockSize_, MAX_BLOCK_NODES);
        blocks_.push_back(std::make_unique<Node[]>(size));
        blockSize_ = size;
        blockUsed_ = 0;
    }
    return &blocks_.back()[blockUsed_++].slot;
}

void NoteQueue::copyFields(NoteSlot& to, const NoteSlot& from) {
    NoteSlot* link = to.next;
    to = from;
    to.next = link;
}

NoteSlot* NoteQueue::append(const NoteSlot& source) {
    NoteSlot* added = sentinel_;
    NoteSlot* fresh = newSlot();
    copyFields(*added, source);
    added->next = fresh;
    sentinel_ = fresh;
    marks(fresh).order = marks(added).order + ORDER_STEP;
    return added;
}

NoteSlot* NoteQueue::insertFront(const NoteSlot& source) {
    NoteSlot* added = newSlot();
    copyFields(*added, source);
    added->next = first_;
    // May wrap below zero; the check that follows catches this and replaces the value.
    marks(added).order = marks(first_).order - ORDER_STEP;
    if (marks(first_).order < ORDER_STEP) {  // no room before the first slot: renumber the whole queue
        marks(added).order = 0;
        first_ = added;
        spreadOrder(first_);
        return added;
    }
    first_ = added;
    return added;
}

// The slot must not be the sentinel, which has no next slot to lie between.
NoteSlot* NoteQueue::insertAfter(const NoteSlot& source, NoteSlot* slot) {
    NoteSlot* added = newSlot();
    copyFields(*added, source);
    NoteSlot* const next = slot->next;
    if (marks(next).order - marks(slot).order < 2) spreadOrder(slot);
    marks(added).order = marks(slot).order + (marks(next).order - marks(slot).order) / 2;
    added->next = next;
    slot->next = added;
    return added;
}

// Makes room after `from`: the places of the slots behind it are spread evenly
// over a stretch long enough to leave a wide step between any two of them.
void NoteQueue::spreadOrder(NoteSlot* from) {
    const std::uint64_t base = marks(from).order;
    std::uint64_t count = 1;
    NoteSlot* s = from->next;
    for (;;) {
        if (s == sentinel_) {
            std::uint64_t place = base;
            for (NoteSlot* t = from->next;; t = t->next) {
                place += ORDER_STEP;
                marks(t).order = place;
                if (t == sentinel_) return;
            }
        }
        // The bound grows with the square of the count, so the step is at least 1024 times the
        // count. With slots 1, 2 and 12000 above base, the third passes at 9216, and the two
        // before it move to 4000 and 8000.
        if (marks(s).order - base >= count * count * 1024) break;
        s = s->next;
        ++count;
    }
    const std::uint64_t step = (marks(s).order - base) / count;
    std::uint64_t place = base;
    for (NoteSlot* t = from->next; t != s; t = t->next) {
        place += step;
        marks(t).order = place;
    }
}

NoteSlot* NoteQueue::removeFront() {
    if (first_ == sentinel_) return nullptr;
    NoteSlot* removed = first_;
    // Keeps the cursor off a slot that the next addition may reuse.
    if (cursor_ == removed) cursor_ = removed->next;
    first_ = removed->next;
    removed->next = free_;
    free_ = removed;
    return first_;
}

}  // namespace stavix
