// What a headless web view shows of a page as text and how tall it is: the page's paragraphs and
// their height in the system font at a width taken from the first byte (0 to 255 points). The
// paragraphs are never empty and their white space is collapsed to single inner spaces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/Font.h"
#include "platform/ui/HtmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view html(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto paragraphs = orvo::HtmlText::plainParagraphs(html);
    for (const std::u16string& paragraph : paragraphs) {
        if (paragraph.empty() || paragraph.front() == u' ' || paragraph.back() == u' ' ||
            paragraph.find(u"  ") != std::u16string::npos) {
            std::abort();
        }
    }
    const double height = orvo::HtmlText::heightOf(html, data[0], orvo::Font::systemFont(14));
    if ((height == 0) != paragraphs.empty()) {
        std::abort();
    }
    return 0;
}
