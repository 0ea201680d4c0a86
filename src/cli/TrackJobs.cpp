/*
 * Shares out track jobs through an atomic counter, from which each worker draws the next position
 * in a precomputed schedule until none is left. A second atomic holds the lowest failing track, so
 * that workers skip the tracks after it. Outcomes are stored by track, whichever thread finishes
 * first.
 */
#include "cli/TrackJobs.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

namespace stavix {

std::size_t TrackJobs::threadsFor(std::size_t count) const {
    // hardware_concurrency may return 0 when the number is unknown. With 8 wanted and 3 tracks the
    // result is 3; with no track it is still 1.
    std::size_t wanted = jobs_ > 0 ? static_cast<std::size_t>(jobs_) : std::thread::hardware_concurrency();
    if (wanted == 0) wanted = 1;
    return std::max<std::size_t>(std::min(wanted, count), 1);
}

std::vector<std::size_t> TrackJobs::startOrder(std::size_t count, std::size_t threads,
                                               const std::function<std::int64_t(std::size_t)>& size) {
    std::vector<std::size_t> order(count);
    for (std::size_t k = 0; k < count; ++k) order[k] = k;
    // On one thread in order, so that nothing runs after a failure.
    if (threads <= 1) return order;
    std::vector<std::int64_t> sizes(count);
    for (std::size_t k = 0; k < count; ++k) sizes[k] = size(k);
    // Sizes 5, 9, 9 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

std::vector<TrackJobs::Outcome> TrackJobs::runInOrder(const std::vector<std::size_t>& schedule, std::size_t threads,
                                                      const std::function<Status(std::size_t)>& work) {
    const std::size_t count = schedule.size();
    std::vector<Outcome> outcomes(count);
    std::atomic<std::size_t> next{0};
    // The value count, which no track has as its index, means no failure yet.
    std::atomic<std::size_t> firstFailed{count};
    auto worker = [&] {
        for (std::size_t n = next.fetch_add(1); n < count; n = next.fetch_add(1)) {
            const std::size_t k = schedule[n];
            // Passed over rather than ended here, since a schedule sorted by size may still hold
            // an earlier track.
            if (k > firstFailed.load()) continue;
            Outcome& outcome = outcomes[k];
            try {
                outcome.status = work(k);
            } catch (const std::bad_alloc&) {
                outcome.outOfMemory = true;
            }
            if (outcome.failed()) {
                std::size_t seen = firstFailed.load();
                // Keeps the minimum: a failed exchange reloads seen, so if tracks 5 and 2 both
                // fail, 2 remains in either order.
                while (k < seen && !firstFailed.compare_exchange_weak(seen, k)) {
                }
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked: those there are take the rest
        }
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
    return outcomes;
}

}  // namespace stavix
