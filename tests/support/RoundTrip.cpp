#include "support/RoundTrip.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "conductor/MeterMap.h"
#include "smf/SmfReader.h"
#include "smf/TrackBuffer.h"
#include "support/TestFiles.h"
#include "track/NoteTrack.h"
#include "track/ScoreTracks.h"

namespace stavix::test {

namespace {

struct Song {
    MeterMap meter;
    std::vector<NoteTrack> tracks;
};

bool readSong(const std::string& path, Song& song, bool score = false) {
    SmfReader reader;
    if (reader.open(path) != NO_ERROR) return false;
    std::vector<TrackBuffer> buffers(static_cast<std::size_t>(reader.trackCount));
    for (TrackBuffer& b : buffers)
        if (reader.readTrack(b) != NO_ERROR) return false;
    if (buffers.empty() || song.meter.readFromTrack(reader.timeScale, buffers[0]) != NO_ERROR) return false;
    song.tracks.resize(buffers.size());
    for (std::size_t i = 0; i < buffers.size(); ++i)
        if (song.tracks[i].readFromTrack(reader.timeScale, buffers[i]) != NO_ERROR) return false;
    if (score) {
        ScoreTracks scoreTracks;
        std::ostringstream console;
        return scoreTracks.prepare(buffers, reader.timeScale, false, "song", song.tracks, console) == NO_ERROR;
    }
    return true;
}

// The octave lines of a PMX text: for each MIDI track of PMX's output (one
// per voice, the top staff's first), the octaves its notes sound above the
// written ones in each measure of the input (by its number in the file).
// A staff under a line writes "\Ioctfinup" (8) or "\Ioctfindown" (8 bassa)
// in the measure, over both its voices where it has two.
std::map<std::size_t, std::map<std::int32_t, int>> octaveLinesOf(const std::string& pmx) {
    std::istringstream in(pmx);
    std::string line;
    long staves = 0;
    while (staves == 0 && std::getline(in, line))
        if (!line.empty() && line[0] != '%') staves = std::max(1L, std::strtol(line.c_str(), nullptr, 10));
    std::vector<int> voices(static_cast<std::size_t>(staves), 1);
    std::vector<std::map<std::int32_t, int>> staffLines(static_cast<std::size_t>(staves));
    std::int32_t measure = -1;
    std::size_t staff = 0;
    while (std::getline(in, line)) {
        const std::size_t midi = line.find("(MIDI:");
        if (line.rfind("%==========", 0) == 0 && midi != std::string::npos) {
            measure = static_cast<std::int32_t>(std::strtol(line.c_str() + midi + 6, nullptr, 10));
            staff = 0;
            continue;
        }
        if (measure < 0 || (!line.empty() && line[0] == '%')) continue;
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w == "/") {
                staff = (staff + 1) % voices.size();
            } else if (w == "//") {
                voices[staff] = 2;
            } else if (w.rfind("\\Ioctfinup", 0) == 0) {
                staffLines[staff][measure] = 1;
            } else if (w.rfind("\\Ioctfindown", 0) == 0) {
                staffLines[staff][measure] = -1;
            }
        }
    }
    std::map<std::size_t, std::map<std::int32_t, int>> byTrack;
    std::size_t track = 1;
    for (std::size_t s = voices.size(); s-- > 0;) {
        if (!staffLines[s].empty())
            for (int v = 0; v < voices[s]; ++v) byTrack[track + static_cast<std::size_t>(v)] = staffLines[s];
        track += static_cast<std::size_t>(voices[s]);
    }
    return byTrack;
}

}  // namespace

