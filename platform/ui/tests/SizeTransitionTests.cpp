// Screens hear the screen's new size: every controller of the key window's hierarchy (inside
// navigation stacks and split views, and presented ones) once the window has the size, from
// Screen::setSize and from a rotation the topmost screen allows; nothing for the same size, for
// screens outside the key window, or for a rotation the topmost screen refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Records each size it hears with the window's size at that moment.
class Listening : public ViewController {
public:
    explicit Listening(std::vector<std::string>& heard, std::string name,
                       unsigned orientations = 0x1E)
        : heard_(heard), name_(std::move(name)), orientations_(orientations) {}

    void viewWillTransitionToSize(Size size) override {
        ViewController::viewWillTransitionToSize(size);
        const auto window = Application::shared().keyWindow();
        const Size now = window ? window->bounds().size : Size{};
        heard_.push_back(name_ + " " + std::to_string(int(size.width)) + "x" +
                         std::to_string(int(size.height)) + " in " +
                         std::to_string(int(now.width)) + "x" + std::to_string(int(now.height)));
    }
    unsigned supportedInterfaceOrientations() const override { return orientations_; }

private:
    std::vector<std::string>& heard_;
    std::string name_;
    unsigned orientations_;
};

class SizeTransitionTest : public testing::UiTest {
protected:
    std::shared_ptr<Listening> screen(const std::string& name, unsigned orientations = 0x1E) {
        return std::make_shared<Listening>(heard_, name, orientations);
    }

    // A split view of a stack of two screens and a lone screen that presents another.
    void showHierarchy() {
        auto stack = std::make_shared<NavigationController>();
        stack->setViewControllers({screen("below"), screen("top")});
        detail_ = screen("detail");
        split_ = std::make_shared<SplitViewController>();
        split_->setViewControllers({stack, detail_});
        window().setRootViewController(split_);
        ASSERT_TRUE(detail_->present(screen("presented"), false).ok());
        settle();
    }

    std::vector<std::string> heard_;
    std::shared_ptr<SplitViewController> split_;
    std::shared_ptr<Listening> detail_;
};

TEST_F(SizeTransitionTest, ANewScreenSizeReachesEveryScreenOfTheKeyWindowOnce) {
    showHierarchy();
    auto elsewhere = screen("elsewhere");
    auto otherWindow = Window::make();
    otherWindow->setRootViewController(elsewhere);  // not the key window

    Screen::main().setSize(Size{768, 1024});
    EXPECT_EQ(heard_, (std::vector<std::string>{
                          "below 768x1024 in 768x1024", "top 768x1024 in 768x1024",
                          "detail 768x1024 in 768x1024", "presented 768x1024 in 768x1024"}));
    EXPECT_EQ(split_->view()->frame(), Rect::make(0, 0, 768, 1024));  // it covered the window
    heard_.clear();
    Screen::main().setSize(Size{768, 1024});
    EXPECT_TRUE(heard_.empty());
}

TEST_F(SizeTransitionTest, ARotationTurnsTheScreenOnlyWhenTheTopmostScreenAllowsIt) {
    struct Case {
        const char* what;
        unsigned topmost;  // orientations the presented screen allows
        Orientation to;
        Size size;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"landscape allowed",
         0x1E,
         Orientation::landscapeLeft,
         {480, 320},
         {"root 480x320 in 480x320", "modal 480x320 in 480x320"}},
        {"portrait only", 1u << 1, Orientation::landscapeRight, {320, 480}, {}},
        {"upside down keeps the shape", 0x1E, Orientation::portraitUpsideDown, {320, 480}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver::rotate(Orientation::portrait);
        Screen::main().setSize(Size{320, 480});
        auto root = screen("root");
        window().setRootViewController(root);
        ASSERT_TRUE(root->present(screen("modal", c.topmost), false).ok());
        settle();
        heard_.clear();
        driver::rotate(c.to);
        EXPECT_EQ(Screen::main().bounds().size, c.size);
        EXPECT_EQ(window().bounds().size, c.size);
        EXPECT_EQ(heard_, c.heard);
    }
}

}  // namespace
}  // namespace orvo
