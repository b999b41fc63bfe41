// Screens that answer a change of the screen's size: the preferences reload their table when the
// device turns the interface and when the screen takes another size, and not before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/MQVKPreferencesViewController.h"
#include "app/tests/AppTestbed.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/Window.h"

namespace apptest {
namespace {

class ScreenSizeChangeTest : public AppTest {
protected:
    ScreenSizeChangeTest() { orvo::Clock::useVirtual(); }
    ~ScreenSizeChangeTest() override {
        settle();
        orvo::Device::current().resetForTesting();
        orvo::Clock::useReal();
    }
};

TEST_F(ScreenSizeChangeTest, ThePreferencesReloadTheirTableWhenTheScreenChangesSize) {
    auto window = orvo::Window::make();
    auto root = std::make_shared<orvo::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto preferences = std::make_shared<MQVKPreferencesViewController>();
    auto stack = std::make_shared<orvo::NavigationController>();
    stack->setViewControllers({preferences});
    ASSERT_TRUE(root->present(stack, false).ok());
    settle();
    const auto footer = [&] {
        return preferences->tableView()->footerView(1)->textLabel()->text();
    };
    const std::u16string shown = footer();

    // The footer reads the version label when the table loads its data.
    preferences->versionLabel()->setText(u"before any change");
    orvo::Screen::main().setSize(orvo::Screen::main().bounds().size);  // the same size
    orvo::driver::rotate(orvo::Orientation::portraitUpsideDown);       // the same shape
    EXPECT_EQ(footer(), shown);

    struct Change {
        const char* what;
        std::function<void()> make;
        orvo::Size size;
    };
    const Change changes[] = {
        {"turned to landscape",
         [] { orvo::driver::rotate(orvo::Orientation::landscapeLeft); },
         {480, 320}},
        {"another screen",
         [] {
             orvo::Screen::main().setSize(orvo::Size{768, 1024});
         },
         {768, 1024}},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        const std::u16string text = orvo::toUtf16(change.what);
        preferences->versionLabel()->setText(text);
        change.make();
        EXPECT_EQ(orvo::Screen::main().bounds().size, change.size);
        EXPECT_EQ(footer(), text);
    }
}

}  // namespace
}  // namespace apptest
