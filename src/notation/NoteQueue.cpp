#include "notation/NoteQueue.h"

namespace stavix {

NoteQueue::NoteQueue() : first_(newSlot()), sentinel_(first_), cursor_(first_) {}

NoteSlot* NoteQueue::newSlot() {
    if (!free_.empty()) {
        NoteSlot* slot = free_.back();
        free_.pop_back();
        *slot = NoteSlot{};
        return slot;
    }
    return &pool_.emplace_back();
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
    return added;
}

NoteSlot* NoteQueue::insertFront(const NoteSlot& source) {
    NoteSlot* added = newSlot();
    copyFields(*added, source);
    added->next = first_;
    first_ = added;
    return added;
}

NoteSlot* NoteQueue::insertAfter(const NoteSlot& source, NoteSlot* slot) {
    NoteSlot* added = newSlot();
    copyFields(*added, source);
    added->next = slot->next;
    slot->next = added;
    return added;
}

NoteSlot* NoteQueue::removeFront() {
    if (first_ == sentinel_) return nullptr;
    NoteSlot* removed = first_;
    if (cursor_ == removed) cursor_ = removed->next;
    first_ = removed->next;
    free_.push_back(removed);
    return first_;
}

}  // namespace stavix
