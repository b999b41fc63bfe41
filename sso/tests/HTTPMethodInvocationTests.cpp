/*
 * Sends real POST requests through the invocation to a local HTTPS server and checks what its
 * delegate hears, in which order and on which thread. The fixture points a host name at the
 * server, and the recorder serves as the delegate. A test schedules the invocation on a run loop
 * and mode, invokes it, then runs the main loop until an outcome is recorded; callbacks are
 * delivered only while that loop runs in that mode. A missing URL is the exception and fails
 * inside the invoke call. The last tests cover the blocking form and property list bodies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/PropertyList.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlError.h"
#include "sso/core/HXFHTTPMethodInvocation.h"
#include "sso/tests/SsoSandbox.h"
#include "testing/servers/HttpsServer.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/ResultMatchers.h"

namespace {

using orvo::testing::HttpsServer;
using orvo::testing::IsOk;
using orvo::testing::LocalNetwork;
using orvo::testing::ServerFault;

constexpr const char* kHost = "sso.invocation.test";
// A mode of its own, so running the main loop in the default mode does not serve it.
constexpr const char* kMode = "com.example.invocation-mode";

// Records what the invocation reports, with the thread of each call.
class Recorder : public HXFHTTPMethodInvocationDelegate {
public:
    std::optional<orvo::net::UrlCredential> httpMethodInvocationCredentialForProtectionSpace(
        HXFHTTPMethodInvocation&, const orvo::net::ProtectionSpace& space) override {
        events.push_back("trust " + space.host);
        threads.push_back(std::this_thread::get_id());
        if (!space.serverTrust) {
            return std::nullopt;
        }
        return orvo::net::UrlCredential{*space.serverTrust};
    }
    void httpMethodInvocationDidFinishWithResult(HXFHTTPMethodInvocation&,
                                                 const std::optional<orvo::Data>& body) override {
        // A missing body is written as "(none)", while an empty one would give "finish " with
        // nothing after it, so the two can be told apart.
        events.push_back(body ? "finish " + std::string(body->begin(), body->end())
                              : "finish (none)");
        threads.push_back(std::this_thread::get_id());
    }
    void httpMethodInvocationDidFailWithError(HXFHTTPMethodInvocation&,
                                              const orvo::Error& error) override {
        events.push_back("fail " + std::to_string(error.code));
        errors.push_back(error);
        threads.push_back(std::this_thread::get_id());
    }

    // Only the last entry counts: after a "trust" entry alone the exchange is still under way and
    // the loop has to go on.
    bool ended() const {
        return !events.empty() &&
               (events.back().starts_with("finish") || events.back().starts_with("fail"));
    }

    // Events and threads grow together, one entry for each callback, while errors grows only on
    // failure. There is no lock, so callbacks have to come on the thread that runs the test.
    std::vector<std::string> events;
    std::vector<orvo::Error> errors;
    std::vector<std::thread::id> threads;
};

class HTTPMethodInvocationTest : public ::testing::Test {
protected:
    HTTPMethodInvocationTest() {
        server_.route("POST", "/ok", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content("echo:" + request.body, "text/plain");
        });
        server_.route("POST", "/empty", [](const httplib::Request&, httplib::Response& reply) {
            reply.status = 200;
        });
        server_.route("POST", "/status/(\\d+)",
                      [](const httplib::Request& request, httplib::Response& reply) {
                          // The digits from the path become the status, so "/status/404" answers
                          // 404. HTTP allows no body with a 204, hence the exception below.
                          reply.status = std::stoi(request.matches[1]);
                          if (reply.status != 204) {
                              reply.set_content("error page", "text/plain");
                          }
                      });
        // The server is started after its routes are set, and its start supplies the port that the
        // host name is mapped to.
        network_.route({{kHost, server_.start()}});
    }

    // The recorder is handed over at this call, so a test that replaces recorder_ has to do it
    // first.
    std::shared_ptr<HXFHTTPMethodInvocation> make(const std::string& url, double timeout = 10) {
        auto method = HXFHTTPMethod::methodWithName(
            "POST", HXFHeaderFields{{"Content-Type", "text/x-xml-plist"}}, orvo::Data{'h', 'i'});
        return HXFHTTPMethodInvocation::invocationWithMethod(method, orvo::Url::parse(url), timeout,
                                                             recorder_, false);
    }

    std::string url(const std::string& path) const {
        return "https://" + std::string(kHost) + path;
    }

    // Runs the main run loop in `mode` until the recorder saw an outcome.
    void runUntilEnded(const std::string& mode = orvo::RunLoop::kDefaultMode) {
        // Twenty seconds leave room for the request's own time-out of ten to be reported. Reaching
        // the limit is no failure here; the expectations of the caller show it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!recorder_->ended() && std::chrono::steady_clock::now() < limit) {
            (void)orvo::RunLoop::main().runMode(mode, std::chrono::milliseconds(50));
        }
        // Whatever might still follow the outcome gets its chance.
        for (int i = 0; i < 5; ++i) {
            (void)orvo::RunLoop::main().runMode(mode, std::chrono::milliseconds(20));
        }
    }

    SsoSandbox sandbox_;
    // Must stay above server_: members are built in the order of declaration, and the server takes
    // its certificate authority from the network.
    LocalNetwork network_;
    HttpsServer server_{network_.authority(), {kHost}};
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(HTTPMethodInvocationTest, AReplyOf200DeliversTheBodyAfterTheServerTrust) {
    auto invocation = make(url("/ok"));
    invocation->scheduleInRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
    invocation->invoke();
    EXPECT_TRUE(invocation->isWaitingForResponse());
    runUntilEnded();
    EXPECT_EQ(recorder_->events,
              (std::vector<std::string>{"trust sso.invocation.test", "trust sso.invocation.test",
                                        "finish echo:hi"}));
    EXPECT_FALSE(invocation->isWaitingForResponse());
    EXPECT_TRUE(invocation->internal().isFinished());
    EXPECT_TRUE(invocation->hasVerifiedServerTrust());
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "hi");
    // make() sets only Content-Type, so Cache-Control must have been added on the way out.
    bool noCache = false;
    for (const auto& [name, value] : requests[0].headers) {
        noCache = noCache || (name == "Cache-Control" && value == "no-cache");
    }
    EXPECT_TRUE(noCache);
}

TEST_F(HTTPMethodInvocationTest, A200WithoutBodyFinishesWithNoBytes) {
    auto invocation = make(url("/empty"));
    invocation->scheduleInRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
    invocation->invoke();
    runUntilEnded();
    ASSERT_FALSE(recorder_->events.empty());
    EXPECT_EQ(recorder_->events.back(), "finish (none)");
}

struct StatusCase {
    int status;
    std::string description;
};

// Even 201 and 204 count as errors. The description names the status and does not quote the body,
// which says "error page" where there is one.
TEST_F(HTTPMethodInvocationTest, OtherStatusesFailOnceAndNothingFollows) {
    const std::vector<StatusCase> cases = {
        {201, "created"}, {204, "no content"}, {500, "internal server error"}, {404, "not found"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        recorder_ = std::make_shared<Recorder>();
        // This delegate neither unschedules the invocation nor clears itself.
        auto invocation = make(url("/status/" + std::to_string(c.status)));
        invocation->scheduleInRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
        invocation->invoke();
        runUntilEnded();
        ASSERT_EQ(recorder_->errors.size(), 1u);
        EXPECT_EQ(recorder_->events.back(), "fail 65540");
        EXPECT_EQ(recorder_->errors[0].domain, kHXFHTTPMethodInvocationErrorDomain);
        EXPECT_EQ(recorder_->errors[0].userInfo.at(orvo::kLocalizedDescriptionKey),
                  orvo::Value(c.description));
        EXPECT_FALSE(invocation->isWaitingForResponse());
    }
}

TEST_F(HTTPMethodInvocationTest, TransportFailuresPassUnchanged) {
    // No listener waits on this port, so connecting fails. The error keeps the URL domain and is
    // not wrapped in the invocation's own.
    network_.route({{kHost, LocalNetwork::closedPort()}});
    auto invocation = make(url("/ok"));
    invocation->scheduleInRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
    invocation->invoke();
    runUntilEnded();
    ASSERT_EQ(recorder_->errors.size(), 1u);
    EXPECT_EQ(recorder_->errors[0].domain, orvo::net::kUrlErrorDomain);
    EXPECT_EQ(recorder_->errors[0].code, orvo::net::kUrlErrorCannotConnectToHost);
}

TEST_F(HTTPMethodInvocationTest, AServerTheCertificateCheckRefusesFailsWithoutAChallenge) {
    // A server whose certificate comes from an authority nobody trusts.
    auto stranger = orvo::testing::TestCertificateAuthority::make("Stranger CA");
    // The host name is the right one, so the unknown authority alone makes the check fail. The
    // delegate is never asked, which is why no "trust" entry is expected.
    HttpsServer impostor(stranger, {kHost});
    impostor.route("POST", "/ok", [](const httplib::Request&, httplib::Response& reply) {
        reply.set_content("secret", "text/plain");
    });
    network_.route({{kHost, impostor.start()}});
    auto invocation = make(url("/ok"));
    invocation->scheduleInRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
    invocation->invoke();
    runUntilEnded();
    EXPECT_EQ(recorder_->events,
              (std::vector<std::string>{
                  "fail " + std::to_string(orvo::net::kUrlErrorSecureConnectionFailed)}));
    EXPECT_FALSE(invocation->hasVerifiedServerTrust());
}

TEST_F(HTTPMethodInvocationTest, NoURLFailsFromWithinInvoke) {
    auto invocation = HXFHTTPMethodInvocation::invocationWithMethod(
        HXFHTTPMethod::method(), std::nullopt, 10, recorder_, false);
    // No loop is scheduled or run here, so the error must already be recorded when invoke()
    // returns.
    invocation->invoke();
    ASSERT_EQ(recorder_->errors.size(), 1u);
    EXPECT_EQ(recorder_->errors[0].code, kHXFHTTPMethodInvocationErrorBadStatus);
    EXPECT_TRUE(recorder_->errors[0].userInfo.contains(kHXFDebugDescriptionKey));
}

TEST_F(HTTPMethodInvocationTest, CallbacksArriveOnlyOnTheRecordedRunLoopAndMode) {
    auto invocation = make(url("/ok"));
    // Recorded on another loop first, then replaced by the main loop for the same mode.
    std::thread([&] { invocation->scheduleInRunLoop(orvo::RunLoop::current(), kMode); }).join();
    // The second call replaces the first. If the loop of the ended thread stayed recorded, nothing
    // could be delivered.
    invocation->scheduleInRunLoop(orvo::RunLoop::main(), kMode);
    invocation->invoke();
    // The request is known to have arrived before the silence in the default mode is tested;
    // otherwise the list might be empty only because nothing was sent.
    ASSERT_TRUE(server_.waitForRequests("/ok", 1, std::chrono::seconds(10)));
    for (int i = 0; i < 20; ++i) {
        (void)orvo::RunLoop::main().runMode(orvo::RunLoop::kDefaultMode,
                                            std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(recorder_->events.empty());
    runUntilEnded(kMode);
    ASSERT_EQ(recorder_->events.back(), "finish echo:hi");
    for (const auto& thread : recorder_->threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

TEST_F(HTTPMethodInvocationTest, WithoutARecordedRunLoopNothingIsDelivered) {
    auto invocation = make(url("/ok"));
    invocation->invoke();
    // The server gets the request though no trust question was answered, so delivery to the
    // delegate, not sending, is what needs the loop.
    ASSERT_TRUE(server_.waitForRequests("/ok", 1, std::chrono::seconds(10)));
    for (int i = 0; i < 20; ++i) {
        (void)orvo::RunLoop::main().runMode(orvo::RunLoop::kDefaultMode,
                                            std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(recorder_->events.empty());
    EXPECT_TRUE(invocation->isWaitingForResponse());
}

TEST_F(HTTPMethodInvocationTest, ACancelInFlightTellsNobody) {
    // The delay keeps the reply back until after the cancel. The loop below then runs for up to 50
    // times 20 ms, one second, which outlasts the 500 ms.
    server_.failNext("/ok", 1, ServerFault::delayedBy(std::chrono::milliseconds(500)));
    auto invocation = make(url("/ok"));
    invocation->scheduleInRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
    invocation->invoke();
    ASSERT_TRUE(server_.waitForRequests("/ok", 1, std::chrono::seconds(10)));
    invocation->cancel();
    EXPECT_FALSE(invocation->isWaitingForResponse());
    for (int i = 0; i < 50; ++i) {
        (void)orvo::RunLoop::main().runMode(orvo::RunLoop::kDefaultMode,
                                            std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(recorder_->events.empty());
    EXPECT_FALSE(invocation->internal().isFinished());
}

TEST_F(HTTPMethodInvocationTest, TheSynchronousFormWaitsUntilTheTimeOutAndThreeSeconds) {
    auto body = HXFHTTPMethodInvocation::invokeHTTPMethodSynchronously(
        HXFHTTPMethod::methodWithName("POST", std::nullopt, orvo::Data{'x'}),
        orvo::Url::parse(url("/ok")), {}, 10);
    ASSERT_THAT(body, IsOk());
    ASSERT_TRUE(body.value());
    EXPECT_EQ(std::string(body.value()->begin(), body.value()->end()), "echo:x");

    // A server that never answers: under the virtual clock only advancing it ends the wait.
    orvo::Clock::useVirtual();
    server_.failNext("/ok", 1, ServerFault::delayedBy(std::chrono::seconds(60)));
    // Atomic because one thread writes it while the other reads it. late needs no such care, since
    // it is read only after the join.
    std::atomic<bool> returned{false};
    std::optional<orvo::Result<std::optional<orvo::Data>>> late;
    std::thread caller([&] {
        late = HXFHTTPMethodInvocation::invokeHTTPMethodSynchronously(
            HXFHTTPMethod::methodWithName("POST", std::nullopt, orvo::Data{'y'}),
            orvo::Url::parse(url("/ok")), {}, 10);
        returned = true;
    });
    ASSERT_TRUE(server_.waitForRequests("/ok", 2, std::chrono::seconds(10)));
    // Real time passes here but not virtual time, so a call that returned too soon would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    // Ten seconds of time-out plus three more make 13, the longest the call waits.
    orvo::Clock::advance(std::chrono::seconds(13));
    caller.join();
    EXPECT_TRUE(returned);
    // The same advance also passes the request's own time-out: either ending gives no bytes.
    ASSERT_TRUE(late);
    if (late->ok()) {
        EXPECT_FALSE(late->value());
    }
    server_.stop();
}

TEST(HTTPMethodTest, APropertyListBodyIsWrittenAsXmlOrGivesTheWritersErrorInTheGeneralDomain) {
    const orvo::Value request(orvo::Dictionary{{"Request", orvo::Value(1)}});
    orvo::Error error;
    const auto method = HXFHTTPMethod::methodWithName("POST", std::nullopt, request, &error);
    ASSERT_TRUE(method);
    const std::optional<orvo::Data> bytes = method->body();
    // A missing body becomes an empty text, so the next check fails without reading an empty
    // optional.
    const std::string body = bytes ? std::string(bytes->begin(), bytes->end()) : "";
    EXPECT_EQ(body.rfind("<?xml", 0), 0u) << body;
    EXPECT_EQ(orvo::PropertyList::parse(body).valueOr(orvo::Value()), request);

    EXPECT_FALSE(HXFHTTPMethod::methodWithName("POST", std::nullopt, orvo::Value(), &error));
    EXPECT_EQ(error.domain, kHXFCocoaErrorDomain);
    EXPECT_EQ(error.code, kHXFPropertyListWriteError);
    EXPECT_EQ(error.userInfo[orvo::kLocalizedDescriptionKey],
              orvo::Value("A property list cannot hold null"));
    // The error pointer is optional: the same failure still gives no method when there is nowhere
    // to report it.
    EXPECT_FALSE(HXFHTTPMethod::methodWithName("POST", std::nullopt, orvo::Value(), nullptr));
}

}  // namespace
