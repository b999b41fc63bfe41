// The start-up outcome and the blocking screens of the root: which screen each outcome leads to,
// one screen at a time, and the unwinds of the login flow.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/MQVKLegalViewController.h"
#include "app/MQVKNonParticipantViewController.h"
#include "app/QVKLoginFlowViewController.h"
#include "app/tests/AppTestbed.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace apptest {
namespace {

// Puts the app's main layout in a key window on virtual time and drives the start-up screens from
// its root controller. A test asks the root for a screen, directly or through applyStartupOutcome,
// calls settle() so that the transitions finish, and then reads the presented chain with
// shownScenes(). The fixture builds one root per test, so the tests that loop over cases take down
// what they presented before the next case begins.
class StartupScreensTest : public AppTest {
protected:
    StartupScreensTest() {
        // Virtual time has to be on before the screens exist, so that settle() can run their
        // transitions out without real waiting.
        orvo::Clock::useVirtual();
        auto layout = QVKAppScreens::mainLayout();
        EXPECT_TRUE(layout.ok());
        auto made = (*layout)->instantiateInitial();
        EXPECT_TRUE(made.ok());
        window_ = orvo::Window::make();
        window_->setRootViewController(*made);
        window_->makeKeyAndVisible();
        loop().setWindow(window_);
    }
    ~StartupScreensTest() override {
        // What is still under way is run out while the clock is virtual; the real clock comes back
        // only after that.
        settle();
        orvo::Clock::useReal();
    }

    // The scene of the presented screen and, for a login flow, of what it presents.
    static std::string shownScenes() {
        std::string scenes;
        // Follows the chain of presentations from the root outwards, so a login flow with the
        // terms over it reads "QVKLoginFlow > QVKLegal". With nothing presented the loop does not
        // run and the result is empty.
        for (auto at = presented(); at; at = at->presentedViewController()) {
            scenes += (scenes.empty() ? "" : " > ") + orvo::Storyboard::sceneOf(*at);
        }
        return scenes;
    }

