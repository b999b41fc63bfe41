/*
 * Maps a file name's extension to a type and its direct parent through one fixed table.
 * previewItemContentType() normalises the extension and looks it up; conformsTo() searches the
 * same table by type.
 */
#include "platform/ui/PreviewItem.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace orvo {

namespace {

struct Kind {
    const char* type;
    const char* parent;
};

const std::map<std::string, Kind, std::less<>>& byExtension() {
    // Allocated once and never freed, so it stays usable during static destruction. std::less<>
    // lets find() take a string_view without building a string.
    static const auto* table = new std::map<std::string, Kind, std::less<>>{
        {"txt", {kTypePlainText, kTypeText}},
        {"text", {kTypePlainText, kTypeText}},
        {"csv", {"public.comma-separated-values-text", kTypeText}},
        {"json", {"public.json", kTypeText}},
        {"xml", {"public.xml", kTypeText}},
        {"html", {"public.html", kTypeText}},
        {"htm", {"public.html", kTypeText}},
        {"png", {kTypePNG, kTypeImage}},
        {"jpg", {"public.jpeg", kTypeImage}},
        {"jpeg", {"public.jpeg", kTypeImage}},
        {"gif", {"com.compuserve.gif", kTypeImage}},
        {"tif", {"public.tiff", kTypeImage}},
        {"tiff", {"public.tiff", kTypeImage}},
        {"bmp", {"com.microsoft.bmp", kTypeImage}},
        {"mov", {"com.apple.quicktime-movie", kTypeMovie}},
        {"mp4", {"public.mpeg-4", kTypeMovie}},
        {"m4v", {"public.mpeg-4", kTypeMovie}},
        {"pdf", {kTypePDF, kTypeData}},
    };
    return *table;
}

}  // namespace

std::string PreviewItem::previewItemContentType() const {
    // extension() keeps the dot: "Report.PDF" gives ".PDF", then "pdf" below. A name without an
    // extension gives an empty string, which ends as kTypeData.
    std::string extension = std::filesystem::path(url_.path()).extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return contentTypeForExtension(extension);
}

std::string PreviewItem::contentTypeForExtension(std::string_view extension) {
    const auto found = byExtension().find(extension);
    return found == byExtension().end() ? kTypeData : found->second.type;
}

// Conformance goes one step up: "public.png" conforms to itself and "public.image", not to
// "public.data". A type absent from the table conforms only to itself.
bool PreviewItem::conformsTo(std::string_view type, std::string_view ancestor) {
    if (type == ancestor) {
        return true;
    }
    // Extensions sharing a type, such as "jpg" and "jpeg", also share its parent, so the first
    // match decides.
    for (const auto& [extension, kind] : byExtension()) {
        if (type == kind.type) {
            return kind.parent == ancestor;
        }
    }
    return false;
}

}  // namespace orvo
