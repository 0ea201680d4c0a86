#pragma once

// Generated pieces of exact tuplets: triplets and quintuplets of every value,
// with rests inside and around them, chords, and notes tied over the bar
// line, on one or two tracks. Every piece is a format-1 file at division 480
// with a conductor track, made from its seed alone.

#include <cstdint>

#include "support/SmfBuilder.h"

namespace stavix::test {

/** The piece of one seed. */
SmfBuilder tupletPiece(std::uint32_t seed);

}  // namespace stavix::test
