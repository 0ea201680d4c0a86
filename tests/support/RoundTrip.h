#pragma once

// The round trip of a PMX conversion: PMX typesets a copy of the file with a
// MIDI command, and every note of the input must come back from that MIDI
// file with its pitch and onset, staff by staff.

#include <cstddef>
#include <string>

namespace stavix::test {

struct RoundTripResult {
    std::size_t expected = 0;  // input notes inside the converted measures
    std::size_t matched = 0;   // of those, found with pitch and onset in PMX's MIDI output
    std::string firstMissing;  // a description of the first note not found
    std::string failure;       // set when the copy could not be typeset or read

    [[nodiscard]] double agreement() const { return expected == 0 ? 100.0 : 100.0 * matched / expected; }
};

/**
 * Typesets `pmxPath` with MIDI output (in `workDir`) and compares its notes
 * with those of `midiPath` for the measures `startMeasure` to `endMeasure`.
 * A note is found when PMX plays its key at most `tolerance` ticks (960 to
 * the quarter note) from its onset. With `score`, the notes of the input are
 * those of the tracks a score makes of it (channels apart, drums left out),
 * each looked for in every voice, since a score may write a track on two
 * staves; a score marked "Swing" plays its eighths long-short. Notes under
 * an octave line of the text, which PMX plays as written, are heard an
 * octave off from there: at the pitch they sound.
 */
RoundTripResult roundTrip(const std::string& midiPath, const std::string& pmxPath, const std::string& workDir,
                          int startMeasure, int endMeasure, long tolerance = 0, bool score = false);

}  // namespace stavix::test
