/*
 * Starts a real child process and checks what its heartbeat client sends and keeps up to date.
 * FakeMonitor listens under the monitor's service name and queues each event; the test takes them
 * in order with next(): first the keep-alive message, which carries the shared region, then the
 * disconnect. In between it reads the three words straight from the mapped region while the child
 * runs.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/dispatch/Heartbeat.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/ipc/Listener.h"
#include "platform/ipc/SharedRegion.h"
#include "platform/kernel/AbsoluteTime.h"
#include "stallwatchd/tests/ChildProcess.h"
#include "testing/support/DeviceSandbox.h"

namespace {

using orvo::Connection;

// The monitor's side played by the test: a listener under the monitor's name that keeps the
// first keep-alive it receives.
class FakeMonitor {
public:
    FakeMonitor() {
        auto listener = orvo::Listener::open(
            orvo::Heartbeat::kServiceName, [](std::function<void()> block) { block(); },
            [this](std::shared_ptr<Connection> connection) {
                // Blocks run inline on the thread that delivers them, so events reach the test
                // thread only through the locked queue.
                connection->resume([](std::function<void()> block) { block(); },
                                   [this](std::shared_ptr<Connection::Event> event) {
                                       orvo::MutexLock guard(mutex_);
                                       events_.push_back(event);
                                       ready_.notify_all();
                                   });
                // Locked only after resume() has returned, so that a handler running during that
                // call can take the mutex itself.
                orvo::MutexLock guard(mutex_);
                connections_.push_back(connection);
            });
        EXPECT_TRUE(listener);
        listener_ = std::move(listener.value());
    }
    // Returns the oldest queued event, or null if none arrives within five seconds. An event
    // queued before the call is returned without waiting.
    std::shared_ptr<Connection::Event> next() {
        orvo::MutexLock lock(mutex_);
        ready_.wait_for(lock.native(), std::chrono::seconds(5), [&]() ORVO_REQUIRES(mutex_) { return !events_.empty(); });
        if (events_.empty()) {
            return nullptr;
        }
        auto event = events_.front();
        events_.pop_front();
        return event;
    }

private:
    std::unique_ptr<orvo::Listener> listener_;
    orvo::Mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<Connection::Event>> events_ ORVO_GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<Connection>> connections_ ORVO_GUARDED_BY(mutex_);
};

TEST(HeartbeatClientTest, RunLoopKeepsItsThreeWordsAndMarksItsExit) {
    DeviceSandbox sandbox;
    FakeMonitor monitor;
    ChildProcess app(STALLWATCHD_TEST_APP, {"--exit-after", "600"}, sandbox.root().string());

    auto keepAlive = monitor.next();
    ASSERT_TRUE(keepAlive);
    ASSERT_EQ(keepAlive->kind, Connection::EventKind::message);
    auto& values = keepAlive->message.values;
    EXPECT_EQ(values["command"].asInteger(), 1);
    EXPECT_EQ(*values["name"].text(), "stallwatchd-test-app");  // the program's name
    EXPECT_LE(values["absTime"].unsignedValue().value_or(0), orvo::AbsoluteTime::now());
    auto region =
        orvo::SharedRegion::mapReadOnly(std::move(keepAlive->message.regions["shmem"]), 24);
    ASSERT_TRUE(region);
    EXPECT_EQ(region.value()->size(), 24u);
    // The words are written by another process; volatile makes the loop below read memory again on
    // each pass.
    const auto* words = static_cast<const volatile std::uint64_t*>(region.value()->address());

    // Idle between its timers: about to wait, with a recent turn.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (words[1] != 32 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(words[1], 32u);
    // Has to be read before the child exits, since the exit overwrites the word with all bits set
    // and the comparison with now() would fail.
    std::uint64_t turn = words[0];
    EXPECT_GT(turn, 0u);
    EXPECT_LE(turn, orvo::AbsoluteTime::now());
    EXPECT_GT(words[2], 0u);

    // Its exit: the last event is the disconnect, and word 0 has every bit set.
    auto end = monitor.next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, Connection::EventKind::invalid);
    // The mapping belongs to this process, so the word can still be read after the child has gone.
    // In HangTimerTest this same value keeps an exiting process from being taken for a hang.
    EXPECT_EQ(words[0], ~std::uint64_t{0});
}

}  // namespace
