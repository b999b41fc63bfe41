// accessory-setup-demo: an app-like program that browses for unconfigured accessories and
// configures the first one found, through the accessory bundle loaded from the framework folder
// and a local remote setup interface that finds one accessory and configures it.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "accessory/framework/BrowserProcess.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessoryBrowser.h"
#include "platform/core/LoadableBundle.h"
#include "platform/core/ProgramOptions.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "testing/accessory/FakeSetupInterface.h"

namespace {

// The app's screen: it shows the setup interface, which then reports the configuration done.
class AppScreen : public orvo::ViewPresenting {
public:
    explicit AppScreen(std::shared_ptr<FakeSetupInterface> setup) : setup_(std::move(setup)) {}

    // Only queues the rest of the configuration, so the presentation call returns before the setup
    // interface reports anything. The block then follows the order of a real session: presentation
    // complete, dismissal with status 0 for success, state 1 for stopped.
    void presentViewController(std::shared_ptr<orvo::RemoteViewController>, bool) override {
        std::printf("presented the setup screen\n");
        // Captures a copy of the shared pointer and not the screen, so the block does not need the
        // screen to be alive when it runs.
        orvo::Queue::main()->async([setup = setup_] {
            auto host = setup->host();
            host->_signalPresentationComplete();
            host->dismissWithStatus(0);
            host->updateState(1);
        });
    }
    void dismissViewController(bool) override { std::printf("dismissed the setup screen\n"); }

private:
    std::shared_ptr<FakeSetupInterface> setup_;
};

// Moves the program forward: the first find starts a configuration, and its end stops the search
// and the main loop. Its calls arrive on the main queue because the browser is created without a
// queue.
class AppDelegate : public KVWiFiUnconfiguredAccessoryBrowserDelegate {
public:
    explicit AppDelegate(std::shared_ptr<AppScreen> screen) : screen_(std::move(screen)) {}

    // The base class answers no operation by default, and the browser asks before it sends;
    // without this override the demo would hear nothing and run into its timeout.
    bool respondsToOperation(Operation) const override { return true; }

    void accessoryBrowserDidUpdateState(const Browser&, std::int64_t state) override {
        std::printf("browser state %lld\n", static_cast<long long>(state));
    }
    void accessoryBrowserDidFindUnconfiguredAccessories(const Browser& browser,
                                                        const AccessorySet& found) override {
        for (const auto& accessory : found) {
            std::printf("found %s\n", accessory->description().c_str());
        }
        // The flag is set once and not reset, so later finds are printed but start no second
        // configuration. The empty check guards the dereference of begin().
        if (!configuring_ && !found.empty()) {
            configuring_ = true;
            browser->configureAccessory(*found.begin(), screen_);
        }
    }
    void accessoryBrowserDidRemoveUnconfiguredAccessories(const Browser&,
                                                          const AccessorySet& removed) override {
        std::printf("removed %zu accessories\n", removed.size());
    }
    void accessoryBrowserDidFinishConfiguringAccessory(
        const Browser& browser, const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
        std::int64_t status) override {
        // The result can come without an accessory, and an accessory can lack a name or MAC
        // address; each gap prints as a question mark.
        std::printf("configured %s (%s) with result %lld\n",
                    accessory ? accessory->name().value_or("?").c_str() : "?",
                    accessory ? accessory->macAddress().value_or("?").c_str() : "?",
                    static_cast<long long>(status));
        browser->stopSearchingForUnconfiguredAccessories();
        // Set before the loop is stopped, because run() reads it for the exit code once the loop
        // returns.
        finished = true;
        orvo::RunLoop::main().stop();
    }

    bool finished = false;

private:
    std::shared_ptr<AppScreen> screen_;
    bool configuring_ = false;
};

// Plays the service's part: a search request is answered with state 2 and one device, a configure
// request with state 3. Other calls, such as the final stop, get no reaction.
void reactLikeAnAccessoryService(FakeSetupInterface& setup, const std::string& call) {
    auto host = setup.host();
    if (call == "backendStartSearch") {
        host->updateState(2);
        host->backendFoundNewJQSDevices({orvo::Dictionary{{"jqsFriendlyName", "Kettle One"},
                                                          {"jqsSSID", "kettle-one-setup"},
                                                          {"jqsManufacturerName", "Tolvane"},
                                                          {"jqsModelName", "K1"},
                                                          {"jqsMACAddress", "AA:BB:CC:00:00:01"},
                                                          {"jqsSupportsNurvik", true}}},
                                        {});
    } else if (call.rfind("backendConfigure", 0) == 0) {
        host->updateState(3);
    }
}

// The setup interface is installed and given its reaction before the browser exists, because the
// first browser loads the manager that connects to it. Returns 0 only if a configuration finished,
// whatever its status.
int run() {
    if (const auto framework = orvo::LoadableBundle::withIdentifier(kKestovaBundleIdentifier)) {
        std::printf("bundle %s/%s\n", framework->builtInPlugInsPath().c_str(), kQuorvelBundleName);
    }
    auto setup = FakeSetupInterface::install();
    setup->setReaction(&reactLikeAnAccessoryService);
    // Held here for the whole run: the browser keeps only a weak reference, so without this
    // pointer the delegate would vanish at once.
    auto delegate = std::make_shared<AppDelegate>(std::make_shared<AppScreen>(setup));
    auto browser = KVWiFiUnconfiguredAccessoryBrowser::initWithDelegate(delegate, nullptr);
    browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
    // Ends a run in which no result arrives. The finished flag is then still false, so the program
    // exits with 1.
    orvo::Queue::main()->asyncAfter(std::chrono::seconds(10), [] {
        std::printf("timed out\n");
        orvo::RunLoop::main().stop();
    });
    orvo::RunLoop::main().run();
    return delegate->finished ? 0 : 1;
}

}  // namespace

// The options become environment variables before run() starts, since the framework is looked up
// from there on.
int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "accessory-setup-demo", "",
        "Browses for unconfigured accessories and configures the first one found.");
    options.option({"frameworks", "DIR",
                    "folder holding Kestova.framework (default: $ORVO_FRAMEWORK_PATH, else this "
                    "build's)"});
    options.option(
        {"ui-library", "PATH", "user-interface library that names the background notification"});
    // A value from parse() means that the program should end now with that exit code.
    if (const auto exit = options.parse(argc, argv)) {
        return *exit;
    }
    // The last argument of setenv decides who wins: 1 lets the option replace an inherited value,
    // 0 applies the build's folder only if the variable is unset.
    if (const auto frameworks = options.value("frameworks")) {
        ::setenv("ORVO_FRAMEWORK_PATH", frameworks->c_str(), 1);
    } else {
        ::setenv("ORVO_FRAMEWORK_PATH", ACCESSORY_DEMO_FRAMEWORKS_DIR, 0);
    }
    if (const auto library = options.value("ui-library")) {
        ::setenv("ORVO_UI_LIBRARY", library->c_str(), 1);
    }
    // Line buffering makes each message appear as it is printed, even when the output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return run();
}
