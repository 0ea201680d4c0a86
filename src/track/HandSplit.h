#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "track/NoteTrack.h"

namespace stavix {

/**
 * A keyboard track written on two staves: whether its notes call for both
 * clefs, and which hand takes each note.
 *
 * The hands are divided as a pianist reads them, by a split point that moves
 * with the music: at every onset the notes at or above the point go to the
 * right hand, those below to the left. The point is chosen over the whole
 * track at once (the cheapest path through every onset): a hand that must
 * reach far below or above its usual range costs, a hand that must span more
 * than a tenth in one chord costs, and moving the point costs by the
 * semitone, so that a line dipping across middle C for a note or two stays on
 * its staff and no note alternates between the staves.
 */
class HandSplit {
public:
    /** The lowest and highest split points: notes from the split point up go to the right hand. */
    static constexpr std::int32_t LOWEST_SPLIT = 36;
    static constexpr std::int32_t HIGHEST_SPLIT = 84;

    /**
     * For each note of `notes` (in start order), true where the left hand
     * takes it.
     */
    [[nodiscard]] static std::vector<bool> leftHand(std::span<const NoteEvent> notes);

    /**
     * Whether the track is better written on two staves: its notes lie on
     * both sides of middle C with no single clef holding them, a tenth of
     * them sounding together with notes on the other side, and each hand
     * gets a real share of them. A track of a marked pair, a track named as
     * one hand, and a guitar or other arpeggio track keep their staff.
     */
    [[nodiscard]] static bool wanted(const NoteTrack& track);

    /** The notes of each hand, in start order. */
    struct Hands {
        std::vector<NoteEvent> right;
        std::vector<NoteEvent> left;
    };
    /** The track's notes divided between the hands where it is `wanted` on two staves, else none. */
    [[nodiscard]] static std::optional<Hands> hands(const NoteTrack& track);

    /**
     * Every track that is `wanted` becomes two: the right hand in its place
     * (named as the track, its staff braced with the next) and the left hand
     * right after it. Returns how many tracks were split.
     */
    static std::int32_t splitTracks(std::vector<NoteTrack>& tracks, const std::vector<bool>& oneStaff = {},
                                    std::vector<std::size_t>* from = nullptr);
};

}  // namespace stavix
