#pragma once

#include <cstdint>
#include <span>

namespace stavix {

class MeterMap;
class NoteTrack;

/**
 * Swung eighths. A jazz, blues or shuffle piece played or sequenced with a
 * swing feel puts the second eighth of each beat two thirds of the way in, a
 * long-short pair that a quantizer can only write as a triplet of a quarter
 * and an eighth; a musician writes it as two plain eighths under a "Swing"
 * mark. Beats are the quarter notes of simple meters; compound meters, where
 * the beat is already in threes, never swing here.
 */
class SwingFeel {
public:
    /** The text written above the first staff of a swung piece. */
    static constexpr const char* MARK = "Swing";

    /**
     * Whether the piece swings: of the onsets of all tracks that lie off the
     * quarter beats of simple meters (at least SWING_ONSETS_MIN of them), at
     * least half lie near two thirds of the beat, at most one in five near
     * a half or a quarter (straight eighths and sixteenths), and at most half
     * as many near a third as near two thirds (triplets of eighths).
     */
    [[nodiscard]] static bool swings(std::span<const NoteTrack> tracks, const MeterMap& meter);

    /**
     * Plays every swung beat of the track straight: in each quarter beat of a
     * simple meter whose onsets all lie on the beat or near two thirds of it
     * (a triplet beat or a straight one keeps its onsets as they are), and in
     * each beat without onsets, the first two thirds of the beat fill its
     * first half and the last third its second half, onsets and ends alike.
     * The notes stay in start order and keep their lengths' order.
     */
    static void straighten(NoteTrack& track, const MeterMap& meter);

    /** Off-beat onsets that a piece needs before its feel is judged. */
    static constexpr std::int64_t SWING_ONSETS_MIN = 16;
};

}  // namespace stavix
