/*
 * Checks SmfReader against files built byte by byte, mostly malformed or odd ones, and written to
 * a temporary directory. Open reads the header and sets format, trackCount, division and
 * timeScale; readTrack then takes one chunk per call, in file order. The tests keep two failures
 * apart: FILE_READ_ERROR where bytes run out or a track is empty, SMF_NOT_SMF where the bytes are
 * there but wrong. Some tests go on to walk the track with an EventRecorder, to see the time scale
 * at work.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "smf/EventRecorder.h"
#include "smf/SmfReader.h"
#include "smf/TrackBuffer.h"
#include "smf/TrackEventSink.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes its left side by value, so a chain such as header + track + track grows one vector and
// leaves named constants unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A header chunk with the given length field and body.
Bytes headerChunk(const Bytes& lengthField, const Bytes& body) {
    // The length field is not compared with the body, so a test can make the two disagree.
    return Bytes{'M', 'T', 'h', 'd'} + lengthField + body;
}

// The usual 6-byte header: format, track count and division as 16-bit words.
Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    // SMF words are big-endian, and each cast keeps the low eight bits: a division of 480 becomes
    // 01 E0.
    return headerChunk({0, 0, 0, 6}, {static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                                      static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                                      static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
}

// The length is taken from the body, so it is always true here; tests that need a false one write
// the chunk out by hand. ONE_NOTE gives 00 00 00 0D.
Bytes trackChunk(const Bytes& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    return Bytes{'M',
                 'T',
                 'r',
                 'k',
                 static_cast<std::uint8_t>(n >> 24),
                 static_cast<std::uint8_t>(n >> 16),
                 static_cast<std::uint8_t>(n >> 8),
                 static_cast<std::uint8_t>(n)} +
           body;
}

const Bytes END_OF_TRACK{0x00, 0xFF, 0x2F, 0x00};
// Key 60 starts at 0 and stops after the delta 83 60, which is 3 * 128 + 96 = 480 raw ticks. The
// end-of-track event follows at once, 13 bytes in all.
const Bytes ONE_NOTE{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};

// The members are public because tickOfRawTime, a free function, also uses the fixture.
class SmfReaderTest : public ::testing::Test {
public:
    test::TempDir dir;

    std::string fileWith(const Bytes& bytes, const std::string& name = "file.mid") {
        const std::string path = dir.file(name);
        test::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    Status openBytes(SmfReader& reader, const Bytes& bytes) { return reader.open(fileWith(bytes)); }
};

TEST_F(SmfReaderTest, ReadsANormalHeader) {
    SmfReader reader;
    ASSERT_EQ(openBytes(reader, header(1, 2, 480) + trackChunk(END_OF_TRACK) + trackChunk(ONE_NOTE)), NO_ERROR);
    EXPECT_EQ(reader.format, 1);
    EXPECT_EQ(reader.trackCount, 2);
    EXPECT_EQ(reader.division, 480);
    // The scale is a fraction: a raw tick counts 960 / 480 = 2 ticks here.
    EXPECT_EQ(reader.timeScale.ticksPerUnit, 960u);
    EXPECT_EQ(reader.timeScale.units, 480u);
}

TEST_F(SmfReaderTest, AMissingFileCannotBeOpened) {
    SmfReader reader;
    EXPECT_EQ(reader.open(dir.file("no-such-file.mid")), FILE_CANNOT_OPEN);
}

TEST_F(SmfReaderTest, FilesThatEndInsideTheHeaderAreReadErrors) {
    // The whole header is 14 bytes: tag up to 4, length up to 8, body up to 14. The last size, 13,
    // lacks just one byte.
    const Bytes full = header(1, 2, 480);
    // no byte at all for the tag, the length field or the body, and short pieces of them
    for (std::size_t size : {0u, 2u, 4u, 6u, 8u, 10u, 13u}) {
        SmfReader reader;
        EXPECT_EQ(openBytes(reader, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size))),
                  FILE_READ_ERROR)
            << size << " bytes";
    }
}

TEST_F(SmfReaderTest, AFileThatIsNotAnSmfIsRefused) {
    // A valid header follows the 16 RIFF bytes, so this also shows that the reader does not search
    // ahead for the tag.
    const Bytes riff{'R', 'I', 'F', 'F', 0x20, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    const Bytes lowercase = Bytes{'M', 'T', 'H', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 1, 0xE0};
    const Bytes trackFirst = trackChunk(ONE_NOTE);
    for (const Bytes& bytes : {riff + header(1, 2, 480), lowercase, trackFirst}) {
        SmfReader reader;
        EXPECT_EQ(openBytes(reader, bytes), SMF_NOT_SMF);
    }
}

TEST_F(SmfReaderTest, AHeaderLengthBelowSixIsRefused) {
    for (std::uint8_t n : {0, 1, 5}) {
        SmfReader reader;
        // Six body bytes are present whatever n says, so the refusal comes from the length field
        // and not from missing data.
        EXPECT_EQ(openBytes(reader, headerChunk({0, 0, 0, n}, {0, 1, 0, 2, 1, 0xE0})), SMF_NOT_SMF) << int{n};
    }
    // only the last byte of the length field counts: 00 00 01 05 is 5
    SmfReader reader;
    EXPECT_EQ(openBytes(reader, headerChunk({0, 0, 1, 5}, {0, 1, 0, 2, 1, 0xE0})), SMF_NOT_SMF);
}

TEST_F(SmfReaderTest, ExtraHeaderBytesAreReadAndIgnored) {
    for (std::uint8_t n : {7, 8, 32, 200, 255}) {
        // the extra bytes look like a track chunk, to show that they are not taken as one
        Bytes extra = trackChunk({0x00, 0xF8});
        // The imitation chunk is 10 bytes long: n = 7 cuts it to 1 byte, while n = 32 pads it to
        // 26. Were it taken as a track, the size below would be 2 instead of 13.
        extra.resize(n - 6u, 0xEE);
        const Bytes body = Bytes{0, 1, 0, 1, 0, 96} + extra;
        SmfReader reader;
        ASSERT_EQ(openBytes(reader, headerChunk({0, 0, 0, n}, body) + trackChunk(ONE_NOTE)), NO_ERROR) << int{n};
        EXPECT_EQ(reader.format, 1);
        EXPECT_EQ(reader.trackCount, 1);
        EXPECT_EQ(reader.division, 96);
        TrackBuffer buffer;
        ASSERT_EQ(reader.readTrack(buffer), NO_ERROR) << int{n};
        EXPECT_EQ(buffer.size(), ONE_NOTE.size());
    }
}

TEST_F(SmfReaderTest, OnlyTheLastByteOfTheHeaderLengthCounts) {
    // 00 00 01 06 counts as 6: the chunk that follows the six bytes is the first track
    for (const Bytes& lengthField : {Bytes{0, 0, 1, 6}, Bytes{0xFF, 0xFF, 0xFF, 6}, Bytes{0x80, 0, 0, 6}}) {
        SmfReader reader;
        ASSERT_EQ(openBytes(reader, headerChunk(lengthField, {0, 1, 0, 1, 1, 0xE0}) + trackChunk(ONE_NOTE)), NO_ERROR);
        EXPECT_EQ(reader.trackCount, 1);
        TrackBuffer buffer;
        EXPECT_EQ(reader.readTrack(buffer), NO_ERROR);
        EXPECT_EQ(buffer.size(), ONE_NOTE.size());
    }
}

TEST_F(SmfReaderTest, AHeaderOf262BytesLeavesItsRestInTheWayOfTheFirstTrack) {
    Bytes body{0, 1, 0, 2, 1, 0xE0};
    // The length 00 00 01 06 is truthfully 262, but only 6 bytes are consumed. Open therefore
    // succeeds, and the 256 zeros left over stand where readTrack expects a tag.
    body.resize(262, 0);
    SmfReader reader;
    ASSERT_EQ(openBytes(reader, headerChunk({0, 0, 1, 6}, body) + trackChunk(END_OF_TRACK) + trackChunk(ONE_NOTE)),
              NO_ERROR);
    TrackBuffer buffer;
    EXPECT_EQ(reader.readTrack(buffer), SMF_NOT_SMF);
}

// Neither value is checked for sense by open: format 255 passes, and so does a track word of
// 0x0100, which counts as no tracks.
TEST_F(SmfReaderTest, FormatAndTrackCountAreTheLowBytesOnly) {
    struct Case {
        std::uint16_t formatWord, trackWord;
        std::int32_t format, trackCount;
    } cases[] = {
        {0x0001, 0x0002, 1, 2}, {0x0000, 0x0001, 0, 1},   {0x0002, 0x0003, 2, 3},     {0x0101, 0x0100, 1, 0},
        {0x0100, 0x0102, 0, 2}, {0xFF01, 0x01FF, 1, 255}, {0x00FF, 0x00FF, 255, 255}, {0x0001, 0x0000, 1, 0},
    };
    for (const Case& c : cases) {
        SmfReader reader;
        ASSERT_EQ(openBytes(reader, header(c.formatWord, c.trackWord, 480)), NO_ERROR);
        EXPECT_EQ(reader.format, c.format) << std::hex << c.formatWord;
        EXPECT_EQ(reader.trackCount, c.trackCount) << std::hex << c.trackWord;
    }
}

TEST_F(SmfReaderTest, DivisionsInTicksPerQuarterNote) {
    // 0x7FFF is the largest division with the top bit clear; from 0x8000 on, the word means SMPTE
    // timing.
    for (std::uint16_t division : {1, 96, 120, 192, 240, 384, 480, 960, 1000, 1024, 0x7FFF}) {
        SmfReader reader;
        ASSERT_EQ(openBytes(reader, header(1, 2, division)), NO_ERROR) << division;
        EXPECT_EQ(reader.division, division);
        EXPECT_EQ(reader.timeScale.ticksPerUnit, 960u) << division;
        EXPECT_EQ(reader.timeScale.units, division) << division;
    }
}

// The high byte is a negative frame rate in two's complement: 0xE7 is 231, and 256 - 231 = 25
// frames. At 0x80 the rate reaches its maximum of 128.
TEST_F(SmfReaderTest, SmpteDivisionsCountFramesTimesTicksPerFrame) {
    struct Case {
        std::uint8_t high, low;
        std::uint32_t ticksPerSecond;
    } cases[] = {
        {0xE7, 0x28, 25 * 40},  // 25 frames of 40 ticks
        {0xE8, 0x04, 24 * 4},  {0xE3, 0x50, 29 * 80}, {0xE2, 0x64, 30 * 100}, {0xE2, 0xFF, 30 * 255}, {0x80, 0x01, 128},
    };
    for (const Case& c : cases) {
        SmfReader reader;
        ASSERT_EQ(openBytes(reader, headerChunk({0, 0, 0, 6}, {0, 1, 0, 2, c.high, c.low})), NO_ERROR)
            << std::hex << int{c.high};
        // The division field keeps the word as an unsigned number, so it stays positive for SMPTE
        // files; only timeScale holds the decoded rate.
        EXPECT_EQ(reader.division, c.high * 256 + c.low);
        EXPECT_EQ(reader.timeScale.ticksPerUnit, 1920u);
        EXPECT_EQ(reader.timeScale.units, c.ticksPerSecond) << std::hex << int{c.high};
    }
}

TEST_F(SmfReaderTest, DivisionsThatGiveNoTimeAreRefused) {
    // Each of these would make timeScale.units 0, the number that raw times are divided by.
    for (const Bytes& division : {Bytes{0, 0}, Bytes{0xE7, 0}, Bytes{0xE2, 0}, Bytes{0x80, 0}}) {
        SmfReader reader;
        EXPECT_EQ(openBytes(reader, headerChunk({0, 0, 0, 6}, Bytes{0, 1, 0, 2} + division)), SMF_NOT_SMF)
            << std::hex << int{division[0]};
    }
}

// The tick of a note-on `rawTicks` into the file, in the file's own division, read and walked.
std::int32_t tickOfRawTime(SmfReaderTest& test, const Bytes& divisionBytes, std::uint32_t rawTicks) {
    Bytes body;
    test::appendVarLen(body, rawTicks);
    body = body + Bytes{0x90, 0x3C, 0x40} + END_OF_TRACK;
    SmfReader reader;
    // EXPECT is used throughout because ASSERT returns without a value and so only compiles in
    // void functions.
    EXPECT_EQ(
        reader.open(test.fileWith(headerChunk({0, 0, 0, 6}, Bytes{0, 1, 0, 1} + divisionBytes) + trackChunk(body))),
        NO_ERROR);
    TrackBuffer buffer;
    EXPECT_EQ(reader.readTrack(buffer), NO_ERROR);
    test::EventRecorder recorder;
    EXPECT_EQ(walkTrack(buffer, reader.timeScale, recorder), NO_ERROR);
    // The four calls are begin, on, end and finish.
    EXPECT_EQ(recorder.calls.size(), 4u);
    // From "on 960 60 64", substr(3) drops "on " and stoi stops at the next space. The size guard
    // keeps a failed walk from indexing past the end and gives -1, which no expected tick equals.
    return recorder.calls.size() > 1 ? std::stoi(recorder.calls[1].substr(3)) : -1;
}

TEST_F(SmfReaderTest, AQuarterNoteOfTheFileBecomes960Ticks) {
    for (std::uint16_t division : {96, 120, 384, 480, 960, 1000, 1024, 1536}) {
        const Bytes bytes{static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
        EXPECT_EQ(tickOfRawTime(*this, bytes, division), 960) << division;
        // Three quarters in one delta: at 1024, 3072 * 960 / 1024 = 2880.
        EXPECT_EQ(tickOfRawTime(*this, bytes, 3u * division), 2880) << division;
    }
    // SMPTE 25 x 40: a second of 1000 raw ticks is two quarter notes at the default tempo
    EXPECT_EQ(tickOfRawTime(*this, {0xE7, 0x28}, 1000), 1920);
    EXPECT_EQ(tickOfRawTime(*this, {0xE7, 0x28}, 500), 960);
}

TEST_F(SmfReaderTest, ReadsTrackChunksOneAfterTheOther) {
    const Bytes second{0x00, 0xC0, 0x05, 0x00, 0xFF, 0x2F, 0x00};
    SmfReader reader;
    ASSERT_EQ(
        openBytes(reader, header(1, 2, 480) + trackChunk(ONE_NOTE) + trackChunk(second) + Bytes{'j', 'u', 'n', 'k'}),
        NO_ERROR);
    TrackBuffer first;
    TrackBuffer next;
    ASSERT_EQ(reader.readTrack(first), NO_ERROR);
    ASSERT_EQ(reader.readTrack(next), NO_ERROR);
    // Reading exactly size() bytes must leave the status clean and the position at the end, which
    // the checks below rely on, so these reads come first.
    EXPECT_EQ(first.readBytes(first.size()), ONE_NOTE);
    EXPECT_EQ(next.readBytes(next.size()), second);
    EXPECT_EQ(first.status(), NO_ERROR);
    EXPECT_EQ(first.position(), ONE_NOTE.size());
    EXPECT_EQ(next.status(), NO_ERROR);
    // whatever follows the last announced chunk is not the reader's business, but a third read finds no tag
    TrackBuffer third;
    EXPECT_EQ(reader.readTrack(third), SMF_NOT_SMF);
}

TEST_F(SmfReaderTest, AFileThatEndsAfterTheHeaderIsAReadErrorAtTheFirstTrack) {
    SmfReader reader;
    ASSERT_EQ(openBytes(reader, header(1, 2, 480)), NO_ERROR);
    TrackBuffer buffer;
    // No byte of a tag can be read here, hence a read error; a complete but wrong tag would give
    // SMF_NOT_SMF.
    EXPECT_EQ(reader.readTrack(buffer), FILE_READ_ERROR);
}

TEST_F(SmfReaderTest, ATrackChunkCutShortIsAReadError) {
    const Bytes chunk = trackChunk(ONE_NOTE);
    // in the tag, in the length field, before the data, and inside the data
    for (std::size_t size :
         {std::size_t{2}, std::size_t{4}, std::size_t{6}, std::size_t{8}, std::size_t{9}, chunk.size() - 1}) {
        SmfReader reader;
        ASSERT_EQ(openBytes(reader, header(1, 1, 480) +
                                        Bytes(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(size))),
                  NO_ERROR);
        TrackBuffer buffer;
        EXPECT_EQ(reader.readTrack(buffer), FILE_READ_ERROR) << size << " bytes of the chunk";
    }
}

TEST_F(SmfReaderTest, ATrackChunkOfLengthZeroIsAReadError) {
    SmfReader reader;
    // A complete track follows the empty one, so the error comes from the zero length and not from
    // the file's end, and the reader does not skip ahead to the next chunk.
    ASSERT_EQ(openBytes(reader, header(1, 2, 480) + trackChunk({}) + trackChunk(ONE_NOTE)), NO_ERROR);
    TrackBuffer buffer;
    EXPECT_EQ(reader.readTrack(buffer), FILE_READ_ERROR);
}

TEST_F(SmfReaderTest, AHugeTrackLengthInASmallFileIsAReadError) {
    // the length field promises 4 GiB; the file holds a dozen bytes
    for (const Bytes& length : {Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes{0x7F, 0xFF, 0xFF, 0xFF}, Bytes{0, 0x20, 0, 0}}) {
        SmfReader reader;
        ASSERT_EQ(openBytes(reader, header(1, 2, 480) + Bytes{'M', 'T', 'r', 'k'} + length + ONE_NOTE), NO_ERROR);
        TrackBuffer buffer;
        EXPECT_EQ(reader.readTrack(buffer), FILE_READ_ERROR) << std::hex << int{length[0]};
    }
}

TEST_F(SmfReaderTest, AnotherChunkTypeAmongTheTracksIsRefused) {
    const Bytes alien = Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2};
    for (const Bytes& bytes : {header(1, 2, 480) + alien + trackChunk(ONE_NOTE) + trackChunk(ONE_NOTE),
                               header(1, 2, 480) + trackChunk(ONE_NOTE) + alien + trackChunk(ONE_NOTE),
                               header(1, 2, 480) + header(1, 2, 480) + trackChunk(ONE_NOTE)}) {
        SmfReader reader;
        ASSERT_EQ(openBytes(reader, bytes), NO_ERROR);
        TrackBuffer buffer;
        Status status = reader.readTrack(buffer);
        // The alien chunk is first in one file and second in another, so a second read is made
        // only if the first succeeded. A repeated MThd is refused like an unknown type.
        if (status == NO_ERROR) status = reader.readTrack(buffer);
        EXPECT_EQ(status, SMF_NOT_SMF);
    }
}

TEST_F(SmfReaderTest, ABuilderFileReadsBackWhole) {
    test::SmfBuilder builder(384);
    builder.track().timeSignature(0, 3, 2).keySignature(0, -2);
    builder.track().name("Flute").note(0, 72, 384).note(384, 74, 192);
    const std::string path = dir.file("built.mid");
    builder.writeTo(path);
    SmfReader reader;
    ASSERT_EQ(reader.open(path), NO_ERROR);
    ASSERT_EQ(reader.trackCount, 2);
    TrackBuffer conductor;
    TrackBuffer flute;
    // Chunks come only in file order, so the conductor track has to be read to reach the flute,
    // though it is never walked.
    ASSERT_EQ(reader.readTrack(conductor), NO_ERROR);
    ASSERT_EQ(reader.readTrack(flute), NO_ERROR);
    test::EventRecorder recorder;
    EXPECT_EQ(walkTrack(flute, reader.timeScale, recorder), NO_ERROR);
    // At division 384 a raw tick is 2.5 ticks: 384 becomes 960, and the second note's end at 384 +
    // 192 = 576 becomes 1440. At 960 the first note's off comes before the next on.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin", "meta 0 3 5", "on 0 72 80", "off 960 72 64",
                                                        "on 960 74 80", "off 1440 74 64", "end 1440", "finish"}));
    reader.close();
}

}  // namespace
}  // namespace stavix
