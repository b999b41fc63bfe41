// orvo::ApplicationDelegate: what an app answers to its application loop (ApplicationLoop.h):
// the end of its launch, the changes of its state, an address of its own scheme to open, and the
// events of a background URL session the system woke it for.
//
// Every call arrives on the main thread. The defaults do nothing, refuse the address and call a
// background session's completion handler at once.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Url.h"
#include "platform/core/Value.h"

namespace orvo {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The launch has finished; the answer says whether the app accepts it.
    virtual bool didFinishLaunching() = 0;
    virtual void didBecomeActive() {}
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void willTerminate() {}
    virtual bool openURL(const Url& /*url*/, const std::string& /*sourceApplication*/,
                         const Value& /*annotation*/) {
        return false;
    }
    // The session's events are waiting; the app calls the handler once it has taken them.
    virtual void handleEventsForBackgroundURLSession(const std::string& /*identifier*/,
                                                     std::function<void()> completionHandler) {
        completionHandler();
    }
};

}  // namespace orvo
