/*
 * Settles process-wide settings on first use and answers from the settled values afterwards. The
 * environment sits in an atomic, where -1 means unread, and the portal URLs, sign-on realm and
 * cookie name are worked out from it at each call. The OS version strings sit in a snapshot
 * guarded by a mutex and are handed out as copies. Reads of the user defaults go through
 * registeredDefaults(), which registers the table first. Registration itself must not log, because
 * QVKLog::logLevel() calls initialize() again while the once flag is still busy.
 */
#include "model/support/QVKSharedConstants.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "model/support/QVKLog.h"
#include "platform/core/SystemVersion.h"
#include "platform/core/TextValues.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace {

// Hosts of the portals and names of the single-sign-on realms. The realm texts are the ones the
// single-sign-on library knows as its production and user-acceptance-test realms.
constexpr const char* kProductionPortal = "https://marlowen.tolvane.com/";
constexpr const char* kInternalPortal = "https://marlowen-internal.tolvane.com/";
constexpr const char* kStagingPortal = "https://marlowen-staging.tolvane.com/";
constexpr const char* kDevelopmentPortal = "http://localhost:3000/feedback";
constexpr const char* kProductionRealm = "ORQ.TOLVANE.COM";
constexpr const char* kAcceptanceRealm = "UAT2.ORQ.TOLVANE.COM";

// -1 stands for not read yet; the environments are 0 to 3, so environment() takes a value of 0 or
// more as settled.
std::atomic<std::int64_t> cachedEnvironment{-1};

// The built-in https portal of an environment other than development.
const char* builtInPortal(std::int64_t environment) {
    // An unknown number gets the production portal. Development would land there too, so both
    // callers keep 3 away from this function.
    switch (environment) {
        case QVKEnvironmentInternalProduction:
            return kInternalPortal;
        case QVKEnvironmentStaging:
            return kStagingPortal;
        default:
            return kProductionPortal;
    }
}

orvo::Mutex versionMutex;

std::shared_ptr<orvo::UserDefaults> registeredDefaults() {
    QVKSharedConstants::initialize();
    return orvo::UserDefaults::standard();
}

bool isScannerBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// "%ld%@" of a leading decimal integer and the run of upper-case letters after it ("12B34" gives
// "12B"); empty when either is missing. Blanks and line breaks before each part are skipped.
std::optional<std::string> trainOf(const std::string& build) {
    std::size_t i = 0;
    while (i < build.size() && isScannerBlank(build[i])) {
        ++i;
    }
    const std::size_t numberStart = i;
    if (i < build.size() && (build[i] == '+' || build[i] == '-')) {
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < build.size() && std::isdigit(static_cast<unsigned char>(build[i]))) {
        ++i;
    }
    if (i == digitsStart) {
        return std::nullopt;
    }
    const std::int64_t number = orvo::textIntegerValue(build.substr(numberStart, i - numberStart));
    while (i < build.size() && isScannerBlank(build[i])) {
        ++i;
    }
    const std::size_t lettersStart = i;
    while (i < build.size() && std::isupper(static_cast<unsigned char>(build[i]))) {
        ++i;
    }
    if (i == lettersStart) {
        return std::nullopt;
    }
    // The number is printed from its integer value, so a plus sign or leading zeros cannot appear
    // in the result. Whatever follows the letters is ignored.
    return std::to_string(number) + build.substr(lettersStart, i - lettersStart);
}

}  // namespace

std::int64_t QVKEnvironmentFromString(const std::string& name) {
    if (name == "internalProduction") {
        return QVKEnvironmentInternalProduction;
    }
    if (name == "staging") {
        return QVKEnvironmentStaging;
    }
    if (name == "development") {
        return QVKEnvironmentDevelopment;
    }
    return QVKEnvironmentProduction;
}

std::string QVKStringFromEnvironment(std::int64_t environment) {
    switch (environment) {
        case QVKEnvironmentInternalProduction:
            return "internalProduction";
        case QVKEnvironmentStaging:
            return "staging";
        case QVKEnvironmentDevelopment:
            return "development";
        default:
            return "production";
    }
}

void QVKSharedConstants::registerDefaultsTable() {
    orvo::UserDefaults::registerDefaults({
        {kQVKEnvironmentKey, "production"},
        {kQVKDevelopmentHostKey, kDevelopmentPortal},
        {kQVKLastDraftIDKey, -1},
        {kQVKAutogatherKey, true},
        {kQVKShowFormsCountKey, false},
        {kQVKWebViewOverrideKey, true},
        {kQVKShowsAutoFillButtonKey, false},
        {kQVKNetworkLoggerDataKey, false},
        {kQVKNetworkLoggerSpamKey, false},
    });
}

void QVKSharedConstants::initialize() {
    static std::once_flag once;
    // Concurrent first callers wait here until the table is registered, so none of them reads a
    // default before it is there.
    std::call_once(once, registerDefaultsTable);
}

