// Presenting and dismissing dialogs on a parent, one at a time, on the virtual clock.
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "sso/signin/HXMDialog.h"
#include "sso/tests/SignInTestSupport.h"

namespace {

using namespace std::chrono_literals;

// Reports style 1, which differs from the 3 the status bar test sets beforehand, so a changed bar
// and a restored one can be told apart.
class StyledDialog : public HXMDialog {
public:
    std::int64_t statusBarStyle() const override { return 1; }
};

class DialogPresentationTest : public SignInTest {
protected:
    // The in-flight flag is static and outlives each dialog. A test that stopped in mid-transition
    // would leave the next test's first show waiting, so the flag is cleared before the base
    // teardown.
    void TearDown() override {
        HXMDialog::setDialogOnFlight(false);
        SignInTest::TearDown();
    }
    // Compares pointers, so another controller on the root does not count as this dialog.
    bool presents(const std::shared_ptr<HXMDialog>& dialog) {
        return root()->presentedViewController() == dialog;
    }
};

TEST_F(DialogPresentationTest, ShowAndHideWaitForTheDialogInFlight) {
    auto first = HXMDialog::dialog();
    auto second = HXMDialog::dialog();
    first->showWithParentViewController(root(), false);
    EXPECT_TRUE(HXMDialog::dialogOnFlight());
    first->hideWithParentViewController(root(), false);   // a hide during the show waits
    // The order of these two calls matters: both retries fall due in the same advance below, and
    // the hide has to free the root before the show can use it.
    second->showWithParentViewController(root(), false);  // and so does a second show
    settle();  // first's view did appear: the flag clears
    EXPECT_TRUE(presents(first));
    EXPECT_FALSE(HXMDialog::dialogOnFlight());

    advance(HXMDialog::kRetryInterval);  // the hide dismisses; the show waits again for that
    EXPECT_EQ(root()->presentedViewController(), nullptr);
    EXPECT_FALSE(HXMDialog::dialogOnFlight());
    // The second show found the flag raised by the dismissal, so it has to wait one more whole
    // interval.
    advance(HXMDialog::kRetryInterval);
    EXPECT_TRUE(presents(second));
    settle();
    EXPECT_FALSE(HXMDialog::dialogOnFlight());
}

// A show that is refused must drop the flag itself: no view will appear to clear it, and later
// shows would wait for a transition that never ends.
TEST_F(DialogPresentationTest, ARefusedTransitionLeavesNobodyWaiting) {
    auto blocker = std::make_shared<orvo::ViewController>();
    struct Case {
        const char* name;
        std::function<void(HXMDialog&)> start;
    };
    const Case cases[] = {
        {"parent presents another controller",
         [&](HXMDialog& d) {
             // The blocker is settled first, so the refusal comes from a finished presentation.
             // ASSERT_TRUE returns from this lambda only; the loop body below would still go on.
             ASSERT_TRUE(root()->present(blocker, false).ok());
             settle();
             d.showWithParentViewController(root(), false);
         }},
        {"parent outside any window",
         [](HXMDialog& d) {
             d.showWithParentViewController(std::make_shared<orvo::ViewController>(), false);
         }},
        {"no parent", [](HXMDialog& d) { d.showWithParentViewController(nullptr, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = HXMDialog::dialog();
        c.start(*refused);
        // Checked without settling: the refusal clears the flag within the call.
        EXPECT_FALSE(HXMDialog::dialogOnFlight());
        // Only the first case leaves a controller on the root, and it must go before the next
        // dialog can be presented there.
        if (root()->presentedViewController()) {
            ASSERT_TRUE(root()->dismiss(false).ok());
            settle();
        }
        auto next = HXMDialog::dialog();  // presents at once, without waiting for anybody
        next->showWithParentViewController(root(), false);
        EXPECT_TRUE(presents(next));
        settle();
        // Frees the root again for the following case.
        next->hideWithParentViewController(root(), false);
        settle();
        EXPECT_FALSE(HXMDialog::dialogOnFlight());
    }
}

TEST_F(DialogPresentationTest, DestroyedDialogsGetNoRetryAndClearOnlyTheirOwnFlag) {
    HXMDialog::setDialogOnFlight(true);  // a transition elsewhere
    auto pending = HXMDialog::dialog();
    pending->showWithParentViewController(root(), false);
    // Expiry after the reset shows that a waiting retry holds no owning reference to its dialog.
    std::weak_ptr<HXMDialog> gone = pending;
    pending.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(HXMDialog::dialogOnFlight());  // it did not set the flag, so it leaves it
    HXMDialog::setDialogOnFlight(false);
    advance(HXMDialog::kRetryInterval);
    EXPECT_EQ(root()->presentedViewController(), nullptr);  // no retry reached it

    auto owner = HXMDialog::dialog();
    owner->showWithParentViewController(root(), false);
    HXMDialog::dialog().reset();  // another dialog comes and goes
    EXPECT_TRUE(HXMDialog::dialogOnFlight());
    settle();
    EXPECT_FALSE(HXMDialog::dialogOnFlight());
}

TEST_F(DialogPresentationTest, HideDismissesOnlyThisDialog) {
    auto dialog = HXMDialog::dialog();
    auto foreign = std::make_shared<orvo::ViewController>();
    ASSERT_TRUE(root()->present(foreign, false).ok());
    settle();
    // This dialog was never shown, so the hide has nothing of its own to dismiss and must not
    // leave the flag raised.
    dialog->hideWithParentViewController(root(), false);
    settle();
    EXPECT_EQ(root()->presentedViewController(), foreign);
    EXPECT_FALSE(HXMDialog::dialogOnFlight());
}

TEST_F(DialogPresentationTest, StatusBarStyleFollowsTheDialogAndAnimationIsPassedOn) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        auto& application = orvo::Application::shared();
        // Each pass starts from style 3, set without animation, so in the second pass a true
        // animation flag can only come from the show.
        application.setStatusBarStyle(3, false);
        auto dialog = std::make_shared<StyledDialog>();
        dialog->showWithParentViewController(root(), animated);
        EXPECT_EQ(application.statusBarStyle(), 1);
        EXPECT_EQ(application.lastStatusBarChangeAnimated(), animated);
        EXPECT_EQ(dialog->savedStatusBarStyle(), 3);
        // The show has to finish first; a hide during its transition would merely be queued.
        advance(orvo::ViewController::kTransitionDuration);
        dialog->hideWithParentViewController(root(), animated);
        EXPECT_EQ(application.statusBarStyle(), 1);  // restored only once it has disappeared
        advance(orvo::ViewController::kTransitionDuration);
        EXPECT_EQ(application.statusBarStyle(), 3);
        EXPECT_EQ(root()->presentedViewController(), nullptr);
        // The default view covers the application frame from the top of the screen.
        EXPECT_EQ(dialog->view()->frame(), orvo::Rect::make(0, 0, 320, 480));
    }
}

}  // namespace
