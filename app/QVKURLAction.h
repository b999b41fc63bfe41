// QVKURLAction: an address of the app's own scheme "tolvanefeedback" that other apps and web
// pages open, validated and parsed into the store entity it points at:
//   tolvanefeedback://new?projectID=12&bundleID=abc     a new report in project 12
//   tolvanefeedback://newSurvey?id=7                    a new response to survey form 7
//   tolvanefeedback://continueSurvey?id=9               continue response 9
// Parsing is plain: the query is split at "&" and each piece at "="; only pieces of exactly two
// parts count, a later key replaces an earlier one, nothing is percent-decoded, and an
// identifier that is missing, not a whole decimal number or outside 64 bits is 0. Queries longer
// than kMaxQueryLength are refused by validation and parse to no items.
//
// The app's bundle identifier and the bundle mapping resource come from the main bundle.
// Threads: any thread; qvkBundleIdentifier() is read once per process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/core/Url.h"

class QVKURLAction {
public:
    static constexpr const char* kScheme = "tolvanefeedback";
    static constexpr std::size_t kMaxQueryLength = 2048;

    static bool validateURL(const std::optional<orvo::Url>& url);
    static QVKURLAction actionWithURL(const orvo::Url& url);
    static bool willOpenForApplication(const std::string& sourceApplication);
    static std::map<std::string, std::string> queryItemsForURL(const std::optional<orvo::Url>& url);
    static std::string urlStringForAction(const std::string& action, std::int64_t entityID);
    static std::optional<std::string> mappingForBundleID(const std::string& bundleID);
    static const std::string& qvkBundleIdentifier();

    explicit QVKURLAction(const orvo::Url& url);

    const std::string& action() const { return action_; }
    std::int64_t projectID() const { return projectID_; }
    const std::string& bundleID() const { return bundleID_; }
    const std::string& currentBuild() const { return currentBuild_; }
    const orvo::Url& url() const { return url_; }
    std::int64_t entityID() const { return entityID_; }
    const std::string& entityName() const { return entityName_; }
    // "new" or "newSurvey": the host the address was opened with.
    const std::string& host() const { return host_; }

    // "[QVKURLAction <address of this object>] URLAction: <scheme>://<host>" (the query, which
    // may carry what another app put there, is left out of logs).
    std::string description() const;

private:
    static std::int64_t integerValue(const std::map<std::string, std::string>& items,
                                     const std::string& key);

    std::string action_;
    std::int64_t projectID_ = 0;
    std::string bundleID_;
    std::string currentBuild_;
    orvo::Url url_;
    std::int64_t entityID_ = 0;
    std::string entityName_;
    std::string host_;
};
