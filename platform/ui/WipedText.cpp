#include "platform/ui/WipedText.h"

#include <string.h>

#include <algorithm>

namespace orvo {

WipedText& WipedText::operator=(const WipedText& other) {
    if (this != &other) {
        assign(other.text_);
    }
    return *this;
}

WipedText& WipedText::operator=(std::u16string_view text) {
    std::u16string copy(text);  // `text` may point into our own buffer
    assign(copy);
    explicit_bzero(copy.data(), copy.size() * sizeof(char16_t));
    return *this;
}

void WipedText::replace(std::size_t location, std::size_t length, std::u16string_view replacement) {
    location = std::min(location, text_.size());
    length = std::min(length, text_.size() - location);
    std::u16string next;
    next.reserve(text_.size() - length + replacement.size());
    next.append(text_, 0, location);
    next.append(replacement);
    next.append(text_, location + length);
    assign(next);
    explicit_bzero(next.data(), next.size() * sizeof(char16_t));
}

void WipedText::wipe() {
    // The whole capacity: a shorter text may have left an older, longer one behind.
    text_.resize(text_.capacity());
    explicit_bzero(text_.data(), text_.size() * sizeof(char16_t));
    text_.clear();
}

void WipedText::assign(std::u16string_view text) {
    wipe();  // a growing assignment frees the old buffer, so it must be clean first
    text_.assign(text.begin(), text.end());
}

}  // namespace orvo
