// A fixture for screen tests: the virtual clock, the application, screen, device and alert list
// back at their defaults, and a key window whose root controller's view is `host()`. settle()
// runs the main run loop until idle; advance() moves the virtual clock and then settles.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orvo::testing {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        resetScreen();
        window_ = Window::make();
        root_ = std::make_shared<ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        settle();
        root_.reset();
        window_.reset();
        resetScreen();
        Clock::useReal();
    }

    static void settle() { runMainUntilIdle(); }
    static void advance(Clock::Duration by) {
        Clock::advance(by);
        runMainUntilIdle();
    }

    Window& window() { return *window_; }
    const std::shared_ptr<ViewController>& root() { return root_; }
    View& host() { return *root_->view(); }

private:
    static void resetScreen() {
        AlertView::resetForTesting();
        Application::shared().resetForTesting();
        Screen::main().resetForTesting();
        Device::current().resetForTesting();
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> root_;
};

}  // namespace orvo::testing
