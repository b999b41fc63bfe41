/*
 * Builds the HTML shown for an announcement. The page from load is passed to render, which puts
 * the body in place of the placeholder, unless the body is already a whole page.
 */
#include "model/QVKAnnouncementTemplate.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"

namespace {

constexpr std::string_view kPlaceholder = "{{ANNOUNCEMENT_CONTENT}}";
constexpr std::string_view kBlankTarget = "target=\"_blank\"";

// The search resumes after the inserted text, so a body that itself contains the target cannot
// loop forever. The target must not be empty.
std::string replacingAll(std::string text, std::string_view target, std::string_view with) {
    for (std::size_t at = text.find(target); at != std::string::npos;
         at = text.find(target, at + with.size())) {
        text.replace(at, target.size(), with);
    }
    return text;
}

bool isPage(std::string_view body) {
    std::string lower(body);
    // Taking the character as unsigned matters: tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("<html>") != std::string::npos;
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
    // The body goes in first, so blank targets are removed from it as well as from the page.
    return replacingAll(replacingAll(std::string(page), kPlaceholder, body), kBlankTarget, "");
}
