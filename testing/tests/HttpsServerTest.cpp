#include "testing/servers/HttpsServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "testing/servers/TestCertificateAuthority.h"

namespace orvo::testing {
namespace {

using namespace std::chrono_literals;

// A server whose idle kept-alive connections would stay open for a minute, with one route.
class HttpsServerTest : public ::testing::Test {
protected:
    HttpsServerTest() {
        server_.setKeepAliveTimeout(60s);
        server_.route("GET", "/ping", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("pong", "text/plain");
        });
        port_ = server_.start();
    }

    // A client that keeps its connection open between requests.
    std::unique_ptr<httplib::SSLClient> client() const {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
        client->enable_server_certificate_verification(false);
        client->set_keep_alive(true);
        client->set_read_timeout(90, 0);
        return client;
    }

    // stop() on another thread; true when it returned within the limit, far below the minute
    // that waiting for the idle connection would take.
    bool stopsWithin(std::chrono::seconds limit) {
        stopping_ = std::async(std::launch::async, [this] { server_.stop(); });
        return stopping_.wait_for(limit) == std::future_status::ready;
    }

    TestCertificateAuthority authority_ = TestCertificateAuthority::make();
    HttpsServer server_{authority_, {"server.test"}};
    std::uint16_t port_ = 0;
    std::future<void> stopping_;
};

TEST_F(HttpsServerTest, StopClosesAnIdleKeptAliveConnectionAtOnce) {
    const auto kept = client();
    const auto answer = kept->Get("/ping");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "pong");

    EXPECT_TRUE(stopsWithin(20s));
    EXPECT_FALSE(kept->Get("/ping"));  // the server is gone
}

TEST_F(HttpsServerTest, StopLetsARequestBeingAnsweredFinish) {
    server_.failNext("/ping", 1, ServerFault::delayedBy(60s));
    const auto busy = client();
    auto answer = std::async(std::launch::async, [&] { return busy->Get("/ping"); });
    ASSERT_TRUE(server_.waitForRequests("/ping", 1, 20s));

    EXPECT_TRUE(stopsWithin(20s));  // the delay is cut short
    const auto result = answer.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "pong");
}

}  // namespace
}  // namespace orvo::testing
