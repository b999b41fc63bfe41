// AppTestbed: the app on a fresh device root with its own resources as the main bundle, the
// application loop with a new AppDelegate, and (for the tests that log in) the local programme:
// the portal and upload service on 127.0.0.1 seeded with the participant "tester" in project 7
// with bug form 3. The test's thread is the main thread; waits run the main run loop until their
// condition holds. (The data manager's header stays out of this one, so that tests of screens
// with images can include it; AppTestbed.cpp holds what needs it.)
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "app/QVKAppScreens.h"
#include "app/QVKAppSession.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/QVKRootSplitViewController.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SplitViewController.h"
#include "testing/servers/LocalProgramme.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/TemporaryFolder.h"

namespace apptest {

inline constexpr auto kLimit = std::chrono::seconds(20);

// A fresh data manager for the next sharedInstance(), and the portal cookies dropped.
void resetData();
void dropActivityDelegate();

inline bool await(const std::function<bool()>& condition) {
    const bool held = orvo::runMainUntil(condition, kLimit);
    EXPECT_TRUE(held) << "the awaited condition never held";
    return held;
}

class AppTest : public ::testing::Test {
protected:
    AppTest() {
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
        QVKSharedConstants::resetForTesting();
        resetData();
        orvo::ApplicationLoop::shared().resetForTesting();
        orvo::Application::shared().resetForTesting();
        orvo::Screen::main().resetForTesting();
        delegate_ = std::make_shared<AppDelegate>();
        orvo::ApplicationLoop::shared().setDelegate(delegate_);
    }
    ~AppTest() override {
        orvo::runMainUntilIdle();
        dropActivityDelegate();
        orvo::ApplicationLoop::shared().resetForTesting();
        orvo::Device::current().resetForTesting();
        orvo::Screen::main().resetForTesting();
        resetData();
        QVKSharedConstants::resetForTesting();
        orvo::Bundle::setMain(nullptr);
    }

    // The device a test runs on is a phone unless it asks for a tablet (before the launch): its
    // wide screen shows the root split view's two columns side by side.
    static void useTablet() {
        orvo::Device::current().setUserInterfaceIdiom(orvo::InterfaceIdiom::pad);
        orvo::Screen::main().setForTesting(orvo::Size{768, 1024}, 2);
    }
    static orvo::ApplicationLoop& loop() { return orvo::ApplicationLoop::shared(); }
    static std::shared_ptr<QVKRootSplitViewController> root() {
        return AppDelegate::rootSplitViewController();
    }
    static std::shared_ptr<QVKLoginManager> manager() { return QVKAppSession::loginManager(); }
    static std::shared_ptr<orvo::ViewController> presented() {
        auto shown = root();
        return shown ? shown->presentedViewController() : nullptr;
    }
    // The bug-form stack presented over the root, and the editor at the root of its first pane.
    static std::shared_ptr<orvo::SplitViewController> bugFormStack() {
        return std::dynamic_pointer_cast<orvo::SplitViewController>(presented());
    }
    static std::shared_ptr<QVKBugFormTableViewController> editor() {
        auto stack = bugFormStack();
        auto navigation =
            stack
                ? std::dynamic_pointer_cast<orvo::NavigationController>(stack->viewControllers()[0])
                : nullptr;
        return navigation ? std::dynamic_pointer_cast<QVKBugFormTableViewController>(
                                navigation->rootViewController())
                          : nullptr;
    }
    // Under the virtual clock: runs the loop and moves the clock on past every transition and
    // retry that the work queued, one transition time at a time.
    static void settle() {
        for (int step = 0; step < 12; ++step) {
            orvo::runMainUntilIdle();
            orvo::Clock::advance(orvo::ViewController::kTransitionDuration);
        }
        orvo::runMainUntilIdle();
    }

    DeviceSandbox sandbox_;
    std::shared_ptr<AppDelegate> delegate_;
};

// With the local programme: a participant who can log in and a project to report in.
class LoggedInAppTest : public AppTest {
protected:
    // The single-sign-on login of "tester" with a ticket the portal issued.
    bool logIn() {
        std::optional<bool> done;
        manager()->loginWithUsername("tester", programme_.portal().issueTicket("tester"),
                                     [&done](bool success, QVKLoginFlags) { done = success; });
        await([&] { return done.has_value(); });
        return done.value_or(false);
    }
    // Waits for the project the login listed, asks for its details and waits for the bug form
    // they bring; false (with the failed wait reported) when either never comes.
    static bool awaitProjectDetails(std::int64_t project, std::int64_t form);
    std::size_t projectRequests() {
        std::size_t count = 0;
        for (const auto& request : programme_.portal().requests()) {
            count += request.path == "/zq/feedback/projects.json";
        }
        return count;
    }

    orvo::testing::TemporaryFolder folder_;
    orvo::testing::LocalProgramme programme_{folder_.path()};
};

}  // namespace apptest
