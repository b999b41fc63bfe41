// QVKNetworkActivityIndicator: counts the portal requests running in the process and tells its
// delegate when requests are running and when a burst of them is over.
//
// One shared instance per process (sharedManager(), made on first use). Every change of the
// counter queues exactly one block on the main queue, without waiting: while the counter is
// above 0 the delegate's showNetworkActivityIndicator(); at 0 its hideNetworkActivityIndicator()
// followed by the notification QVKNetworkActivityBurstDidEnd on the process-wide default centre
// (no object, no user info). The counter never goes below 0: an end without a matching start
// leaves it at 0 (and reports the end of a burst again).
//
// Threads: startActivity(), endActivity() and isActive() from any thread; they take the shared
// instance's lock around the read-modify-write of the counter, so the queued blocks follow the
// order of the changes. endAllActivity() is for the main thread. The delegate is held strongly;
// without one, the first start in the process logs the warning "No QVKNetworkActivityDelegate
// set" and the counter and the notification work all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/dispatch/Mutex.h"
#include "sync/QVKNetworkActivityDelegate.h"

class QVKNetworkActivityIndicator {
public:
    static QVKNetworkActivityIndicator& sharedManager();

    static void setDelegate(std::shared_ptr<QVKNetworkActivityDelegate> delegate);
    static void startActivity();
    static void endActivity();
    // Sets the counter to 0 (which queues hide and the notification), then hides at once.
    static void endAllActivity();
    static bool isActive();

    std::shared_ptr<QVKNetworkActivityDelegate> delegate() const;
    std::int64_t activityCounter() const;
    // Stores the value (a negative one as 0) under the lock and queues the report of the change.
    void setActivityCounter(std::int64_t activityCounter);

    QVKNetworkActivityIndicator(const QVKNetworkActivityIndicator&) = delete;
    QVKNetworkActivityIndicator& operator=(const QVKNetworkActivityIndicator&) = delete;

private:
    QVKNetworkActivityIndicator() = default;

    void changeCounterBy(std::int64_t difference);
    void storeCounter(std::int64_t activityCounter) ORVO_REQUIRES(counterMutex_);
    void warnOnceWithoutDelegate();

    mutable orvo::Mutex counterMutex_ ORVO_ACQUIRED_BEFORE(delegateMutex_);
    std::int64_t activityCounter_ ORVO_GUARDED_BY(counterMutex_) = 0;
    mutable orvo::Mutex delegateMutex_;
    std::shared_ptr<QVKNetworkActivityDelegate> delegate_ ORVO_GUARDED_BY(delegateMutex_);
    std::once_flag firstStart_;
};