    std::shared_ptr<orvo::Window> window_;
};

TEST_F(StartupScreensTest, EachOutcomeLeadsToItsScreen) {
    // The flags and options by their numbers: 1 connection, 2 outdated version, 4 not a
    // participant; 2 the legal terms, 4 the login screen.
    const struct {
        std::uint64_t flags;
        std::uint64_t options;
        std::string scenes;
        // Compared only when a login flow is on screen; in the rows that end in a notice or in
        // nothing, the 0 is not checked.
        std::uint64_t pendingUI;
    } cases[] = {
        {1, 0, "QVKConnectivityError", 0},
        {2, 0, "QVKVersionOutdated", 0},
        {4, 0, "QVKNonParticipant", 0},
        {1 | 4, 0, "QVKConnectivityError", 0},  // the first row wins
        {2 | 4, 6, "QVKVersionOutdated", 0},
        {0, 4, "QVKLoginFlow", 4},
        {0, 6, "QVKLoginFlow > QVKLegal", 4},  // the terms were shown: 2 is cleared
        {0, 2, "QVKLoginFlow > QVKLegal", 0},
        {0, 1, "", 0},  // options outside 2 and 4 do nothing
        {0, 0, "", 0},
        {8, 0, "", 0},  // a flag outside the table with no options changes nothing
    };
    for (const auto& c : cases) {
        // The rows share one root, so a screen left over from one row would change the result of
        // the next.
        AppDelegate::applyStartupOutcome(*root(), QVKLoginFlags{c.flags},
                                         QVKStartupOptions{c.options});
        settle();
        EXPECT_EQ(shownScenes(), c.scenes) << c.flags << "/" << c.options;
        // The cast gives null for a notice and also when nothing is presented, which skips the
        // check.
        if (auto flow = std::dynamic_pointer_cast<QVKLoginFlowViewController>(presented())) {
            EXPECT_EQ(static_cast<std::uint64_t>(flow->pendingUI()), c.pendingUI)
                << c.flags << "/" << c.options;
        }
        // Taken down from the top: the flow first dismisses the terms it presents, then the root
        // dismisses the flow, with a settle() after each so that one transition ends before the
        // next starts.
        if (auto top = presented()) {  // back to nothing for the next case
            if (auto over = top->presentedViewController()) {
                ASSERT_TRUE(top->dismiss(false).ok());
                settle();
            }
            ASSERT_TRUE(root()->dismiss(false).ok());
            settle();
        }
        // The root must hold no start-up options between rows, whether the row showed a login
        // flow, a notice or nothing.
        EXPECT_EQ(root()->pendingStartupUI(), QVKStartupOptions::none);
    }
}

TEST_F(StartupScreensTest, NoticesReplaceEachOtherAndAreNeverStacked) {
    root()->presentVersionOutdatedUI();
    settle();
    // Two requests in a row without settling, made while the version notice is still up: the
    // second arrives before the first has finished, and still one connection notice results.
    root()->presentConnectionErrorUI();
    root()->presentConnectionErrorUI();
    settle();
    EXPECT_EQ(shownScenes(), "QVKConnectivityError");
    // Holding the pointer keeps the first notice alive, so a new one could not reuse its address
    // and pass the comparison below.
    const auto notice = presented();
    root()->presentConnectionErrorUI();
    settle();
    EXPECT_EQ(presented(), notice) << "the same notice stays; no second copy";

    root()->displayNonParticipant();  // not stacked over the connection notice
    settle();
    EXPECT_EQ(shownScenes(), "QVKNonParticipant");
    EXPECT_EQ(root()->presentedSegueName(), "QVKNonParticipantPresentation");
}

TEST_F(StartupScreensTest, ASuccessfulRetryClearsTheConnectionNotice) {
    // Retries while the connection notice is up: one succeeds at once, one needs the terms.
    for (const std::uint64_t options : {0u, 2u, 4u}) {
        AppDelegate::applyStartupOutcome(*root(), QVKLoginFlags::connectionFailure,
                                         QVKStartupOptions::none);
        settle();
        ASSERT_EQ(shownScenes(), "QVKConnectivityError");
        // The second outcome arrives with the notice still presented. With options 0 the notice
        // just goes; with 2 or 4 the login flow takes its place.
        AppDelegate::applyStartupOutcome(*root(), QVKLoginFlags::none, QVKStartupOptions{options});
        settle();
        EXPECT_EQ(shownScenes(), options == 0   ? ""
                                 : options == 2 ? "QVKLoginFlow > QVKLegal"
                                                : "QVKLoginFlow")
            << options;
        // For options 2 the first pass has the flow dismiss the terms and the second has the root
        // dismiss the flow. For 4 one pass is enough, and for 0 there is none.
        while (auto top = presented()) {
            auto over = top->presentedViewController();
            ASSERT_TRUE((over ? top : root())->dismiss(false).ok());
            settle();
        }
    }
}

TEST_F(StartupScreensTest, TheLegalTermsLeadBackToTheFlowOrCloseIt) {
    // With 2 the terms are the only thing asked for, so accepting them closes the flow as well.
    // With 6 the login screen is still due, so the flow stays.
    for (const std::uint64_t options : {2u, 6u}) {
        root()->presentStartupUI(QVKStartupOptions{options});
        settle();
        // The root presents the flow and the flow presents the terms, so the terms are found one
        // level further out.
        auto legal = std::dynamic_pointer_cast<MQVKLegalViewController>(
            presented()->presentedViewController());
        ASSERT_TRUE(legal);
        legal->accept();
        settle();
        EXPECT_EQ(shownScenes(), options == 6 ? "QVKLoginFlow" : "") << options;
        EXPECT_EQ(root()->presentedSegueName(), options == 6 ? "QVKLoginFlowModalPresentation" : "")
            << options;
        if (presented()) {
            ASSERT_TRUE(root()->dismiss(false).ok());
            settle();
        }
    }
}

TEST_F(StartupScreensTest, TheLoginFlowUnwindsToTheRefusalsNotice) {
    const struct {
        const char* unwind;
        std::string scenes;
    } cases[] = {
        {"QVKUnwindLoginFlow", ""},
        {"QVKUnwindToOutdatedVersion", "QVKVersionOutdated"},
        {"QVKUnwindToNonParticipant", "QVKNonParticipant"},
    };
    for (const auto& c : cases) {
        root()->presentStartupUI(QVKStartupOptions::loginScreen);
        settle();
        auto flow = std::dynamic_pointer_cast<QVKLoginFlowViewController>(presented());
        ASSERT_TRUE(flow);
        // The unwind starts from the screen inside the flow, not from the flow itself, so that
        // screen is fetched and its scene checked first.
        auto screen = flow->topViewController();
        ASSERT_EQ(orvo::Storyboard::sceneOf(*screen), "QVKLogin");
        EXPECT_EQ(flow->supportedInterfaceOrientations(), 6u);
        ASSERT_TRUE(orvo::Storyboard::performSegue(screen, c.unwind).ok());
        settle();
        EXPECT_EQ(shownScenes(), c.scenes) << c.unwind;
        // Asked after settle(), when the root has already appeared again: false means that no
        // action is left waiting for a later appearance.
        EXPECT_FALSE(root()->performOnAppear()) << "runs once, at the root's appearance";
        if (presented()) {
            ASSERT_TRUE(root()->dismiss(false).ok());
            settle();
        }
    }
    // A name that the root's scene does not know comes back as an error with its own code.
    const auto unknown = orvo::Storyboard::performSegue(root(), "QVKNoSuchTransition");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code, orvo::Storyboard::kUnknownTransition);
}

