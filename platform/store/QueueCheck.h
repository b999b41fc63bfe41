// The check that a context and its objects are used on the context's queue (internal to
// platform/store).
//
// When checking is on, every operation of a context and every keyed read or write of one of its
// objects asks whether the calling thread runs the context's queue, and a use from elsewhere is a
// programming fault (the process ends with a message naming the context). Checking is on by
// default in debug builds (NDEBUG not defined), off otherwise; the environment variable
// ORVO_STORE_QUEUE_CHECKS ("1" or "0") read once at the first use overrides the default, and
// ObjectContext::setQueueChecking() switches it for the process. Safe from any thread.
#pragma once

namespace orvo::store::detail {

class QueueCheck {
public:
    static bool enabled();
    static void setEnabled(bool on);
};

}  // namespace orvo::store::detail
