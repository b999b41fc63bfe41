// What a headless web view shows of a page as text and how tall it is: the page's paragraphs and
// their height in the system font at a width taken from the first byte (0 to 255 points).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/Font.h"
#include "platform/ui/HtmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view html(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)orvo::HtmlText::plainParagraphs(html);
    (void)orvo::HtmlText::heightOf(html, data[0], orvo::Font::systemFont(14));
    return 0;
}
