#include "extensions/ombrel/Ombrel.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "extensions/ombrel/BriselPaths.h"
#include "extensions/ombrel/SavedState.h"
#include "platform/core/Clock.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/Locale.h"
#include "platform/core/RegularExpression.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/PreferenceStore.h"
#include "platform/defaults/UserAccounts.h"
#include "platform/diagext/ExtensionLog.h"

using orvo::diagext::AttachmentItem;

std::string Ombrel::escapedForPattern(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
        if (!plain) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

namespace {

bool privateBrowsing() {
    std::optional<orvo::Value> value = orvo::PreferenceStore::value(
        kPrivateBrowsingDefaultsKey, BriselPreferencesDomain(),
        orvo::PreferenceStore::User::current(), orvo::PreferenceStore::Host::any());
    return value && value->asBool().value_or(false);
}

std::string tabListFileName() {
    orvo::DateFormatter formatter("yyyy-MM-dd-HHmmss", orvo::Locale::currentIdentifier(),
                                  orvo::Locale::currentTimeZoneIdentifier());
    return orvo::formatString("Brisel URLs for All Tabs_%@.log",
                              formatter.string(orvo::Clock::wall()));
}

}  // namespace

void Ombrel::initialize() {
    std::optional<std::string> container = BriselContainerPath();
    std::optional<std::string> temporary = BriselTemporaryDirectoryPath();
    if (!container || !temporary) {
        return;  // nowhere to point them: the environment stays as it is
    }
    ::setenv("HOME", container->c_str(), 1);
    ::setenv(orvo::UserAccounts::kFixedHomeVariable, container->c_str(), 1);
    ::setenv("TMPDIR", temporary->c_str(), 1);
}

Ombrel::Ombrel() {
    static std::once_flag initialized;
    std::call_once(initialized, &Ombrel::initialize);
    setLoggingConsent(false);
    setAllowUserAttachmentSelection(true);
    setCanGenerateNewAttachment(false);
}

std::string Ombrel::webEngineName() {
    return OMBREL_WEB_ENGINE_NAME;
}

std::vector<AttachmentItem> Ombrel::attachments(const orvo::Dictionary&) {
    std::vector<AttachmentItem> items;
    if (std::optional<AttachmentItem> tabs = _tabsListAttachment()) {
        items.push_back(std::move(*tabs));
    }
    for (AttachmentItem& log :
         _getAttachmentsWithDisplayName("com\\.tolvane\\." + webEngineName() + ".*")) {
        items.push_back(std::move(log));
    }
    return items;
}

std::optional<AttachmentItem> Ombrel::_tabsListAttachment() {
    std::optional<ombrel::SavedState> state =
        ombrel::SavedState::read(BriselSavedStatePath(), kMaxSavedStateBytes);
    std::optional<std::string> folder = _temporaryDirectory();
    if (!state || !folder) {
        return std::nullopt;
    }
    const std::string path = (std::filesystem::path(*folder) / tabListFileName()).string();
    const std::string text = state->tabList(privateBrowsing());
    if (orvo::Status written = orvo::Files::writeAtomically(path, text); !written.ok()) {
        orvo::diagext::ExtensionLog::plain(
            orvo::formatString("Error writing to %@: %@", path, written.error()));
        return std::nullopt;
    }
    AttachmentItem item = AttachmentItem::withPath(path);
    item.setDeleteOnAttach(true);
    return item;
}

std::vector<AttachmentItem> Ombrel::_getAttachmentsWithDisplayName(
    const std::optional<std::string>& displayName) {
    const std::string host = escapedForPattern(hostName());
    const std::string pattern = displayName
                                    ? orvo::formatString("%@.*%@\\.%@.*", *displayName, host, "ips")
                                    : orvo::formatString(".*%@\\.%@.*", host, "ips");
    const auto caseInsensitive = orvo::RegularExpression::Options::CaseInsensitive;
    orvo::Result<orvo::RegularExpression> matching =
        orvo::RegularExpression::make(pattern, caseInsensitive);
    orvo::Result<orvo::RegularExpression> excluding =
        orvo::RegularExpression::make(kExcludedLogs, caseInsensitive);
    if (!matching || !excluding) {
        return {};  // a pattern that does not compile lists nothing
    }
    return filesInDirectory(orvo::DeviceRoot::path(kCrashLogFolder), *matching, &*excluding);
}

std::optional<std::string> Ombrel::_temporaryDirectory() {
    static const std::optional<std::string> folder = BriselTemporaryDirectoryPath();
    return folder;
}
