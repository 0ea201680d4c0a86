#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stavix {

class KeyMap;
class MeterMap;
class NoteTrack;

/**
 * One grid: points every `unit` ticks from the start of a beat. A triplet
 * grid puts three units where two of the plain value go (the eighth triplet
 * has units of 320 ticks), and fits only a beat that holds whole groups of three.
 */
struct QuantizeGrid {
    std::int32_t unit = 240;
    bool triplet = false;

    bool operator==(const QuantizeGrid&) const = default;
};

/**
 * Reads the grids of "--quantize=": note values separated by commas, each
 * 1, 2, 4, 8, 16, 32 or 64 (a whole note to a 64th), with "t" after it for
 * the triplet of that value ("16,8t": sixteenths or eighth triplets). None
 * when the text is no such list.
 */
std::optional<std::vector<QuantizeGrid>> parseQuantizeGrids(const std::string& text);

/**
 * Moves the notes of a track onto a grid of note values, and the time and key
 * signatures onto beats, so that a played-in or gated file reads as notated.
 *
 * The beats that choose a grid are quarter notes measured from each bar line,
 * or the dotted beat of a compound meter (three eighths in 6/8, 9/8, 12/8 and
 * 3/8). Without grids given, each beat of each track takes the sixteenth grid
 * or the eighth-triplet grid, whichever lies closer to the onsets in it (the
 * sum of their distances; sixteenths when equal or when the beat has no
 * onset; no triplets in a compound beat), and then the grid of half its unit
 * (32nds, sixteenth triplets) where every onset lies on that finer grid within
 * a few ticks and some onset lies between the points of the coarser one. In
 * a track whose every onset lies on the 64th or the 32nd-triplet grid within
 * EXACT_TOLERANCE (written music, not played), a beat whose notes all end
 * within it, and where the grid so chosen would lose one of them (put it on
 * the point of an earlier note that has ended by then), takes the coarsest
 * finer grid that holds all its onsets and on which each of its notes lasts
 * one value, plain or dotted:
 * sixteenth triplets, 32nds, 32nd triplets or 64ths. With
 * grids given, each beat takes the given grid that lies closest to its onsets,
 * the first given on equal distance, the first plain one given for a beat
 * without onsets; sixteenths where no given grid fits the beat.
 */
class Quantizer {
public:
    /** Ticks within which every onset of a beat must lie on a finer grid to take it. */
    static constexpr std::int32_t FINE_TOLERANCE = 24;
    /** Ticks within which an onset lies on a grid point where it was written there. */
    static constexpr std::int32_t EXACT_TOLERANCE = 5;

    /** No grids: the grid of every beat is chosen from the onsets. */
    explicit Quantizer(std::vector<QuantizeGrid> grids = {});

    /** Every time signature after the first moves to the nearest beat of the meter before it. */
    void quantizeMeter(MeterMap& meter) const;
    /** Every key signature moves to the nearest beat of `meter`. */
    void quantizeKeys(KeyMap& keys, const MeterMap& meter) const;
    /**
     * Onsets and ends move to the nearest point of their beat's grid (the
     * earlier on equal distance), and the track's end with them. A note still
     * ends at least one grid point after its start and at the latest where
     * its key starts again; notes of one key that come to start together
     * become one note; a note never closed keeps its length 0. The notes of
     * the track's last chord end with the longest of them, and earlier notes
     * end at the latest where it begins, so that the track ends in one sound.
     * The list stays in start order; notes that come to start together form one chord.
     */
    void quantizeTrack(NoteTrack& track, const MeterMap& meter) const;
    /**
     * quantizeTrack for every track, except that in a bar where the finer
     * grids of written music would give more tuplet beats' worth than half of
     * BAR_TUPLET_MAX over all tracks, and more than the coarser grids, no beat
     * takes them: pmxab sets no more in a bar, and the notes held through
     * tuplet beats and the rests among them are written as tuplets of their
     * own, which may double the count.
     */
    void quantizeTracks(std::span<NoteTrack> tracks, const MeterMap& meter) const;

    /** The tuplets that pmxab sets in one bar over all staves. */
    static constexpr std::uint64_t BAR_TUPLET_MAX = 24;

private:
    std::vector<QuantizeGrid> grids_;

    // The tuplets of a bar's triplet beats, on the grids chosen and on the coarser ones.
    struct TupletCount {
        std::uint64_t finer = 0;
        std::uint64_t coarser = 0;
    };
    // Chooses the grids and moves the notes; or, with `tuplets`, only counts
    // the tuplets of every bar (by its start). Beats of the bars in
    // `coarseBars` (sorted starts) take no finer grid.
    void quantize(NoteTrack& track, const MeterMap& meter, std::span<const std::int64_t> coarseBars,
                  std::map<std::int64_t, TupletCount>* tuplets) const;
};

}  // namespace stavix
