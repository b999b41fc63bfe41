#include "extensions/ombrel/SavedState.h"

#include <sys/stat.h>

#include <cstdint>
#include <limits>

#include "extensions/ombrel/BriselPaths.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"

namespace ombrel {
namespace {

constexpr std::uint64_t kNoIndex = std::numeric_limits<std::int64_t>::max();

const orvo::Value* find(const orvo::Dictionary& values, const char* key) {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<SavedState> SavedState::read(const std::string& path, std::size_t maxBytes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > maxBytes) {
        return std::nullopt;
    }
    orvo::Result<orvo::Data> bytes = orvo::Files::read(path);
    if (!bytes || bytes->size() > maxBytes) {
        return std::nullopt;
    }
    orvo::Result<orvo::Value> value = orvo::PropertyList::parse(*bytes);
    if (!value || !value->dictionary()) {
        return std::nullopt;
    }
    return SavedState(*value->dictionary());
}

void SavedState::appendTabs(std::string& text, const char* documentsKey, const char* activeKey,
                            bool markCurrent, const char* prefix) const {
    const orvo::Value* documents = find(values_, documentsKey);
    const orvo::Value* active = find(values_, activeKey);
    const std::uint64_t current =
        active && active->isNumber() ? active->unsignedValue().value_or(kNoIndex) : kNoIndex;
    if (!documents || !documents->array()) {
        return;
    }
    const orvo::Array& tabs = *documents->array();
    for (std::uint64_t i = 0; i < tabs.size(); ++i) {
        const orvo::Value* url =
            tabs[i].isDictionary() ? tabs[i].find(BriselStateDocumentURLKey) : nullptr;
        if (!url || !url->text() || url->text()->empty()) {
            continue;
        }
        if (!text.empty()) {
            text += "\n";
        }
        text += prefix + *url->text();
        if (markCurrent && i == current) {
            text += " (Current)";
        }
    }
}

std::string SavedState::tabList(bool privateBrowsing) const {
    std::string text;
    appendTabs(text, BriselStateDocumentsKey, BriselStateActiveDocumentIndexKey, !privateBrowsing,
               "");
    appendTabs(text, BriselStatePrivateDocumentsKey, BriselStatePrivateActiveDocumentIndexKey,
               privateBrowsing, "Private: ");
    return text.empty() ? "No tabs found." : text;
}

}  // namespace ombrel
