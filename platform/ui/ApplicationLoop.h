// orvo::ApplicationLoop: the application's life as the system drives it: a launch in the
// foreground or in the background, becoming active, resigning, entering the background and the
// foreground, addresses to open, a relaunch for a background URL session's events, and the end.
//
// Each event calls the delegate (ApplicationDelegate.h) and then posts its notification on the
// default centre (AppNotifications.h). Once the delegate has finished launching, the root
// controller of the loop's window hears that it appears (viewWillAppear, then viewDidAppear, not
// animated), as a screen does when the window first shows it. Events out of order are refused with
// an error (domain kApplicationLoopErrorDomain) and change nothing: launching twice, becoming
// active unless inactive, resigning unless active, entering the background before the launch or
// when already there, entering the foreground unless in the background, any event before the launch
// or after the end. A background session's completion handler is passed on wrapped, so that the
// system's handler runs at most once however often the app calls it.
//
// run() is the program's main loop: it launches in the foreground (or the background), becomes
// active, and runs the main run loop until terminate(). The loop holds its delegate and window.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Window.h"

namespace orvo {

inline constexpr const char* kApplicationLoopErrorDomain = "OrvoApplicationLoopErrorDomain";

enum class ApplicationState { notRunning, inactive, active, background, terminated };

class ApplicationLoop {
public:
    enum ErrorCode : std::int64_t { kEventOutOfOrder = 1 };

    static ApplicationLoop& shared();

    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }
    ApplicationState applicationState() const { return state_; }

    // Foreground: state inactive, then the delegate's launch (a refused launch is an error).
    // Background: state background, then the delegate's launch.
    [[nodiscard]] Status launch(bool inBackground);
    [[nodiscard]] Status becomeActive();
    [[nodiscard]] Status resignActive();
    // From active it resigns first.
    [[nodiscard]] Status enterBackground();
    [[nodiscard]] Status enterForeground();
    [[nodiscard]] Result<bool> openURL(const Url& url, const std::string& sourceApplication,
                                       const Value& annotation = {});
    [[nodiscard]] Status deliverBackgroundSessionEvents(const std::string& identifier,
                                                        std::function<void()> completionHandler);
    void terminate();

    bool isNetworkActivityIndicatorVisible() const { return networkActivityVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivityVisible_ = visible; }

    // The program's loop; returns 0 after terminate(), 1 when the launch was refused.
    int run(bool inBackground);

    void resetForTesting();

private:
    ApplicationLoop() = default;
    Status refuse(const char* what) const;
    void post(const char* name) const;

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<Window> window_;
    ApplicationState state_ = ApplicationState::notRunning;
    bool networkActivityVisible_ = false;
};

}  // namespace orvo
