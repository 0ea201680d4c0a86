#pragma once

// Generated pieces for the benchmarks: format-1 files of a given number of
// tracks and measures, the same for the same seed.

#include <cstdint>
#include <string>

namespace stavix::bench {

struct WorkloadShape {
    int tracks = 4;      // tracks with notes, besides the conductor track
    int measures = 100;  // measures of 4/4 or their like
    std::uint32_t seed = 1;
};

/** Writes the piece to `path`: meters 4/4, 3/4, 6/8, 5/8 with changes (some inside a measure), a
 *  pickup, chords, legato overlaps, held notes and triplets. */
void writeWorkload(const WorkloadShape& shape, const std::string& path);

}  // namespace stavix::bench