TEST_F(StartupScreensTest, SigningOutOfTheNoticeOpensTheLoginFlow) {
    root()->displayNonParticipant();
    settle();
    auto notice = std::dynamic_pointer_cast<MQVKNonParticipantViewController>(presented());
    ASSERT_TRUE(notice);
    ASSERT_TRUE(notice->signOutButton());
    notice->didTapMarlowenWebsite();
    // Comparing the whole list also proves that a single tap opened one address and nothing else.
    EXPECT_EQ(orvo::Application::shared().openedURLs(),
              std::vector<std::string>{QVKSharedConstants::fenlowURL()->absoluteString()});
    notice->didTapSignOut();
    settle();
    EXPECT_EQ(shownScenes(), "QVKLoginFlow");
    auto flow = std::dynamic_pointer_cast<QVKLoginFlowViewController>(presented());
    // The flow opened by signing out waits for the same step as one started with the login screen
    // option.
    EXPECT_EQ(flow->pendingUI(), QVKStartupOptions::loginScreen);
}

TEST_F(StartupScreensTest, ResettingReturnsTheMasterToItsListAndEmptiesTheDetail) {
    auto master =
        std::dynamic_pointer_cast<orvo::NavigationController>(root()->viewControllers()[0]);
    // The old detail is kept alive so that the check below can tell a new controller from the old
    // one emptied in place.
    const auto detail = root()->viewControllers()[1];
    // The master now holds two screens, so a count of one after the reset shows that the pushed
    // screen was popped.
    ASSERT_TRUE(master->push(std::make_shared<orvo::ViewController>(), false).ok());
    root()->resetViewControllers();
    EXPECT_EQ(master->viewControllers().size(), 1u);
    ASSERT_EQ(root()->viewControllers().size(), 2u);
    EXPECT_NE(root()->viewControllers()[1], detail);
    EXPECT_EQ(orvo::Storyboard::sceneOf(*root()->viewControllers()[1]), "QVKEmptyStack");

    ASSERT_TRUE(root()->collapse().ok());  // the empty detail is dropped onto the list
    ASSERT_TRUE(master->push(std::make_shared<orvo::ViewController>(), false).ok());
    // Once collapsed there is only the master in the split: the reset pops it from two screens to
    // one and must not add an empty detail again.
    root()->resetViewControllers();
    EXPECT_EQ(root()->viewControllers().size(), 1u) << "collapsed: only the master is popped";
    EXPECT_EQ(master->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace apptest
