// Everything the app decides once per process and the names several subsystems share: the
// registered user defaults, the running environment with its portal URLs, single-sign-on realm
// and cookie name, the OS version strings, preference keys and notification names.
//
// Class-level only. Every accessor registers the defaults first (once per process). The
// environment is read once and holds for the life of the process; the OS version strings are
// derived once into an immutable snapshot, so every thread reads the same settled values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Url.h"

// Environments, as the integer the app keeps and as the value of the "environment" default.
enum QVKEnvironment : std::int64_t {
    QVKEnvironmentProduction = 0,
    QVKEnvironmentInternalProduction = 1,
    QVKEnvironmentStaging = 2,
    QVKEnvironmentDevelopment = 3,
};

// Exactly "internalProduction", "staging" and "development" give 1, 2 and 3 (case-sensitive);
// anything else gives 0.
std::int64_t QVKEnvironmentFromString(const std::string& name);
std::string QVKStringFromEnvironment(std::int64_t environment);

// User-defaults keys.
inline constexpr const char* kQVKEnvironmentKey = "environment";
inline constexpr const char* kQVKDevelopmentHostKey = "developmentHost";
inline constexpr const char* kQVKLastSuccessfulLoginKey = "LastSuccessfulLogin";
inline constexpr const char* kQVKAutogatherKey = "Autogather";
inline constexpr const char* kQVKBuildOverrideKey = "BuildOverride";
inline constexpr const char* kQVKSuppressPrivacyNoticeKey = "QVKSuppressPrivacyNotice";
inline constexpr const char* kQVKSuppressPrivacyNoticeUserKey = "SuppressPrivacyNoticeUser";
inline constexpr const char* kQVKLastDraftIDKey = "LastDraftID";
// The last identifier given to an answer made on the device (0 before the first; they count down
// from -1 across every local response, so no two local answers share one).
inline constexpr const char* kQVKLastLocalAnswerIDKey = "LastLocalAnswerID";
inline constexpr const char* kQVKAgreedLegalVersionKey = "AgreedLegalVersion";
inline constexpr const char* kQVKVarnekProjectsKey = "VarnekProjects";
inline constexpr const char* kQVKHideSendFeedbackRowKey = "HideSendFeedbackRow";
inline constexpr const char* kQVKShowFormsCountKey = "ShowFormsCount";
inline constexpr const char* kQVKNetworkLoggerSpamKey = "NetworkLoggerSpam";
inline constexpr const char* kQVKNetworkLoggerDataKey = "NetworkLoggerData";
inline constexpr const char* kQVKLogLevelKey = "LogLevel";
inline constexpr const char* kQVKWebViewOverrideKey = "webViewOverride";
inline constexpr const char* kQVKShowsAutoFillButtonKey = "showsAutoFillButton";

// Notification names.
inline constexpr const char* QVKNetworkActivityBurstDidEnd = "QVKNetworkActivityBurstDidEnd";
inline constexpr const char* QVKSessionDidBecomeInvalidNotification =
    "QVKSessionDidBecomeInvalidNotification";
inline constexpr const char* QVKUserDidLogIn = "QVKUserDidLogIn";
inline constexpr const char* QVKUserDidLogOut = "QVKUserDidLogOut";
inline constexpr const char* QVKUserNoProjects = "QVKUserNoProjects";
inline constexpr const char* QVKFormResponseUploadProgressNotification =
    "QVKFormResponseUploadProgressNotification";
inline constexpr const char* QVKFormResponseUploadStatusChangeNotification =
    "QVKFormResponseUploadStatusChangeNotification";

class QVKSharedConstants {
public:
    QVKSharedConstants() = delete;

    // Registers the defaults table with the standard user defaults; later calls change nothing.
    static void initialize();

    static std::int64_t environment();
    static std::optional<orvo::Url> marlowenURL();
    // The programme base URL of the given environment (marlowenURL() is the running one's).
    static std::optional<orvo::Url> marlowenURLForEnvironment(std::int64_t environment);
    // The portal base URL `configured` for `environment` when it may be reached there: in the
    // development environment any URL (none when `configured` is not one); in every other one an
    // https URL with a host only, else the environment's built-in https portal, with an error line
    // in the app log.
    static std::optional<orvo::Url> portalURLForEnvironment(std::int64_t environment,
                                                            const std::string& configured);
    static std::optional<orvo::Url> fenlowURL();
    static std::string JXAuthRequestRealm();
    static std::string JXCookieName();

    // OS version strings; an empty optional is a string the platform could not give.
    static std::optional<std::string> swVers();
    static std::optional<std::string> swTrain();
    static std::optional<std::string> productVersion();

    // True for environments 2 and 3, whose single-sign-on values come from the acceptance group.
    static bool usesAcceptanceGroup();

    // Forgets the environment and the OS strings read so far and registers the defaults again,
    // as a new launch would (for tests that start on fresh user defaults).
    static void resetForTesting();

private:
    static void registerDefaultsTable();

    struct SystemVersion {
        std::optional<std::string> build;
        std::optional<std::string> train;
        std::optional<std::string> product;
    };
    static SystemVersion _deriveSystemVersion();
    static SystemVersion systemVersion();  // the snapshot, derived on first use
    static std::optional<SystemVersion>& snapshot();
};
