#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stavix {

/**
 * Forced beams over neighbouring tuplets of a crowded bar. PMX sets and plays
 * wrong notes (or stops) where one voice's bar holds ten beams or more, and
 * every tuplet is set apart with a beam of its own, unbeamed ones included;
 * tuplets under one forced beam count as one, of whatever kind and value.
 */
class TupletBeams {
public:
    /**
     * Where the PMX note text of one voice's measure comes to ten beams (its
     * tuplets and its groups of beamed plain notes), puts neighbouring
     * tuplets under forced beams "[ ... ]", within a half note first and
     * wider where that is not enough. `inserted` gets the offsets of the old
     * text before which two characters went in, in order; false (and the
     * text as it was) where nothing is joined or a token is not understood.
     */
    static bool join(std::string& text, std::vector<std::uint32_t>& inserted);

    /** The most beams of one voice in one bar that PMX takes. */
    static constexpr std::int32_t MAX_BEAMS = 9;
    /** The most notes and rests under one beam. */
    static constexpr std::int32_t MAX_BEAM_NOTES = 24;
};

}  // namespace stavix
