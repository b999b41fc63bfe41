// orvo::DisplayScreen: the device screen's state between the app's main thread and the display
// server's threads: the latest frame (the key window's tree as JSON text, DisplayTree) with a
// version that grows each time the screen changes, the images it shows as PNG files, the events a
// person sends (DisplayInput) and the web views' scripts on their way to the browser and back.
//
// refresh() (main thread) settles the interface orientation, takes a snapshot and, when it
// differs from the last one, makes it the next version and wakes the waiters of waitForFrame().
// apply() runs an event on the main thread: the caller on another thread hands it over with
// Queue::main() and waits. The scripts of WebView::evaluateJavaScript join the frame as
// "scripts": [{"ticket", "view", "source"}] until the browser answers their ticket or 10 s pass
// (then they fail with kDisplayScriptTimedOut).
//
// Threads: refresh(), apply() and the script runner on the main thread; frame(), waitForFrame(),
// imagePng() and stop() on any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/ui/DisplayInput.h"
#include "platform/ui/DisplayTree.h"
#include "platform/ui/WebView.h"

namespace orvo {

inline constexpr std::int64_t kDisplayScriptTimedOut = 2;

class DisplayScreen {
public:
    struct Frame {
        std::uint64_t version = 0;
        std::string text;  // {"version": V, "display": {...}}
    };

    DisplayScreen() : input_(tree_) {}

    void refresh();
    [[nodiscard]] Status apply(const Value& event);
    // Hands the script to the browser with the next frame.
    void runScript(WebView& webView, const std::string& script, WebView::ScriptCompletion done);

    Frame frame() const;
    // The first frame above `after`, or the current one when none comes within `patience` or
    // the screen stops.
    Frame waitForFrame(std::uint64_t after, std::chrono::milliseconds patience) const;
    // The PNG file of an image the screen showed; none for an unknown identifier.
    std::optional<std::string> imagePng(std::int64_t id) const;
    void stop();

private:
    struct Script {
        std::int64_t view = 0;
        std::string source;
        WebView::ScriptCompletion done;
        Clock::Duration deadline;  // on the monotonic clock
    };

    void answerScript(const Value& event);
    void expireScripts();
    Value pendingScripts() const;

    DisplayTree tree_;
    DisplayInput input_;
    std::string lastDisplay_;
    std::map<std::int64_t, Script> scripts_;
    std::int64_t nextTicket_ = 1;

    mutable Mutex mutex_;
    mutable std::condition_variable changed_;
    Frame frame_ ORVO_GUARDED_BY(mutex_);
    bool stopped_ ORVO_GUARDED_BY(mutex_) = false;
    mutable std::map<std::int64_t, std::string> pngs_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo
