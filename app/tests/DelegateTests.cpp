// The application delegate over the application loop, with the local programme: launches in the
// foreground and the background, becoming active, the blur in the background and the relaunch
// for a background session's events.
#include <gtest/gtest.h>

#include "app/tests/AppTestbed.h"
#include "model/support/MQVKConstants.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AppNotifications.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "sync/QVKData.h"
#include "sync/QVKHTTPClient.h"

namespace apptest {
namespace {

// Names the scene presented over the root split view, or gives an empty string when there is no
// root or nothing is presented. The tests below drive the delegate only through the application
// loop's steps, launch, activation, background and foreground, and the loop answers a step out of
// order with an error. Logins and refreshes finish later on the main loop, so an expected result
// is awaited, while an expected absence is checked after the loop has run idle or for a fixed
// time.
std::string presentedScene() {
    auto shown = AppDelegate::rootSplitViewController();
    auto top = shown ? shown->presentedViewController() : nullptr;
    return top ? orvo::Storyboard::sceneOf(*top) : "";
}

TEST_F(LoggedInAppTest, AForegroundLaunchWithoutAStoredLoginOpensTheLoginFlow) {
    ASSERT_TRUE(loop().launch(false).ok());
    ASSERT_TRUE(loop().becomeActive().ok());
    EXPECT_TRUE(await([] { return presentedScene() == "QVKLoginFlow"; })) << presentedScene();
    EXPECT_EQ(root()->preferredDisplayMode(), orvo::SplitViewController::DisplayMode::allVisible);
    EXPECT_EQ(loop().window()->tintColor(), MQVKConstants::tintColor());
    // The loop refuses the step itself, so the screens already shown are left alone.
    EXPECT_FALSE(loop().launch(false).ok()) << "a second launch is out of order";
}

TEST_F(LoggedInAppTest, ABackgroundLaunchShowsNothingUntilItBecomesActive) {
    ASSERT_TRUE(loop().launch(true).ok());
    // Waiting for the failed state first gives the empty scene below its meaning: the login
    // attempt is over, not merely still to come.
    EXPECT_TRUE(
        await([] { return manager()->loginState() == QVKLoginState::backgroundStartupFailed; }));
    orvo::runMainUntilIdle();
    EXPECT_EQ(presentedScene(), "") << "no screen and no interactive login in the background";
    EXPECT_FALSE(manager()->loginPending());

    // The order matters: the application has to leave the background before it can become active,
    // and only then is the interactive login presented.
    ASSERT_TRUE(loop().enterForeground().ok());
    ASSERT_TRUE(loop().becomeActive().ok());
    EXPECT_TRUE(await([] { return presentedScene() == "QVKLoginFlow"; })) << presentedScene();
}

TEST_F(LoggedInAppTest, BecomingActiveRefreshesOnceAndNotAfterAnAcceptedAddress) {
    // Logging in before the launch is what lets the launch find a login and skip the login flow.
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(loop().launch(false).ok());
    ASSERT_TRUE(await([] { return !manager()->loginPending(); }));
    // The project list asks for the projects when the login ends; that refresh is not counted.
    orvo::runMainUntilIdle();
    ASSERT_TRUE(await([] { return !QVKData::sharedInstance()->isRefreshingProjects(); }));
    // Taken only once the earlier refresh has ended, or a late request of that one could pass for
    // the one expected next.
    const std::size_t before = projectRequests();
    ASSERT_TRUE(loop().becomeActive().ok());
    EXPECT_TRUE(await([&] { return projectRequests() == before + 1; }));

    auto opened = loop().openURL(*orvo::Url::parse("tolvanefeedback://newSurvey?id=999999"), "x");
    // The outer result says that the step was in order, the inner value that the delegate accepted
    // the address.
    ASSERT_TRUE(opened.ok() && *opened);
    // Accepting an address switches refreshing off, and the next activation is then expected to
    // send no refresh of its own.
    EXPECT_FALSE(delegate_->canRefresh());
    // The application is already active and must resign before it can become active a second time.
    ASSERT_TRUE(loop().resignActive().ok());
    const std::size_t afterAddress = projectRequests();
    ASSERT_TRUE(loop().becomeActive().ok());
    // The condition is never true, so this runs the full 300 milliseconds; a request that should
    // not happen cannot be awaited.
    orvo::runMainUntil([] { return false; }, std::chrono::milliseconds(300));
    // Only the address's own look-up refresh may have gone out, no refresh of becoming active.
    EXPECT_LE(projectRequests(), afterAddress + 1);
}

TEST_F(AppTest, TheBackgroundIsCoveredByTheBlurUntilTheForeground) {
    ASSERT_TRUE(loop().launch(false).ok());
    ASSERT_TRUE(loop().becomeActive().ok());
    const auto blur = delegate_->blurView();
    ASSERT_TRUE(blur);
    const auto bounds = loop().window()->rootViewController()->view()->bounds();
    // A square on the longer side covers the window in either orientation: bounds of 320 by 568
    // give a cover of 568 by 568.
    const double side = std::max(bounds.size.width, bounds.size.height);
    EXPECT_EQ(blur->frame(), (orvo::Rect{{0, 0}, {side, side}}));
    EXPECT_EQ(blur->blurStyle(), orvo::VisualEffectView::BlurStyle::light);
    // The cover is made ahead of time but belongs to no view until the application goes to the
    // background.
    EXPECT_EQ(blur->superview(), nullptr);

    bool posted = false;
    auto token = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::kApplicationDidEnterBackgroundNotification, nullptr, nullptr,
        [&posted](const orvo::Notification&) { posted = true; });
    ASSERT_TRUE(loop().enterBackground().ok());
    EXPECT_TRUE(posted);
    EXPECT_EQ(blur->superview(), loop().window().get());
    // The last subview is drawn on top, so anything after the blur would show through uncovered.
    EXPECT_EQ(loop().window()->subviews().back(), blur) << "the cover is the topmost view";
    EXPECT_TRUE(QVKData::sharedInstance()->projectsWithDetailsIDs().empty());

    ASSERT_TRUE(loop().enterForeground().ok());
    EXPECT_EQ(blur->superview(), nullptr);
    EXPECT_FALSE(loop().enterForeground().ok()) << "not in the background";
    // The loop has just refused the step, so the delegate is called directly to show that a second
    // call does no harm.
    delegate_->willEnterForeground();  // the cover is not shown: nothing changes
    EXPECT_EQ(blur->superview(), nullptr);
    // Both names must be the same string, or an observer registered under one would miss what is
    // posted under the other.
    EXPECT_EQ(std::string(OrvoApplicationDidEnterBackgroundNotification),
              orvo::kApplicationDidEnterBackgroundNotification);
}

TEST_F(LoggedInAppTest, TheBackgroundSessionsHandlerIsCalledOnceWhenItsEventsAreDelivered) {
    ASSERT_TRUE(loop().launch(true).ok());
    int calls = 0;
    // The handler is only handed over here; the delegate has to keep it until the notification
    // below arrives.
    ASSERT_TRUE(loop()
                    .deliverBackgroundSessionEvents("com.tolvane.marlowen.Velmar.background",
                                                    [&calls] { ++calls; })
                    .ok());
    orvo::runMainUntilIdle();
    EXPECT_EQ(calls, 0) << "not before the session says all events were delivered";
    // Posted twice on purpose: the handler must be let go after the first, so the count stays at
    // 1.
    orvo::NotificationCenter::defaultCenter()->post(QVKBackgroundTasksDispatchedNotification);
    orvo::NotificationCenter::defaultCenter()->post(QVKBackgroundTasksDispatchedNotification);
    EXPECT_TRUE(await([&calls] { return calls == 1; }));
    // Gives a wrongly queued second call the chance to run before the count is read again.
    orvo::runMainUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(await([] { return manager()->loginState() != QVKLoginState::loggedOut; }));
}

TEST_F(AppTest, TheSplitViewCollapsesOnlyAnEmptyDetailBesideTheProjectList) {
    useTablet();  // both columns stand side by side until the test collapses them
    ASSERT_TRUE(loop().launch(false).ok());
    auto split = root();
    // The first column holds the project list's stack and the second the detail's, each in its own
    // navigation controller.
    auto master =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[0]);
    auto detail =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[1]);
    // True tells the split view that the collapse has been dealt with, so the empty detail is
    // dropped instead of being put over the list.
    EXPECT_TRUE(delegate_->collapseSecondaryOntoPrimary(*split, detail, master));
    auto shown = std::make_shared<orvo::ViewController>();
    auto other = std::make_shared<orvo::NavigationController>();
    other->setViewControllers({shown});
    EXPECT_FALSE(delegate_->collapseSecondaryOntoPrimary(*split, other, master))
        << "a detail that shows something is merged by the split view";
    // The detail is still the empty one, but the primary is a plain controller and not a
    // navigation stack, so the answer is false.
    EXPECT_FALSE(delegate_->collapseSecondaryOntoPrimary(*split, detail, shown));
    // Null from both calls leaves expanding to the split view's own behaviour.
    EXPECT_EQ(delegate_->primaryForExpanding(*split), nullptr);
    EXPECT_EQ(delegate_->separateSecondaryFromPrimary(*split, master), nullptr);

    // The same rule is now run through a real collapse: the detail has a screen, the delegate
    // declines, and the split view moves that screen onto the list's stack.
    split->setViewControllers({master, other});
    ASSERT_TRUE(split->collapse().ok());
    EXPECT_EQ(master->topViewController(), shown) << "merged onto the master stack";
    // Already collapsed, so a second collapse is an error.
    EXPECT_FALSE(split->collapse().ok());
}

}  // namespace
}  // namespace apptest
