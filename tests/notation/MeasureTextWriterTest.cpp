#include "notation/MeasureTextWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureStarts.h"
#include "notation/NoteQueue.h"

namespace stavix {
namespace {

// The text writer alone, on slots put in the queue by hand (4/4, C major).
struct Writer {
    MeterMap meter;
    KeyMap keys;
    MeasureStarts starts;
    NoteQueue queue;
    MeasureTextWriter writer;

    Writer() {
        starts.bind(meter);
        writer.bind(meter, starts, keys, queue);
    }

    void add(std::int32_t start, std::int32_t pitch, std::int32_t value, std::int32_t tieStart = 0,
             std::int32_t tieEnd = 0) {
        NoteSlot slot;
        slot.startTick = start;
        slot.pitch = static_cast<std::int16_t>(pitch);
        slot.value = value;
        slot.lengthTicks = value;
        slot.tieStart = static_cast<std::int8_t>(tieStart);
        slot.tieEnd = static_cast<std::int8_t>(tieEnd);
        queue.append(slot);
        queue.rewind();
    }

    std::string write(std::int32_t measure, bool written = true) {
        std::string out;
        writer.write(out, measure, written);
        return out;
    }
};

// F sharp, G, F sharp again (which leans on the first one's sharp), A.
void sharpAndBack(Writer& w, std::int32_t at) {
    w.add(at, 66, 960);
    w.add(at + 960, 67, 960);
    w.add(at + 1920, 66, 960);
    w.add(at + 2880, 69, 960);
}

// What the text is for changes only what is listed beside it: the cut
// places with the notes leaning on an accidental, and the notes written
// without mark for the other voice of a staff; a measure not written lists none.
TEST(MeasureTextWriter, OptionsListBesideTheSameText) {
    struct Case {
        MeasureTextWriter::Options options;
        bool written;
        std::size_t cuts, reliances, bare;
    };
    const std::vector<Case> cases = {
        {{false, false, false}, true, 0, 0, 0},
        {{true, false, false}, true, 3, 1, 0},
        {{false, false, true}, true, 0, 0, 2},
        {{true, true, true}, true, 3, 1, 2},
        {{true, false, true}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Writer w;
        w.writer.setOptions(c.options);
        sharpAndBack(w, 0);
        const std::string text = w.write(1, c.written);
        EXPECT_EQ(text, c.written ? "fs44 g44 f44 a44 " : "");
        EXPECT_TRUE(w.queue.empty());
        EXPECT_EQ(w.writer.cuts().size(), c.cuts);
        EXPECT_EQ(w.writer.reliances().size(), c.reliances);
        EXPECT_EQ(w.writer.bareNotes().size(), c.bare);
        for (const MeasureTextWriter::TextReliance& r : w.writer.reliances()) {
            EXPECT_EQ(text.substr(r.offset - 1, 1), "f");
            EXPECT_EQ(r.mark, 's');
        }
        for (const MeasureTextWriter::TextReliance& r : w.writer.bareNotes()) EXPECT_EQ(r.mark, 'n');
    }
}

// The accidental memory runs through the measure and starts afresh in the next.
TEST(MeasureTextWriter, AccidentalsLastTheMeasure) {
    Writer w;
    sharpAndBack(w, 0);
    sharpAndBack(w, 3840);
    EXPECT_EQ(w.write(1), "fs44 g44 f44 a44 ");
    EXPECT_EQ(w.write(2), "fs44 g44 f44 a44 ");
}

// PMX cannot take a tie that ends more than five and a half octaves from a
// note before it in the bar: that tie is left out and the note struck again.
TEST(MeasureTextWriter, LeavesOutATieThatEndsFarFromANoteBeforeIt) {
    Writer near;
    near.add(0, 60, 960);
    near.add(960, 100, 960, TIE_CUT);
    near.add(1920, 100, 960, 0, TIE_CUT);
    near.add(2880, REST_GAP, 960);
    Writer far;
    far.add(0, 24, 960);
    far.add(960, 100, 960, TIE_CUT);
    far.add(1920, 100, 960, 0, TIE_CUT);
    far.add(2880, REST_GAP, 960);
    const std::string tied = near.write(1);
    const std::string struck = far.write(1);
    EXPECT_NE(tied.find('s'), std::string::npos) << tied;
    EXPECT_EQ(struck.find('s'), std::string::npos) << struck;
}

}  // namespace
}  // namespace stavix
