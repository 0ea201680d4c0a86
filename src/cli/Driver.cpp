#include "cli/Driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/Format.h"
#include "cli/CommandLine.h"
#include "cli/MidiInput.h"
#include "cli/ScoreOutput.h"
#include "cli/TrackJobs.h"
#include "cli/TrackSegmentation.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureTexts.h"
#include "staff/StaffPlan.h"
#include "track/NoteTrack.h"
#include "track/SwingFeel.h"
#include "track/TrackPreparation.h"
#include "writer/FileLyrics.h"
#include "writer/LyricsList.h"
#include "writer/ScoreWriter.h"

namespace stavix {

namespace {

// Whether most note onsets lie off every grid of note values that PMX can
// write (64ths, and 32nd triplets): then the text will not typeset unquantized.
bool mostlyOffGrid(std::span<const NoteTrack> tracks, MeterMap& meterMap) {
    std::int64_t onsets = 0;
    std::int64_t off = 0;
    for (const NoteTrack& track : tracks) {
        for (const NoteEvent& note : track.notes()) {
            const std::int32_t offset = note.startTick - meterMap.tickAt(meterMap.measureAt(note.startTick), 1, 0);
            ++onsets;
            if (offset % 60 != 0 && offset % 80 != 0) ++off;
        }
    }
    return off * 2 > onsets;
}

constexpr const char* SCORE_HINT = "stavix: hint: %s; stavix --score %s writes a score that typesets\n";

// A run that only prints a text: the usage (no file named) or the help, or the licence.
bool printsOnlyText(const std::vector<std::string>& words, const CommandWords& divided, std::ostream& console) {
    if (words.size() < 2) {
        printUsage(console);
        return true;
    }
    for (const std::string& word : divided.options) {
        if (word == "-h" || word == "--help") {
            printUsage(console);
            return true;
        }
        if (word == "-L" || word == "--license") {
            printLicense(console);
            return true;
        }
    }
    if (divided.positionals.size() < 2) {  // options but no file name
        printUsage(console);
        return true;
    }
    return false;
}

// Format 1, or with --score format 0 as well, whose channels become the
// staves; and a staff track besides the conductor (a score makes the
// conductor of a file's one track).
Status checkFormat(const MidiInput& input, const Settings& settings, const std::string& fileWord,
                   std::ostream* warnings) {
    if (input.format() != 1 && !(settings.score && input.format() == 0)) {
        if (warnings != nullptr && !settings.score && input.format() == 0)
            print(*warnings, SCORE_HINT, "a format 0 file holds all its channels in one track", fileWord.c_str());
        return SMF_FORMAT_UNSUPPORTED;
    }
    if (input.trackCount() < (settings.score ? 1 : 2)) return SMF_CONDUCTOR_ONLY;
    return NO_ERROR;
}

// The piece ends with the last measure that begins before some track's end:
// the range asked for is settled against it.
void settleRange(Settings& settings, std::span<const NoteTrack> tracks, const MeterMap& meter, std::ostream& console) {
    std::int32_t lastMeasure = 0;
    for (const NoteTrack& track : tracks) lastMeasure = std::max(lastMeasure, meter.lastMeasureBefore(track.endTick));
    settings.endMeasure = std::min(settings.endMeasure, lastMeasure);
    settings.startMeasure = std::max(std::min(settings.startMeasure, settings.endMeasure - 1), 1);
    print(console, "Start measure: %d\n", settings.startMeasure);
    print(console, "Stop measure : %d\n", settings.endMeasure);
}

// After the run: the files past the typesetter's limits, the hint at --score
// where the output will not typeset (parts are the remedy for a file longer
// than pmxab reads), and the notes written an octave up.
void printWarnings(const Settings& settings, bool offGrid, const std::string& fileWord, const ScoreWriter& writer,
                   const ScoreOutput& output, const TrackSegmentation& segmentation, std::ostream& warnings) {
    warnings << output.limitWarnings();
    const ScoreWriter::OutputSize& size = writer.outputSize();
    const bool tooLong = !settings.mtxMode &&
                         (size.lines > ScoreWriter::PMX_LINE_MAX || size.characters > ScoreWriter::PMX_CHARACTER_MAX);
    if (!settings.score && (offGrid || tooLong))
        print(warnings, SCORE_HINT,
              offGrid ? "most onsets lie off the grid of note values" : "the file is longer than pmxab reads",
              fileWord.c_str());
    std::int64_t raised = 0;
    for (const MeasureTexts& t : segmentation.written()) raised += t.notesRaised();
    if (raised > 0)
        warnings << "stavix: warning: " << output.name() << " writes " << raised << (raised == 1 ? " note" : " notes")
                 << " below C0 (keys 1 to 11) an octave up, since PMX has no octave for them\n";
}

// The run, stage by stage: the command line; read the file; prepare the
// tracks; the staves of the tracks; segment; write.
Status convert(const std::vector<std::string>& words, std::ostream& console, std::ostream* warnings) {
    Settings settings;
    if (const char* jobs = std::getenv("STAVIX_JOBS")) settings.jobs = parseJobs(jobs);
    LyricsList lyrics;
    printBanner(console);
    const CommandWords divided = divideWords(words);
    if (printsOnlyText(words, divided, console)) return NO_ERROR;
    const std::vector<std::string>& positionals = divided.positionals;
    const std::string& fileWord = positionals[1];
    const std::string inputName = deriveInputName(fileWord);

    // Read the file: its header before the options, which may load a lyrics file.
    print(console, "Input filename : %s\n", inputName.c_str());
    MidiInput input;
    Status status = input.open(inputName);
    if (status != NO_ERROR) return status;
    if (positionals.size() > 2) settings.startMeasure = parseNumber(positionals[2]);
    if (positionals.size() > 3) settings.endMeasure = parseNumber(positionals[3]);
    status = applyOptions(divided.options, settings, lyrics, console);
    if (status != NO_ERROR) return status;
    status = checkFormat(input, settings, fileWord, warnings);
    if (status != NO_ERROR) return status;
    const TrackJobs jobs(settings.jobs);
    status = input.read(jobs, console);
    if (status != NO_ERROR) return status;
    MeterMap& meterMap = input.meter();
    KeyMap& keyMap = input.keys();
    std::vector<NoteTrack>& noteTracks = input.tracks();
    const bool offGrid = warnings != nullptr && !settings.quantize && mostlyOffGrid(noteTracks, meterMap);

    // Prepare the tracks, and read the file's own lyrics for M-Tx without a lyrics file.
    TrackPreparation preparation(TrackPreparation::Stages{settings.trackKeys, settings.score, settings.drums,
                                                          settings.quantize, settings.trimOverlaps, settings.swing,
                                                          settings.voices, settings.mtxMode});
    status =
        preparation.run(input.chunks(), input.scale(), deriveStem(fileWord), meterMap, keyMap, noteTracks, console);
    if (status != NO_ERROR) return status;
    FileLyrics fileLyrics;
    if (settings.midiLyrics && settings.mtxMode && lyrics.count() == 0)
        status = fileLyrics.read(input.scale(), input.chunks(), inputName);
    if (status != NO_ERROR) return status;

    // Plan the staves, once, for the notators and the writers. The output
    // file is made before the tracks are worked.
    const StaffPlan plan =
        StaffPlan::build(noteTracks, meterMap, settings.mtxMode ? StaffPlan::Walk::fromFirst : StaffPlan::Walk::fromLast);
    TrackSegmentation segmentation(keyMap, noteTracks, plan, jobs, settings.mtxMode, settings.numberedTies);
    segmentation.keepReadableSyncopations(settings.score);
    ScoreWriter writer;
    writer.bind(meterMap, keyMap, noteTracks, plan, lyrics, segmentation.texts(),
                static_cast<std::int32_t>(noteTracks.size()));
    writer.setConsole(console);
    writer.setFitNames(settings.score);
    if (preparation.swung()) writer.setStyleMark(SwingFeel::MARK);
    ScoreOutput output(writer, settings);
    status = output.open(fileWord, console, warnings);
    if (status != NO_ERROR) return status;
    input.releaseChunks();
    settleRange(settings, noteTracks, meterMap, console);

    // Segment, and place the file's lyrics under the notes of their staves.
    std::int32_t lastTrackWithNotes = 0;
    status =
        segmentation.segment(writer, meterMap, settings.startMeasure, settings.endMeasure, console, lastTrackWithNotes);
    if (status != NO_ERROR) return status;
    if (!fileLyrics.empty() && settings.score) fileLyrics.follow(preparation.fileTrackOf(), noteTracks);
    if (!fileLyrics.empty())
        fileLyrics.place(lyrics, plan, noteTracks, segmentation.texts(), meterMap, settings.endMeasure);
    if (settings.mtxMode)
        segmentation.segmentBars(writer, meterMap, settings.startMeasure, settings.endMeasure, lastTrackWithNotes);

    // Write.
    status = output.write(settings.startMeasure, settings.endMeasure, lastTrackWithNotes, console);
    if (status != NO_ERROR) return status;
    print(console, "\nCompleted.\n");
    if (warnings != nullptr) printWarnings(settings, offGrid, fileWord, writer, output, segmentation, *warnings);
    return NO_ERROR;
}

}  // namespace

// Memory that cannot be had, wherever it is asked for, ends the run with 255.
Status runConversion(const std::vector<std::string>& words, std::ostream& console, std::ostream& warnings) {
    try {
        return convert(words, console, &warnings);
    } catch (const std::bad_alloc&) {
        return OUT_OF_MEMORY;
    }
}

Status runConversion(const std::vector<std::string>& words, std::ostream& console) {
    try {
        return convert(words, console, nullptr);
    } catch (const std::bad_alloc&) {
        return OUT_OF_MEMORY;
    }
}

}  // namespace stavix
