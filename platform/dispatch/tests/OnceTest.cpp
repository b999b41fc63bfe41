/*
 * Races sixteen threads into one Once and checks that its block runs once and that no caller
 * returns before the block has finished.
 */
#include "platform/dispatch/Once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "platform/dispatch/Semaphore.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

TEST(OnceTest, RunsTheBlockOnceWhileConcurrentCallersWaitForIt) {
    constexpr int kThreads = 16;
    Once once;
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
    Semaphore release;
    std::latch calling(kThreads);
    // Not vector<bool>, whose packed bits would make writes by different threads to neighbouring
    // elements a data race.
    std::vector<char> sawFinished(kThreads, false);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            calling.count_down();
            once.call([&] {
                ++runs;
                release.wait(10s);  // hold the others inside call()
                finished = true;
            });
            sawFinished[t] = finished;
        });
    }
    // Every thread is now at or near call(), so the block is released only when there are callers
    // to hold back.
    calling.wait();
    release.signal();
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sawFinished, std::vector<char>(kThreads, true));
}

}  // namespace
}  // namespace orvo
