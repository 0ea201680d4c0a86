#include "cli/Driver.h"

#include <algorithm>
#include <new>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "base/Format.h"
#include "cli/CommandLine.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"
#include "notation/NoteQueue.h"
#include "smf/SmfReader.h"
#include "smf/TrackBuffer.h"
#include "track/NoteTrack.h"
#include "track/Quantizer.h"
#include "writer/LyricsList.h"
#include "writer/ScoreWriter.h"

namespace stavix {

namespace {

bool startsWith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }

// Applies the option words in order, after the positional numbers, so an
// option overrides a positional measure and the later of two options wins.
Status applyOptions(const std::vector<std::string>& options, Settings& settings, LyricsList& lyrics,
                    std::ostream& console) {
    for (const std::string& word : options) {
        if (word == "-m" || word == "--mtx") settings.mtxMode = true;
        if (startsWith(word, "--start-measure=")) settings.startMeasure = parseNumber(word.substr(16));
        if (startsWith(word, "-s")) settings.startMeasure = parseNumber(word.substr(2));
        if (startsWith(word, "--end-measure=")) settings.endMeasure = parseNumber(word.substr(14));
        if (startsWith(word, "-e")) settings.endMeasure = parseNumber(word.substr(2));
        if (startsWith(word, "--mtxlyr=")) {
            const std::string name = word.substr(9);
            print(console, "Lyrics filename : %s\n", name.c_str());
            const Status status = lyrics.load(name);
            if (status != NO_ERROR) return status;
        }
        if (startsWith(word, "--mtxstyle=")) {
            settings.mtxStyle = word.substr(11);
            print(console, "M-Tx Style : %s\n", settings.mtxStyle->c_str());
        }
        if (startsWith(word, "--nonumtie")) settings.numberedTies = 0;
        if (word == "--quantize") settings.quantize.emplace();
        // A grid that cannot be read leaves the word matching nothing.
        if (startsWith(word, "--quantize=")) {
            std::optional<std::vector<QuantizeGrid>> grids = parseQuantizeGrids(word.substr(11));
            if (grids) settings.quantize = std::move(grids);
        }
        if (word == "--track-keys") settings.trackKeys = true;
    }
    return NO_ERROR;
}

Status convert(const std::vector<std::string>& words, std::ostream& console) {
    Settings settings;
    LyricsList lyrics;
    printBanner(console);
    if (words.size() < 2) {
        printUsage(console);
        return NO_ERROR;
    }
    const CommandWords divided = divideWords(words);
    for (const std::string& word : divided.options) {
        if (word == "-h" || word == "--help") {
            printUsage(console);
            return NO_ERROR;
        }
        if (word == "-L" || word == "--license") {
            printLicense(console);
            return NO_ERROR;
        }
    }
    const std::vector<std::string>& positionals = divided.positionals;
    if (positionals.size() < 2) {  // options but no file name
        printUsage(console);
        return NO_ERROR;
    }

    const std::string& fileWord = positionals[1];
    const std::string inputName = deriveInputName(fileWord);
    print(console, "Input filename : %s\n", inputName.c_str());
    SmfReader reader;
    Status status = reader.open(inputName);
    if (status != NO_ERROR) return status;
    if (positionals.size() > 2) settings.startMeasure = parseNumber(positionals[2]);
    if (positionals.size() > 3) settings.endMeasure = parseNumber(positionals[3]);
    status = applyOptions(divided.options, settings, lyrics, console);
    if (status != NO_ERROR) return status;
    if (reader.format != 1) return SMF_FORMAT_UNSUPPORTED;
    if (reader.trackCount < 2) return SMF_CONDUCTOR_ONLY;

    const auto trackCount = static_cast<std::size_t>(reader.trackCount);
    MeterMap meterMap;
    KeyMap keyMap;
    std::vector<TrackBuffer> buffers(trackCount);
    std::vector<NoteTrack> noteTracks(trackCount);
    for (TrackBuffer& buffer : buffers) {
        status = reader.readTrack(buffer);
        if (status != NO_ERROR) return status;
    }
    for (std::size_t i = 0; i < trackCount; ++i) {
        if (i == 0) {
            print(console, "Reading conductor track %d (meter)...\n", 0);
            status = meterMap.readFromTrack(reader.timeScale, buffers[0]);
            if (status != NO_ERROR) return status;
            print(console, "Reading conductor track %d (key)...\n", 0);
            status = keyMap.readFromTrack(reader.timeScale, buffers[0]);
            if (status != NO_ERROR) return status;
        }
        print(console, "Reading track %02d... ", static_cast<int>(i));
        status = noteTracks[i].readFromTrack(reader.timeScale, buffers[i]);
        if (status != NO_ERROR) return status;
        print(console, "%d note events found.\n", noteTracks[i].noteCount);
    }
    if (settings.trackKeys && keyMap.entryCount() == 1) {
        for (std::size_t i = 1; i < trackCount; ++i) {
            if (noteTracks[i].noteCount == 0) continue;
            KeyMap staffKeys;
            status = staffKeys.readFromTrack(reader.timeScale, buffers[i]);
            if (status != NO_ERROR) return status;
            if (staffKeys.entryCount() > 1) {
                keyMap = std::move(staffKeys);
                break;
            }
        }
    }
    if (settings.quantize) {
        const Quantizer quantizer(*settings.quantize);
        quantizer.quantizeMeter(meterMap);
        quantizer.quantizeKeys(keyMap, meterMap);
        for (NoteTrack& track : noteTracks) quantizer.quantizeTrack(track, meterMap);
    }

    std::vector<MeasureNotator> notators(trackCount);
    std::vector<NoteQueue> queues(trackCount);
    ScoreWriter writer;
    writer.bind(meterMap, keyMap, noteTracks, lyrics, notators, reader.trackCount);
    writer.setConsole(console);
    const std::string outputName = deriveOutputName(fileWord, settings.mtxMode ? "mtx" : "pmx");
    print(console, "Output filename : %s\n", outputName.c_str());
    status = writer.openOutput(outputName);
    if (status != NO_ERROR) return status;
    for (std::size_t i = 0; i < trackCount; ++i) {
        notators[i].bind(meterMap, keyMap, noteTracks[i], queues[i], settings.numberedTies);
        notators[i].setConsole(console);
    }

    // The piece ends with the last measure that begins before some track's end.
    std::int32_t lastMeasure = 0;
    for (const NoteTrack& track : noteTracks)
        lastMeasure = std::max(lastMeasure, meterMap.lastMeasureBefore(track.endTick));
    settings.endMeasure = std::min(settings.endMeasure, lastMeasure);
    settings.startMeasure = std::max(std::min(settings.startMeasure, settings.endMeasure - 1), 1);
    print(console, "Start measure: %d\n", settings.startMeasure);
    print(console, "Stop measure : %d\n", settings.endMeasure);

    std::int32_t lastTrackWithNotes = 0;
    for (std::size_t i = 0; i < trackCount; ++i) {
        // A track without notes is never written: its measures would be rests
        // held until the end of the run, and its segmentation cannot fail.
        status = noteTracks[i].noteCount != 0 ? notators[i].segmentMeasures(settings.endMeasure) : NO_ERROR;
        print(console, "Importing track %02d (%d)... ", static_cast<int>(i), status);
        if (status != NO_ERROR) return status;
        print(console, "... ok ...");
        const NoteTrack& track = noteTracks[i];
        if (track.noteCount != 0) {
            print(console, "%s ", track.trackName.c_str());
            if (track.shareMark < 0) print(console, "(share) ");
            if (track.shareMark > 0) print(console, "(share, polyphonic) ");
            if (track.arpeggioMode != 0) print(console, "(guitar arpeggio mode) ");
            print(console, "\n");
            lastTrackWithNotes = static_cast<std::int32_t>(i);
        } else {
            print(console, "(no note: omit PMX output)\n");
        }
    }

    if (settings.mtxMode) {
        print(console, "Writing M-Tx header... \n");
        writer.writeMtxHeader(settings.startMeasure, settings.mtxStyle ? &*settings.mtxStyle : nullptr);
    } else {
        print(console, "Writing PMX header... \n");
        writer.writePmxHeader(settings.startMeasure);
    }
    print(console, "Writing measures... ");
    for (std::int32_t m = 1; m <= settings.endMeasure; ++m) {
        if (m >= settings.startMeasure) print(console, "[%d] ", m);
        if (settings.mtxMode) {
            writer.writeMtxMeasure(m, settings.startMeasure, lastTrackWithNotes);
        } else {
            writer.writePmxMeasure(m, settings.startMeasure, lastTrackWithNotes);
        }
    }
    print(console, "\nCompleted.\n");
    return NO_ERROR;
}

}  // namespace

// Memory that cannot be had, wherever it is asked for, ends the run with 255.
Status runConversion(const std::vector<std::string>& words, std::ostream& console) {
    try {
        return convert(words, console);
    } catch (const std::bad_alloc&) {
        return OUT_OF_MEMORY;
    }
}

}  // namespace stavix
