/*
 * Checks how a UIExtension connects a host view controller to a registered service, and which
 * event block runs when a request ends. The fixture registers one in-process service under
 * "test.ping"; each test looks it up by that identifier, hands in a host and a handler from
 * recordInto(), and reads the outcome from a Connection. The service keeps the last request it was
 * given, so a test can end it from the service's side. The checks come straight after each call,
 * so they need the handler and the blocks to have run by the time it returns.
 */
#include "platform/remoteview/UIExtension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo {
namespace {

// Virtual inheritance keeps a single RemoteInterface in an object that reaches it by more than one
// path. A static cast cannot go down from a virtual base, so the test gets back to PingService
// with a dynamic one.
class PingService : public virtual RemoteInterface {
public:
    virtual std::string ping() = 0;
};

// Exports the interface name that the service expects of its host, so the service name passed in
// is the one thing that can make the two disagree.
class Host : public RemoteViewController {
public:
    explicit Host(std::string service = "Ping") : service_(std::move(service)) {}
    std::string serviceInterfaceName() const override { return service_; }
    std::string exportedInterfaceName() const override { return "PingHost"; }

private:
    std::string service_;
};

class Service : public UIExtensionService, public PingService {
public:
    std::string serviceInterfaceName() const override { return "Ping"; }
    std::string hostInterfaceName() const override { return "PingHost"; }
    void connect(std::shared_ptr<ExtensionRequest> request, const Array& items,
                 std::shared_ptr<RemoteViewController>, Reply reply) override {
        // Recorded before the outcome is chosen, so a refused connection leaves its request and
        // items behind too.
        lastRequest = request;
        inputItems = items;
        if (refuse) {
            reply(Error{"Test", 9, {}});
        } else {
            reply(std::shared_ptr<RemoteInterface>(self.lock()));
        }
    }
    std::string ping() override { return "pong"; }

    // Weak, because a shared pointer to itself would keep the service alive for good. SetUp() must
    // fill it before the first connect(), or the reply carries a null proxy.
    std::weak_ptr<Service> self;
    bool refuse = false;
    std::shared_ptr<ExtensionRequest> lastRequest;
    Array inputItems;
};

class UIExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_shared<Service>();
        service->self = service;
        UIExtensionService::registerService("test.ping", service);
    }
    void TearDown() override { UIExtensionService::unregisterService("test.ping"); }

    std::shared_ptr<Service> service;
};

struct Connection {
    std::optional<std::string> request;
    std::shared_ptr<RemoteViewController> hostSide;
    std::optional<Error> error;
    int calls = 0;
};

// The handler writes through a reference, so the Connection must outlive it. Each call replaces
// the other fields but raises the count from its old value, so a handler called twice shows as 2.
UIExtension::ConnectionHandler recordInto(Connection& connection) {
    return
        [&connection](std::optional<std::string> request,
                      std::shared_ptr<RemoteViewController> hostSide, std::optional<Error> error) {
            connection = {std::move(request), std::move(hostSide), std::move(error),
                          connection.calls + 1};
        };
}

TEST_F(UIExtensionTest, ConnectsAHostWhoseInterfacesMatchAndReportsEveryFailure) {
    EXPECT_EQ(UIExtension::withIdentifier("test.missing").error().code, kExtensionNotFound);
    auto extension = UIExtension::withIdentifier("test.ping");
    ASSERT_TRUE(extension);

    struct Case {
        const char* name;
        std::string hostService;
        bool refuse;
        std::optional<std::int64_t> errorCode;
    };
    // Each row changes at most one thing: "Pong" differs from the service's "Ping", and a refusal
    // must pass on the code 9 that connect() replies with.
    const Case cases[] = {
        {"matching", "Ping", false, std::nullopt},
        {"another service interface", "Pong", false, kInterfaceMismatch},
        {"the service refuses", "Ping", true, 9},
    };
    for (const auto& c : cases) {
        service->refuse = c.refuse;
        auto host = std::make_shared<Host>(c.hostService);
        Connection connection;
        (*extension)->instantiateViewController({Value("item")}, host, recordInto(connection));
        EXPECT_EQ(connection.calls, 1) << c.name;
        if (c.errorCode) {
            ASSERT_TRUE(connection.error) << c.name;
            EXPECT_EQ(connection.error->code, *c.errorCode) << c.name;
            EXPECT_EQ(connection.hostSide, nullptr) << c.name;
            EXPECT_FALSE(connection.request) << c.name;
            // A failed connection must leave the host without a proxy as well as report the error.
            EXPECT_EQ(host->serviceViewControllerProxy(), nullptr) << c.name;
            continue;
        }
        EXPECT_FALSE(connection.error) << c.name;
        EXPECT_EQ(connection.hostSide, host);
        EXPECT_EQ(connection.request, service->lastRequest->identifier());
        EXPECT_EQ(service->inputItems, Array{Value("item")});
        auto proxy = std::dynamic_pointer_cast<PingService>(host->serviceViewControllerProxy());
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->ping(), "pong");
    }
}

TEST_F(UIExtensionTest, TheFirstEndOfARequestCallsItsBlockAndLaterEndsAreDropped) {
    auto extension = *UIExtension::withIdentifier("test.ping");
    std::vector<std::string> events;
    extension->setRequestCompletionBlock([&](const std::string& request, const Array& items) {
        events.push_back("completed " + request + " " + Value(items).description());
    });
    extension->setRequestCancellationBlock([&](const std::string& request, const Error& error) {
        events.push_back("cancelled " + request + " " + std::to_string(error.code));
    });
    extension->setRequestInterruptionBlock(
        [&](const std::string& request) { events.push_back("interrupted " + request); });

    Connection connection;
    extension->instantiateViewController({}, std::make_shared<Host>(), recordInto(connection));
    // Held separately because the next connect() overwrites lastRequest.
    const auto first = service->lastRequest;
    // Three ends of one request: the interruption comes first, so the completion and the
    // cancellation after it must add no event.
    first->interrupt();
    first->completeRequest({Value(1)});
    first->cancelRequest(Error{"Test", 4, {}});
    EXPECT_TRUE(first->isEnded());

    extension->instantiateViewController({}, std::make_shared<Host>(), recordInto(connection));
    const auto second = service->lastRequest;
    EXPECT_NE(second->identifier(), first->identifier());
    second->cancelRequest(Error{"Test", 4, {}});
    extension->instantiateViewController({}, std::make_shared<Host>(), recordInto(connection));
    service->lastRequest->completeRequest({Value(1)});

    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "interrupted " + first->identifier(), "cancelled " + second->identifier() + " 4",
                  "completed " + service->lastRequest->identifier() + " [1]"}));

    const auto orphan = service->lastRequest;
    extension.reset();  // the handle is gone: events of its requests are dropped
    orphan->interrupt();
    EXPECT_EQ(events.size(), 3u);
}

}  // namespace
}  // namespace orvo
