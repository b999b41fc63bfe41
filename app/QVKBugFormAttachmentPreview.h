// QVKBugFormAttachmentPreview: the rules of what a gathered file may be previewed as, for the
// folder browser and the editor's attachment rows. A last extension "synced" is looked through;
// archives ("zip") are never previewed; crash reports ("ips") and logs ("log") are shown as text
// through a copy named "<name without its last extension>.txt" in the caller's preview folder
// (QVKPreviewCopies); anything else as the platform's preview takes it. Class-level only; main
// queue.
#pragma once

#include <string>

#include "app/QVKPreviewCopies.h"
#include "platform/core/Url.h"

class QVKBugFormAttachmentPreview {
public:
    QVKBugFormAttachmentPreview() = delete;

    // The address without its last extension when that is "synced", else the address itself.
    static orvo::Url previewTypeURL(const orvo::Url& url);
    static bool canPreviewItem(const orvo::Url& url);
    // Whether the file is shown through a text copy ("ips" and "log", looked through "synced").
    static bool showsAsText(const orvo::Url& url);
    // Copies the file to its text copy (replacing an earlier copy of the same file) and returns
    // the copy's address, also when the copy failed ("Error copying file: %@" is logged).
    static orvo::Url textFileForURL(const orvo::Url& url, QVKPreviewCopies& copies);
    // What a preview of the file opens: its text copy, or the file itself.
    static orvo::Url fileToPreview(const orvo::Url& url, QVKPreviewCopies& copies);
};
