// orvo::AlertViewDelegate: what an alert view asks and tells about its life. For a show:
// willPresent (before it appears). For a person's tap: clickedButton (the alert still visible),
// then, unless the handler dismissed it, willDismiss and, on a later turn of the main run loop,
// didDismiss. A programmatic dismissal skips clickedButton. shouldEnableFirstOtherButton is asked
// whenever the alert needs to know whether its first button after the cancel button takes taps.
// Every answer defaults to yes and every message to nothing.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

namespace orvo {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;

    virtual void willPresentAlertView(AlertView&) {}
    virtual void alertViewClickedButton(AlertView&, std::int64_t /*buttonIndex*/) {}
    virtual void alertViewWillDismiss(AlertView&, std::int64_t /*buttonIndex*/) {}
    virtual void alertViewDidDismiss(AlertView&, std::int64_t /*buttonIndex*/) {}
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

}  // namespace orvo
