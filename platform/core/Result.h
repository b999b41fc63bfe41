// orvo::Status and orvo::Result<T>: the outcome of an operation that can fail.
//
// A Status is success or one Error; a Result<T> is a value or one Error. Both are [[nodiscard]],
// so a dropped failure is a compiler warning (an error in this build). They convert to true on
// success, so `if (auto r = read(path))` reads as it means; `error()` and `value()` may be called
// only on the matching outcome (a programming fault otherwise, checked by assert).
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "platform/core/Error.h"

namespace orvo {

class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}
    // Bridges the older form, where an empty optional meant success.
    Status(std::optional<Error> error) : error_(std::move(error)) {}

    static Status success() { return {}; }

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        assert(error_);
        return *error_;
    }
    // The error, or none on success.
    const std::optional<Error>& errorIfAny() const { return error_; }

private:
    std::optional<Error> error_;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return outcome_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        assert(ok());
        return std::get<0>(outcome_);
    }
    T& value() & {
        assert(ok());
        return std::get<0>(outcome_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(outcome_));
    }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

    const Error& error() const {
        assert(!ok());
        return std::get<1>(outcome_);
    }
    // The outcome without its value.
    Status status() const { return ok() ? Status() : Status(error()); }

    // A value equals a Result holding an equal value; an error only the same error.
    friend bool operator==(const Result& result, const T& value) {
        return result.ok() && result.value() == value;
    }
    friend bool operator==(const Result&, const Result&) = default;

private:
    std::variant<T, Error> outcome_;
};

}  // namespace orvo
