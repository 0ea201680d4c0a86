#include "notation/MeasureTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"
#include "notation/NoteQueue.h"
#include "smf/SmfReader.h"
#include "smf/TrackBuffer.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"
#include "track/NoteTrack.h"

namespace stavix {
namespace {

// The texts of tracks 1 and 2 of `smf`, with cut places when `cuts`.
struct PairTexts {
    MeterMap meter;
    KeyMap keys;
    std::vector<NoteTrack> tracks;
    MeasureTexts first;   // track 2, the voice written first
    MeasureTexts second;  // track 1
    std::int32_t last = 0;

    PairTexts(const test::SmfBuilder& smf, bool cuts) {
        test::TempDir dir;
        smf.writeTo(dir.file("pair.mid"));
        SmfReader reader;
        EXPECT_EQ(reader.open(dir.file("pair.mid")), NO_ERROR);
        std::vector<TrackBuffer> buffers(static_cast<std::size_t>(reader.trackCount));
        for (TrackBuffer& b : buffers) EXPECT_EQ(reader.readTrack(b), NO_ERROR);
        EXPECT_EQ(meter.readFromTrack(reader.timeScale, buffers[0]), NO_ERROR);
        EXPECT_EQ(keys.readFromTrack(reader.timeScale, buffers[0]), NO_ERROR);
        tracks.resize(buffers.size());
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            EXPECT_EQ(tracks[i].readFromTrack(reader.timeScale, buffers[i]), NO_ERROR);
            last = std::max(last, meter.lastMeasureBefore(tracks[i].endTick));
        }
        for (const std::size_t i : {std::size_t{2}, std::size_t{1}}) {
            NoteQueue queue;
            MeasureNotator notator;
            notator.bind(meter, keys, tracks[i], queue, 1);
            notator.findCuts = cuts;
            notator.sharesStaff = true;
            EXPECT_EQ((i == 2 ? first : second).segmentAndBuild(notator, 1, last), NO_ERROR);
        }
    }
};

// Key of three flats, 2/8: the lower track's B natural ends bar 1 alone, the
// higher track's B flat begins bar 2 alone; PMX carries the natural of its
// one voice over the bar line.
test::SmfBuilder voicesTakingTurns() {
    test::SmfBuilder smf(960);
    smf.track().timeSignature(0, 2, 3).keySignature(0, -3);
    smf.track().name("Left*").note(720, 59, 240);
    smf.track().name("Right*").note(960, 58, 480);
    return smf;
}

TEST(MeasureTexts, GivesANaturalToTheNoteThatTheOtherTrackOfTheVoiceAltered) {
    PairTexts texts(voicesTakingTurns(), true);
    ASSERT_EQ(texts.last, 2);
    EXPECT_EQ(texts.first.measure(2).text, "b83 r8 ");
    ASSERT_EQ(texts.first.measure(2).cuts.size(), 1U);
    EXPECT_EQ(texts.first.measure(2).cuts[0].offset, 4U);
    MeasureTexts::shareCarriedAccidentals(texts.first, texts.second);
    EXPECT_EQ(texts.second.measure(1).text, "r8d bs13 ");
    EXPECT_EQ(texts.first.measure(2).text, "bn83 r8 ");
    // The cut place after the note moves with it.
    ASSERT_EQ(texts.first.measure(2).cuts.size(), 1U);
    EXPECT_EQ(texts.first.measure(2).cuts[0].offset, 5U);
}

TEST(MeasureTexts, LeavesTheNoteWhereTheVoiceStaysWithOneTrack) {
    // Both tracks sound in bar 2: each voice holds its own track in both bars.
    test::SmfBuilder smf(960);
    smf.track().timeSignature(0, 2, 3).keySignature(0, -3);
    smf.track().name("Left*").note(720, 59, 240).note(960, 51, 480);
    smf.track().name("Right*").note(0, 63, 960).note(960, 58, 240);
    PairTexts texts(smf, false);
    const std::string before = std::string(texts.first.measure(2).text);
    MeasureTexts::shareCarriedAccidentals(texts.first, texts.second);
    EXPECT_EQ(texts.first.measure(2).text, before);
    EXPECT_EQ(before.find('n'), std::string::npos) << before;
}

// A bar of ten tuplets of a sixteenth, triplets and quintuplets by turns,
// goes out under forced beams, which move its text: it offers no cut place,
// and the plain bar after it keeps its own.
TEST(MeasureTexts, AMeasureUnderForcedBeamsOffersNoCutPlace) {
    test::SmfBuilder smf(480);
    smf.track().timeSignature(0, 4, 2);
    smf.track().name("Left*").note(0, 48, 1920).note(1920, 50, 1920);
    auto& right = smf.track().name("Right*");
    for (std::uint32_t span = 0; span < 10; ++span) {
        const std::uint32_t count = span % 2 == 0 ? 3 : 5;
        for (std::uint32_t i = 0; i < count; ++i)
            right.note(span * 120 + i * 120 / count, 60 + static_cast<int>(i + span % 3), 120 / count);
    }
    right.note(1200, 72, 240).note(1440, 74, 480);
    for (std::uint32_t k = 0; k < 4; ++k) right.note(1920 + 480 * k, 72, 480);
    PairTexts texts(smf, true);
    ASSERT_EQ(texts.last, 2);
    EXPECT_NE(texts.first.measure(1).text.find('['), std::string::npos) << texts.first.measure(1).text;
    EXPECT_TRUE(texts.first.measure(1).cuts.empty());
    EXPECT_FALSE(texts.first.measure(2).cuts.empty());
}

}  // namespace
}  // namespace stavix
