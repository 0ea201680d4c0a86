/*
 * Generated flute music is carried through the last stages of a conversion, and the files, their
 * names and the messages that come out are checked. The helper write does the carrying: it plans
 * the staves, binds the writer, opens the output, segments the tracks and writes the measures,
 * then packs the status and texts into a Written. The tests differ in the settings, the length and
 * the first measure they hand it. They cover a piece that fits one file, a name too long for a
 * score, and a score long enough to be split.
 */
#include "cli/ScoreOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/TrackJobs.h"
#include "cli/TrackSegmentation.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "support/TestFiles.h"
#include "support/TrackNotes.h"
#include "staff/StaffPlan.h"
#include "track/NoteTrack.h"
#include "writer/LyricsList.h"
#include "writer/ScoreWriter.h"

namespace stavix {
namespace {

struct Written {
    Status status = NO_ERROR;
    std::string name;
    std::string console;
    std::string warnings;
    std::string limitWarnings;
};

// A flute playing `measures` 4/4 bars of sixteenths.
NoteTrack flute(std::int32_t measures) {
    std::vector<test::Note> notes;
    const std::int32_t scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    // At 960 ticks to the quarter a sixteenth is 240, so 16 of them fill a bar of 3840 ticks and
    // the eight-note scale runs twice in each bar. For 600 measures the last start is 9599 * 240 =
    // 2303760, well inside 32 bits.
    for (std::int32_t i = 0; i < measures * 16; ++i) notes.push_back(test::Note{i * 240, scale[i % 8], 240});
    NoteTrack track = test::trackOf(notes);
    track.trackName = "Flute";
    return track;
}

// The stages after the tracks' preparation, as the driver runs them, with the output named after `word`.
Written write(const std::string& word, const Settings& settings, std::int32_t measures, std::int32_t first) {
    // Track 0 is left empty in the conductor's place, which makes the flute track 1 and the count
    // handed to bind 2.
    std::vector<NoteTrack> tracks(1);
    tracks.push_back(flute(measures));
    MeterMap meter;
    KeyMap keys;
    LyricsList lyrics;
    const TrackJobs jobs(2);
    // The direction of the walk depends on the output format, so the plan and the segmentation
    // below must be given the same mtxMode.
    const StaffPlan plan =
        StaffPlan::build(tracks, meter, settings.mtxMode ? StaffPlan::Walk::fromFirst : StaffPlan::Walk::fromLast);
    TrackSegmentation segmentation(keys, tracks, plan, jobs, settings.mtxMode, settings.numberedTies);
    ScoreWriter writer;
    writer.bind(meter, keys, tracks, plan, lyrics, segmentation.texts(), static_cast<std::int32_t>(tracks.size()));
    writer.setFitNames(settings.score);
    ScoreOutput output(writer, settings);
    std::ostringstream console;
    std::ostringstream warnings;
    writer.setConsole(console);
    Written w;
    // From here on a status other than NO_ERROR skips the stages that follow, yet the texts are
    // still collected, so a failing test can print them.
    w.status = output.open(word, console, &warnings);
    w.name = output.name();
    // segment fills this in and output.write takes it afterwards, so the two calls cannot change
    // places.
    std::int32_t lastTrackWithNotes = 0;
    if (w.status == NO_ERROR)
        w.status = segmentation.segment(writer, meter, first, measures, console, lastTrackWithNotes);
    if (w.status == NO_ERROR) w.status = output.write(first, measures, lastTrackWithNotes, console);
    w.console = console.str();
    w.warnings = warnings.str();
    w.limitWarnings = output.limitWarnings();
    return w;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". An empty search text would match size + 1 times.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One file, its measures shown from the first asked for; the header before them.
TEST(ScoreOutput, APieceThatFitsIsOneFileShownFromItsFirstMeasure) {
    const test::TempDir dir;
    for (const bool mtx : {false, true}) {
        Settings settings;
        settings.mtxMode = mtx;
        const Written w = write(dir.file("song"), settings, 4, 2);
        ASSERT_EQ(w.status, NO_ERROR) << w.console;
        EXPECT_EQ(w.name, dir.file(mtx ? "song.mtx" : "song.pmx"));
        EXPECT_NE(w.console.find("Output filename : " + w.name + "\n"), std::string::npos) << w.console;
        EXPECT_NE(w.console.find(mtx ? "Writing M-Tx header... \nWriting measures... "
                                     : "Writing PMX header... \nWriting measures... "),
                  std::string::npos)
            << w.console;
        EXPECT_EQ(countOf(w.console, "[1] "), 0U) << w.console;
        // Measures 2 to 4 of a four-bar piece were asked for, so three labels are expected in all.
        EXPECT_EQ(countOf(w.console, "[2] ") + countOf(w.console, "[3] ") + countOf(w.console, "[4] "), 3U);
        // A split score would announce its parts in the console.
        EXPECT_EQ(w.console.find("Part "), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(w.name));
        EXPECT_EQ(w.warnings, "");
        EXPECT_EQ(w.limitWarnings, "");
    }
}

// A score's long name is cut for pmxab, and said so; without --score it stands.
TEST(ScoreOutput, AScoresNameIsCutForPmxabWithANote) {
    const test::TempDir dir;
    const std::string stem(50, 's');
    Settings settings;
    settings.score = true;
    const Written cut = write(dir.file(stem), settings, 2, 1);
    ASSERT_EQ(cut.status, NO_ERROR);
    // The directory stays whole and the stem goes from 50 letters to 40, with the extension put
    // after it.
    EXPECT_EQ(cut.name, dir.file(std::string(40, 's') + ".pmx"));
    EXPECT_EQ(cut.warnings,
              "stavix: note: writing " + cut.name + ", since pmxab reads file names of at most 43 characters\n");
    // The same stem goes in again with the default settings, so neither the cut nor the note may
    // appear.
    const Written kept = write(dir.file(stem), Settings{}, 2, 1);
    EXPECT_EQ(kept.name, dir.file(stem + ".pmx"));
    EXPECT_EQ(kept.warnings, "");
}

// 600 bars of sixteenths are more than one pmxab run takes: a score goes out
// as parts in the file's place, every bar in one of them, in order.
TEST(ScoreOutput, ALongScoreGoesOutAsPartsInTheFilesPlace) {
    const test::TempDir dir;
    Settings settings;
    settings.score = true;
    const Written w = write(dir.file("song"), settings, 600, 1);
    ASSERT_EQ(w.status, NO_ERROR);
    EXPECT_FALSE(std::filesystem::exists(dir.file("song.pmx")));
    // The part count is read from the console, so the loop below follows whatever split was
    // chosen.
    const std::size_t parts = countOf(w.console, "Part ");
    ASSERT_GE(parts, 3U) << w.console.substr(0, 400);
    // This is the measure the coming part must begin with. It goes into the text searched for, so
    // a gap or an overlap between two parts makes the find fail.
    std::int32_t next = 1;
    std::size_t bars = 0;
    for (std::size_t k = 1; k <= parts; ++k) {
        const std::string name = dir.file("song-" + std::to_string(k) + ".pmx");
        const std::string head = "Part " + std::to_string(k) + " of " + std::to_string(parts) + " : " + name +
                                 " (measures " + std::to_string(next) + " to ";
        const std::size_t at = w.console.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        // stoi stops at the first character that is not a digit. If a part ends at measure 200,
        // the next one must begin at 201.
        next = std::stoi(w.console.substr(at + head.size())) + 1;
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
        bars += countOf(test::readFile(name), "%========== meas ");
    }
    EXPECT_EQ(next, 601);
    // The ranges in the console would not show a bar missing from a file, so the bar headings
    // inside the parts are added up as well.
    EXPECT_EQ(bars, 600U);
    EXPECT_EQ(w.limitWarnings, "");
}

}  // namespace
}  // namespace stavix
