#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "smf/EventRecorder.h"
#include "smf/TrackBuffer.h"
#include "smf/TrackEventSink.h"

namespace stavix {
namespace {

using test::bufferOf;
using test::EventRecorder;
using Calls = std::vector<std::string>;

// A file tick becomes 960 / division ticks: with division 96, file tick 96 becomes 96 * 960 / 96 =
// 960.
constexpr TimeScale SCALE_1{960, 960};  // division 960: one file tick is one tick
constexpr TimeScale SCALE_2{960, 480};  // division 480
constexpr TimeScale SCALE_10{960, 96};  // division 96

// Outcome of one walk. The position is taken after walkTrack() returns and shows how many bytes
// were consumed.
struct Walk {
    Status status;
    Calls calls;
    std::uint32_t position;
};

Walk walk(const std::vector<std::uint8_t>& bytes, TimeScale scale = SCALE_1) {
    TrackBuffer buffer = bufferOf(bytes);
    EventRecorder recorder;
    const Status status = walkTrack(buffer, scale, recorder);
    return {status, recorder.calls, buffer.position()};
}

TEST(TrackWalk, RunningStatusReusesTheNoteOnStatus) {
    // delta 0, 90 3C 40; delta 0x60, 3C 00 without a status byte; end of track
    const std::vector<std::uint8_t> bytes{0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    // After the delta 60 comes 3C, whose bit 7 is clear, so it is the key of another note on. Its
    // velocity 0 is passed on as a note on and not turned into a note off.
    Walk w = walk(bytes, SCALE_1);
    EXPECT_EQ(w.status, NO_ERROR);
    EXPECT_EQ(w.calls, (Calls{"begin", "on 0 60 64", "on 96 60 0", "end 96", "finish"}));
    w = walk(bytes, SCALE_10);
    EXPECT_EQ(w.calls, (Calls{"begin", "on 0 60 64", "on 960 60 0", "end 960", "finish"}));
}

TEST(TrackWalk, EveryChannelEventConsumesItsOwnBytesWithAndWithoutStatus) {
    const std::vector<std::uint8_t> bytes{
        0x00, 0x81, 0x3C, 0x40,  // note off, channel 2
        0x01, 0x3E, 0x41,        // note off again by running status
        0x00, 0xA0, 0x3C, 0x10,  // polyphonic pressure: dropped
        0x00, 0x3C, 0x11,        //   and again
        0x00, 0xB5, 0x07, 0x64,  // control change: dropped
        0x00, 0x0A, 0x40,        //   and again
        0x00, 0xC3, 0x05,        // program change
        0x02, 0x06,              //   and again, one data byte
        0x00, 0xD0, 0x22,        // channel pressure: one byte dropped
        0x00, 0x23,              //   and again
        0x00, 0xE0, 0x00, 0x40,  // pitch bend: two bytes dropped
        0x00, 0x7F, 0x7F,        //   and again
        0x03, 0x9F, 0x40, 0x50,  // note on, channel 16
        0x00, 0x41, 0x51,        //   and again
        0x00, 0x8F, 0x40, 0x00,  // note off, channel 16
        0x00, 0xFF, 0x2F, 0x00,
    };
    // C3 and D0 take one data byte, the other channel statuses here two; a wrong count would shift
    // the events that follow. Deltas add up before scaling: file ticks 1, 3 and 6 become 2, 6 and
    // 12.
    const Walk w = walk(bytes, SCALE_2);
    EXPECT_EQ(w.status, NO_ERROR);
    EXPECT_EQ(w.calls, (Calls{"begin", "off 0 60 64", "off 2 62 65", "program 2 5", "program 6 6", "on 12 64 80",
                              "on 12 65 81", "off 12 64 0", "end 12", "finish"}));
    EXPECT_EQ(w.position, bytes.size());
}

// Writes down the channel that every channel hook sees.
class ChannelRecorder : public TrackEventSink {
public:
    Calls calls;
    void onNoteOff(std::int32_t, std::int32_t key, std::int32_t) override { add("off", key); }
    void onNoteOn(std::int32_t, std::int32_t key, std::int32_t) override { add("on", key); }
    void onProgramChange(std::int32_t, std::int32_t program) override { add("program", program); }

private:
    void add(const char* what, std::int32_t value) {
        calls.push_back(std::string(what) + " " + std::to_string(value) + " channel " + std::to_string(channel()));
    }
};

TEST(TrackWalk, ChannelHooksSeeTheChannelOfTheirStatusRunningStatusIncluded) {
    const std::vector<std::uint8_t> bytes{
        0x00, 0x92, 0x3C, 0x40,              // note on, channel 3
        0x00, 0x3E, 0x40,                    //   and again by running status
        0x00, 0xFF, 0x01, 0x01, 'x',         // a text event between
        0x00, 0x3C, 0x00,                    //   running status still on channel 3
        0x00, 0xCF, 0x05,                    // program change, channel 16
        0x00, 0x80, 0x3E, 0x00,              // note off, channel 1
        0x00, 0xB9, 0x07, 0x64,              // control change, channel 10: no hook
        0x00, 0x99, 0x24, 0x40,              // note on, channel 10
        0x00, 0xFF, 0x2F, 0x00,
    };
    TrackBuffer buffer = bufferOf(bytes);
    ChannelRecorder recorder;
    EXPECT_EQ(walkTrack(buffer, SCALE_1, recorder), NO_ERROR);
    EXPECT_EQ(recorder.calls, (Calls{"on 60 channel 2", "on 62 channel 2", "on 60 channel 2", "program 5 channel 15",
                                     "off 62 channel 0", "on 36 channel 9"}));
}

TEST(TrackWalk, DataBytesArePassedOnAsTheyStand) {
    const Walk w = walk({0x00, 0x90, 0x3C, 0x90, 0x00, 0xFF, 0x2F, 0x00});
    // 0x90 in the velocity position is a data byte of this event, not a status
    EXPECT_EQ(w.calls, (Calls{"begin", "on 0 60 144", "end 0", "finish"}));
}

TEST(TrackWalk, MetaEventsReachTheSinkWithTickTypeAndLength) {
    const std::vector<std::uint8_t> bytes{0x83, 0x60, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo at 480
                                          0x00, 0xFF, 0x01, 0x02, 'h',  'i',               // text
                                          0x00, 0x90, 0x3C, 0x40,                          // a note after them
                                          0x00, 0xFF, 0x2F, 0x00};
    // The recorder leaves both bodies unread, so the walk itself drops them before it reads the
    // next delta. 83 60 is file tick 480, scaled to 960.
    const Walk w = walk(bytes, SCALE_2);
    EXPECT_EQ(w.status, NO_ERROR);
    EXPECT_EQ(w.calls, (Calls{"begin", "meta 960 81 3", "meta 960 1 2", "on 960 60 64", "end 960", "finish"}));
}

TEST(TrackWalk, AMetaBodyOfLengthZeroDropsNothing) {
    const Walk w = walk({0x00, 0xFF, 0x06, 0x00, 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(w.calls, (Calls{"begin", "meta 0 6 0", "on 0 60 64", "end 0", "finish"}));
}

TEST(TrackWalk, AConsumerThatReadsTheBodyDecidesWhereTheNextEventStarts) {
    // declared length 3, but the consumer takes one byte; "00 C0 07" is then the next event
    const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x10, 0x03, 0xAA, 0x00, 0xC0, 0x07, 0x00, 0xFF, 0x2F, 0x00};
    TrackBuffer buffer = bufferOf(bytes);
    EventRecorder recorder;
    // The recorder reads one byte of this body itself. The walk then drops nothing more, although
    // two declared bytes are left, so a sink must read the whole body or none of it to keep the
    // walk in step with the events.
    recorder.readMetaType = 0x10;
    recorder.readCount = 1;
    EXPECT_EQ(walkTrack(buffer, SCALE_1, recorder), NO_ERROR);
    EXPECT_EQ(recorder.calls, (Calls{"begin", "meta 0 16 3", "program 0 7", "end 0", "finish"}));
    EXPECT_EQ(recorder.readBody, (std::vector<std::uint8_t>{0xAA}));
}

TEST(TrackWalk, RunningStatusOutlastsMetaAndSystemExclusiveEvents) {
    // note on, a text event, a data pair continuing the note on; a system
    // exclusive event, another data pair continuing it
    const std::vector<std::uint8_t> bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x02, 'a',  'b',
                                          0x10, 0x3E, 0x41, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x10, 0x3C,
                                          0x00, 0x00, 0xF7, 0x01, 0x55, 0x00, 0x3E, 0x00, 0x00, 0xFF,
                                          0x2F, 0x00};
    // F0 and F7 events both carry a length, by which the walk skips them, and neither they nor the
    // meta event replace the stored 0x90. The two deltas of 0x10 give ticks 16 and 32.
    const Walk w = walk(bytes);
    EXPECT_EQ(w.status, NO_ERROR);
    EXPECT_EQ(w.calls, (Calls{"begin", "on 0 60 64", "meta 0 1 2", "on 16 62 65", "on 32 60 0", "on 32 62 0",
                              "end 32", "finish"}));
    EXPECT_EQ(w.position, bytes.size());
}

TEST(TrackWalk, ADataByteAfterMetaEventsWithNoChannelMessageBeforeEndsTheWalk) {
    // no channel status seen yet: the data byte after the meta event has nothing to continue
    const Walk w = walk({0x00, 0xFF, 0x01, 0x00, 0x05, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    // Having no status to reuse is not a buffer error; the missing "end" is what shows that the
    // walk stopped early.
    EXPECT_EQ(w.status, NO_ERROR);
    EXPECT_EQ(w.calls, (Calls{"begin", "meta 0 1 0", "finish"}));
}

TEST(TrackWalk, ChannelEventsAfterSystemExclusiveNeedTheirOwnStatus) {
    const std::vector<std::uint8_t> bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0xF0, 0x01, 0xF7,
                                          0x00, 0x90, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    // The second note on brings its own 0x90, which is taken as a new status.
    // RunningStatusOutlastsMetaAndSystemExclusiveEvents covers a data byte in that place.
    const Walk w = walk(bytes);
    EXPECT_EQ(w.calls, (Calls{"begin", "on 0 60 64", "on 0 60 0", "end 0", "finish"}));
}

TEST(TrackWalk, SystemCommonAndRealTimeStatusesEndTheWalkQuietly) {
    // F0, F7 and FF are not in this list because the walk handles them as events with a length and
    // goes on.
    for (int status : {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}) {
        const std::vector<std::uint8_t> bytes{0x00, 0x90, 0x3C, 0x40, 0x10, static_cast<std::uint8_t>(status),
                                              0x00, 0x80, 0x3C, 0x40, 0x00, 0xFF,
                                              0x2F, 0x00};
        const Walk w = walk(bytes);
        EXPECT_EQ(w.status, NO_ERROR) << status;
        // later events, the end of track included, are never seen; nothing after the status is read
        EXPECT_EQ(w.calls, (Calls{"begin", "on 0 60 64", "finish"})) << status;
        EXPECT_EQ(w.position, 6u) << status;
    }
}

TEST(TrackWalk, ADataByteBeforeAnyStatusEndsTheWalkAtOnce) {
    const Walk w = walk({0x00, 0x3C, 0x40, 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(w.status, NO_ERROR);
    EXPECT_EQ(w.calls, (Calls{"begin", "finish"}));
}

TEST(TrackWalk, EndOfTrackWithDeclaredLengthOneLeavesItsBodyUnread) {
    // Other meta events have an unread body skipped; end of track stops the walk right after the
    // length byte.
    const Walk w = walk({0x00, 0x90, 0x3C, 0x40, 0x60, 0xFF, 0x2F, 0x01, 0x77, 0x00, 0x90});
    EXPECT_EQ(w.status, NO_ERROR);
    EXPECT_EQ(w.calls, (Calls{"begin", "on 0 60 64", "end 96", "finish"}));
    EXPECT_EQ(w.position, 8u);  // the byte 0x77 is the next one that would be read
}

TEST(TrackWalk, ATrackWithoutEndOfTrackOverruns) {
    const Walk w = walk({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40});
    EXPECT_EQ(w.status, TRACKBUFFER_OVERRUN);
    ASSERT_GE(w.calls.size(), 4u);
    EXPECT_EQ(w.calls[0], "begin");
    EXPECT_EQ(w.calls[1], "on 0 60 64");
    EXPECT_EQ(w.calls[2], "off 96 60 64");
    EXPECT_EQ(w.calls.back(), "finish");
}

TEST(TrackWalk, AnEventCutShortIsStillDispatchedWithTheBytesRead) {
    const Walk w = walk({0x00, 0x90, 0x3C});
    EXPECT_EQ(w.status, TRACKBUFFER_OVERRUN);
    // The missing velocity is read past the end and arrives as 0, so the sink sees the event
    // before the overrun ends the walk.
    EXPECT_EQ(w.calls, (Calls{"begin", "on 0 60 0", "finish"}));
}

TEST(TrackWalk, AnEmptyBufferUnderruns) {
    const Walk w = walk({});
    // A plain readByte() on an empty buffer sets TRACKBUFFER_OVERRUN; walking one reports an
    // underrun instead.
    EXPECT_EQ(w.status, TRACKBUFFER_UNDERRUN);
    EXPECT_EQ(w.calls, (Calls{"begin", "finish"}));
}

TEST(TrackWalk, AMetaLengthPastTheEndOverrunsWithoutReadingIt) {
    // declared length 268435455 with one byte left
    const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    Walk w = walk(bytes);
    // The sink is told the declared length before the body is skipped. The skip then stops at the
    // size, 8, and the overrun ends the walk.
    EXPECT_EQ(w.status, TRACKBUFFER_OVERRUN);
    EXPECT_EQ(w.calls, (Calls{"begin", "meta 0 1 268435455", "finish"}));
    EXPECT_EQ(w.position, bytes.size());

    // a consumer that reads the body gets only the bytes that are there
    TrackBuffer buffer = bufferOf(bytes);
    EventRecorder recorder;
    recorder.readMetaType = 0x01;
    recorder.readCount = 268435455;
    EXPECT_EQ(walkTrack(buffer, SCALE_1, recorder), TRACKBUFFER_OVERRUN);
    EXPECT_EQ(recorder.readBody, (std::vector<std::uint8_t>{'a'}));
    EXPECT_EQ(recorder.calls, (Calls{"begin", "meta 0 1 268435455", "finish"}));
}

TEST(TrackWalk, ASystemExclusiveLengthPastTheEndOverruns) {
    const std::vector<std::uint8_t> bytes{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x02, 0x00, 0xFF, 0x2F, 0x00};
    const Walk w = walk(bytes);
    EXPECT_EQ(w.status, TRACKBUFFER_OVERRUN);
    EXPECT_EQ(w.calls, (Calls{"begin", "finish"}));
    // The declared length also covers the end-of-track bytes, so they are skipped as body and no
    // "end" is called.
    EXPECT_EQ(w.position, bytes.size());
}

TEST(TrackWalk, TicksAreTheSumOfAllDeltasUpToTheEvent) {
    const std::vector<std::uint8_t> bytes{0x83, 0x60, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x3C, 0x00, 0x81,
                                          0x00, 0x3E, 0x40, 0x00, 0x3E, 0x00, 0x07, 0xFF, 0x2F, 0x00};
    // The events lie at file ticks 480, 960, 1088, 1088 and 1095, which double to 960, 1920, 2176,
    // 2176 and 2190. The delta 81 00 is 128.
    const Walk w = walk(bytes, SCALE_2);
    EXPECT_EQ(w.calls,
              (Calls{"begin", "on 960 60 64", "on 1920 60 0", "on 2176 62 64", "on 2176 62 0", "end 2190", "finish"}));
}

TEST(TrackWalk, EveryWalkStartsAgainFromTheFirstByte) {
    TrackBuffer buffer = bufferOf({0x10, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    EventRecorder first;
    EXPECT_EQ(walkTrack(buffer, SCALE_1, first), NO_ERROR);
    EventRecorder second;
    // The first walk left the cursor at the end, so this one has to rewind by itself. That is
    // enough only while the status is clear, since a rewind keeps an old error.
    EXPECT_EQ(walkTrack(buffer, SCALE_2, second), NO_ERROR);
    EXPECT_EQ(first.calls, (Calls{"begin", "on 16 60 64", "end 16", "finish"}));
    EXPECT_EQ(second.calls, (Calls{"begin", "on 32 60 64", "end 32", "finish"}));
}

TEST(TrackWalk, ABufferWithAStatusAlreadySetYieldsNoEvent) {
    TrackBuffer buffer = bufferOf({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    // This underrun is set before the walk and outlives a rewind, so the walk delivers no event
    // and hands back the same code.
    buffer.stepBack();
    ASSERT_EQ(buffer.status(), TRACKBUFFER_UNDERRUN);
    EventRecorder recorder;
    EXPECT_EQ(walkTrack(buffer, SCALE_1, recorder), TRACKBUFFER_UNDERRUN);
    EXPECT_EQ(recorder.calls, (Calls{"begin", "finish"}));
}

TEST(TrackWalk, ASinkWithoutHooksDropsEverything) {
    TrackBuffer buffer = bufferOf({0x00, 0xFF, 0x03, 0x02, 'h', 'i', 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    // The base class serves as the sink here: its hooks do nothing, yet the walk still skips the
    // two text bytes and consumes all 14 bytes.
    TrackEventSink sink;
    EXPECT_EQ(walkTrack(buffer, SCALE_1, sink), NO_ERROR);
    EXPECT_EQ(buffer.position(), 14u);
}

}  // namespace
}  // namespace stavix
