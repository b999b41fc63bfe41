/*
 * Turns an announcement body into the HTML to show: a body that is already a page passes through,
 * any other is put into the bundled page by plain text replacement. The body's markup enters the
 * page as it stands.
 */
#include "model/entities/QVKAnnouncementTemplate.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"

namespace {

constexpr std::string_view kPlaceholder = "{{ANNOUNCEMENT_CONTENT}}";
constexpr std::string_view kBlankTarget = "target=\"_blank\"";

std::string replacingAll(std::string text, std::string_view target, std::string_view with) {
    // The search goes on behind the inserted text, so a body that itself holds the placeholder is
    // not expanded again. The target must not be empty, or the loop would not end.
    for (std::size_t at = text.find(target); at != std::string::npos;
         at = text.find(target, at + with.size())) {
        text.replace(at, target.size(), with);
    }
    return text;
}

// A whole page: "<html" (in any case) followed by ">" or a blank, as in <html lang="en">.
bool isPage(std::string_view body) {
    std::string lower(body);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::string_view kTag = "<html";
    for (std::size_t at = lower.find(kTag); at != std::string::npos;
         at = lower.find(kTag, at + 1)) {
        const std::size_t next = at + kTag.size();
        // The length is tested first, as a body may end in "<html"; a longer name such as
        // "<htmlx>" is passed over.
        if (next < lower.size() &&
            (lower[next] == '>' || std::isspace(static_cast<unsigned char>(lower[next])) != 0)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string QVKAnnouncementTemplate::load() {
    const auto url = orvo::Bundle::main()->urlForResource("AnnouncementContent", "html");
    if (!url) {
        return "";
    }
    const auto bytes = orvo::Files::read(url->path());
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

std::string QVKAnnouncementTemplate::render(std::string_view page, std::string_view body) {
    if (isPage(body)) {
        return std::string(body);
    }
    // The body goes in first so that its own links lose the attribute too.
    return replacingAll(replacingAll(std::string(page), kPlaceholder, body), kBlankTarget, "");
}
