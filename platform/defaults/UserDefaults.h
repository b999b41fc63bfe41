// orvo::UserDefaults: per-domain settings with a process-wide registration domain.
//
// Each instance reads and writes one domain: the standard domain (the main bundle's identifier,
// else the program's name) or a named suite. A domain's values live in the property-list file
// "<device root>/var/mobile/Library/Preferences/<domain>.plist", read once when the instance is
// made and written whole (atomically) after every change, so a value survives the process.
// Lookups fall back to the registration domain, which registerDefaults() fills for the whole
// process and which never overwrites, and is never written to, the stored values.
//
// Typed getters convert the usual way: booleans from a boolean, a number (non-zero is true) or a
// text whose first significant character is Y, y, T, t or a digit 1-9 ("YES", "true", "1");
// integers and reals from numbers, booleans and texts read as a decimal number from their start;
// a missing key or an unconvertible value reads as false, 0 or an empty optional.
//
// Every member is thread-safe. standard() and suite() return one shared instance per domain.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"

namespace orvo {

class UserDefaults {
public:
    static std::shared_ptr<UserDefaults> standard();
    static std::shared_ptr<UserDefaults> suite(const std::string& suiteName);

    // Adds entries to the process-wide registration domain; a later registration of a key
    // replaces an earlier registration of it, never a stored value.
    static void registerDefaults(const Dictionary& defaults);

    // The stored value, else the registered one, else empty.
    std::optional<Value> object(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;  // texts and numbers
    std::int64_t integer(std::string_view key) const;
    double real(std::string_view key) const;
    bool boolean(std::string_view key) const;

    // Stores the value (a Null removes the key) and writes the domain's file. A failed write is
    // returned; the value stays set in memory for this process.
    Status set(std::string_view key, Value value);
    Status remove(std::string_view key);

    const std::string& domain() const { return domain_; }

    // Drops the shared instances and the registration domain, so that a test starting on a
    // fresh device root sees no earlier test's values.
    static void resetForTesting();

    explicit UserDefaults(std::string domain);

private:
    Status persistLocked() const ORVO_REQUIRES(mutex_);
    std::string filePath() const;

    std::string domain_;
    mutable Mutex mutex_;
    Dictionary stored_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo
