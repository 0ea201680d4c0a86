#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Status.h"

namespace stavix {

/**
 * Runs one job per track on several threads (the calling one among them):
 * the tracks' work reads only what is shared and writes only its own track,
 * so the tracks are worked side by side and their outcomes reported in order.
 *
 * The jobs start largest first, so that when there are more tracks than
 * threads the last to start are short ones; on one thread they run in order
 * of the tracks. The run stops at the first failing job in order of the
 * tracks: a job after one that failed is not started (those already started
 * finish). Memory that cannot be had fails the job it was asked for.
 */
class TrackJobs {
public:
    /** What became of one track's job. */
    struct Outcome {
        Status status = NO_ERROR;
        bool outOfMemory = false;  // an allocation failed: the run ends with 255 before this track's line

        [[nodiscard]] bool failed() const { return status != NO_ERROR || outOfMemory; }
    };

    /** `jobs` threads at most; 0 (or less): one per core. */
    explicit TrackJobs(std::int32_t jobs) : jobs_(jobs) {}

    /** The threads that work `count` tracks: as asked, else one per core; never more than the tracks, at least one. */
    [[nodiscard]] std::size_t threadsFor(std::size_t count) const;

    /**
     * Runs `work(k)` for every track k from 0 to `count` − 1, the tracks with
     * the largest `size(k)` first (the order of k among equal sizes), and
     * returns their outcomes by k. A track not started has the outcome NO_ERROR.
     */
    template <typename Size, typename Work>
    [[nodiscard]] std::vector<Outcome> run(std::size_t count, Size size, Work work) const {
        const std::size_t threads = threadsFor(count);
        return runInOrder(startOrder(count, threads, size), threads, work);
    }

    /** The order in which the jobs start on `threads` threads. */
    [[nodiscard]] static std::vector<std::size_t> startOrder(std::size_t count, std::size_t threads,
                                                             const std::function<std::int64_t(std::size_t)>& size);

private:
    std::int32_t jobs_;

    [[nodiscard]] static std::vector<Outcome> runInOrder(const std::vector<std::size_t>& schedule, std::size_t threads,
                                                         const std::function<Status(std::size_t)>& work);
};

}  // namespace stavix
