/*
 * Presents and dismisses view controllers under the virtual clock, and checks when the appearance
 * callbacks arrive, when the view enters and leaves the window, and which error a refused request
 * gives. The "will" callback runs inside the call to present or dismiss; the "did" callback waits
 * for a later turn of the main run loop, and for an animated transition also until the clock has
 * moved by its duration. The tests therefore make a request, check the half-way state, then settle
 * or advance. A dismissal asked for before that turn is refused, so the order of these steps
 * matters.
 */
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

class RecordingController : public ViewController {
public:
    void viewWillAppear(bool animated) override { record("willAppear", animated); }
    void viewDidAppear(bool animated) override { record("didAppear", animated); }
    void viewWillDisappear(bool animated) override { record("willDisappear", animated); }
    void viewDidDisappear(bool animated) override { record("didDisappear", animated); }

    std::vector<std::string> calls;

private:
    void record(const char* name, bool animated) {
        // An animated call is stored with a suffix, as in "didAppear animated", so one string
        // comparison checks both the callback and its flag.
        calls.push_back(std::string(name) + (animated ? " animated" : ""));
    }
};

using ViewControllerTest = testing::UiTest;

TEST_F(ViewControllerTest, DidCallbacksArriveOnALaterTurnAnimatedOrNot) {
    // Both passes use the same root, so the first must end fully dismissed or the second
    // presentation would be refused.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        auto shown = std::make_shared<RecordingController>();
        std::string suffix = animated ? " animated" : "";
        bool presented = false;
        ASSERT_TRUE(root()->present(shown, animated, [&] { presented = true; }).ok());
        EXPECT_EQ(shown->calls, std::vector<std::string>{"willAppear" + suffix});
        EXPECT_EQ(shown->view()->window(), &window());
        EXPECT_TRUE(shown->isInTransition());
        settle();
        // Settling runs the waiting turns without moving the clock. That completes a plain
        // presentation, while an animated one is still under way.
        if (animated) {
            EXPECT_FALSE(presented);
            advance(ViewController::kTransitionDuration);
        }
        EXPECT_TRUE(presented);
        EXPECT_EQ(shown->calls.back(), "didAppear" + suffix);
        EXPECT_EQ(root()->presentedViewController(), shown);

        ASSERT_TRUE(root()->dismiss(animated).ok());
        EXPECT_EQ(shown->calls.back(), "willDisappear" + suffix);
        EXPECT_NE(shown->view()->window(), nullptr);  // leaves at the end of the transition
        // Advancing also settles, so this one call finishes the dismissal in both passes.
        advance(ViewController::kTransitionDuration);
        EXPECT_EQ(shown->calls.back(), "didDisappear" + suffix);
        EXPECT_EQ(shown->view()->window(), nullptr);
        EXPECT_EQ(root()->presentedViewController(), nullptr);
        EXPECT_EQ(shown->presentingViewController(), nullptr);
    }
}

TEST_F(ViewControllerTest, RefusedPresentationsAndDismissalsChangeNothing) {
    auto first = std::make_shared<RecordingController>();
    auto second = std::make_shared<RecordingController>();
    auto outside = std::make_shared<ViewController>();  // its view is in no window

    auto nothing = root()->dismiss(false);
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.error().code, ViewController::kNothingPresented);
    auto detached = outside->present(second, false);
    ASSERT_FALSE(detached.ok());
    EXPECT_EQ(detached.error().code, ViewController::kNotInWindow);

    ASSERT_TRUE(root()->present(first, false).ok());
    // Nothing has settled since the presentation began, so the root is still in transition.
    auto during = root()->dismiss(false);  // the presentation is still running
    ASSERT_FALSE(during.ok());
    EXPECT_EQ(during.error().code, ViewController::kInTransition);
    settle();
    auto busy = root()->present(second, false);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().code, ViewController::kAlreadyPresenting);
    // The root already presents this controller, so it cannot be presented again, here by itself.
    auto again = first->present(first, false);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, ViewController::kAlreadyPresented);

    EXPECT_TRUE(second->calls.empty());
    // The dismissal refused during the transition left no "willDisappear" behind.
    EXPECT_EQ(first->calls, (std::vector<std::string>{"willAppear", "didAppear"}));
    EXPECT_EQ(root()->presentedViewController(), first);
}

}  // namespace
}  // namespace orvo
