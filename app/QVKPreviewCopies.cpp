/*
 * Hands out one target path per source and makes the folder on the first request; it copies
 * nothing itself. bySource_ both repeats earlier answers and reserves their names, and the
 * destructor removes the folder.
 */
#include "app/QVKPreviewCopies.h"

#include <stdlib.h>

#include <system_error>

#include "model/support/QVKLog.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/StringFormat.h"

QVKPreviewCopies::~QVKPreviewCopies() {
    if (folder_) {
        if (orvo::Status removed = orvo::Files::remove(*folder_); !removed.ok()) {
            QVK_LOG_ERROR("Error removing file: %@, %@", folder_->string(), removed.error());
        }
    }
}

std::optional<std::filesystem::path> QVKPreviewCopies::targetFor(const orvo::Url& source,
                                                                 const std::string& name) {
    if (const auto known = bySource_.find(source.path()); known != bySource_.end()) {
        return known->second;
    }
    if (!folder_ && !makeFolder()) {
        return std::nullopt;
    }
    const std::filesystem::path plain(name);
    std::filesystem::path target = *folder_ / plain;
    // Numbers go before the extension: with report.pdf taken, the next sources get report_01.pdf
    // and report_02.pdf.
    for (int index = 1; nameTaken(target); ++index) {
        target = *folder_ / (plain.stem().string() + orvo::formatString("_%02d", index) +
                             plain.extension().string());
    }
    bySource_[source.path()] = target;
    return target;
}

// Checks the paths handed out, not the disk, so a name counts as taken before its file exists.
bool QVKPreviewCopies::nameTaken(const std::filesystem::path& target) const {
    for (const auto& [source, taken] : bySource_) {
        if (taken == target) {
            return true;
        }
    }
    return false;
}

bool QVKPreviewCopies::makeFolder() {
    const std::filesystem::path temporary = orvo::DeviceRoot::homePath() + "/tmp";
    // mkdtemp() doesn't create parent folders, so this one comes first.
    if (orvo::Status created = orvo::Files::createDirectory(temporary); !created.ok()) {
        QVK_LOG_ERROR("Error: Create folder failed %@", created.error());
        return false;
    }
    std::string pattern = (temporary / "Previews-XXXXXX").string();
    // Replaces the X's inside pattern itself, which then holds the real folder name.
    if (!mkdtemp(pattern.data())) {  // 0700
        QVK_LOG_ERROR("Error: Create folder failed %@", pattern);
        return false;
    }
    folder_ = pattern;
    return true;
}
