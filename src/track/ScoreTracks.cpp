#include "track/ScoreTracks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "base/Format.h"
#include "smf/TrackBuffer.h"
#include "track/ChannelSurvey.h"
#include "track/NoteTrack.h"

namespace stavix {

namespace {

// The General MIDI sound set. Names stand on the score as they are, so none
// carries a share mark ("+" or "*"): the eighth lead is spelled with "and".
constexpr std::array<std::string_view, 128> GENERAL_MIDI_PROGRAMS = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass and lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

constexpr std::string_view DRUMS_NAME = "Drums";

using Programs = std::array<std::int32_t, ChannelSurvey::CHANNELS>;

// The title: the conductor track's name, else the first copyright notice or
// text in it, else the file's stem (of a name that has one).
// A name that sequencers give a conductor track of their own accord ("Track
// 0", "control track", "Tempo Track", "Conductor"): no title.
bool placeholderName(const std::string& name) {
    std::string words;
    for (const char c : name) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) continue;
        words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!words.empty() && (words.back() == ' ' || words.back() == '-' || words.back() == '_' || words.back() == '#'))
        words.pop_back();
    static constexpr std::array<const char*, 8> placeholders = {
        "track", "control track", "tempo", "tempo track", "tempo map", "conductor", "conductor track", "sequence"};
    return std::any_of(placeholders.begin(), placeholders.end(), [&](const char* p) { return words == p; });
}

std::string titleOf(const ChannelSurvey& conductor, const std::string& stem) {
    if (conductor.trackName && !placeholderName(*conductor.trackName)) return *conductor.trackName;
    if (conductor.karaokeTitle) return *conductor.karaokeTitle;
    if (conductor.firstText) return *conductor.firstText;
    return stem.empty() ? std::string("Untitled") : stem;
}

// The name of the notes of one channel of a track: the name tied to the
// channel, else the track's own (track 0's name is the title's, and a name of
// an instrument that no prefix ties to a channel is the track's only where it
// plays on one channel or is not the conductor), else a drum kit's, else the
// General MIDI instrument of the channel's program at its first note in the
// track or, if the track has none for it, of its first program in the file;
// none if all of that is missing.
std::optional<std::string> channelName(const ChannelSurvey& survey, std::int32_t channel, bool conductor,
                                       const Programs& filePrograms) {
    const ChannelSurvey::Channel& c = survey.channels[static_cast<std::size_t>(channel)];
    if (c.name) return c.name;
    if (!conductor && survey.trackName) return survey.trackName;
    if ((!conductor || survey.channelsWithNotes() == 1) && survey.instrumentName) return survey.instrumentName;
    if (channel == ScoreTracks::DRUM_CHANNEL) return std::string(DRUMS_NAME);
    const std::int32_t program = c.program >= 0 ? c.program : filePrograms[static_cast<std::size_t>(channel)];
    const std::string_view name = ScoreTracks::programName(program);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

}  // namespace

std::string_view ScoreTracks::programName(std::int32_t program) {
    if (program < 0 || program >= static_cast<std::int32_t>(GENERAL_MIDI_PROGRAMS.size())) return {};
    return GENERAL_MIDI_PROGRAMS[static_cast<std::size_t>(program)];
}

Status ScoreTracks::prepare(std::span<TrackBuffer> buffers, TimeScale scale, bool keepDrums, const std::string& stem,
                            std::vector<NoteTrack>& tracks, std::ostream& console) {
    origins_.clear();
    leftOut_.clear();
    if (buffers.empty() || tracks.size() != buffers.size()) return SMF_CONDUCTOR_ONLY;
    std::vector<ChannelSurvey> surveys(buffers.size());
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const Status status = surveys[i].readFromTrack(scale, buffers[i]);
        if (status != NO_ERROR) return status;
    }
    // A channel set up in one track (often the conductor) and played in another.
    Programs filePrograms;
    filePrograms.fill(-1);
    for (const ChannelSurvey& survey : surveys)
        for (std::size_t c = 0; c < filePrograms.size(); ++c)
            if (filePrograms[c] < 0) filePrograms[c] = survey.channels[c].program;

    std::vector<NoteTrack> made;
    std::vector<std::optional<std::string>> names;
    // The conductor keeps the meter, key and tempo of the file's first track; its notes go to tracks of their own.
    made.emplace_back();
    if (surveys[0].channelsWithNotes() == 0) {
        made[0] = std::move(tracks[0]);
    } else {
        const Status status = made[0].readFromTrack(scale, buffers[0], 0);
        if (status != NO_ERROR) return status;
    }
    made[0].rename(titleOf(surveys[0], stem));
    origins_.push_back(Origin{0, -1});
    names.emplace_back(std::nullopt);

    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const ChannelSurvey& survey = surveys[i];
        const auto fileTrack = static_cast<std::int32_t>(i);
        const std::int32_t channels = survey.channelsWithNotes();
        if (channels == 0) {
            if (i == 0) continue;
            made.push_back(std::move(tracks[i]));
            origins_.push_back(Origin{fileTrack, -1});
            names.emplace_back(std::nullopt);
            continue;
        }
        for (std::int32_t c = 0; c < ChannelSurvey::CHANNELS; ++c) {
            if (survey.channels[static_cast<std::size_t>(c)].noteCount == 0) continue;
            std::optional<std::string> name = channelName(survey, c, i == 0, filePrograms);
            if (c == DRUM_CHANNEL && !keepDrums) {
                leftOut_.push_back(LeftOut{Origin{fileTrack, c}, name ? *name : std::string(DRUMS_NAME)});
                print(console, "Drum track %s (track %02d, channel 10) left out; --drums keeps it.\n",
                      leftOut_.back().name.c_str(), fileTrack);
                continue;
            }
            NoteTrack track;
            if (i > 0 && channels == 1) {
                track = std::move(tracks[i]);  // one channel: the track as it was read
            } else {
                const Status status = track.readFromTrack(scale, buffers[i], std::uint32_t{1} << c);
                if (status != NO_ERROR) return status;
            }
            made.push_back(std::move(track));
            origins_.push_back(Origin{fileTrack, c});
            names.push_back(std::move(name));
        }
    }

    // Staves without a name are numbered from the top, as every staff with notes counts.
    bool anyNotes = false;
    std::int32_t staff = 0;
    for (std::size_t k = 1; k < made.size(); ++k) {
        NoteTrack& track = made[k];
        if (track.noteCount == 0) continue;
        anyNotes = true;
        ++staff;
        track.rename(names[k] ? *names[k] : formatText("Staff %d", staff));
        print(console, "Score track %02d: track %02d, channel %d, %d note events.\n", static_cast<int>(k),
              origins_[k].fileTrack, origins_[k].channel + 1, track.noteCount);
    }
    if (!anyNotes) return SMF_CONDUCTOR_ONLY;
    tracks = std::move(made);
    return NO_ERROR;
}

}  // namespace stavix
