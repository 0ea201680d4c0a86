/*
 * Checks how sung words are cut into syllables, first from bare strings and then from whole
 * tracks. The parameterized suite sets its strings one beat apart and hands them to
 * TrackLyrics::syllablesOf. The later tests build a track, load its body into a TrackBuffer and
 * read that with readFromTrack, whose last argument says whether text events may count as words.
 * Both paths reduce the syllables to Sung values through sungOf, so those comparisons cover text
 * and word continuation but not ticks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"
#include "track/TrackLyrics.h"

namespace stavix {
namespace {

constexpr TimeScale SAME_TICKS{960, 960};  // division 960: one file tick is one tick

// A syllable as expected: its text and whether its word goes on after it.
struct Sung {
    std::string text;
    bool continues;

    bool operator==(const Sung&) const = default;
};

// GoogleTest finds this overload through the namespace of Sung and uses it in failure messages,
// where "Hap" with its word going on reads as Hap- instead of raw bytes.
void PrintTo(const Sung& s, std::ostream* out) {
    *out << s.text << (s.continues ? "-" : " ");
}

std::vector<Sung> sungOf(const std::vector<Syllable>& syllables) {
    std::vector<Sung> out;
    for (const Syllable& s : syllables) out.push_back({s.text, s.continuesWord});
    return out;
}

struct SyllableCase {
    const char* name;
    std::vector<std::string> events;  // one per beat
    std::vector<Sung> sung;
};

void PrintTo(const SyllableCase& c, std::ostream* out) {
    *out << c.name;
}

class Syllables : public testing::TestWithParam<SyllableCase> {};

TEST_P(Syllables, JoinAsTheRunningTextReads) {
    const SyllableCase& c = GetParam();
    std::vector<std::pair<std::int32_t, std::string>> events;
    // Position sets the time: event 2 lands on tick 1920. An event may yield no syllable, as the
    // lone line mark does, so the expected list can be shorter than the events.
    for (std::size_t i = 0; i < c.events.size(); ++i)
        events.emplace_back(static_cast<std::int32_t>(960 * i), c.events[i]);
    const std::vector<Syllable> syllables = TrackLyrics::syllablesOf(events);
    EXPECT_EQ(sungOf(syllables), c.sung);
}

// The lambda at the end turns each case's name into the test's suffix, so names must be unique and
// free of blanks and punctuation. In the TeX case four events leave three syllables, because
// nothing remains of the one made of two backslashes.
INSTANTIATE_TEST_SUITE_P(
    Texts, Syllables,
    testing::Values(
        // Karaoke words break wherever a syllable ends; blanks and line marks begin words.
        SyllableCase{"KaraokeSyllablesJoinUntilABlank",
                     {"\\Hap", "py", " birth", "day ", "/to", " you"},
                     {{"Hap", true}, {"py", false}, {"birth", true}, {"day", false}, {"to", false}, {"you", false}}},
        SyllableCase{"HyphensContinueTheWord",
                     {"Hap-", "py ", "birth-", "day ", "to ", "you"},
                     {{"Hap", true}, {"py", false}, {"birth", true}, {"day", false}, {"to", false}, {"you", false}}},
        // Engravers' lyric events: no blank or hyphen anywhere, a word each.
        SyllableCase{"OneWordPerEventWithoutMarks",
                     {"This", "is", "the", "verse."},
                     {{"This", false}, {"is", false}, {"the", false}, {"verse.", false}}},
        SyllableCase{"ALineMarkAloneEndsTheWord", {"Hap", "/", "py "}, {{"Hap", false}, {"py", false}}},
        // Nothing that TeX reads as a command; an inner blank holds two words on one note.
        SyllableCase{"TeXCharactersAreLeftOut",
                     {"50% ", "#1&{} ", "a b ", "\\\\"},
                     {{"50", false}, {"1", false}, {"a~b", false}}}),
    [](const testing::TestParamInfo<SyllableCase>& p) { return std::string(p.param.name); });

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Three texts at tick 0 form the header, the third without an @ sign. The words begin with the
// backslash at tick 960 and follow every 480 ticks up to 2880. Meta type 1 is a text event, type 5
// a lyric event.
test::TrackBuilder karaokeTrack() {
    test::TrackBuilder words;
    words.name("Words").meta(0, 1, bytesOf("@KMIDI KARAOKE FILE")).meta(0, 1, bytesOf("@LENGL"));
    words.meta(0, 1, bytesOf("Words and music: traditional"));
    words.meta(960, 1, bytesOf("\\Twin")).meta(1440, 1, bytesOf("kle")).meta(1920, 1, bytesOf(" lit"));
    words.meta(2400, 1, bytesOf("tle")).meta(2880, 1, bytesOf(" star"));
    return words;
}

TEST(TrackLyrics, KaraokeWordsBeginAfterTheHeaderLines) {
    TrackBuffer buffer;
    ASSERT_TRUE(buffer.assign(karaokeTrack().body()));
    TrackLyrics lyrics;
    ASSERT_EQ(lyrics.readFromTrack(SAME_TICKS, buffer, true), NO_ERROR);
    EXPECT_TRUE(lyrics.karaokeHeader());
    const std::vector<Sung> expected = {{"Twin", true}, {"kle", false}, {"lit", true}, {"tle", false}, {"star", false}};
    EXPECT_EQ(sungOf(lyrics.syllables()), expected);
    // The comparison above does not stop the test when it fails, so this check keeps the indexing
    // below within bounds.
    ASSERT_EQ(lyrics.syllables().size(), 5U);
    EXPECT_EQ(lyrics.syllables()[0].tick, 960);
    EXPECT_EQ(lyrics.syllables()[4].tick, 2880);
}

TEST(TrackLyrics, TextEventsAreNoLyricsOutsideAKaraokeFile) {
    TrackBuffer buffer;
    ASSERT_TRUE(buffer.assign(karaokeTrack().body()));
    TrackLyrics lyrics;
    ASSERT_EQ(lyrics.readFromTrack(SAME_TICKS, buffer, false), NO_ERROR);
    EXPECT_TRUE(lyrics.karaokeHeader());  // so the file is read once more as karaoke
    EXPECT_TRUE(lyrics.syllables().empty());
}

TEST(TrackLyrics, AKaraokeTrackWithoutLineMarksHasNoWords) {
    // Neither of the texts after the @K line begins with a backslash or slash, so even when read
    // as karaoke they give no syllables.
    test::TrackBuilder notes;
    notes.name("Melody").meta(0, 1, bytesOf("@KMIDI KARAOKE FILE")).meta(0, 1, bytesOf("note track"));
    notes.meta(0, 1, bytesOf("O:Bretagne")).note(0, 60, 960);
    TrackBuffer buffer;
    ASSERT_TRUE(buffer.assign(notes.body()));
    TrackLyrics lyrics;
    ASSERT_EQ(lyrics.readFromTrack(SAME_TICKS, buffer, true), NO_ERROR);
    EXPECT_TRUE(lyrics.syllables().empty());
}

TEST(TrackLyrics, LyricEventsWinOverTextEvents) {
    test::TrackBuilder track = karaokeTrack();
    // The lyric events share ticks 960 and 1920 with text events. Once both kinds are present the
    // five text syllables drop out, and the two lyrics, having neither blank nor hyphen, are a
    // word each.
    track.meta(960, 5, bytesOf("Sing")).meta(1920, 5, bytesOf("on"));
    TrackBuffer buffer;
    ASSERT_TRUE(buffer.assign(track.body()));
    TrackLyrics lyrics;
    ASSERT_EQ(lyrics.readFromTrack(SAME_TICKS, buffer, true), NO_ERROR);
    const std::vector<Sung> expected = {{"Sing", false}, {"on", false}};
    EXPECT_EQ(sungOf(lyrics.syllables()), expected);
}

}  // namespace
}  // namespace stavix
