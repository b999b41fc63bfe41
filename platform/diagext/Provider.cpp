/*
 * Gives providers their default answers and two helpers. A subclass can override attachments() to
 * use the request's parameters, or just attachmentList(), which the default attachments() calls.
 */
#include "platform/diagext/Provider.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>

#include "platform/core/Files.h"

namespace orvo::diagext {

std::vector<AttachmentItem> Provider::attachments(const Dictionary&) {
    return attachmentList();
}

std::vector<AttachmentItem> Provider::attachmentList() {
    return {};
}

std::string Provider::hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The size passed leaves out the last byte, which stays zero, so the name is terminated even
    // if it was cut short.
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

std::vector<AttachmentItem> Provider::filesInDirectory(const std::filesystem::path& folder,
                                                       const RegularExpression& matching,
                                                       const RegularExpression* excluding) {
    std::vector<AttachmentItem> items;
    Result<std::vector<std::string>> names = Files::list(folder);
    if (!names) {
        return items;
    }
    for (const std::string& name : *names) {
        struct stat status {};
        // The name is tested first, so lstat() runs only for names that pass both expressions.
        if (!matching.matches(name) || (excluding && excluding->matches(name)) ||
            ::lstat((folder / name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        items.push_back(AttachmentItem::withPath(folder / name));
    }
    return items;
}

}  // namespace orvo::diagext
