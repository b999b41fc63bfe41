// QVKAppScreens: registers the app's screen classes with the layout reader, so that the app's
// main layout ("Main.layout.json" in the main bundle) can name them, and loads that layout.
// Threads: main queue.
#pragma once

#include <memory>

#include "platform/core/Result.h"
#include "platform/ui/Storyboard.h"

class QVKAppScreens {
public:
    QVKAppScreens() = delete;

    static void registerClasses();
    [[nodiscard]] static orvo::Result<std::shared_ptr<orvo::Storyboard>> mainLayout();
};
