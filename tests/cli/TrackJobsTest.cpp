/*
 * These tests pin down how work on tracks is shared among threads: how many threads are used, in
 * what order tracks start, and what run reports for them. The run tests pass a size function,
 * which steers the start order, and a work function that returns a status or throws. Outcomes are
 * looked up by track number, whatever order the work was done in.
 */
#include "cli/TrackJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

namespace stavix {
namespace {

TEST(TrackJobs, ThreadsAsAskedButNeverMoreThanTheTracks) {
    // hardware_concurrency may return 0 when the count is unknown, and one thread is expected
    // then. Zero or negative jobs ask for this number; the 1000 tracks in those cases keep the
    // track count from being the limit.
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    struct Case {
        std::int32_t jobs;
        std::size_t tracks;
        std::size_t threads;
    } cases[] = {
        {1, 5, 1}, {3, 2, 2}, {3, 3, 3}, {4, 0, 1}, {16, 16, 16}, {16, 40, 16},
        {0, 1, 1}, {0, 1000, cores}, {-2, 1000, cores},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackJobs(c.jobs).threadsFor(c.tracks), c.threads) << c.jobs << " jobs, " << c.tracks << " tracks";
}

// The largest start first, equal sizes in track order; one thread keeps the track order.
TEST(TrackJobs, LargestTracksStartFirstOnSeveralThreads) {
    const std::vector<std::int64_t> sizes = {3, 9, 3, 9, 1, 12};
    const auto size = [&](std::size_t k) { return sizes[k]; };
    // Size 12 is track 5, the two 9s are tracks 1 and 3, the two 3s tracks 0 and 2, and the 1 is
    // track 4.
    EXPECT_EQ(TrackJobs::startOrder(sizes.size(), 2, size), (std::vector<std::size_t>{5, 1, 3, 0, 2, 4}));
    EXPECT_EQ(TrackJobs::startOrder(sizes.size(), 1, size), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(TrackJobs::startOrder(0, 4, size).empty());
}

TEST(TrackJobs, EveryTrackIsWorkedOnceAndReportedByTrack) {
    for (const std::int32_t jobs : {1, 3, 64}) {
        constexpr std::size_t COUNT = 200;
        // Several threads may count at the same time, so the counters are atomic.
        std::vector<std::atomic<int>> runs(COUNT);
        const std::vector<TrackJobs::Outcome> outcomes = TrackJobs(jobs).run(
            COUNT, [](std::size_t k) { return static_cast<std::int64_t>(k % 7); },
            [&](std::size_t k) {
                ++runs[k];
                return NO_ERROR;
            });
        ASSERT_EQ(outcomes.size(), COUNT) << jobs;
        for (std::size_t k = 0; k < COUNT; ++k) {
            EXPECT_EQ(runs[k].load(), 1) << jobs << " jobs, track " << k;
            EXPECT_FALSE(outcomes[k].failed()) << jobs << " jobs, track " << k;
        }
    }
}

// Track 4 fails: every track before it is worked whatever the threads; on one
// thread no track after it starts, and its status is the one reported.
TEST(TrackJobs, TheFirstFailingTrackInOrderStopsTheRun) {
    for (const std::int32_t jobs : {1, 2, 8}) {
        constexpr std::size_t COUNT = 12;
        std::vector<std::atomic<int>> runs(COUNT);
        // The size grows with the track number, so on several threads track 11 starts first and
        // track 9 can fail before track 4 has begun. That failure must not keep tracks 0 to 4 from
        // being worked.
        const std::vector<TrackJobs::Outcome> outcomes = TrackJobs(jobs).run(
            COUNT, [](std::size_t k) { return static_cast<std::int64_t>(k); },
            [&](std::size_t k) {
                ++runs[k];
                return k == 4 || k == 9 ? NOTEQUEUE_FULL : NO_ERROR;
            });
        for (std::size_t k = 0; k <= 4; ++k) EXPECT_EQ(runs[k].load(), 1) << jobs << " jobs, track " << k;
        EXPECT_EQ(outcomes[4].status, NOTEQUEUE_FULL) << jobs;
        for (std::size_t k = 0; k < 4; ++k) EXPECT_FALSE(outcomes[k].failed()) << jobs << " jobs, track " << k;
        // On several threads some later tracks start before track 4 does, so their counts are
        // checked for one thread alone.
        if (jobs == 1) {
            for (std::size_t k = 5; k < COUNT; ++k) EXPECT_EQ(runs[k].load(), 0) << "track " << k;
        }
    }
}

TEST(TrackJobs, MemoryThatCannotBeHadFailsItsTrack) {
    for (const std::int32_t jobs : {1, 4}) {
        const std::vector<TrackJobs::Outcome> outcomes = TrackJobs(jobs).run(
            4, [](std::size_t) { return std::int64_t{1}; },
            [](std::size_t k) -> Status {
                // An exception that left a worker thread would end the program, so run has to
                // catch this one and keep it in the track's outcome.
                if (k == 2) throw std::bad_alloc();
                return NO_ERROR;
            });
        EXPECT_TRUE(outcomes[2].outOfMemory) << jobs;
        // The status stays NO_ERROR, so a caller looking at it alone would miss the failure;
        // failed() covers both kinds.
        EXPECT_EQ(outcomes[2].status, NO_ERROR) << jobs;
        EXPECT_TRUE(outcomes[2].failed()) << jobs;
        EXPECT_FALSE(outcomes[1].failed()) << jobs;
    }
}

}  // namespace
}  // namespace stavix
