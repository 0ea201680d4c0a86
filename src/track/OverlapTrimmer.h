#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "track/Quantizer.h"

namespace stavix {

class NoteTrack;

/**
 * Takes out of a track's notes the overlaps that are playing, not music, so
 * that they are not written as ties: the legato and sustain habit lets a note
 * sound a little into the next one, and a chord is let go a little unevenly.
 *
 * Notes that start together and end within a grid unit of the first of them
 * to end end together: at the next onset of the track where that lies among
 * their ends, else with the last of them. Then a note that outlasts the
 * next onset of its track (the first later start) ends there when what it
 * sounds on after that onset is at most a third of its length (OVERLAP_SHARE)
 * and at most one beat: a held bass, a pedal point or a chord held under a
 * moving line sounds on for most of its length and stays as it is. Last,
 * a note let go a little before the next onset (the staccato of a played
 * note, the gate of a sequencer) sounds on to it when the gap is at most a
 * sixteenth and at most a third of its length (GAP_SHARE); with no onset
 * before the next beat, to that beat, which a bar line always is in a meter
 * counted in quarters: so it does not leave a short rest and a value that
 * must be tied. A longer gap is a rest and stays. Notes never closed stay
 * open; the list stays in start order.
 */
class OverlapTrimmer {
public:
    /** What a note may sound on after the next onset, as a share of its length (1 / OVERLAP_SHARE). */
    static constexpr std::int32_t OVERLAP_SHARE = 3;
    /** ... and at most this many ticks, a quarter note. */
    static constexpr std::int32_t OVERLAP_MAX = 960;
    /** A note let go before the next onset sounds on to it over a gap of at most a share of its length (1 / GAP_SHARE) ... */
    static constexpr std::int32_t GAP_SHARE = 3;
    /** ... and at most this many ticks, a sixteenth note. */
    static constexpr std::int32_t GAP_MAX = 240;
    /** With no onset before it, the next beat of quarter notes takes the onset's place (ticks from the start). */
    static constexpr std::int32_t GAP_BEAT = 960;

    /** The grid unit that ends of one chord are unified within: the coarsest plain grid given, else a sixteenth. */
    explicit OverlapTrimmer(const std::vector<QuantizeGrid>& grids = {});

    void trimTrack(NoteTrack& track) const;
    void trimTracks(std::span<NoteTrack> tracks) const;

    [[nodiscard]] std::int32_t chordUnit() const { return unit_; }

private:
    std::int32_t unit_ = 240;
};

}  // namespace stavix
