/*
 * Exercises named notifications end to end: registering handlers, posting from this process and
 * from a forked one, and the socket files that registrations leave in the notification folder. The
 * fixture points the device root at a temporary folder, so the sockets a test counts come from
 * that test alone. Handlers run from the main run loop, so a test posts first, then runs the loop,
 * and only then looks at what its handlers recorded.
 */
#include "platform/notify/NamedNotification.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/dispatch/RunLoop.h"
#include "testing/support/TemporaryFolder.h"

namespace {

using orvo::NamedNotification;

class NamedNotificationTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so root_ already has its path here.
    NamedNotificationTest() { orvo::DeviceRoot::setForTesting(root_.path().string()); }
    // The body runs while root_ is still alive, so the device root is changed before the folder
    // object goes away.
    ~NamedNotificationTest() override { orvo::DeviceRoot::setForTesting(""); }

    // A folder that cannot be listed counts as holding no sockets, because valueOr() supplies an
    // empty vector.
    std::vector<std::string> sockets() {
        std::vector<std::string> names;
        for (const auto& name : orvo::Files::list(NamedNotification::folderPath())
                                    .valueOr(std::vector<std::string>{})) {
            if (name.ends_with(".sock")) {
                names.push_back(name);
            }
        }
        return names;
    }

    orvo::testing::TemporaryFolder root_;
};

TEST_F(NamedNotificationTest, PostFromAnotherProcessDeliversTheStateOnTheQueue) {
    std::vector<std::uint64_t> received;
    std::vector<std::uint64_t> other;
    auto first = NamedNotification::registerOn("com.tolvane.test.changed", nullptr,
                                               [&](std::uint64_t s) { received.push_back(s); });
    auto second = NamedNotification::registerOn("com.tolvane.test.other", nullptr,
                                                [&](std::uint64_t s) { other.push_back(s); });
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);

    // The child inherits the device root set by the fixture, so both processes use the same
    // folder. It reports through its exit status, because a failed expectation in the child would
    // not reach the parent's test result.
    pid_t child = ::fork();
    if (child == 0) {
        bool ok =
            NamedNotification::setState("com.tolvane.test.changed", 0x1122334455667788ULL).ok() &&
            NamedNotification::post("com.tolvane.test.changed").ok();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(orvo::runMainUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::uint64_t>{0x1122334455667788ULL});
    EXPECT_EQ(*NamedNotification::state("com.tolvane.test.changed"), 0x1122334455667788ULL);
    EXPECT_EQ(*NamedNotification::state("com.tolvane.test.never"), 0u);
    // The loop is drained first, so a delivery wrongly routed to the other name would have shown
    // up by now.
    orvo::runMainUntilIdle();
    EXPECT_TRUE(other.empty());

    struct stat folder {};
    ASSERT_EQ(::stat(NamedNotification::folderPath().c_str(), &folder), 0);
    // The mask drops the file type bits; what is left must grant access to the owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(NamedNotificationTest, AnEndedRegistrationGetsNothingAndLeavesNoSocket) {
    int calls = 0;
    auto registration =
        NamedNotification::registerOn("n", nullptr, [&](std::uint64_t) { ++calls; });
    ASSERT_TRUE(registration);
    ASSERT_TRUE(NamedNotification::post("n"));
    registration.value().reset();  // a delivery may already be queued: it is skipped
    // The loop runs for the first time after the reset, so calls stays 0 only if a pending
    // delivery is dropped.
    orvo::runMainUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(sockets().empty());
}

TEST_F(NamedNotificationTest, ForgedDatagramsAndStaleSocketsAreHandled) {
    int calls = 0;
    auto registration =
        NamedNotification::registerOn("real", nullptr, [&](std::uint64_t) { ++calls; });
    ASSERT_TRUE(registration);
    ASSERT_EQ(sockets().size(), 1u);

    // Datagrams that name another notification or are too short reach the socket but no handler.
    auto path = NamedNotification::folderPath() + "/" + sockets().front();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short of its end, so sun_path stays
    // terminated even if the path is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int sender = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    // The first datagram is 8 zero bytes and "fake", 12 bytes in all; the second has 3 bytes,
    // fewer than that 8-byte prefix. Both are built with explicit lengths, since a plain literal
    // would end at its first zero byte.
    for (std::string bytes : {std::string(8, '\0') + "fake", std::string(3, '\0')}) {
        ASSERT_GE(::sendto(sender, bytes.data(), bytes.size(), 0,
                           reinterpret_cast<sockaddr*>(&address), sizeof address),
                  0);
    }
    ::close(sender);

    // A socket file whose process has gone is removed by the next post.
    auto stale =
        NamedNotification::folderPath() + "/" + sockets().front().substr(0, 17) + "999999-0.sock";
    // The stale path keeps the first 17 characters of the live socket's name and changes only the
    // tail, so the two files sit side by side with the same prefix.
    int leftover = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un staleAddress{};
    staleAddress.sun_family = AF_UNIX;
    std::strncpy(staleAddress.sun_path, stale.c_str(), sizeof staleAddress.sun_path - 1);
    ASSERT_EQ(::bind(leftover, reinterpret_cast<sockaddr*>(&staleAddress), sizeof staleAddress), 0);
    ::close(leftover);
    // Closing a bound Unix socket does not delete its file, so the leftover is counted next to the
    // live one.
    ASSERT_EQ(sockets().size(), 2u);

    ASSERT_TRUE(NamedNotification::post("real"));
    ASSERT_TRUE(orvo::runMainUntil([&] { return calls == 1; }));
    orvo::runMainUntilIdle();
    // The forged datagrams were sent before the real post, so a handler that accepted them would
    // have pushed the count past 1 once the loop is idle.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sockets().size(), 1u);
}

TEST_F(NamedNotificationTest, RefusesBadNames) {
    // The last name needs its length of 3 spelled out; without it the string would end at the zero
    // byte and become the plain name "a".
    for (std::string name : {std::string(), std::string(NamedNotification::kMaxNameLength + 1, 'n'),
                             std::string("a\0b", 3)}) {
        EXPECT_FALSE(NamedNotification::post(name));
        EXPECT_FALSE(NamedNotification::setState(name, 1));
        EXPECT_FALSE(NamedNotification::registerOn(name, nullptr, [](std::uint64_t) {}));
    }
}

}  // namespace