RoundTripResult roundTrip(const std::string& midiPath, const std::string& pmxPath, const std::string& workDir,
                          int startMeasure, int endMeasure, long tolerance, bool score) {
    RoundTripResult result;
    // The copy plays at 120 quarter notes a minute from its first measure.
    std::string pmx = readFile(pmxPath);
    const std::string headerEnd = "w190m h260m Abr B\n";
    const std::size_t at = pmx.find(headerEnd);
    if (at == std::string::npos) {
        result.failure = "no PMX header end in " + pmxPath;
        return result;
    }
    pmx.insert(at + headerEnd.size(), "It120\n");
    writeFile(workDir + "/roundtrip.pmx", pmx);
    if (runCommand("cd '" + workDir + "' && pmxab roundtrip > roundtrip.out 2>&1 < /dev/null") != 0) {
        result.failure = "pmxab rejected the MIDI copy:\n" + readFile(workDir + "/roundtrip.out");
        return result;
    }
    Song input;
    Song played;
    if (!readSong(midiPath, input, score) || !readSong(workDir + "/roundtrip.mid", played)) {
        result.failure = "cannot read the MIDI files";
        return result;
    }
    // PMX writes one MIDI track per voice, in the order of the input's tracks.
    const std::int64_t first = input.meter.tickAt(startMeasure, 1, 0);
    const std::int64_t last = input.meter.tickAt(endMeasure + 1, 1, 0);
    // A score may write one track on two staves (a keyboard's hands): its
    // notes are looked for in every voice.
    // PMX plays the notes under an octave line as written: they sound an octave off from there.
    const std::map<std::size_t, std::map<std::int32_t, int>> octaveLines = octaveLinesOf(pmx);
    const auto soundingKey = [&](std::size_t voice, const NoteEvent& n) {
        const auto lines = octaveLines.find(voice);
        if (lines == octaveLines.end()) return n.keyNumber;
        const auto found = lines->second.find(input.meter.measureAt(static_cast<std::int32_t>(n.startTick + first)));
        return found == lines->second.end() ? n.keyNumber : n.keyNumber + 12 * found->second;
    };
    std::set<std::pair<int, std::int64_t>> everyVoice;
    if (score)
        for (std::size_t v = 1; v < played.tracks.size(); ++v)
            for (const NoteEvent& n : played.tracks[v].notes()) everyVoice.insert({soundingKey(v, n), n.startTick});
    // Under a "Swing" mark the straight eighths that PMX plays are meant
    // long-short: a note is found where PMX plays it or where the swing puts
    // it (the second eighth of a quarter beat two thirds in, the sixteenths
    // between moved with it).
    if (score && pmx.find("\nh\nSwing\n") != std::string::npos) {
        std::set<std::pair<int, std::int64_t>> swung;
        for (const auto& [key, t] : everyVoice) {
            const std::int64_t beat = t - t % 960;
            const std::int64_t p = t % 960;
            swung.insert({key, beat + (p <= 480 ? p * 640 / 480 : 640 + (p - 480) * 320 / 480)});
        }
        everyVoice.insert(swung.begin(), swung.end());
    }
    std::size_t voice = 1;
    for (const NoteTrack& track : input.tracks) {
        if (track.noteCount == 0) continue;
        std::set<std::pair<int, std::int64_t>> heard = everyVoice;
        if (!score && voice < played.tracks.size())
            for (const NoteEvent& n : played.tracks[voice].notes()) heard.insert({soundingKey(voice, n), n.startTick});
        for (const NoteEvent& n : track.notes()) {
            if (n.startTick < first || n.startTick >= last) continue;
            ++result.expected;
            const std::int64_t onset = n.startTick - first;
            const auto near = heard.lower_bound({n.keyNumber, onset - tolerance});
            if (near != heard.end() && near->first == n.keyNumber && near->second <= onset + tolerance) {
                ++result.matched;
            } else if (result.firstMissing.empty()) {
                result.firstMissing = "staff voice " + std::to_string(voice) + ": key " + std::to_string(n.keyNumber) +
                                      " at quarter " + std::to_string(static_cast<double>(n.startTick - first) / 960);
            }
        }
        ++voice;
    }
    return result;
}

}  // namespace stavix::test
