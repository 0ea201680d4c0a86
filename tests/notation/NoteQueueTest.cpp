/*
 * Checks the linked list of note slots that the measure segmentation works on: how slots enter at
 * the back, at the front or behind a given slot, how they leave at the front, and where the single
 * cursor stands after each step. The list ends in a sentinel object that holds no note; current
 * and advance answer null there, while rewind, first and a slot's link give its address. The later
 * tests cover storage: addresses must hold while the queue grows, and removed slots must be used
 * again.
 */
#include "notation/NoteQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace stavix {
namespace {

// Sets only the start tick and pitch, which is enough to tell slots apart in the order and cursor
// tests; the other fields keep the defaults of NoteSlot.
NoteSlot slotAt(std::int32_t startTick, std::int32_t pitch) {
    NoteSlot slot;
    slot.startTick = startTick;
    slot.pitch = pitch;
    return slot;
}

// The start ticks of the queue from its first slot to the sentinel, without moving the cursor.
std::vector<std::int32_t> startsOf(const NoteQueue& queue) {
    std::vector<std::int32_t> starts;
    for (const NoteSlot* s = queue.first(); s != queue.sentinel(); s = s->next) starts.push_back(s->startTick);
    return starts;
}

TEST(NoteQueue, ANewQueueIsEmpty) {
    NoteQueue queue;
    EXPECT_EQ(queue.current(), nullptr);
    // On an empty queue rewind gives the sentinel's address, not null, so a caller that needs to
    // know whether a note is there has to ask current.
    EXPECT_EQ(queue.rewind(), queue.sentinel());
    EXPECT_EQ(queue.removeFront(), nullptr);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.first(), queue.sentinel());
    EXPECT_EQ(queue.current(), nullptr);
}

TEST(NoteQueue, AddingCopiesEveryFieldButTheLink) {
    NoteQueue queue;
    NoteSlot other;
    // Seven different values make a swapped or dropped field show up, and the link to an unrelated
    // slot shows that the queue sets its own link instead of taking the source's.
    const NoteSlot source{1, 2, 3, 4, 5, 6, 7, &other};
    const NoteSlot* added = queue.append(source);
    EXPECT_EQ(added->startTick, 1);
    EXPECT_EQ(added->pitch, 2);
    EXPECT_EQ(added->value, 3);
    EXPECT_EQ(added->lengthTicks, 4);
    EXPECT_EQ(added->tieStart, 5);
    EXPECT_EQ(added->tieEnd, 6);
    EXPECT_EQ(added->tuplet, 7);
    EXPECT_EQ(added->next, queue.sentinel());
    const NoteSlot* front = queue.insertFront(source);
    EXPECT_EQ(front->tuplet, 7);
    EXPECT_EQ(front->next, added);
}

// A cursor that has run off the end sees the next appended slot without a rewind, so a reader that
// stopped there can go on once more notes arrive.
TEST(NoteQueue, AppendLandsUnderACursorOnTheSentinel) {
    NoteQueue queue;
    const NoteSlot* added = queue.append(slotAt(960, 60));
    ASSERT_NE(queue.current(), nullptr);
    EXPECT_EQ(queue.current(), added);
    EXPECT_EQ(queue.current()->startTick, 960);
    EXPECT_NE(queue.sentinel(), added);
    EXPECT_EQ(queue.first(), added);
}

// Unlike append, a front insertion goes in before the sentinel the cursor stands on, so current
// stays null until a rewind.
TEST(NoteQueue, InsertFrontIntoAnEmptyQueueIsSeenOnlyAfterRewind) {
    NoteQueue queue;
    const NoteSlot* added = queue.insertFront(slotAt(0, -2));
    EXPECT_EQ(queue.current(), nullptr);
    EXPECT_EQ(queue.rewind(), added);
    EXPECT_EQ(queue.current(), added);
    EXPECT_EQ(queue.advance(), nullptr);
}

TEST(NoteQueue, InsertFrontGoesBeforeTheFirstSlot) {
    NoteQueue queue;
    queue.append(slotAt(960, 60));
    queue.insertFront(slotAt(0, -2));
    EXPECT_EQ(startsOf(queue), (std::vector<std::int32_t>{0, 960}));
}

// Advancing at the end must be repeatable: the cursor keeps its place on the sentinel instead of
// becoming null itself.
TEST(NoteQueue, AdvanceOnTheSentinelStaysThere) {
    NoteQueue queue;
    queue.append(slotAt(0, 60));
    queue.rewind();
    EXPECT_EQ(queue.advance(), nullptr);
    EXPECT_EQ(queue.advance(), nullptr);
    // The cursor is still on the sentinel object, so the next append lands under it.
    const NoteSlot* added = queue.append(slotAt(960, 62));
    EXPECT_EQ(queue.current(), added);
}

TEST(NoteQueue, AdvanceWalksInOrder) {
    NoteQueue queue;
    queue.append(slotAt(0, 60));
    queue.append(slotAt(960, 62));
    ASSERT_NE(queue.rewind(), nullptr);
    EXPECT_EQ(queue.current()->startTick, 0);
    ASSERT_NE(queue.advance(), nullptr);
    EXPECT_EQ(queue.current()->startTick, 960);
    EXPECT_EQ(queue.advance(), nullptr);
}

