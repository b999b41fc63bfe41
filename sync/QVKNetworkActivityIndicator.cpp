/*
 * Keeps one count of running requests and reports its changes on the main queue. Starts, ends and
 * resets all meet in storeCounter(), which stores the value and queues the report while the caller
 * holds the counter's lock. The delegate has a lock of its own and is copied out of it first, so
 * it is called with that lock released.
 */
#include "sync/QVKNetworkActivityIndicator.h"

#include <algorithm>

#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"

QVKNetworkActivityIndicator& QVKNetworkActivityIndicator::sharedManager() {
    // Never deleted, so the raw `this` in a block still waiting on the main queue stays valid.
    static QVKNetworkActivityIndicator* const shared = new QVKNetworkActivityIndicator();
    return *shared;
}

void QVKNetworkActivityIndicator::setDelegate(
    std::shared_ptr<QVKNetworkActivityDelegate> delegate) {
    auto& shared = sharedManager();
    orvo::MutexLock lock(shared.delegateMutex_);
    shared.delegate_ = std::move(delegate);
}

void QVKNetworkActivityIndicator::startActivity() {
    auto& shared = sharedManager();
    shared.warnOnceWithoutDelegate();
    shared.changeCounterBy(1);
}

void QVKNetworkActivityIndicator::endActivity() {
    sharedManager().changeCounterBy(-1);
}

void QVKNetworkActivityIndicator::endAllActivity() {
    auto& shared = sharedManager();
    shared.setActivityCounter(0);
    if (const auto delegate = shared.delegate()) {
        // On the main thread this hide comes before the one queued above, so the delegate is told
        // twice.
        delegate->hideNetworkActivityIndicator();
    }
}

bool QVKNetworkActivityIndicator::isActive() {
    return sharedManager().activityCounter() > 0;
}

std::shared_ptr<QVKNetworkActivityDelegate> QVKNetworkActivityIndicator::delegate() const {
    orvo::MutexLock lock(delegateMutex_);
    return delegate_;
}

std::int64_t QVKNetworkActivityIndicator::activityCounter() const {
    orvo::MutexLock lock(counterMutex_);
    return activityCounter_;
}

void QVKNetworkActivityIndicator::setActivityCounter(std::int64_t activityCounter) {
    orvo::MutexLock lock(counterMutex_);
    storeCounter(activityCounter);
}

void QVKNetworkActivityIndicator::changeCounterBy(std::int64_t difference) {
    orvo::MutexLock lock(counterMutex_);
    storeCounter(activityCounter_ + difference);
}

void QVKNetworkActivityIndicator::storeCounter(std::int64_t activityCounter) {
    // An unmatched end at 0 gives max(-1, 0) = 0 and reports again. Queuing after the lock's
    // release would let two threads report in the wrong order.
    activityCounter_ = std::max<std::int64_t>(activityCounter, 0);
    // The delegate is read when the block runs, so a delegate set meanwhile is the one told.
    if (activityCounter_ < 1) {
        orvo::Queue::main()->async([this] {
            if (const auto current = delegate()) {
                current->hideNetworkActivityIndicator();
            }
            orvo::NotificationCenter::defaultCenter()->post(QVKNetworkActivityBurstDidEnd);
        });
    } else {
        orvo::Queue::main()->async([this] {
            if (const auto current = delegate()) {
                current->showNetworkActivityIndicator();
            }
        });
    }
}

void QVKNetworkActivityIndicator::warnOnceWithoutDelegate() {
    // The first start uses up the flag even with a delegate set, so removing the delegate later
    // brings no warning.
    std::call_once(firstStart_, [this] {
        if (delegate() == nullptr) {
            QVK_LOG_WARN("No QVKNetworkActivityDelegate set");
        }
    });
}
