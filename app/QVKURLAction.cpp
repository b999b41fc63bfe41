/*
 * Translates between the app's URLs and the entity each one names. validateURL is a separate check
 * that the constructor does not run; the constructor splits the query into items and picks the
 * entity name and ID by host. urlStringForAction goes the other way, from action and ID to text.
 * The bundle lookups at the end stand apart from the parsing.
 */
#include "app/QVKURLAction.h"

#include <cstdio>
#include <mutex>

#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/StringFormat.h"

namespace {

std::string hostOf(const orvo::Url& url) {
    return url.host().value_or("");
}

}  // namespace

bool QVKURLAction::validateURL(const std::optional<orvo::Url>& url) {
    if (!url || url->scheme() != kScheme) {
        return false;
    }
    const std::string query = url->query().value_or("");
    // A query of exactly kMaxQueryLength still passes; queryItemsForURL applies the same limit and
    // gives no items beyond it.
    if (query.size() > kMaxQueryLength) {
        return false;
    }
    const std::string host = hostOf(*url);
    if (host == "newSurvey" || host == "continueSurvey") {
        return query.find("id") != std::string::npos;
    }
    if (host == "new") {
        return query.find("projectID") != std::string::npos;
    }
    return false;
}

QVKURLAction QVKURLAction::actionWithURL(const orvo::Url& url) {
    return QVKURLAction(url);
}

bool QVKURLAction::willOpenForApplication(const std::string& /*sourceApplication*/) {
    return true;
}

std::map<std::string, std::string> QVKURLAction::queryItemsForURL(
    const std::optional<orvo::Url>& url) {
    std::map<std::string, std::string> items;
    const std::string query = url ? url->query().value_or("") : "";
    if (query.size() > kMaxQueryLength) {
        return items;
    }
    std::size_t start = 0;
    // Each round takes the piece up to the next '&' or the end. For "a=1&b=2", 7 long, start goes
    // 0, 4, 8 and the loop ends. An empty query makes one round with an empty piece, which is
    // dropped.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string piece = query.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        // Only a piece with exactly one '=' counts: "a" and "a=b=c" are skipped, "a=" gives an
        // empty value. A repeated key keeps its last value.
        if (equals != std::string::npos && piece.find('=', equals + 1) == std::string::npos) {
            items[piece.substr(0, equals)] = piece.substr(equals + 1);
        }
        start = end + 1;
    }
    return items;
}

std::int64_t QVKURLAction::integerValue(const std::map<std::string, std::string>& items,
                                        const std::string& key) {
    const auto found = items.find(key);
    if (found == items.end()) {
        return 0;
    }
    // A missing key and text that is no integer both give 0, so callers cannot tell them from a
    // real 0.
    return orvo::Value(found->second).textAsInteger().value_or(0);
}

QVKURLAction::QVKURLAction(const orvo::Url& url) : url_(url) {
    host_ = hostOf(url);
    // An unknown host stays as the action and sets no entity.
    action_ = host_;
    const auto items = queryItemsForURL(url);
    if (host_ == "new") {
        action_ = "new";
        if (const auto bundle = items.find("bundleID"); bundle != items.end()) {
            bundleID_ = bundle->second;
        }
        projectID_ = integerValue(items, "projectID");
        entityName_ = QVKProject::entityName();
        entityID_ = projectID_;
    } else if (host_ == "newSurvey") {
        // Shares the action "new" with the project case; entityName_ tells the two apart.
        action_ = "new";
        entityName_ = QVKBugForm::entityName();
        entityID_ = integerValue(items, "id");
    } else if (host_ == "continueSurvey") {
        action_ = "continueSurvey";
        entityName_ = QVKFormResponse::entityName();
        entityID_ = integerValue(items, "id");
    }
}

std::string QVKURLAction::urlStringForAction(const std::string& action, std::int64_t entityID) {
    std::string key;
    // Expects the URL's host, not the stored action: "newSurvey" with 42 gives "id=42", while
    // "new" gives "projectID=42". Other actions give an empty string.
    if (action == "newSurvey" || action == "continueSurvey") {
        key = "id";
    } else if (action == "new") {
        key = "projectID";
    } else {
        return "";
    }
    return orvo::formatString("%@://%@?%@=%@", kScheme, action, key, std::to_string(entityID));
}

std::optional<std::string> QVKURLAction::mappingForBundleID(const std::string& bundleID) {
    // Three outcomes besides a found text: a bundle outside the prefix gets the fixed mapping
    // without reading the file, an absent or unusable file gives "", and a file with no text for
    // this bundle gives nullopt.
    if (!bundleID.starts_with("com.tolvane.")) {
        return "vomex:3rdpartyapps";
    }
    const auto resource = orvo::Bundle::main()->urlForResource("bundle-mapping", "json");
    std::optional<orvo::Value> mapping;
    if (resource) {
        if (const auto bytes = orvo::Files::read(resource->path())) {
            if (auto parsed = orvo::Json::parse(std::string(bytes->begin(), bytes->end()))) {
                mapping = std::move(parsed).value();
            }
        }
    }
    if (!mapping || !mapping->isDictionary()) {
        return "";
    }
    const orvo::Value* found = mapping->find(bundleID);
    if (!found || !found->text()) {
        return std::nullopt;
    }
    return *found->text();
}

const std::string& QVKURLAction::qvkBundleIdentifier() {
    static std::once_flag once;
    static std::string identifier;
    // Read once per process; threads arriving together wait for the first, and the returned
    // reference stays valid afterwards.
    std::call_once(once, [] { identifier = orvo::Bundle::main()->identifier(); });
    return identifier;
}

std::string QVKURLAction::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // Shows scheme and host only, leaving the query's IDs out of the text.
    return orvo::formatString("[%@] URLAction: %@", std::string("<QVKURLAction: ") + address + ">",
                              url_.scheme() + "://" + host_);
}
