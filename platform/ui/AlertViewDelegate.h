// orvo::AlertViewDelegate: what an alert view tells about its buttons, in this order for a tap:
// clickedButton, willDismiss, then didDismiss on a later turn of the main run loop. A
// programmatic dismissal skips clickedButton. Every message defaults to nothing.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

namespace orvo {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;

    virtual void alertViewClickedButton(AlertView&, std::int64_t /*buttonIndex*/) {}
    virtual void alertViewWillDismiss(AlertView&, std::int64_t /*buttonIndex*/) {}
    virtual void alertViewDidDismiss(AlertView&, std::int64_t /*buttonIndex*/) {}
};

}  // namespace orvo
