// orvo::WipedText: a UTF-16 text whose storage is overwritten with zeros whenever the text is
// replaced, cleared or destroyed, so that a secret (a password) leaves no copy in freed memory.
//
// Copies are independent buffers, each wiped on its own. Reading with view() or str() hands out
// the text; a caller that keeps a std::u16string copy owns that copy's fate. A plain value; one
// thread at a time.
#pragma once

#include <string>
#include <string_view>

namespace orvo {

class WipedText {
public:
    WipedText() = default;
    WipedText(std::u16string_view text) : text_(text) {}  // NOLINT: implicit by design
    WipedText(const WipedText& other) : text_(other.text_) {}
    WipedText& operator=(const WipedText& other);
    WipedText& operator=(std::u16string_view text);
    ~WipedText() { wipe(); }

    std::u16string_view view() const { return text_; }
    std::u16string str() const { return text_; }
    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    void clear() { wipe(); }

    // Replaces `range` (location, length, both clamped to the text) with `replacement`, wiping the
    // old buffer if the text has to move.
    void replace(std::size_t location, std::size_t length, std::u16string_view replacement);

    friend bool operator==(const WipedText& a, const WipedText& b) { return a.text_ == b.text_; }
    friend bool operator==(const WipedText& a, std::u16string_view b) { return a.text_ == b; }

private:
    void wipe();
    void assign(std::u16string_view text);

    std::u16string text_;
};

}  // namespace orvo
