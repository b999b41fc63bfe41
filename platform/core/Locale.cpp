/*
 * Answers with the identifiers set by setCurrent() while an override exists and otherwise works
 * them out from the environment on each call, so later changes to the variables show. gMutex
 * guards the override, which replaces both identifiers together.
 */
#include "platform/core/Locale.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

constexpr const char* kDefaultLocale = "en_US";
constexpr const char* kDefaultTimeZone = "UTC";

struct Override {
    std::string localeId;
    std::string timeZoneId;
};

Mutex gMutex;
std::optional<Override> gOverride ORVO_GUARDED_BY(gMutex);

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

std::string localeFromEnvironment() {
    std::string_view value = environment("LC_ALL");
    if (value.empty()) {
        value = environment("LANG");
    }
    // "de_DE.UTF-8@euro" is cut to "de_DE" and "C.UTF-8" to "C", which is why the cut comes before
    // the test for "C".
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") {
        return kDefaultLocale;
    }
    return std::string(value);
}

std::string systemTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    // Etc/Unknown is ICU's name for a zone it could not determine.
    return text.empty() || text == "Etc/Unknown" ? kDefaultTimeZone : text;
}

std::string timeZoneFromEnvironment() {
    std::string_view value = environment("TZ");
    if (!value.empty() && value.front() == ':') {
        value.remove_prefix(1);
    }
    // A TZ of ":" alone is empty by now and falls back to the system's zone like an unset one.
    return value.empty() ? systemTimeZone() : std::string(value);
}

}  // namespace

std::string Locale::currentIdentifier() {
    MutexLock lock(gMutex);
    return gOverride ? gOverride->localeId : localeFromEnvironment();
}

std::string Locale::currentTimeZoneIdentifier() {
    MutexLock lock(gMutex);
    return gOverride ? gOverride->timeZoneId : timeZoneFromEnvironment();
}

void Locale::setCurrent(std::string localeId, std::string timeZoneId) {
    MutexLock lock(gMutex);
    gOverride = Override{std::move(localeId), std::move(timeZoneId)};
}

void Locale::reset() {
    MutexLock lock(gMutex);
    gOverride.reset();
}

}  // namespace orvo
