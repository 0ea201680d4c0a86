#pragma once

// Real-world-shaped pieces made from code: the inputs of the typesetter
// suite and of the bundled examples. Every piece is a format-1 file at
// division 480 with a conductor track.

#include <string>
#include <vector>

#include "support/SmfBuilder.h"

namespace stavix::test {

/** A measure range to convert on its own (both 0: the whole piece). */
struct MeasureRange {
    int start = 0;
    int end = 0;
};

struct Piece {
    std::string name;   // file stem, short enough for pmxab's file names
    std::string title;  // what the piece shows
    SmfBuilder smf{480};
    std::string lyrics;  // a lyrics file for M-Tx, or empty
    std::vector<MeasureRange> ranges{MeasureRange{}};
    bool exampleMtx = false;  // as a bundled example: also converted to M-Tx
    std::vector<std::string> exampleOptions;  // as a bundled example: the options of its conversions
};

/** Every piece of the suite, in a fixed order. */
std::vector<Piece> integrationPieces();

/** One piece by name; an empty name when there is none of that name. */
Piece integrationPiece(const std::string& name);

/** The bundled examples of examples/, in a fixed order. */
std::vector<Piece> examplePieces();

}  // namespace stavix::test
