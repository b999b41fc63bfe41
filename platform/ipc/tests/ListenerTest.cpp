/*
 * Exercises Listener and Connection over real sockets, with both ends in the test's own process
 * except where a forked child plays another user. Callbacks are not run where they arise: the
 * Inbox queues them and the test runs them one by one with runOne(), so each step can be checked
 * before the next. The fixture gives each test a device root of its own.
 */
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/ipc/Listener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>

#include "platform/core/DeviceRoot.h"
#include "platform/ipc/SharedRegion.h"
#include "testing/support/TemporaryFolder.h"

namespace {

using orvo::Connection;
using orvo::Listener;

// Runs handed-over blocks on the test's thread when it asks.
class Inbox {
public:
    // The block captures this, so the inbox must outlive whatever holds the executor; the tests
    // declare it before their listeners for that reason.
    Connection::Executor executor() {
        return [this](std::function<void()> block) {
            orvo::MutexLock guard(mutex_);
            blocks_.push_back(std::move(block));
            ready_.notify_all();
        };
    }
    // Waits up to five seconds for a block, so a callback that does not come fails the test
    // instead of hanging it. Returns false on that timeout, true once a block has run.
    bool runOne() {
        orvo::MutexLock lock(mutex_);
        if (!ready_.wait_for(lock.native(), std::chrono::seconds(5),
                             [&]() ORVO_REQUIRES(mutex_) { return !blocks_.empty(); })) {
            return false;
        }
        auto block = std::move(blocks_.front());
        blocks_.pop_front();
        // Unlocked before the call, since the block may itself hand work to this inbox, which
        // takes mutex_ again.
        lock.unlock();
        block();
        return true;
    }

private:
    orvo::Mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> blocks_;
};

class ListenerTest : public ::testing::Test {
protected:
    // root_ is built before this body and destroyed after the destructor's body, so the folder
    // exists for as long as the device root points to it.
    ListenerTest() { orvo::DeviceRoot::setForTesting(root_.path().string()); }
    ~ListenerTest() override { orvo::DeviceRoot::setForTesting(""); }
    orvo::testing::TemporaryFolder root_;
};

TEST_F(ListenerTest, PeersExchangeMessagesWithRegionsAndTheirCredentials) {
    Inbox inbox;
    std::shared_ptr<Connection> accepted;
    auto listener = Listener::open("com.tolvane.test", inbox.executor(),
                                   [&](std::shared_ptr<Connection> c) { accepted = c; });
    ASSERT_TRUE(listener);
    struct stat folder {};
    ASSERT_EQ(::stat(Listener::folderPath().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    auto client = Connection::connect("com.tolvane.test");
    ASSERT_TRUE(client);
    // connect() has succeeded by now, but the accept handler only sets accepted when this runs its
    // block.
    ASSERT_TRUE(inbox.runOne());
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->peerPid(), ::getpid());
    EXPECT_EQ(client.value()->peerUid(), ::geteuid());

    std::vector<std::shared_ptr<Connection::Event>> events;
    accepted->resume(inbox.executor(), [&](auto e) { events.push_back(e); });
    auto region = orvo::SharedRegion::create(24, "listener-test");
    static_cast<std::uint64_t*>(region.value()->address())[0] = 99;
    orvo::Message message;
    message.values["command"] = orvo::Value(1);
    // The message gets a duplicate descriptor, so the region keeps its own and stays mapped
    // whatever becomes of the message.
    message.regions["shmem"] = orvo::FileDescriptor(::dup(region.value()->descriptor().get()));
    ASSERT_TRUE(client.value()->send(message));
    ASSERT_TRUE(inbox.runOne());
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0]->kind, Connection::EventKind::message);
    // The descriptor is moved out of the event and mapped with the size used at creation; reading
    // 99 back shows that both mappings share the same memory.
    auto mapped =
        orvo::SharedRegion::mapReadOnly(std::move(events[0]->message.regions["shmem"]), 24);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(static_cast<const std::uint64_t*>(mapped.value()->address())[0], 99u);

    // The peer's going is the last event.
    client.value().reset();
    ASSERT_TRUE(inbox.runOne());
    EXPECT_EQ(events.back()->kind, Connection::EventKind::invalid);
}

TEST_F(ListenerTest, MissingServiceStaleSocketsAndOtherUsers) {
    auto missing = Connection::connect("com.tolvane.none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);

    // Declared outside the inner scope, so it outlives first and second. The scope ends the first
    // listener, which frees com.tolvane.test for the root-only part below.
    Inbox inbox;
    {
        auto first = Listener::open("com.tolvane.test", inbox.executor(), [](auto) {});
        ASSERT_TRUE(first);
        auto second = Listener::open("com.tolvane.test", inbox.executor(), [](auto) {});
        ASSERT_FALSE(second);  // a live listener keeps its name
        EXPECT_EQ(second.error().code, EADDRINUSE);
        // A socket file left by a listener that ended without removing it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        auto stale = Listener::folderPath() + "/com.tolvane.stale";
        // The copy stops one byte short of the array, and the zeroed struct supplies the
        // terminator.
        std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
        // bind() creates the socket file and close() leaves it behind with nobody listening, so
        // open() has to tell a leftover name from the live one refused above.
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        EXPECT_TRUE(Listener::open("com.tolvane.stale", inbox.executor(), [](auto) {}));
    }

    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's peer needs root to make";
    }
    auto listener = Listener::open("com.tolvane.test", inbox.executor(), [](auto) {});
    ASSERT_TRUE(listener);
    pid_t child = ::fork();
    if (child == 0) {
        // The child reports through its exit code: 0 connected, 1 refused with EACCES, 2 another
        // error, 3 could not change user. It leaves by _exit(), so that neither the fixture's
        // destructor nor the test runner's exit handlers run a second time in the copy.
        if (::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(3);
        }
        auto connection = Connection::connect("com.tolvane.test");
        ::_exit(connection ? 0 : (connection.error().code == EACCES ? 1 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 1);  // the private folder keeps the other user out
}

}  // namespace
