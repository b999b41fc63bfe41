/*
 * Decides from a file's extension whether and how it can be previewed, and makes the text copy
 * where one is needed. The checks work on the address that previewTypeURL returns, while copying
 * reads the original file. Callers ask canPreviewItem first and then open what fileToPreview
 * returns.
 */
#include "app/QVKBugFormAttachmentPreview.h"

#include <filesystem>
#include <system_error>

#include "app/QVKPreviewItemTXT.h"
#include "model/support/QVKLog.h"
#include "platform/ui/PreviewController.h"

namespace {

// Gives the last extension without its dot: "a.ips" gives "ips", and a name without one gives an
// empty string. Case is kept, so "LOG" does not match "log".
std::string extensionOf(const orvo::Url& url) {
    std::string extension = std::filesystem::path(url.path()).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

}  // namespace

orvo::Url QVKBugFormAttachmentPreview::previewTypeURL(const orvo::Url& url) {
    if (extensionOf(url) != "synced") {
        return url;
    }
    // Only the last extension goes: "a.ips.synced" becomes "a.ips". No file need exist there.
    return orvo::Url::fileUrl(std::filesystem::path(url.path()).replace_extension().string());
}

bool QVKBugFormAttachmentPreview::showsAsText(const orvo::Url& url) {
    const std::string extension = extensionOf(previewTypeURL(url));
    return extension == "ips" || extension == "log";
}

bool QVKBugFormAttachmentPreview::canPreviewItem(const orvo::Url& url) {
    if (extensionOf(previewTypeURL(url)) == "zip") {
        return false;
    }
    if (showsAsText(url)) {
        return orvo::PreviewController::canPreviewItem(QVKPreviewItemTXT(url));
    }
    return orvo::PreviewController::canPreviewItem(orvo::PreviewItem(url));
}

orvo::Url QVKBugFormAttachmentPreview::textFileForURL(const orvo::Url& url,
                                                      QVKPreviewCopies& copies) {
    // For "a.ips.synced" the name is "a.ips.txt", for "a.ips" it is "a.txt".
    const std::string name =
        std::filesystem::path(url.lastPathComponent()).replace_extension("txt").string();
    const auto target = copies.targetFor(url, name);
    if (!target) {
        QVK_LOG_ERROR("Error copying file: %@", "no folder for the copy");
        return url;
    }
    std::error_code error;
    // Needed because copy_file without options reports an error when the target already exists.
    std::filesystem::remove(*target, error);  // a failure to remove is of no matter
    std::filesystem::copy_file(url.path(), *target, error);
    if (error) {
        QVK_LOG_ERROR("Error copying file: %@", error.message());
    }
    return orvo::Url::fileUrl(target->string());
}

orvo::Url QVKBugFormAttachmentPreview::fileToPreview(const orvo::Url& url,
                                                     QVKPreviewCopies& copies) {
    return showsAsText(url) ? textFileForURL(url, copies) : url;
}
