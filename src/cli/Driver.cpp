#include "cli/Driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Format.h"
#include "cli/CommandLine.h"
#include "cli/MidiInput.h"
#include "cli/TrackJobs.h"
#include "conductor/KeyMap.h"
#include "conductor/MeterMap.h"
#include "notation/MeasureNotator.h"
#include "notation/MeasureTexts.h"
#include "notation/NoteQueue.h"
#include "track/NoteTrack.h"
#include "track/TrackPreparation.h"
#include "writer/BarSplit.h"
#include "writer/FileLyrics.h"
#include "writer/LyricsList.h"
#include "writer/ScoreLayout.h"
#include "writer/ScoreWriter.h"

namespace stavix {

namespace {

// How often the tracks are segmented with bars as measures at most, the bars
// that came out too long halved each time.
constexpr int BAR_ROUNDS = 4;

// The meter map with the bars of the barred measures as measures of their
// own, and the measure of it where each measure of the piece (1 to `last`,
// and the one after) begins. Only for a map whose changes all fall on bar
// lines in order of their ticks; false (and nothing made) for another.
bool barMeter(MeterMap& meter, const std::vector<ScoreWriter::BarredMeasure>& barred, std::int32_t last,
              MeterMap& result, std::vector<std::int32_t>& firstBarOf) {
    const std::vector<MeterChange>& entries = meter.entries();
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::int32_t tick = entries[i].tick;
        const bool ordered = i == 1 ? tick >= entries[0].tick : tick > entries[i - 1].tick;
        if (!ordered || meter.tickAt(meter.measureAt(tick), 1, 0) != tick) return false;
    }
    struct Entry {
        std::int32_t tick;
        std::int32_t numerator;
        std::int32_t denominator;
    };
    std::vector<Entry> changes;
    for (std::size_t i = 1; i < entries.size(); ++i)
        changes.push_back(Entry{entries[i].tick, entries[i].numerator, entries[i].denominator});
    for (const ScoreWriter::BarredMeasure& b : barred) {
        std::int32_t tick = meter.tickAt(b.measure, 1, 0);
        for (const BarSplit::Bar& bar : b.bars) {
            changes.push_back(Entry{tick, bar.numerator, bar.denominator});
            tick = meter.tickAt(b.measure, 1, 0) + bar.endTick;
        }
        // The measure after it in its own meter again, unless a change of the file stands there.
        changes.push_back(Entry{tick, meter.numeratorAt(tick), meter.denominatorAt(tick)});
    }
    // By tick; at one tick the last entry made counts, that is a bar's over the measure's own meter.
    std::stable_sort(changes.begin(), changes.end(), [](const Entry& a, const Entry& b) { return a.tick < b.tick; });
    result.reset();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i + 1 < changes.size() && changes[i + 1].tick == changes[i].tick) continue;
        std::int32_t exponent = 0;
        while (exponent < 30 && (std::int32_t{1} << exponent) < changes[i].denominator) ++exponent;
        if ((std::int32_t{1} << exponent) != changes[i].denominator) return false;
        result.append(changes[i].tick, changes[i].numerator, exponent);
    }
    firstBarOf.assign(static_cast<std::size_t>(last) + 2, 0);
    std::size_t next = 0;
    std::int32_t bar = 1;
    for (std::int32_t m = 1; m <= last + 1; ++m) {
        firstBarOf[static_cast<std::size_t>(m)] = bar;
        std::int32_t bars = 1;
        if (next < barred.size() && barred[next].measure == m) bars = static_cast<std::int32_t>(barred[next++].bars.size());
        bar += bars;
    }
    // The new map must agree: every measure begins where its first bar does.
    for (std::int32_t m = 1; m <= last + 1; ++m)
        if (result.tickAt(firstBarOf[static_cast<std::size_t>(m)], 1, 0) != meter.tickAt(m, 1, 0)) return false;
    return true;
}