std::int64_t QVKSharedConstants::environment() {
    std::int64_t environment = cachedEnvironment.load();
    if (environment >= 0) {
        return environment;
    }
    const auto name = registeredDefaults()->string(kQVKEnvironmentKey);
    environment = QVKEnvironmentFromString(name.value_or(""));
    std::int64_t unset = -1;
    // The first reader's value wins, so every thread sees one environment.
    cachedEnvironment.compare_exchange_strong(unset, environment);
    // Read back rather than return the local value: a thread that lost the exchange may hold a
    // different reading, for instance 2 where 0 was stored first.
    return cachedEnvironment.load();
}

bool QVKSharedConstants::usesAcceptanceGroup() {
    const std::int64_t e = environment();
    // Internal production (1) counts with production here, though it has a portal of its own.
    return e == QVKEnvironmentStaging || e == QVKEnvironmentDevelopment;
}

std::optional<orvo::Url> QVKSharedConstants::marlowenURL() {
    return marlowenURLForEnvironment(environment());
}

std::optional<orvo::Url> QVKSharedConstants::marlowenURLForEnvironment(std::int64_t environment) {
    const std::string configured =
        environment == QVKEnvironmentDevelopment
            ? registeredDefaults()->string(kQVKDevelopmentHostKey).value_or("")
            : builtInPortal(environment);
    return portalURLForEnvironment(environment, configured);
}

std::optional<orvo::Url> QVKSharedConstants::portalURLForEnvironment(
    std::int64_t environment, const std::string& configured) {
    std::optional<orvo::Url> url = orvo::Url::parse(configured);
    // The development test comes first, so an http URL, or no URL when the text does not parse, is
    // returned as it is. Elsewhere both the https scheme and a non-empty host are needed: the
    // localhost address passes for environment 3, but for environment 2 it is logged and replaced
    // by the staging portal.
    if (environment == QVKEnvironmentDevelopment ||
        (url && url->scheme() == "https" && !url->host().value_or("").empty())) {
        return url;
    }
    QVK_LOG_ERROR(
        "Refused the portal URL \"%@\": outside the development environment the portal "
        "is reached over https only",
        configured);
    return orvo::Url::parse(builtInPortal(environment));
}

std::optional<orvo::Url> QVKSharedConstants::fenlowURL() {
    // The base is missing only when the development host does not parse, and then there is nothing
    // to append to.
    const auto base = marlowenURL();
    if (!base) {
        return std::nullopt;
    }
    return base->appendingPathComponent("zq");
}

std::string QVKSharedConstants::JXAuthRequestRealm() {
    return usesAcceptanceGroup() ? kAcceptanceRealm : kProductionRealm;
}

std::string QVKSharedConstants::JXCookieName() {
    return usesAcceptanceGroup() ? "myhxinfo-uat" : "myhxinfo";
}

// Called by systemVersion() with versionMutex held, so it must not ask for swVers(), swTrain() or
// productVersion(), which lock the same mutex.
QVKSharedConstants::SystemVersion QVKSharedConstants::_deriveSystemVersion() {
    SystemVersion version;
    const auto override = registeredDefaults()->string(kQVKBuildOverrideKey);
    const auto dictionary = orvo::SystemVersion::current();
    // Build gets a value before either source is tried, because it is dereferenced for trainOf()
    // below. With neither an override nor a dictionary, trainOf() sees an empty text and yields no
    // train.
    version.build = std::string();
    if (override) {
        version.build = *override;
    } else if (dictionary) {
        version.build = dictionary->build;
        version.product = dictionary->productVersion;
    } else {
        std::fputs("**** ERROR **** Can't get version dictionary\n", stderr);
    }
    version.train = trainOf(*version.build);
    return version;
}

std::optional<QVKSharedConstants::SystemVersion>& QVKSharedConstants::snapshot()
    ORVO_REQUIRES(versionMutex) {
    // The reference points at shared state and may be used only while versionMutex is held;
    // systemVersion() therefore copies the value out before the lock goes.
    static std::optional<SystemVersion> value;
    return value;
}

QVKSharedConstants::SystemVersion QVKSharedConstants::systemVersion() {
    orvo::MutexLock lock(versionMutex);
    auto& value = snapshot();
    if (!value) {
        value = _deriveSystemVersion();
    }
    return *value;
}

std::optional<std::string> QVKSharedConstants::swVers() {
    return systemVersion().build;
}
std::optional<std::string> QVKSharedConstants::swTrain() {
    return systemVersion().train;
}
std::optional<std::string> QVKSharedConstants::productVersion() {
    return systemVersion().product;
}

void QVKSharedConstants::resetForTesting() {
    cachedEnvironment.store(-1);
    // Once its flag is spent, initialize() cannot register a second time, so the table is
    // registered directly.
    registerDefaultsTable();
    orvo::MutexLock lock(versionMutex);
    snapshot().reset();
}
