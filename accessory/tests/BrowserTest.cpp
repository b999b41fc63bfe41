/*
 * Runs browsers against a fake setup interface and checks both directions: which requests reach
 * the extension, and which calls come back to the delegate. A typical test makes a browser, starts
 * a search to get the host, pushes device lists or states through that host, and compares the
 * strings a recording delegate kept. The browser's set of accessories changes inside the host
 * call, but delegate calls are queued, so tests run the main loop until idle before reading them.
 * The fixture sets the environment variables before a browser is made, because browser creation
 * depends on them.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accessory/framework/BrowserProcess.h"
#include "accessory/framework/JQSLogging.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessoryBrowser.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessoryNames.h"
#include "accessory/tests/AccessoryTestSupport.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "testing/accessory/FakeSetupInterface.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using Browser = KVWiFiUnconfiguredAccessoryBrowser;
using Strings = std::vector<std::string>;

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORVO_FRAMEWORK_PATH", ACCESSORY_FRAMEWORKS_DIR, 1);
        ::setenv("ORVO_UI_LIBRARY", ACCESSORY_FAKE_UI_LIBRARY, 1);
        fake = FakeSetupInterface::install();
    }
    void TearDown() override {
        FakeSetupInterface::uninstall();
        ::unsetenv("ORVO_FRAMEWORK_PATH");
        ::unsetenv("ORVO_UI_LIBRARY");
    }

    // Starts a search and waits until it reached the extension, so the host side is connected.
    std::shared_ptr<JQSUIHostProtocol> startSearch(const std::shared_ptr<Browser>& browser,
                                                   Browser::Predicate predicate = nullptr) {
        // Counted before the request so that a repeated search waits for its own call: with two
        // calls already recorded, it waits for the third.
        const auto before = fake->serviceCalls().size();
        browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(std::move(predicate));
        // ASSERT macros need a function returning void, so a timeout here only records a failure
        // and the host is still returned. Callers that dereference it in a loop check it
        // themselves.
        EXPECT_TRUE(fake->waitForServiceCalls(before + 1));
        return fake->host();
    }

    // Declared before the fake, so it is destroyed after the fixture's reference to the fake is
    // released.
    DeviceSandbox sandbox_;  // a fresh device root, removed when the test ends
    std::shared_ptr<FakeSetupInterface> fake;
};

// The predicate decides what enters the set, and removals count only what was held. With the
// predicate for A, two devices arrive and both are removed, yet the delegate hears "found 1" and
// "removed 1". When nothing is accepted there is no call at all, rather than "found 0".
TEST_F(BrowserTest, FoundAndRemovedAccessoriesFollowThePredicate) {
    struct Case {
        const char* name;
        Browser::Predicate predicate;
        Strings calls;
        std::size_t keptAfterFound;
    };
    const auto onlyA = [](const KVWiFiUnconfiguredAccessory& a) { return a.name() == "A"; };
    const auto none = [](const KVWiFiUnconfiguredAccessory&) { return false; };
    const Case cases[] = {
        {"no predicate", nullptr, {"found 2", "removed 2"}, 2},
        {"a predicate for one", onlyA, {"found 1", "removed 1"}, 1},
        {"a predicate that rejects everything", none, {}, 0},
    };
    for (const auto& c : cases) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto browser = Browser::initWithDelegate(delegate, nullptr);
        auto host = startSearch(browser, c.predicate);
        ASSERT_TRUE(host) << c.name;
        host->backendFoundNewJQSDevices({device("A", "AA:01"), device("B", "BB:02")}, {});
        // Read before the main loop runs, which shows that the set is updated within the host call
        // and does not wait for the delegate.
        EXPECT_EQ(browser->unconfiguredAccessories().size(), c.keptAfterFound) << c.name;
        // The removal entries carry no name: the MAC address alone is enough to match a held
        // accessory.
        host->backendFoundNewJQSDevices({}, {orvo::Dictionary{{"jqsMACAddress", "AA:01"}},
                                             orvo::Dictionary{{"jqsMACAddress", "BB:02"}}});
        EXPECT_TRUE(browser->unconfiguredAccessories().empty()) << c.name;
        orvo::runMainUntilIdle();
        EXPECT_EQ(delegate->calls(), c.calls) << c.name;
    }
}

// An empty purge still produces "removed 0", unlike a device update whose devices are all
// rejected. The interruption then purges the one accessory found since and reports state 1 after
// it, so the order of the four strings matters.
TEST_F(BrowserTest, APurgeTellsTheDelegateEvenWhenEmptyAndSnapshotsStayAsTheyWere) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto browser = Browser::initWithDelegate(delegate, nullptr);
    auto host = startSearch(browser);
    orvo::NotificationCenter::defaultCenter()->post(
        KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet);
    host->backendFoundNewJQSDevices({device("A", "AA:01")}, {});
    // Held by value, so the purge below can empty the browser's set while this copy keeps its one
    // element.
    const auto snapshot = browser->unconfiguredAccessories();
    fake->interrupt();  // the manager purges every browser
    EXPECT_EQ(snapshot.size(), 1u);
    EXPECT_TRUE(browser->unconfiguredAccessories().empty());
    orvo::runMainUntilIdle();
    EXPECT_EQ(delegate->calls(), (Strings{"removed 0", "found 1", "removed 1", "state 1"}));
}

// Sends a state, a find, a removal, a purge and a configure result to a delegate built to answer
// nothing. The set must still follow the updates, so the silence can't come from updates being
// ignored.
TEST_F(BrowserTest, ADelegateThatAnswersNothingHearsNothing) {
    auto delegate = std::make_shared<RecordingDelegate>(false);
    auto browser = Browser::initWithDelegate(delegate, nullptr);
    auto host = startSearch(browser);
    host->updateState(2);
    host->backendFoundNewJQSDevices({device("A", "AA:01")}, {});
    // Copied out of the set, because the next call removes that element and the configure request
    // further down still needs it.
    const auto accessory = *browser->unconfiguredAccessories().begin();
    host->backendFoundNewJQSDevices({}, {accessory});
    // Gives the purge something to remove; without B the set would already be empty and the last
    // check would prove nothing about purging.
    host->backendFoundNewJQSDevices({device("B", "BB:01")}, {});
    orvo::NotificationCenter::defaultCenter()->post(
        KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet);
    browser->configureAccessory(accessory, std::make_shared<RecordingViewController>());
    orvo::runMainUntilIdle();
    host->dismissWithStatus(0);
    orvo::runMainUntilIdle();
    EXPECT_EQ(delegate->calls(), Strings{});
    EXPECT_TRUE(browser->unconfiguredAccessories().empty());
}

// The second configure request is dropped before it reaches the extension, yet it still waits for
// a result. One dismissal therefore yields "finished Kettle 1" twice, while the extension sees a
// single configure call.
TEST_F(BrowserTest, TwoConfigureRequestsHearTheOneResultTwice) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto browser = Browser::initWithDelegate(delegate, nullptr);
    auto host = startSearch(browser);
    host->backendFoundNewJQSDevices({device("Kettle", "AA:01")}, {});
    const auto accessory = *browser->unconfiguredAccessories().begin();
    auto target = std::make_shared<RecordingViewController>();
    browser->configureAccessory(accessory, target);
    // The main loop has to run for the view to be presented, and completion is signalled only once
    // that has happened.
    ASSERT_TRUE(orvo::runMainUntil([&] { return target->presentations() == 1; }));
    host->_signalPresentationComplete();
    browser->configureAccessory(accessory, target);
    startSearch(browser);  // reaches the extension after the second configure was dropped
    host->dismissWithStatus(-6723);
    orvo::runMainUntilIdle();
    EXPECT_EQ(delegate->calls(), (Strings{"found 1", "finished Kettle 1", "finished Kettle 1"}));

    // The observation ended with that notification: a later one is not heard.
    host->dismissWithStatus(-6723);
    orvo::runMainUntilIdle();
    EXPECT_EQ(delegate->calls().size(), 3u);
    // A second configure that had gone through would be listed ahead of the last search, so its
    // absence here is conclusive.
    EXPECT_EQ(fake->serviceCalls(),
              (Strings{"backendStartSearch",
                       "backendConfigureSprocaneAssistantWithTargetMACAddress: AA:01",
                       "backendStartSearch"}));
}

// Both browsers hear the state although only one of them started a search. A null queue means the
// main queue.
TEST_F(BrowserTest, DelegateCallsRunOnTheMainQueueByDefaultAndOnTheGivenQueueOtherwise) {
    auto onMain = std::make_shared<RecordingDelegate>();
    auto mainBrowser = Browser::initWithDelegate(onMain, nullptr);
    EXPECT_EQ(mainBrowser->delegateQueue(), orvo::Queue::main());
    auto onQueue = std::make_shared<RecordingDelegate>();
    auto queue = orvo::Queue::makeSerial("test.delegate");
    auto queueBrowser = Browser::initWithDelegate(onQueue, queue);

    auto host = startSearch(mainBrowser);
    host->updateState(2);
    EXPECT_EQ(onMain->calls(), Strings{}) << "never on the posting thread";
    // An empty block run synchronously on a serial queue returns only after the work queued
    // earlier has finished, so "state 2" has been recorded by then.
    queue->sync([] {});
    EXPECT_EQ(onQueue->calls(), Strings{"state 2"});
    EXPECT_FALSE(onQueue->allOnMainThread());
    orvo::runMainUntilIdle();
    EXPECT_EQ(onMain->calls(), Strings{"state 2"});
    EXPECT_TRUE(onMain->allOnMainThread());
}

// The test drops the only strong reference while a state call is still queued. The expired weak
// pointer shows that the browser does not own its delegate, so callers must keep it alive
// themselves.
TEST_F(BrowserTest, ADelegateGoneBeforeItsQueuedCallRunsReceivesNothing) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto browser = Browser::initWithDelegate(delegate, nullptr);
    auto host = startSearch(browser);
    host->updateState(2);
    std::weak_ptr<RecordingDelegate> weak = delegate;
    delegate.reset();
    orvo::runMainUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(browser->delegate(), nullptr);
}

// The three bundle lines appear once, for the first browser, while the notification name is logged
// once per browser, giving five lines for two browsers.
TEST_F(BrowserTest, OnlyTheFirstBrowserLoadsTheBundleAndLogsItsLines) {
    ASSERT_THAT(orvo::UserDefaults::suite("com.tolvane.logging")->set("DebugJQSLogging", true),
                IsOk());
    // Capturing brackets both constructions because the lines are written while a browser is being
    // made.
    JQSLogging::startCapturingForTesting();
    auto first = Browser::initWithDelegate(nullptr, nullptr);
    auto second = Browser::initWithDelegate(nullptr, nullptr);
    const auto lines = JQSLogging::stopCapturingForTesting();
    const std::string plugIns =
        std::string(ACCESSORY_FRAMEWORKS_DIR) + "/Kestova.framework/PlugIns/Quorvel.bundle";
    // The expected path is normalised, with links and dot segments resolved, since the comparison
    // with the logged text is exact.
    const auto bundlePath = std::filesystem::weakly_canonical(plugIns).string();
    EXPECT_EQ(lines, (Strings{"### bundlePath: " + bundlePath,
                              "### bundle:     " + bundlePath + " (loaded)",
                              "### principle:  KVWiFiUnconfiguredAccessoryBrowserManager",
                              "### ApplicationDidEnterBackgroundNotification",
                              "### ApplicationDidEnterBackgroundNotification"}));
    EXPECT_TRUE(gKVWiFiUnconfiguredAccessoryBrowserManager.load());
}

TEST_F(BrowserTest, GoingToTheBackgroundStopsTheSearch) {
    auto browser = Browser::initWithDelegate(nullptr, nullptr);
    ASSERT_EQ(Browser::didEnterBackgroundNotificationName(),
              "ApplicationDidEnterBackgroundNotification");
    startSearch(browser);
    orvo::NotificationCenter::defaultCenter()->post("ApplicationDidEnterBackgroundNotification");
    // The search itself was the first call, so the stop request is the second.
    ASSERT_TRUE(fake->waitForServiceCalls(2));
    EXPECT_EQ(fake->serviceCalls().back(), "backendStopSearch");
}

// With no UI library the notification name is absent, and an observer registered without a name
// would match everything. Neither the unrelated post nor the background one may then stop the
// search.
TEST_F(BrowserTest, WithoutTheBackgroundNameNoObserverTakesEveryNotification) {
    ::setenv("ORVO_UI_LIBRARY", "/nonexistent/liborvo_ui.so", 1);
    auto browser = Browser::initWithDelegate(nullptr, nullptr);
    EXPECT_FALSE(Browser::didEnterBackgroundNotificationName());
    auto host = startSearch(browser);
    orvo::NotificationCenter::defaultCenter()->post("SomethingElseHappened");
    host->updateState(2);
    orvo::NotificationCenter::defaultCenter()->post("ApplicationDidEnterBackgroundNotification");
    browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);  // gated: state 2
    // Proving that nothing arrives means waiting out the full 200 milliseconds; the only recorded
    // call stays the first search.
    EXPECT_FALSE(fake->waitForServiceCalls(2, std::chrono::milliseconds(200)));
    EXPECT_EQ(fake->serviceCalls(), Strings{"backendStartSearch"});
}

TEST_F(BrowserTest, WithoutTheBundleTheErrorIsLoggedAndRequestsDoNothing) {
    // The process id keeps test processes running side by side from sharing, and deleting, one
    // directory.
    const auto empty =
        std::filesystem::temp_directory_path() / ("accessory-empty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    ::setenv("ORVO_FRAMEWORK_PATH", empty.c_str(), 1);
    JQSLogging::startCapturingForTesting();
    auto browser = Browser::initWithDelegate(std::make_shared<RecordingDelegate>(), nullptr);
    browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
    browser->stopSearchingForUnconfiguredAccessories();
    // The comparison covers the whole log, so the start and stop requests must add no lines of
    // their own after the single error.
    EXPECT_EQ(JQSLogging::stopCapturingForTesting(),
              Strings{"JQS: Browser: ERROR: Unable to load KV JQS UI bundle."});
    EXPECT_FALSE(gKVWiFiUnconfiguredAccessoryBrowserManager.load());
    EXPECT_EQ(fake->connectionCount(), 0);
    std::filesystem::remove_all(empty);
}

}  // namespace
