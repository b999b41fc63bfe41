// QVKPresentedScreen: dismissing a screen that is shown modally on its own or inside a container
// (a navigation stack) that is. Main queue.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

class QVKPresentedScreen {
public:
    QVKPresentedScreen() = delete;

    // The screen that presents the screen or the nearest of its containers; none when none is
    // presented.
    static std::shared_ptr<orvo::ViewController> presenterOf(const orvo::ViewController& screen);
    // Dismisses what presenterOf() presents; false when nothing is or the dismissal is refused.
    static bool dismiss(const orvo::ViewController& screen, bool animated,
                        std::function<void()> completion = nullptr);
};
