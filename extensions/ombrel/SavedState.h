// ombrel::SavedState: the browser's saved-state file as Ombrel reads it, and the tab list it
// writes from it.
//
// The file is another app's and is read as outside input: only a regular file of at most
// `maxBytes` that holds a property-list dictionary is read; tab arrays that are not arrays count
// as empty, tabs that are not dictionaries and URLs that are not texts (or are empty) are
// skipped, and an active index that is missing or not a non-negative number marks no tab.
//
// A plain value; thread-safe as values are. Errors: read() gives none for a file it does not read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace ombrel {

class SavedState {
public:
    static std::optional<SavedState> read(const std::string& path, std::size_t maxBytes);

    // One line per tab with a URL: the normal tabs, then "Private: <url>" for the private ones;
    // " (Current)" after the current normal tab when not browsing privately, after the current
    // private tab when browsing privately. Lines are joined with "\n"; "No tabs found." when
    // there is none.
    std::string tabList(bool privateBrowsing) const;

private:
    explicit SavedState(orvo::Dictionary values) : values_(std::move(values)) {}

    void appendTabs(std::string& text, const char* documentsKey, const char* activeKey,
                    bool markCurrent, const char* prefix) const;

    orvo::Dictionary values_;
};

}  // namespace ombrel