// The header and every measure. With --score the layout comes from the
// staves and the density of the music, and a piece that no single pmxab run
// takes goes out as parts, each a file that typesets alone, its bar numbers
// continuing those of the piece. Every measure from 1 is worked through
// once, in order, so the console shows what it would without parts.
Status writeScore(const Settings& settings, ScoreWriter& writer, std::int32_t lastTrackWithNotes,
                  const std::string& outputName, std::ostream& console, std::string& warningText) {
    std::vector<ScoreLayout::Part> parts;
    if (settings.score) {
        parts = ScoreLayout::planParts(
            writer.countStaves(), settings.startMeasure,
            writer.measureExtents(settings.startMeasure, settings.endMeasure, settings.mtxMode));
    }
    if (parts.empty()) parts.push_back(ScoreLayout::Part{settings.startMeasure, settings.endMeasure, {}});
    const bool asParts = parts.size() > 1;
    if (asParts) {
        writer.closeOutput();
        std::remove(outputName.c_str());  // the parts take its place
    }
    std::string progress;
    std::size_t part = 0;  // the part being written
    // A part's file and header; the first part's header comes before measure 1.
    const auto beginPart = [&]() -> Status {
        const ScoreLayout::Part& p = parts[part];
        if (asParts) {
            if (part > 0)
                warningText += ScoreWriter::limitWarning(writer.outputSize(), writer.staffCount(), settings.mtxMode,
                                                         partName(outputName, part));
            const std::string name = partName(outputName, part + 1);
            print(console, "%sPart %d of %d : %s (measures %d to %d)\n", part > 0 ? "\n" : "",
                  static_cast<int>(part + 1), static_cast<int>(parts.size()), name.c_str(), p.first, p.last);
            const Status status = writer.openOutput(name);
            if (status != NO_ERROR) return status;
        }
        if (settings.score) writer.setLayout(p.layout, p.first);
        if (settings.mtxMode) {
            print(console, "Writing M-Tx header... \n");
            writer.writeMtxHeader(p.first, settings.mtxStyle ? &*settings.mtxStyle : nullptr);
        } else {
            print(console, "Writing PMX header... \n");
            writer.writePmxHeader(p.first);
        }
        print(console, "Writing measures... ");
        return NO_ERROR;
    };
    Status status = beginPart();
    if (status != NO_ERROR) return status;
    for (std::int32_t m = 1; m <= settings.endMeasure; ++m) {
        if (part + 1 < parts.size() && m == parts[part + 1].first) {
            ++part;
            status = beginPart();
            if (status != NO_ERROR) return status;
        }
        const std::int32_t start = parts[part].first;
        if (m >= start) {
            progress.clear();  // "[%d] "
            progress += '[';
            appendDecimal(progress, m);
            progress += "] ";
            writeText(console, progress);
        }
        if (settings.mtxMode) {
            writer.writeMtxMeasure(m, start, lastTrackWithNotes);
        } else {
            writer.writePmxMeasure(m, start, lastTrackWithNotes);
        }
    }
    warningText += ScoreWriter::limitWarning(writer.outputSize(), writer.staffCount(), settings.mtxMode,
                                             asParts ? partName(outputName, parts.size()) : outputName);
    return NO_ERROR;
}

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

