// orvo::diagext::AttachmentItem: one file or folder that a diagnostic extension hands back.
//
// An item names its file by path (fileUrl() gives it as a file URL) and carries the file's
// modification date as read when the item was made (none when the path could not be read then).
// With deleteOnAttach set, the diagnostic-extension service removes the file (a regular file under
// the device root) once the host's handler has taken the items (see Extension.h); the flag is off
// by default.
//
// An item may also be made with a modification date already known (withPathAndDate(): the
// service rebuilds an extension's items from its runner's answer that way, without reading the
// file again).
//
// A plain value, copied freely between threads. Nothing fails: withPath() of a missing path
// still makes an item, without a modification date.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/core/Date.h"
#include "platform/core/Url.h"

namespace orvo::diagext {

class AttachmentItem {
public:
    static AttachmentItem withPath(std::filesystem::path path);
    static AttachmentItem withPathAndDate(std::filesystem::path path,
                                          std::optional<Date> modificationDate) {
        return AttachmentItem(std::move(path), modificationDate);
    }

    const std::filesystem::path& path() const { return path_; }
    Url fileUrl() const { return Url::fileUrl(path_.string()); }
    const std::optional<Date>& modificationDate() const { return modificationDate_; }

    bool deleteOnAttach() const { return deleteOnAttach_; }
    void setDeleteOnAttach(bool deleteOnAttach) { deleteOnAttach_ = deleteOnAttach; }

private:
    AttachmentItem(std::filesystem::path path, std::optional<Date> modificationDate)
        : path_(std::move(path)), modificationDate_(modificationDate) {}

    std::filesystem::path path_;
    std::optional<Date> modificationDate_;
    bool deleteOnAttach_ = false;
};

}  // namespace orvo::diagext
