// passvane::AtomicProperty: a property value read and written whole under its own lock, so that
// a reader on one thread never sees half of a value another thread is setting (internal).
#pragma once

#include <utility>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace passvane {

template <typename T>
class AtomicProperty {
public:
    AtomicProperty() = default;
    explicit AtomicProperty(T value) : value_(std::move(value)) {}

    T get() const {
        orvo::MutexLock lock(mutex_);
        return value_;
    }
    void set(T value) {
        orvo::MutexLock lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable orvo::Mutex mutex_;
    T value_ ORVO_GUARDED_BY(mutex_){};
};

}  // namespace passvane
