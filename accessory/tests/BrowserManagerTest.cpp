/*
 * Tests the browser manager against a local setup interface that records the calls it receives and
 * can hold, fail, interrupt, complete or cancel the connection. Requests go through the manager's
 * work queue, which is parked while a connection or a presentation is pending; presentations and
 * reconnection need the main loop to run. The tests therefore wait on the work queue, drain the
 * main loop, or do both before they look at recorded calls and notifications. Most state arrives
 * through the host, as it would from the extension.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "accessory/bundle/KVWiFiUnconfiguredAccessoryBrowserManager.h"
#include "accessory/framework/JQSLogging.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessoryNames.h"
#include "accessory/tests/AccessoryTestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "testing/accessory/FakeSetupInterface.h"
#include "testing/support/DeviceSandbox.h"

namespace {

using Manager = KVWiFiUnconfiguredAccessoryBrowserManager;
using Strings = std::vector<std::string>;

// A configure call is recorded as this text followed directly by the MAC address; the trailing
// space is part of it.
const std::string kConfigureCall = "backendConfigureSprocaneAssistantWithTargetMACAddress: ";

class BrowserManagerTest : public ::testing::Test {
protected:
    // Must come before a test asks for the manager, which looks for the extension when it is
    // created.
    void SetUp() override { fake = FakeSetupInterface::install(); }
    void TearDown() override { FakeSetupInterface::uninstall(); }

    // True when a block queued on the work queue now runs in time: the queue is not parked.
    // Everything queued before it has run by then.
    static bool workQueueRuns(const std::shared_ptr<Manager>& manager,
                              std::chrono::milliseconds within = std::chrono::seconds(5)) {
        // Shared with the queued block because the wait may time out first: a parked queue runs
        // the block later, when this function has already returned.
        auto done = std::make_shared<orvo::Semaphore>(0);
        manager->workQueue()->async([done] { done->signal(); });
        return done->wait(within);
    }

    // The pending connection parks the work queue, so a block that gets through shows that the
    // attempt is over.
    std::shared_ptr<Manager> connectedManager() {
        auto manager = Manager::sharedInstance();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(manager);
        EXPECT_TRUE(workQueueRuns(manager));
        return manager;
    }

    // Reports one device straight to the manager, then searches its set by MAC address, since
    // accessories from earlier cases may still be in it. The caller must use a fresh address, or
    // an older accessory could be returned.
    std::shared_ptr<KVWiFiUnconfiguredAccessory> findOne(const std::shared_ptr<Manager>& manager,
                                                         const std::string& mac) {
        manager->didFindNewUnconfiguredAccessories({device("Kettle", mac)}, {});
        const auto accessories = manager->unconfiguredAccessories().value();
        for (const auto& accessory : accessories) {
            if (accessory->macAddress() == mac) {
                return accessory;
            }
        }
        return nullptr;
    }

    // Configures the accessory until its screen is presented and signalled.
    void configureAndPresent(const std::shared_ptr<Manager>& manager,
                             const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
                             const std::shared_ptr<RecordingViewController>& target) {
        // The target must be new: the wait below expects its count to reach exactly 1. The main
        // loop has to run for the screen to appear.
        manager->configureAccessory(accessory, target);
        ASSERT_TRUE(orvo::runMainUntil([&] { return target->presentations() == 1; }));
        // Releases the work queue, which the configuration keeps parked until its screen is up;
        // the next line confirms that it runs again.
        fake->host()->_signalPresentationComplete();
        ASSERT_TRUE(workQueueRuns(manager));
    }

    DeviceSandbox sandbox_;  // a fresh device root, removed when the test ends
    std::shared_ptr<FakeSetupInterface> fake;
};

TEST_F(BrowserManagerTest, StartBeforeTheConnectionWaitsAndReachesTheExtensionOnceConnected) {
    // The connection stays unanswered until the test answers it, which keeps the work queue parked
    // for as long as needed.
    fake->setConnectionMode(FakeSetupInterface::ConnectionMode::held);
    auto manager = Manager::sharedInstance();
    ASSERT_TRUE(manager);
    manager->startSearchingForUnconfiguredAccessories();
    // The start request is queued ahead of this probe, so a probe that does not run in 300 ms
    // shows that the request is waiting too.
    EXPECT_FALSE(workQueueRuns(manager, std::chrono::milliseconds(300))) << "parked";
    EXPECT_EQ(fake->serviceCalls(), Strings{});
    ASSERT_TRUE(fake->answerHeldConnection());
    ASSERT_TRUE(fake->waitForServiceCalls(1));
    EXPECT_EQ(fake->serviceCalls(), Strings{"backendStartSearch"});
    EXPECT_TRUE(manager->currentRequestIdentifier());
    EXPECT_EQ(manager->remoteViewController()->parent(), manager);
}

// A start is dropped only in state 2 and a stop only in state 1. States 0 and 3 let both through,
// so before any report the manager still forwards requests.
TEST_F(BrowserManagerTest, StartAndStopAreGatedByTheReportedState) {
    struct Case {
        std::int64_t state;
        bool start;
        Strings sent;
    };
    const Case cases[] = {
        {0, true, {"backendStartSearch"}}, {0, false, {"backendStopSearch"}}, {2, true, {}},
        {2, false, {"backendStopSearch"}}, {1, true, {"backendStartSearch"}}, {1, false, {}},
        {3, true, {"backendStartSearch"}}, {3, false, {"backendStopSearch"}},
    };
    auto manager = connectedManager();
    std::size_t before = 0;
    for (const auto& c : cases) {
        fake->host()->updateState(c.state);
        EXPECT_EQ(manager->currentBrowserState(), c.state);
        if (c.start) {
            manager->startSearchingForUnconfiguredAccessories();
        } else {
            manager->stopSearchingForUnconfiguredAccessories();
        }
        // The request is sent from the work queue, so the recorded calls are complete only after a
        // later block has run.
        ASSERT_TRUE(workQueueRuns(manager));
        const auto calls = fake->serviceCalls();
        // The interface's list keeps growing, so only the part added by this case is compared.
        // After the first case sends one call, the second looks from index 1 onward.
        EXPECT_EQ(Strings(calls.begin() + before, calls.end()), c.sent)
            << "state " << c.state << (c.start ? " start" : " stop");
        before = calls.size();
    }
}

TEST_F(BrowserManagerTest, DismissalStatusBecomesTheResultAndSuccessRemovesTheAccessoryFirst) {
    struct Case {
        std::int32_t status;
        std::int64_t result;
        Strings notifications;
    };
    const Strings finishedOnly{KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory};
    // Status 0 gives result 0 and -6723 gives 1; the others, including the positive 17, give 2.
    // Only success takes the accessory out of the set, and that notification must precede the
    // finished one.
    const Case cases[] = {
        {0,
         0,
         {KVWiFiUnconfiguredAccessoriesRemoved,
          KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory}},
        {-6723, 1, finishedOnly},
        {-6709, 2, finishedOnly},
        {-6736, 2, finishedOnly},
        {17, 2, finishedOnly},
    };
    auto manager = connectedManager();
    NotificationRecorder recorder;
    int index = 0;
    for (const auto& c : cases) {
        // Each case gets its own address, ending in 0 to 4, because accessories of unsuccessful
        // cases stay in the manager's set.
        const auto mac = "AA:BB:CC:00:00:0" + std::to_string(index++);
        const auto accessory = findOne(manager, mac);
        auto target = std::make_shared<RecordingViewController>();
        configureAndPresent(manager, accessory, target);
        EXPECT_TRUE(manager->isConfiguring());
        EXPECT_EQ(target->lastStyle(), orvo::kModalPresentationFormSheet);
        // Drops the added notification that finding the accessory caused, so only the effects of
        // the dismissal are compared.
        recorder.clear();

        fake->host()->dismissWithStatus(c.status);
        orvo::runMainUntilIdle();
        EXPECT_EQ(recorder.names(), c.notifications) << c.status;
        // The finished notification comes last in every case, with or without a removal before it.
        const auto finished = recorder.entries().back().userInfo;
        EXPECT_EQ(finished.at(KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus),
                  orvo::Value(c.result))
            << c.status;
        // The reference leads back to the very same object even after its removal from the set,
        // because this test still holds it.
        EXPECT_EQ(KVWiFiUnconfiguredAccessory::fromReferenceValue(
                      &finished.at(KVWiFiUnconfiguredAccessoryConfigured)),
                  accessory);
        EXPECT_EQ(manager->unconfiguredAccessories()->count(accessory), c.status == 0 ? 0u : 1u);
        EXPECT_FALSE(manager->isConfiguring());
        EXPECT_EQ(manager->accessoryBeingConfigured(), nullptr);
        EXPECT_EQ(target->dismissals(), 1);
    }
    // The fifth and last case used the address ending in 04.
    EXPECT_EQ(fake->serviceCalls().back(), kConfigureCall + "AA:BB:CC:00:00:04");
}

TEST_F(BrowserManagerTest, ASecondDismissalCarriesNoAccessory) {
    auto manager = connectedManager();
    auto target = std::make_shared<RecordingViewController>();
    configureAndPresent(manager, findOne(manager, "AA:01"), target);
    // Ends the configuration and clears its accessory. The recorder is created afterwards, so it
    // sees only the second dismissal.
    fake->host()->dismissWithStatus(-6723);
    NotificationRecorder recorder;
    fake->host()->dismissWithStatus(-6723);
    ASSERT_EQ(recorder.entries().size(), 1u);
    const auto info = recorder.entries()[0].userInfo;
    // The key is left out altogether when there is no accessory, so readers must look it up and
    // not assume it. The status is still delivered.
    EXPECT_EQ(info.count(KVWiFiUnconfiguredAccessoryConfigured), 0u);
    EXPECT_EQ(info.at(KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus), orvo::Value(1));
}

TEST_F(BrowserManagerTest, RemovedEntriesTakeAccessoriesOutByObjectOrByMacAddress) {
    auto manager = connectedManager();
    EXPECT_FALSE(manager->unconfiguredAccessories()) << "nothing before the first difference";
    NotificationRecorder recorder;
    // Four entries give three accessories: A and B share an address but are separate objects, and
    // the string is skipped. All three arrive in one added notification.
    fake->host()->backendFoundNewJQSDevices(
        {device("A", "AA:01"), device("B", "AA:01"), device("C", "CC:03"), "not a dictionary"}, {});
    ASSERT_EQ(manager->unconfiguredAccessories()->size(), 3u);
    EXPECT_EQ(recorder.names(), Strings{KVWiFiUnconfiguredAccessoriesAdded});

    struct Case {
        const char* name;
        std::vector<JQSRemovedEntry> removed;
        std::size_t removedCount;
        std::size_t left;
    };
    auto third = [&] {
        const auto accessories = manager->unconfiguredAccessories().value();
        for (const auto& accessory : accessories) {
            if (accessory->name() == "C") {
                return accessory;
            }
        }
        // Spelled out as a typed pointer because all returns of a lambda without a declared return
        // type must agree; a bare nullptr would not compile.
        return std::shared_ptr<KVWiFiUnconfiguredAccessory>();
    };
    const auto c = third();
    // The cases build on each other and must stay in this order: the set shrinks from 3 to 3, then
    // to 1, then to 0. The one before last removes both accessories that share AA:01.
    std::vector<Case> cases;
    cases.push_back(
        {"a MAC address that matches nothing", {orvo::Dictionary{{"jqsMACAddress", "FF"}}}, 0, 3});
    cases.push_back(
        {"a MAC address of two accessories", {orvo::Dictionary{{"jqsMACAddress", "AA:01"}}}, 2, 1});
    cases.push_back({"an accessory object", {c}, 1, 0});
    for (const auto& entry : cases) {
        recorder.clear();
        fake->host()->backendFoundNewJQSDevices({}, entry.removed);
        const auto entries = recorder.entries();
        // A removal that matches nothing posts nothing, so observers are not told of an empty
        // change.
        if (entry.removedCount == 0) {
            EXPECT_TRUE(entries.empty()) << entry.name;
        } else {
            ASSERT_EQ(entries.size(), 1u) << entry.name;
            EXPECT_EQ(entries[0].name, KVWiFiUnconfiguredAccessoriesRemoved);
            EXPECT_EQ(
                accessorySetFromValue(&entries[0].userInfo.at(KVWiFiUnconfiguredAccessoriesSet))
                    .size(),
                entry.removedCount)
                << entry.name;
        }
        EXPECT_EQ(manager->unconfiguredAccessories()->size(), entry.left) << entry.name;
    }

    recorder.clear();
    // The set is empty here, so a removal applied first finds nothing and posts nothing. Applied
    // second, it would take out the accessory just added and post a removal too.
    fake->host()->backendFoundNewJQSDevices({device("A", "AA:01")},
                                            {orvo::Dictionary{{"jqsMACAddress", "AA:01"}}});
    EXPECT_EQ(recorder.names(), Strings{KVWiFiUnconfiguredAccessoriesAdded})
        << "removal first, then the device found again as a new object";
}

TEST_F(BrowserManagerTest, InterruptionWhileConfiguringPurgesStopsEndsWithTwoAndReconnects) {
    auto manager = connectedManager();
    // Puts the manager in the configuring state, so that the change to state 1 after the
    // interruption can be seen.
    fake->host()->updateState(3);
    auto target = std::make_shared<RecordingViewController>();
    const auto accessory = findOne(manager, "AA:01");
    // Accepted but never presented: its wait for the presentation outlives the connection.
    manager->configureAccessory(accessory, target);
    ASSERT_TRUE(orvo::runMainUntil([&] { return target->presentations() == 1; }));
    NotificationRecorder recorder;

    fake->interrupt();
    // These two are posted before interrupt() returns, with no run of the main loop in between.
    // The finished notification and the new connection come only when the loop runs.
    EXPECT_EQ(recorder.names(), (Strings{KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet,
                                         KVWiFiUnconfiguredAccessoryBrowserDidUpdateState}));
    EXPECT_EQ(manager->remoteViewController(), nullptr);
    EXPECT_FALSE(manager->currentRequestIdentifier());
    EXPECT_EQ(manager->extension(), nullptr);
    EXPECT_EQ(manager->currentBrowserState(), 1);
    // The purge notification is meant for observers' copies; the manager itself still knows the
    // accessory.
    EXPECT_EQ(manager->unconfiguredAccessories()->size(), 1u) << "the manager's set is kept";

    orvo::runMainUntilIdle();
    const auto entries = recorder.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].name, KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory);
    EXPECT_EQ(entries[2].userInfo.at(KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus),
              orvo::Value(2));
    EXPECT_EQ(fake->connectionCount(), 2);
    EXPECT_TRUE(manager->remoteViewController());

    // Both parks (the configuration's and the interruption's) are released by the new connection.
    EXPECT_TRUE(workQueueRuns(manager));
    // A count above zero would mean that some wait was not released, and a later request could
    // hang behind it.
    EXPECT_EQ(manager->outstandingParks(), 0);
    manager->startSearchingForUnconfiguredAccessories();
    // Two calls in all: the configure call from before the interruption and this start, which
    // state 1 lets through on the new connection.
    ASSERT_TRUE(fake->waitForServiceCalls(2));
    EXPECT_EQ(fake->serviceCalls().back(), "backendStartSearch");
}

// The second request must leave no trace: no call to the service, no second screen, and the first
// accessory still the one being configured.
TEST_F(BrowserManagerTest, ASecondConfigureWhileOneIsAcceptedIsDropped) {
    auto manager = connectedManager();
    auto target = std::make_shared<RecordingViewController>();
    const auto first = findOne(manager, "AA:01");
    const auto second = findOne(manager, "AA:02");
    configureAndPresent(manager, first, target);
    manager->configureAccessory(second, target);
    // Both queues are drained before the checks, so that a wrongly accepted second request would
    // have had time to show.
    ASSERT_TRUE(workQueueRuns(manager));
    orvo::runMainUntilIdle();
    EXPECT_EQ(fake->serviceCalls(), Strings{kConfigureCall + "AA:01"});
    EXPECT_EQ(target->presentations(), 1);
    EXPECT_EQ(manager->accessoryBeingConfigured(), first);
}

// Without a connection, requests are dropped and not kept for later. A configure request differs:
// it must still end with a finished notification, or its caller would wait forever.
TEST_F(BrowserManagerTest, AFailedConnectionReleasesTheQueueAndRequestsReachNothing) {
    fake->setConnectionMode(FakeSetupInterface::ConnectionMode::failing);
    auto manager = Manager::sharedInstance();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(workQueueRuns(manager));
    EXPECT_EQ(manager->remoteViewController(), nullptr);

    NotificationRecorder recorder;
    manager->startSearchingForUnconfiguredAccessories();
    manager->stopSearchingForUnconfiguredAccessories();
    auto target = std::make_shared<RecordingViewController>();
    const auto accessory = findOne(manager, "AA:01");
    // Removes the added notification from findOne(), which works without a connection because it
    // feeds the manager directly.
    recorder.clear();
    manager->configureAccessory(accessory, target);
    ASSERT_TRUE(workQueueRuns(manager));
    // Cancelling afterwards must not end the configuration a second time; the count of 1 below
    // covers this call too.
    manager->cancelActiveConfiguration();
    orvo::runMainUntilIdle();

    EXPECT_EQ(fake->serviceCalls(), Strings{});
    EXPECT_EQ(target->presentations(), 0);
    EXPECT_FALSE(manager->isConfiguring());
    ASSERT_EQ(recorder.entries().size(), 1u) << "the configuration ends at once as failed";
    EXPECT_EQ(
        recorder.entries()[0].userInfo.at(KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus),
        orvo::Value(2));
    EXPECT_TRUE(workQueueRuns(manager)) << "no park was left behind";
}

// After a completion or a cancellation nothing reconnects: requests reach nothing.
void expectDisconnectedForGood(const std::shared_ptr<Manager>& manager,
                               const std::shared_ptr<FakeSetupInterface>& fake) {
    EXPECT_EQ(manager->remoteViewController(), nullptr);
    EXPECT_FALSE(manager->currentRequestIdentifier());
    manager->startSearchingForUnconfiguredAccessories();
    manager->stopSearchingForUnconfiguredAccessories();
    // Repeats the fixture's queue wait by hand, because that helper is a protected member and this
    // is a free function.
    auto done = std::make_shared<orvo::Semaphore>(0);
    manager->workQueue()->async([done] { done->signal(); });
    ASSERT_TRUE(done->wait(std::chrono::seconds(5)));
    orvo::runMainUntilIdle();
    EXPECT_EQ(fake->serviceCalls(), Strings{});
    // One connection in total is the one made at creation; a reconnect would make it two, as it
    // does after an interruption.
    EXPECT_EQ(fake->connectionCount(), 1);
}

TEST_F(BrowserManagerTest, ACompletedRequestDisconnectsWithoutReconnecting) {
    auto manager = connectedManager();
    ASSERT_TRUE(manager->remoteViewController());
    // A completion means that the extension ended its request in order, so unlike an interruption
    // it leads to no new connection.
    fake->complete({"done"});
    expectDisconnectedForGood(manager, fake);
}

TEST_F(BrowserManagerTest, ACancelledRequestDisconnectsWithoutReconnecting) {
    auto manager = connectedManager();
    ASSERT_TRUE(manager->remoteViewController());
    // The error passed along makes no difference to the outcome: the manager lets go of the
    // connection and leaves it at that.
    fake->cancel(orvo::Error{"Test", 3, {}});
    expectDisconnectedForGood(manager, fake);
}

TEST_F(BrowserManagerTest, WifiShutdownActsOnlyWhileSearchingOrConfiguring) {
    struct Case {
        std::int64_t state;
        Strings sent;
    };
    // Searching is stopped and configuring is cancelled, each with its own call. In states 0 and 1
    // nothing is running, so nothing is sent.
    const Case cases[] = {
        {0, {}}, {1, {}}, {2, {"backendStopSearch"}}, {3, {"cancelActiveConfiguration"}}};
    auto manager = connectedManager();
    std::size_t before = 0;
    for (const auto& c : cases) {
        fake->host()->updateState(c.state);
        fake->host()->wifiDidShutdown();
        ASSERT_TRUE(workQueueRuns(manager));
        orvo::runMainUntilIdle();
        const auto calls = fake->serviceCalls();
        EXPECT_EQ(Strings(calls.begin() + before, calls.end()), c.sent) << c.state;
        before = calls.size();
    }
}

TEST_F(BrowserManagerTest, AMissingExtensionIsLoggedAtCreationAndAtReSetupWithoutThrowing) {
    // Undoes the fixture's installation, so that the lookup by identifier finds nothing.
    FakeSetupInterface::uninstall();
    JQSLogging::startCapturingForTesting();
    // Creation fails with null and exactly one log line, not with an exception.
    EXPECT_EQ(Manager::sharedInstance(), nullptr);
    auto lines = JQSLogging::stopCapturingForTesting();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "JQS: BrowserManager: ERROR: Unable to load JQS UI extension: No extension with "
              "the identifier \"com.tolvane.Kestova.JQSUI\"");

    // With the extension registered again, the next request for the shared instance succeeds, so
    // the earlier failure is not remembered.
    FakeSetupInterface::registerService(FakeSetupInterface::kIdentifier, fake);
    auto manager = connectedManager();
    // Taken away while the manager is connected: the interruption then makes it look the extension
    // up again, and that lookup fails with the same single line.
    FakeSetupInterface::uninstall();
    JQSLogging::startCapturingForTesting();
    fake->interrupt();
    orvo::runMainUntilIdle();
    lines = JQSLogging::stopCapturingForTesting();
    EXPECT_EQ(lines, Strings{"JQS: BrowserManager: ERROR: Unable to load JQS UI extension: No "
                             "extension with the identifier \"com.tolvane.Kestova.JQSUI\""});
    EXPECT_EQ(manager->extension(), nullptr);
}

TEST_F(BrowserManagerTest, HostRepliesToStartAndStopAreOnlyLogged) {
    auto manager = connectedManager();
    JQSLogging::startCapturingForTesting();
    // One reply without an error and one with an error give the same kind of line; the error
    // itself does not appear in the text.
    fake->host()->backendDidStartSearchWithError(std::nullopt);
    fake->host()->backendDidStopSearchWithError(orvo::Error{"Test", 1, {}});
    EXPECT_EQ(JQSLogging::stopCapturingForTesting(),
              (Strings{"Manager backendDidStartSearchWithError",
                       "Manager backendDidStopSearchWithError"}));
}

}  // namespace
