/*
 * Exercises the local socket messages between an agent and its sessions. The channel test goes
 * through a listening socket and shows that either end turns away a peer whose user id is not the
 * expected one. The connection tests skip the listener and use a connected socket pair: the agent
 * posts at one end while the test reads at the other, checking order and what happens when nobody
 * reads.
 */
#include "platform/net/detail/MessageChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/net/detail/AgentConnection.h"
#include "testing/support/TemporaryFolder.h"

namespace orvo::net::detail {
namespace {

// A listener at `path` and the server end of each accepted connection.
struct Listener {
    // Holds the listening descriptor, which may be negative on failure, so the test checks it
    // before use.
    explicit Listener(const std::string& path) : fd(MessageChannel::listen(path)) {}
    ~Listener() { ::close(fd); }
    int fd;
};

TEST(MessageChannelTest, BothEndsRefuseAPeerOfAnotherUser) {
    testing::TemporaryFolder folder;
    // Longer than a socket address holds: reached through the folder.
    const auto deep = folder.path() / std::string(120, 'd');
    std::filesystem::create_directories(deep);
    for (const auto& path : {folder.path() / "agent.sock", deep / "agent.sock"}) {
        SCOPED_TRACE(path.string());
        Listener listener(path.string());
        ASSERT_GE(listener.fd, 0);
        EXPECT_TRUE(std::filesystem::is_socket(path));

        const uid_t me = ::getuid();
        // No peer here runs as me + 1, so the check fails although the socket itself accepts the
        // connection.
        EXPECT_EQ(MessageChannel::connect(path.string(), me + 1), nullptr);
        // The refused attempt still waits in the listener's queue. It must be taken out first, or
        // the next accept would return it instead of the new client.
        EXPECT_NE(MessageChannel::accept(listener.fd, me), nullptr)
            << "the client's end of the refused connection was of this user";
        auto client = MessageChannel::connect(path.string(), me);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(MessageChannel::accept(listener.fd, me + 1), nullptr);
        EXPECT_EQ(client->receive(), std::nullopt) << "the agent closed the refused peer";

        auto accepted = MessageChannel::connect(path.string(), me);
        auto server = MessageChannel::accept(listener.fd, me);
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(accepted->send(Dictionary{{"op", "hello"}}));
        EXPECT_EQ(server->receive(), (Dictionary{{"op", "hello"}}));
    }
    EXPECT_EQ(MessageChannel::connect((folder.path() / "missing.sock").string(), ::getuid()),
              nullptr);
}

TEST(AgentConnectionTest, ASessionThatStopsReadingIsLetGoWithoutBlockingTheAgent) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    auto session = std::make_unique<MessageChannel>(ends[1]);
    AgentConnection agent(std::make_shared<MessageChannel>(ends[0]));

    // Far more than the socket buffers hold: a blocking send would never return.
    const Dictionary progress{{"event", "progress"}, {"padding", std::string(1024, 'p')}};
    // Nothing is read during this loop, so the posts have to return on their own even when twice
    // the queue limit is offered.
    for (std::size_t i = 0; i < 2 * AgentConnection::kMaxQueued; ++i) {
        agent.post(progress);
    }
    std::size_t received = 0;
    // The agent is still in scope, so this loop can end only if the connection was given up;
    // messages already delivered are read first.
    while (session->receive()) {
        ++received;
    }
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, 2 * AgentConnection::kMaxQueued) << "the session was disconnected";
}

TEST(AgentConnectionTest, MessagesArriveInTheOrderPosted) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // Declared outside the block so that it outlives the agent and can see the end of the stream
    // after the agent is destroyed.
    MessageChannel session(ends[1]);
    {
        AgentConnection agent(std::make_shared<MessageChannel>(ends[0]));
        for (int i = 0; i < 100; ++i) {
            agent.post(Dictionary{{"n", i}});
        }
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(session.receive(), (Dictionary{{"n", i}}));
        }
    }
    EXPECT_EQ(session.receive(), std::nullopt);
}

}  // namespace
}  // namespace orvo::net::detail
