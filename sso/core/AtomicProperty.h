// passvane::AtomicProperty: a property value read and written whole under its own lock, so that
// a reader on one thread never sees half of a value another thread is setting (internal).
#pragma once

#include <mutex>
#include <utility>

namespace passvane {

template <typename T>
class AtomicProperty {
public:
    AtomicProperty() = default;
    explicit AtomicProperty(T value) : value_(std::move(value)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace passvane
