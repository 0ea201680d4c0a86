/*
 * Pins down how a byte buffer's read cursor and its status behave together. Tests fill a buffer,
 * move the cursor by reading, skipping or stepping back, and then check the returned value, the
 * position and the status. A failed read answers zero or fewer bytes, so a caller learns of the
 * failure from the status. Rewinding moves the cursor alone and leaves an earlier error in place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "smf/EventRecorder.h"
#include "smf/TrackBuffer.h"

namespace stavix {
namespace {

using test::bufferOf;

TEST(TrackBuffer, ANewBufferIsEmptyAndClear) {
    TrackBuffer buffer;
    EXPECT_EQ(buffer.status(), NO_ERROR);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.position(), 0u);
}

// allocate() sets the size at once and leaves the cursor at 0, so the caller can fill the area
// through the pointer and read it without a rewind.
TEST(TrackBuffer, AllocateGivesAnAreaToFill) {
    TrackBuffer buffer;
    std::uint8_t* area = buffer.allocate(3);
    ASSERT_NE(area, nullptr);
    const std::uint8_t bytes[] = {0x90, 0x3C, 0x40};
    std::memcpy(area, bytes, sizeof bytes);
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_EQ(buffer.readByte(), 0x90);
    EXPECT_EQ(buffer.readByte(), 0x3C);
    EXPECT_EQ(buffer.readByte(), 0x40);
    EXPECT_EQ(buffer.status(), NO_ERROR);
}

TEST(TrackBuffer, ReadingAtTheEndAnswersZeroAndSetsOverrun) {
    TrackBuffer buffer = bufferOf({0xAB, 0xCD});
    EXPECT_EQ(buffer.readByte(), 0xAB);
    EXPECT_EQ(buffer.readByte(), 0xCD);
    EXPECT_EQ(buffer.status(), NO_ERROR);
    // Both bytes are consumed, so this read fails: it gives 0 and the cursor stays at 2. Only the
    // status tells this 0 from a stored 0x00 byte.
    EXPECT_EQ(buffer.readByte(), 0);
    EXPECT_EQ(buffer.position(), 2u);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_OVERRUN);
    EXPECT_EQ(buffer.readByte(), 0);
    EXPECT_EQ(buffer.position(), 2u);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_OVERRUN);
}

TEST(TrackBuffer, AnEmptyBufferOverrunsAtTheFirstRead) {
    TrackBuffer buffer;
    EXPECT_EQ(buffer.readByte(), 0);
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_OVERRUN);
}

TEST(TrackBuffer, RewindMakesTheBytesReadableAgainButKeepsTheStatus) {
    TrackBuffer buffer = bufferOf({0x11});
    EXPECT_EQ(buffer.readByte(), 0x11);
    EXPECT_EQ(buffer.readByte(), 0);
    ASSERT_EQ(buffer.status(), TRACKBUFFER_OVERRUN);
    // The position goes back to 0, yet the overrun remains, even after the successful read that
    // follows.
    buffer.rewind();
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_EQ(buffer.readByte(), 0x11);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_OVERRUN);
}

TEST(TrackBuffer, StepBackUndoesOneRead) {
    TrackBuffer buffer = bufferOf({0x11, 0x22});
    EXPECT_EQ(buffer.readByte(), 0x11);
    EXPECT_EQ(buffer.readByte(), 0x22);
    buffer.stepBack();
    EXPECT_EQ(buffer.position(), 1u);
    EXPECT_EQ(buffer.readByte(), 0x22);
    EXPECT_EQ(buffer.status(), NO_ERROR);
}

TEST(TrackBuffer, StepBackAtTheFirstByteSetsUnderrun) {
    TrackBuffer buffer = bufferOf({0x11, 0x22});
    EXPECT_EQ(buffer.readByte(), 0x11);
    buffer.rewind();
    buffer.stepBack();
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_UNDERRUN);
    // the status stays set; the bytes can still be read
    EXPECT_EQ(buffer.readByte(), 0x11);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_UNDERRUN);
}

// The status holds one code, that of the latest failure: underrun, then overrun from reading past
// the single byte, then underrun again. The successful read in between does not change it.
TEST(TrackBuffer, ALaterFailureOverwritesTheStatusWithItsOwnCode) {
    TrackBuffer buffer = bufferOf({0x11});
    buffer.stepBack();
    EXPECT_EQ(buffer.status(), TRACKBUFFER_UNDERRUN);
    EXPECT_EQ(buffer.readByte(), 0x11);
    EXPECT_EQ(buffer.readByte(), 0);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_OVERRUN);
    buffer.rewind();
    buffer.stepBack();
    EXPECT_EQ(buffer.status(), TRACKBUFFER_UNDERRUN);
}

// Each byte adds its low seven bits, highest group first, and bit 7 announces another byte: 83 60
// gives 3 * 128 + 96 = 480. The fourth byte ends the value even with bit 7 set, so 81 81 81 81
// gives 2097152 + 16384 + 128 + 1 = 2113665 and leaves the 01 unread.
TEST(TrackBuffer, ReadsVariableLengthQuantities) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t expected;
        std::uint32_t position;  // where the next read starts
    } cases[] = {
        {{0x00}, 0, 1},
        {{0x40}, 64, 1},
        {{0x7F}, 127, 1},
        {{0x81, 0x00}, 128, 2},
        {{0x83, 0x60}, 480, 2},
        {{0xC0, 0x00}, 8192, 2},
        {{0xFF, 0x7F}, 16383, 2},
        {{0x81, 0x80, 0x00}, 16384, 3},
        {{0xFF, 0xFF, 0x7F}, 2097151, 3},
        {{0x81, 0x80, 0x80, 0x00}, 2097152, 4},
        {{0xC0, 0x80, 0x80, 0x00}, 134217728, 4},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 268435455, 4},
        // a value ends with its first byte below 0x80; what follows is not read
        {{0x7F, 0x85}, 127, 1},
        {{0x83, 0x60, 0x90}, 480, 2},
        // at most four bytes are read
        {{0x81, 0x81, 0x81, 0x81, 0x01}, 2113665, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 268435455, 4},
    };
    for (const Case& c : cases) {
        TrackBuffer buffer = bufferOf(c.bytes);
        EXPECT_EQ(buffer.readVarLen(), c.expected) << "value " << c.expected;
        EXPECT_EQ(buffer.position(), c.position) << "value " << c.expected;
        EXPECT_EQ(buffer.status(), NO_ERROR) << "value " << c.expected;
    }
}

TEST(TrackBuffer, AfterFourBytesTheNextByteIsReadAsItStands) {
    TrackBuffer buffer = bufferOf({0x81, 0x81, 0x81, 0x81, 0x01});
    EXPECT_EQ(buffer.readVarLen(), 2113665u);
    EXPECT_EQ(buffer.readByte(), 0x01);
    EXPECT_EQ(buffer.status(), NO_ERROR);
}

// The bytes before the end are consumed but their partial value is discarded: FF FF gives 0, not
// 16383, with the cursor at 2.
TEST(TrackBuffer, AQuantityThatRunsIntoTheEndIsZeroWithOverrun) {
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, {0x81}, {0xFF, 0xFF}, {0x81, 0x80, 0x80}}) {
        TrackBuffer buffer = bufferOf(bytes);
        EXPECT_EQ(buffer.readVarLen(), 0u) << bytes.size() << " bytes";
        EXPECT_EQ(buffer.status(), TRACKBUFFER_OVERRUN) << bytes.size() << " bytes";
        EXPECT_EQ(buffer.position(), bytes.size());
    }
}

TEST(TrackBuffer, AQuantityIsZeroWheneverTheStatusIsAlreadySet) {
    TrackBuffer buffer = bufferOf({0x83, 0x60});
    buffer.stepBack();
    ASSERT_EQ(buffer.status(), TRACKBUFFER_UNDERRUN);
    // The two bytes are still consumed, so the position moves to 2, but the older underrun turns
    // the result from 480 into 0. A zero from readVarLen() is a real value only if the status is
    // clear.
    EXPECT_EQ(buffer.readVarLen(), 0u);
    EXPECT_EQ(buffer.position(), 2u);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_UNDERRUN);
}

TEST(TrackBuffer, SkipDropsBytesAndOverrunsPastTheEnd) {
    TrackBuffer buffer = bufferOf({1, 2, 3, 4, 5});
    buffer.skip(2);
    EXPECT_EQ(buffer.position(), 2u);
    EXPECT_EQ(buffer.remaining(), 3u);
    // Skipping exactly the three bytes left reaches the end without an error; an overrun needs a
    // step beyond it.
    buffer.skip(3);
    EXPECT_EQ(buffer.position(), 5u);
    EXPECT_EQ(buffer.status(), NO_ERROR);
    buffer.skip(0);
    EXPECT_EQ(buffer.status(), NO_ERROR);
    buffer.rewind();
    buffer.skip(0xFFFFFFFFu);
    EXPECT_EQ(buffer.position(), 5u);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_OVERRUN);
}

TEST(TrackBuffer, ReadBytesDeliversNoMoreThanTheBufferHolds) {
    TrackBuffer buffer = bufferOf({'a', 'b', 'c'});
    EXPECT_EQ(buffer.readBytes(2), (std::vector<std::uint8_t>{'a', 'b'}));
    EXPECT_EQ(buffer.status(), NO_ERROR);
    // a length that claims far more than is left: only what is there, and an overrun
    EXPECT_EQ(buffer.readBytes(0x0FFFFFFFu), (std::vector<std::uint8_t>{'c'}));
    EXPECT_EQ(buffer.position(), 3u);
    EXPECT_EQ(buffer.status(), TRACKBUFFER_OVERRUN);
    // At position 3 a 32-bit sum of position and length would wrap to 2, below the size, so the
    // length has to be checked against the bytes left.
    EXPECT_TRUE(buffer.readBytes(0xFFFFFFFFu).empty());
}

TEST(TrackBuffer, AssignTakesOverBytesReadElsewhere) {
    TrackBuffer buffer;
    std::vector<std::uint8_t> bytes{7, 8, 9};
    EXPECT_TRUE(buffer.assign(std::move(bytes)));
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_EQ(buffer.readByte(), 7);
}

}  // namespace
}  // namespace stavix