Status convert(const std::vector<std::string>& words, std::ostream& console, std::ostream* warnings) {
    Settings settings;
    if (const char* jobs = std::getenv("STAVIX_JOBS")) settings.jobs = parseJobs(jobs);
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
    MidiInput input;
    Status status = input.open(inputName);
    if (status != NO_ERROR) return status;
    if (positionals.size() > 2) settings.startMeasure = parseNumber(positionals[2]);
    if (positionals.size() > 3) settings.endMeasure = parseNumber(positionals[3]);
    status = applyOptions(divided.options, settings, lyrics, console);
    if (status != NO_ERROR) return status;
    // A score takes the one track of a format-0 file too: its channels become the staves.
    if (input.format() != 1 && !(settings.score && input.format() == 0)) {
        if (warnings != nullptr && !settings.score && input.format() == 0)
            print(*warnings, SCORE_HINT, "a format 0 file holds all its channels in one track", fileWord.c_str());
        return SMF_FORMAT_UNSUPPORTED;
    }
    if (input.trackCount() < (settings.score ? 1 : 2)) return SMF_CONDUCTOR_ONLY;

    const TrackJobs jobs(settings.jobs);
    status = input.read(jobs, console);
    if (status != NO_ERROR) return status;
    MeterMap& meterMap = input.meter();
    KeyMap& keyMap = input.keys();
    std::vector<NoteTrack>& noteTracks = input.tracks();
    const bool offGrid = warnings != nullptr && !settings.quantize && mostlyOffGrid(noteTracks, meterMap);
    TrackPreparation preparation(TrackPreparation::Stages{settings.trackKeys, settings.score, settings.drums,
                                                          settings.quantize, settings.trimOverlaps});
    status = preparation.run(input.chunks(), input.scale(), deriveStem(fileWord), meterMap, keyMap, noteTracks, console);
    if (status != NO_ERROR) return status;
    const std::size_t trackCount = noteTracks.size();

    FileLyrics fileLyrics;  // the words of the file, for M-Tx without a lyrics file
    if (settings.midiLyrics && settings.mtxMode && lyrics.count() == 0)
        status = fileLyrics.read(input.scale(), input.chunks(), inputName);
    if (status != NO_ERROR) return status;

    std::vector<MeasureTexts> texts(trackCount);
    ScoreWriter writer;
    writer.bind(meterMap, keyMap, noteTracks, lyrics, texts, static_cast<std::int32_t>(trackCount));
    writer.setConsole(console);
    writer.setFitNames(settings.score);
    std::string outputName = deriveOutputName(fileWord, settings.mtxMode ? "mtx" : "pmx");
    if (settings.score) {
        const std::string fitting = pmxabFileName(outputName);
        if (fitting != outputName && warnings != nullptr)
            print(*warnings, "stavix: note: writing %s, since pmxab reads file names of at most %d characters\n",
                  fitting.c_str(), static_cast<int>(PMXAB_NAME_MAX));
        outputName = fitting;
    }
    print(console, "Output filename : %s\n", outputName.c_str());
    status = writer.openOutput(outputName);
    if (status != NO_ERROR) return status;
    input.releaseChunks();

    // The piece ends with the last measure that begins before some track's end.
    std::int32_t lastMeasure = 0;
    for (const NoteTrack& track : noteTracks)
        lastMeasure = std::max(lastMeasure, meterMap.lastMeasureBefore(track.endTick));
    settings.endMeasure = std::min(settings.endMeasure, lastMeasure);
    settings.startMeasure = std::max(std::min(settings.startMeasure, settings.endMeasure - 1), 1);
    print(console, "Start measure: %d\n", settings.startMeasure);
    print(console, "Stop measure : %d\n", settings.endMeasure);

    // A track without notes is never written: its measures would be rests
    // held until the end of the run, and its segmentation cannot fail.
    std::vector<std::size_t> worked;
    for (std::size_t i = 0; i < trackCount; ++i)
        if (noteTracks[i].noteCount != 0) worked.push_back(i);
    // Once the conductor maps and the note lists are read, every track is cut
    // into measures and its measure texts are built on its own: the work of a
    // track reads only the maps and its note list. A measure's text is taken
    // off the track's queue as soon as no later measure can change it, so the
    // queue holds only the measures still open; the notator and queue are
    // released when the track is done.
    // The ties PMX takes depend on the staff's clef.
    const std::vector<bool> bassClef = writer.bassClefTracks(settings.mtxMode);
    const std::vector<bool> paired = writer.pairedTracks(settings.mtxMode);
    const auto segmentTracks = [&](MeterMap& meter, std::vector<MeasureTexts>& into, std::int32_t first,
                                   std::int32_t last) {
        std::vector<std::unique_ptr<MeasureNotator>> notators(trackCount);
        std::vector<std::unique_ptr<NoteQueue>> queues(trackCount);
        for (const std::size_t i : worked) {
            notators[i] = std::make_unique<MeasureNotator>();
            queues[i] = std::make_unique<NoteQueue>();
            notators[i]->bind(meter, keyMap, noteTracks[i], *queues[i], settings.numberedTies);
            notators[i]->findCuts = settings.mtxMode;  // M-Tx may write a long measure as several bars
            notators[i]->mtxText = settings.mtxMode;
            notators[i]->tokens.bassClef = bassClef[i];
            notators[i]->sharesStaff = paired[i];
        }
        std::vector<TrackJobs::Outcome> outcomes = jobs.run(
            worked.size(), [&](std::size_t k) { return noteTracks[worked[k]].noteCount; },
            [&](std::size_t k) {
                const std::size_t i = worked[k];
                const Status result = into[i].segmentAndBuild(*notators[i], first, last);
                notators[i].reset();
                queues[i].reset();
                return result;
            });
        // The two voices of a staff meet in the typesetter's accidentals.
        writer.shareStaffAccidentals(into, settings.mtxMode);
        return outcomes;
    };
    const std::vector<TrackJobs::Outcome> outcomes =
        segmentTracks(meterMap, texts, settings.startMeasure, settings.endMeasure);
    std::int32_t lastTrackWithNotes = 0;
    for (std::size_t i = 0, k = 0; i < trackCount; ++i) {
        const NoteTrack& track = noteTracks[i];
        status = NO_ERROR;
        if (track.noteCount != 0) {
            const TrackJobs::Outcome& outcome = outcomes[k++];
            if (outcome.outOfMemory) return OUT_OF_MEMORY;
            status = outcome.status;
        }
        print(console, "Importing track %02d (%d)... ", static_cast<int>(i), status);
        if (status != NO_ERROR) return status;
        print(console, "... ok ...");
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

    if (!fileLyrics.empty() && settings.score) fileLyrics.follow(preparation.fileTrackOf(), noteTracks);
    if (!fileLyrics.empty()) fileLyrics.place(lyrics, noteTracks, texts, meterMap, settings.endMeasure);

    // M-Tx reads lines of 255 characters: a measure with a longer line is
    // written as several bars. Where its texts cannot be cut as they stand,
    // the tracks are segmented again with those bars as measures.
    MeterMap barredMeter;
    std::vector<MeasureTexts> barredTexts;
    if (settings.mtxMode && writer.planMtxBars(settings.startMeasure, settings.endMeasure, lastTrackWithNotes)) {
        std::vector<std::int32_t> firstBarOf;
        if (barMeter(meterMap, writer.barredMeasures(), settings.endMeasure, barredMeter, firstBarOf)) {
            // The first segmentation's texts are done with once the bars are planned.
            std::vector<MeasureTexts>().swap(texts);
            // The bars as measures; a bar whose line still comes out too long
            // is halved and the tracks segmented once more, a few times at most.
            bool done = false;
            std::vector<ScoreWriter::BarredMeasure> bars = writer.barredMeasures();
            for (int round = 0; round < BAR_ROUNDS; ++round) {
                if (round > 0 && (!writer.splitOverlongBars(settings.startMeasure, lastTrackWithNotes, bars) ||
                                  !barMeter(meterMap, bars, settings.endMeasure, barredMeter, firstBarOf)))
                    break;
                std::vector<MeasureTexts> made(trackCount);
                const std::vector<TrackJobs::Outcome> again =
                    segmentTracks(barredMeter, made, firstBarOf[static_cast<std::size_t>(settings.startMeasure)],
                                  firstBarOf[static_cast<std::size_t>(settings.endMeasure) + 1] - 1);
                const bool segmented =
                    std::none_of(again.begin(), again.end(), [](const TrackJobs::Outcome& o) { return o.failed(); });
                if (!segmented) break;
                barredTexts.swap(made);
                writer.useBars(bars);
                writer.useBarredTexts(barredTexts, firstBarOf);
                done = true;
            }
            // Else the writer holds the texts of the last segmentation made.
            if (!done) {
                // Where the bars do not segment, the measures as they are, once more.
                std::vector<MeasureTexts>().swap(barredTexts);
                texts.resize(trackCount);
                segmentTracks(meterMap, texts, settings.startMeasure, settings.endMeasure);
                writer.useBarredTexts(texts, {});
            }
        }
    }

    std::string warningText;
    status = writeScore(settings, writer, lastTrackWithNotes, outputName, console, warningText);
    if (status != NO_ERROR) return status;
    print(console, "\nCompleted.\n");
    if (warnings != nullptr) {
        *warnings << warningText;
        // Parts are the remedy for a file longer than pmxab reads.
        const ScoreWriter::OutputSize& size = writer.outputSize();
        const bool tooLong = !settings.mtxMode && (size.lines > ScoreWriter::PMX_LINE_MAX ||
                                                   size.characters > ScoreWriter::PMX_CHARACTER_MAX);
        if (!settings.score && (offGrid || tooLong))
            print(*warnings, SCORE_HINT,
                  offGrid ? "most onsets lie off the grid of note values" : "the file is longer than pmxab reads",
                  fileWord.c_str());
        std::int64_t raised = 0;
        for (const MeasureTexts& t : barredTexts.empty() ? texts : barredTexts) raised += t.notesRaised();
        if (raised > 0)
            *warnings << "stavix: warning: " << outputName << " writes " << raised
                      << (raised == 1 ? " note" : " notes")
                      << " below C0 (keys 1 to 11) an octave up, since PMX has no octave for them\n";
    }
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
