// orvo::Application: the running application as the screens see it: its status bar (style and
// orientation), its key window and the addresses it asked the system to open.
//
// The status-bar style is the platform's code (0 the default style); setStatusBarStyle() records
// whether the change was animated. openURL() hands an address to the system; here the system
// records it (openedURLs()) and answers true for any non-empty address. resetForTesting() puts
// every value back to the start.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Device.h"

namespace orvo {

class Window;

class Application {
public:
    static Application& shared();

    std::int64_t statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(std::int64_t style, bool animated);
    bool lastStatusBarChangeAnimated() const { return lastStatusBarChangeAnimated_; }
    Orientation statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(Orientation orientation) { statusBarOrientation_ = orientation; }

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    void resetForTesting();

private:
    Application() = default;

    std::int64_t statusBarStyle_ = 0;
    bool lastStatusBarChangeAnimated_ = false;
    Orientation statusBarOrientation_ = Orientation::portrait;
    std::weak_ptr<Window> keyWindow_;
    std::vector<std::string> openedURLs_;
};

}  // namespace orvo
