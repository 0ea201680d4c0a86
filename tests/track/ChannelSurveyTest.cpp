/*
 * Checks what a survey of one track's events reports for each MIDI channel and for the track as a
 * whole. The tests build a track in memory, read it through a buffer and compare note counts,
 * programs and names. Text cleaning is tested apart, on bare bytes.
 */
#include "track/ChannelSurvey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"

namespace stavix {
namespace {

constexpr TimeScale SAME_TICKS{960, 960};

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

ChannelSurvey surveyOf(const test::TrackBuilder& builder) {
    TrackBuffer buffer;
    EXPECT_TRUE(buffer.assign(builder.body()));
    ChannelSurvey survey;
    EXPECT_EQ(survey.readFromTrack(SAME_TICKS, buffer), NO_ERROR);
    return survey;
}

TEST(ChannelSurvey, CountsNotesAndTakesTheProgramInForceAtTheFirstNote) {
    test::TrackBuilder t;
    // Channel 0 has program 5 at tick 0, 6 at tick 10 and 7 at tick 200; its note at tick 20 fixes
    // 6. Channel 3 has a note but no program, hence -1, while channel 15 reports its program
    // without a note.
    t.program(0, 5, 0).program(10, 6, 0).note(20, 60, 100, 80, 0).program(200, 7, 0);
    t.note(0, 64, 100, 80, 3).noteOn(300, 65, 0, 3);  // a closing only, not a note
    t.program(400, 9, 15);
    const ChannelSurvey s = surveyOf(t);
    EXPECT_EQ(s.channels[0].noteCount, 1);
    EXPECT_EQ(s.channels[0].program, 6);
    EXPECT_EQ(s.channels[3].noteCount, 1);
    EXPECT_EQ(s.channels[3].program, -1);
    EXPECT_EQ(s.channels[15].noteCount, 0);
    EXPECT_EQ(s.channels[15].program, 9);
    EXPECT_EQ(s.channelsWithNotes(), 2);
}

TEST(ChannelSurvey, AChannelPrefixTiesNamesToItsChannelUntilTheNextChannelMessage) {
    test::TrackBuilder t;
    // "Title" precedes any prefix and so names the track. Under prefix 2 the first name, "Viola",
    // stays although an instrument name follows. The name after prefix 40 falls to the track,
    // where "Title" already stands.
    t.name("Title").meta(0, 0x20, {2}).name("Viola").meta(0, 0x04, bytesOf("Second viola name"));
    t.meta(0, 0x20, {40}).name("Out of range prefix");  // no channel: as without a prefix
    t.meta(10, 0x20, {5}).program(20, 41, 5);
    t.meta(30, 0x04, bytesOf("After the program"));  // the prefix ended at the program change
    t.meta(40, 0x01, bytesOf("Notes")).meta(50, 0x02, bytesOf("(c)"));
    const ChannelSurvey s = surveyOf(t);
    EXPECT_EQ(s.channels[2].name, std::optional<std::string>("Viola"));
    EXPECT_EQ(s.channels[5].name, std::nullopt);
    EXPECT_EQ(s.trackName, std::optional<std::string>("Title"));
    EXPECT_EQ(s.instrumentName, std::optional<std::string>("After the program"));
    EXPECT_EQ(s.firstText, std::optional<std::string>("Notes"));
}

TEST(ChannelSurvey, CleanTextKeepsWhatALineCanShow) {
    struct Case {
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"Piano", "Piano"},
        {"  Piano  ", "Piano"},
        {"Pi\tano\r\n", "Pi ano"},
        {std::string("Bass\0junk", 9), "Bass"},
        {"", std::nullopt},
        {" \r\n\t", std::nullopt},
        {std::string("\0Name", 5), std::nullopt},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    // Text is cut at the first NUL, a tab inside it becomes a space, and nothing left gives
    // nullopt. The NUL cases pass explicit lengths because a plain literal would end at the NUL.
    for (const Case& c : cases) EXPECT_EQ(ChannelSurvey::cleanText(bytesOf(c.bytes)), c.text) << c.bytes;
}

}  // namespace
}  // namespace stavix