// Each insertion goes directly behind the given slot and pushes earlier ones back: 960 goes in
// first, then 480 lands before it. Code that adds several pieces after one slot must therefore
// insert them last to first to keep their order.
TEST(NoteQueue, TwoInsertsAfterOneSlotStandInReverseOrder) {
    NoteQueue queue;
    NoteSlot* group = queue.append(slotAt(0, 60));
    queue.append(slotAt(1920, 72));
    queue.insertAfter(slotAt(960, 64), group);
    queue.insertAfter(slotAt(480, 62), group);
    EXPECT_EQ(startsOf(queue), (std::vector<std::int32_t>{0, 480, 960, 1920}));
}

TEST(NoteQueue, InsertAfterTheLastSlotComesBeforeTheSentinel) {
    NoteQueue queue;
    NoteSlot* last = queue.append(slotAt(0, 60));
    const NoteSlot* added = queue.insertAfter(slotAt(960, 60), last);
    EXPECT_EQ(added->next, queue.sentinel());
    EXPECT_EQ(startsOf(queue), (std::vector<std::int32_t>{0, 960}));
}

// The cursor may stand on the slot being removed; it has to move to the following slot, or it
// would point at one no longer in the list.
TEST(NoteQueue, RemoveFrontCarriesTheCursorAlong) {
    NoteQueue queue;
    queue.append(slotAt(0, 60));
    const NoteSlot* second = queue.append(slotAt(960, 62));
    queue.rewind();
    EXPECT_EQ(queue.removeFront(), second);
    EXPECT_EQ(queue.current(), second);
    EXPECT_EQ(queue.first(), second);
}

TEST(NoteQueue, RemoveFrontLeavesACursorElsewhere) {
    NoteQueue queue;
    queue.append(slotAt(0, 60));
    const NoteSlot* second = queue.append(slotAt(960, 62));
    queue.append(slotAt(1920, 64));
    queue.rewind();
    queue.advance();
    queue.advance();
    EXPECT_EQ(queue.removeFront(), second);
    ASSERT_NE(queue.current(), nullptr);
    EXPECT_EQ(queue.current()->startTick, 1920);
}

// The two results differ on purpose: taking off the last slot answers the new front, which is the
// sentinel, while a removal from an empty queue answers null.
TEST(NoteQueue, RemovingTheLastSlotAnswersTheSentinel) {
    NoteQueue queue;
    queue.append(slotAt(0, 60));
    queue.rewind();
    EXPECT_EQ(queue.removeFront(), queue.sentinel());
    EXPECT_EQ(queue.current(), nullptr);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.removeFront(), nullptr);
}

// After the queue has been emptied, all three ways of adding must still link correctly: 2880 is
// appended, 1920 goes before it, and 2400 goes in between.
TEST(NoteQueue, SlotsTakenOffLeaveTheListWhole) {
    NoteQueue queue;
    queue.append(slotAt(0, 60));
    queue.append(slotAt(960, 62));
    queue.rewind();
    queue.removeFront();
    queue.removeFront();
    queue.append(slotAt(2880, 65));
    queue.insertFront(slotAt(1920, 64));
    NoteSlot* first = queue.rewind();
    queue.insertAfter(slotAt(2400, 64), first);
    EXPECT_EQ(startsOf(queue), (std::vector<std::int32_t>{1920, 2400, 2880}));
}

// The segmentation keeps the addresses of slots while it adds more: a slot
// stays where it is however long the queue grows, and keeps its fields.
TEST(NoteQueue, SlotsKeepTheirPlaceWhileTheQueueGrows) {
    NoteQueue queue;
    std::vector<const NoteSlot*> added;
    for (std::int32_t i = 0; i < 20000; ++i) added.push_back(queue.append(slotAt(i, 60 + i % 12)));
    // The step of 997 is one more than a multiple of 12, so each sample has the next pitch of the
    // cycle: 60 at index 0, 61 at index 997.
    for (std::int32_t i = 0; i < 20000; i += 997) {
        const NoteSlot* s = added[static_cast<std::size_t>(i)];
        EXPECT_EQ(s->startTick, i);
        EXPECT_EQ(s->pitch, 60 + i % 12);
        EXPECT_EQ(s->next, i + 1 < 20000 ? added[static_cast<std::size_t>(i) + 1] : queue.sentinel());
    }
}

// A slot taken off is used again by the next one added: the queue's storage
// follows the slots it holds at once, not all it ever held.
TEST(NoteQueue, RemovedSlotsAreTakenAgain) {
    NoteQueue queue;
    std::vector<const NoteSlot*> first;
    for (std::int32_t i = 0; i < 100; ++i) first.push_back(queue.append(slotAt(i, 60)));
    // The sentinel's address counts as one of the known places, making 101 in all, because a later
    // slot may occupy what was the sentinel and the other way round.
    first.push_back(queue.sentinel());
    queue.rewind();
    for (int i = 0; i < 100; ++i) queue.removeFront();
    ASSERT_TRUE(queue.empty());
    std::vector<const NoteSlot*> again;
    for (std::int32_t i = 0; i < 100; ++i) again.push_back(queue.append(slotAt(1000 + i, 62)));
    again.push_back(queue.sentinel());
    for (const NoteSlot* s : again) {
        EXPECT_NE(std::find(first.begin(), first.end(), s), first.end()) << "a new place for a slot after removals";
        // A sentinel in a used place must read as pitch 0, not the 60 that a removed note left
        // there.
        EXPECT_EQ(s->pitch, s == queue.sentinel() ? 0 : 62);
        EXPECT_EQ(NoteQueue::marks(const_cast<NoteSlot*>(s)).settled, 0u) << "a slot taken again starts with clear marks";
    }
}

}  // namespace
}  // namespace stavix
