// QVKAnnouncementTemplate: the app's HTML page that announcements and survey introductions are
// shown in. The page is the main bundle's resource "AnnouncementContent.html" (UTF-8); its body
// goes wherever the page holds the placeholder "{{ANNOUNCEMENT_CONTENT}}".
//
// Pure functions but for load(), which reads the file each time it is called (the callers keep
// what it gives once per process). Safe from any thread.
#pragma once

#include <string>
#include <string_view>

class QVKAnnouncementTemplate {
public:
    QVKAnnouncementTemplate() = delete;

    // The page's text; the empty text when the resource is missing or cannot be read.
    static std::string load();

    // A body that is a page of its own (it contains "<html>" in any letter case) is given back
    // unchanged; any other body replaces every placeholder of the page, and then every
    // target="_blank" is removed, so that links open inside the app's view.
    static std::string render(std::string_view page, std::string_view body);
};
