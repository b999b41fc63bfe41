/*
 * Builds an item from a path, taking the modification time from stat() as seconds plus a fraction:
 * 12 s and 500,000,000 ns give 12.5.
 */
#include "platform/diagext/AttachmentItem.h"

#include <sys/stat.h>

#include <utility>

namespace orvo::diagext {

AttachmentItem AttachmentItem::withPath(std::filesystem::path path) {
    struct stat info {};
    std::optional<Date> modified;
    if (::stat(path.c_str(), &info) == 0) {
        modified = Date(static_cast<double>(info.st_mtim.tv_sec) +
                        static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    }
    return AttachmentItem(std::move(path), modified);
}

}  // namespace orvo::diagext
