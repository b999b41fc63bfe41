/*
 * Exercises serial, global and main queues through async(), sync(), asyncAfter() and the identity
 * calls. Background blocks report back through semaphores or atomics, or are flushed by an empty
 * sync() on a serial queue. Main-queue blocks run only when the test thread calls
 * runMainUntilIdle() or runMainUntil(). The delayed tests use the virtual clock: Clock::advance()
 * makes a block due, and its queue must still run it.
 */
#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/tests/VirtualClockTest.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 10s;  // real bound for waiting on other threads

TEST(SerialQueueTest, RunsBlocksOneAtATimeInTheOrderEachProducerQueuedThem) {
    constexpr int kProducers = 8;
    constexpr int kBlocksEach = 200;
    auto queue = Queue::makeSerial("test.serial.order");
    std::vector<std::vector<int>> seen(kProducers);  // touched only by the queue's blocks
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kBlocksEach; ++i) {
                queue->async([&, p, i] {
                    // exchange() returns true if another block is between this line and the reset
                    // below. Once set, overlapped stays set, so one overlap among the 1600 blocks
                    // fails the test.
                    overlapped = overlapped || inside.exchange(true);
                    seen[p].push_back(i);
                    inside = false;
                });
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    // The producers have joined, so this empty block is queued last; when it returns, all 1600
    // blocks have run and seen can be read without a lock.
    queue->sync([] {});

    EXPECT_FALSE(overlapped);
    std::vector<int> expected(kBlocksEach);
    std::iota(expected.begin(), expected.end(), 0);
    for (const auto& blocks : seen) {
        EXPECT_EQ(blocks, expected);
    }
}

TEST(SerialQueueTest, RunsQueuedBlocksAfterTheLastOwnerLetsGo) {
    auto gate = std::make_shared<Semaphore>();
    auto done = std::make_shared<Semaphore>();
    {
        auto queue = Queue::makeSerial("test.serial.orphan");
        // Holds the queue at the gate, so the second block is still pending when the only handle
        // in this test goes out of scope.
        queue->async([gate] { gate->wait(); });
        queue->async([done] { done->signal(); });
    }
    gate->signal();
    EXPECT_TRUE(done->wait(kGenerous));
}

class GlobalQueueTest : public ::testing::TestWithParam<QualityOfService> {};

TEST_P(GlobalQueueTest, RunsBlocksConcurrently) {
    // Every block waits until all of them have started: only concurrent blocks get there.
    constexpr int kBlocks = 4;
    struct Gates {
        Semaphore started;
        Semaphore release;
    };
    // Shared with the blocks, which may still be returning from wait() when the test ends.
    auto gates = std::make_shared<Gates>();
    for (int i = 0; i < kBlocks; ++i) {
        Queue::global(GetParam())->async([gates] {
            gates->started.signal();
            gates->release.wait();
        });
    }
    bool allStarted = true;
    // Stops at the first timeout, so a failure costs one ten-second wait and not one for each
    // block.
    for (int i = 0; i < kBlocks && allStarted; ++i) {
        allStarted = gates->started.wait(kGenerous);
    }
    // Done even after a failure, otherwise the blocks would keep their pool threads waiting.
    for (int i = 0; i < kBlocks; ++i) {
        gates->release.signal();
    }
    EXPECT_TRUE(allStarted);
}

INSTANTIATE_TEST_SUITE_P(EveryQuality, GlobalQueueTest,
                         ::testing::Values(QualityOfService::userInitiated,
                                           QualityOfService::standard, QualityOfService::utility,
                                           QualityOfService::background));

TEST(QueueSyncTest, RunsTheBlockOnTheQueueBeforeReturning) {
    const std::vector<std::shared_ptr<Queue>> queues = {Queue::makeSerial("test.sync"),
                                                        Queue::global()};
    for (const auto& queue : queues) {
        SCOPED_TRACE(queue->label());
        bool ran = false;
        bool onQueue = false;
        queue->sync([&] {
            onQueue = queue->isCurrent();
            ran = true;
        });
        EXPECT_TRUE(ran);
        EXPECT_TRUE(onQueue);
    }
}

TEST(QueueSyncTest, SerialSyncRunsAfterTheBlocksQueuedBefore) {
    auto queue = Queue::makeSerial("test.sync.order");
    // Needs no lock: the serial queue runs one block at a time, and sync() returns only after the
    // last push.
    std::vector<int> order;
    queue->async([&] { order.push_back(1); });
    queue->async([&] { order.push_back(2); });
    queue->sync([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(QueueSyncTest, SyncOntoTheMainQueueRunsOnTheMainThread) {
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    std::thread background([&] {
        Queue::main()->sync([&] { ranOnMain = Queue::main()->isCurrent(); });
        returned = true;
    });
    // The background thread is blocked in sync() until the main queue runs its block, so this
    // thread has to run the main queue before it can join.
    EXPECT_TRUE(runMainUntil([&] { return returned.load(); }));
    background.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(QueueDeathTest, SyncOntoTheQueueRunningTheCallerIsAFault) {
    // The threadsafe style runs the statement in a freshly started test process, not in a plain
    // fork of one that may already have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto queue = Queue::makeSerial("test.self");
            queue->sync([&] { queue->sync([] {}); });
        },
        "sync onto 'test.self' from a thread running it would deadlock");
    // The test's own thread is the main thread, which counts as running the main queue even when
    // no block is executing.
    EXPECT_DEATH(Queue::main()->sync([] {}), "sync onto 'orvo.main' .* would deadlock");
}

TEST(QueueIdentityTest, TellsWhichQueueRunsTheCaller) {
    auto serial = Queue::makeSerial("test.identity");
    EXPECT_EQ(serial->label(), "test.identity");
    EXPECT_EQ(Queue::current(), Queue::main());
    EXPECT_TRUE(Queue::main()->isCurrent());
    EXPECT_FALSE(serial->isCurrent());

    std::shared_ptr<Queue> inSerial;
    // Starts with the opposite of the expected value, so the check below passes only if the block
    // assigned it.
    bool mainInSerial = true;
    serial->sync([&] {
        inSerial = Queue::current();
        mainInSerial = Queue::main()->isCurrent();
    });
    EXPECT_EQ(inSerial, serial);
    EXPECT_FALSE(mainInSerial);

    auto global = Queue::global(QualityOfService::utility);
    // Starts non-null, so the null check below proves that the block assigned it.
    std::shared_ptr<Queue> inGlobal = serial;
    bool globalIsCurrent = false;
    Semaphore done;
    global->async([&] {
        inGlobal = Queue::current();
        globalIsCurrent = global->isCurrent();
        done.signal();
    });
    ASSERT_TRUE(done.wait(kGenerous));
    // On a global queue current() gives null, although isCurrent() still recognises the queue.
    EXPECT_EQ(inGlobal, nullptr);
    EXPECT_TRUE(globalIsCurrent);
}

TEST(MainQueueTest, RunUntilIdleRunsBlocksQueuedWhileItRunsInOrder) {
    auto main = Queue::main();
    std::vector<int> order;
    // Each nested block goes behind those already queued: 1 queues 3 behind 2, then 2 queues 4
    // behind 3, then 3 queues 5 behind 4.
    main->async([&] {
        order.push_back(1);
        main->async([&] {
            order.push_back(3);
            main->async([&] { order.push_back(5); });
        });
    });
    main->async([&] {
        order.push_back(2);
        main->async([&] { order.push_back(4); });
    });
    // async() only queues, even when called on the main thread.
    EXPECT_TRUE(order.empty());
    runMainUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(MainQueueTest, RunUntilWaitsForBlocksQueuedByOtherThreads) {
    bool delivered = false;
    Queue::global()->async([&] { Queue::main()->async([&] { delivered = true; }); });
    EXPECT_TRUE(runMainUntil([&] { return delivered; }));
    // This condition can never hold, so the call shows that runMainUntil() gives up at its limit.
    EXPECT_FALSE(runMainUntil([] { return false; }, 10ms));
}

using QueueAfterTest = testing::VirtualClockTest;

TEST_F(QueueAfterTest, MainQueueBlocksBecomeDueOnlyWhenTheClockPassesThem) {
    auto main = Queue::main();
    std::vector<std::string> ran;
    // Scheduled from latest to earliest, so the expected order can come only from the deadlines,
    // not from the order of the calls.
    main->asyncAfter(2s, [&] { ran.push_back("late"); });
    main->asyncAfter(1s, [&] { ran.push_back("early"); });
    main->asyncAfter(0s, [&] { ran.push_back("now"); });
    runMainUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));

    // Time 1.5 s is past the 1 s deadline but short of 2 s. The next 500 ms land exactly on 2 s,
    // and a deadline equal to the current time counts as due.
    Clock::advance(1500ms);
    runMainUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early"}));

    Clock::advance(500ms);
    runMainUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early", "late"}));
}

TEST_F(QueueAfterTest, SerialQueueBlockRunsOnItsQueueOnceDue) {
    auto queue = Queue::makeSerial("test.after");
    std::atomic<bool> ran{false};
    std::atomic<bool> onQueue{false};
    queue->asyncAfter(1s, [&] {
        onQueue = queue->isCurrent();
        // Set last, because the test reads onQueue as soon as it sees this flag.
        ran = true;
    });
    // Flushes the serial queue: had the delayed block been queued already, it would have run
    // before this returns.
    queue->sync([] {});
    EXPECT_FALSE(ran);

    Clock::advance(1s);
    // advance() has queued the block by the time it returns, but another thread runs it, so the
    // result has to be waited for.
    EXPECT_TRUE(runMainUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onQueue);
}

}  // namespace
}  // namespace orvo
