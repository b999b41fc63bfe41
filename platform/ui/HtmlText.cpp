/*
 * Turns HTML into collapsed text paragraphs, then counts wrapped lines to get a height. Reader
 * moves one position through the input: comments and tags are skipped, references are decoded, and
 * the remaining text gathers in a buffer until a block tag or the end of input flushes it as a
 * paragraph. That flush collapses white space and converts UTF-8 to UTF-16. heightOf() passes the
 * paragraphs to lineCount(), which relies on their words being separated by single spaces.
 */
#include "platform/ui/HtmlText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf16.h"

namespace orvo {

namespace {

// Both the opening and the closing form of these tags end a paragraph. Table cells are not in the
// list, so the cells of a row share one paragraph.
constexpr std::array kBlockTags = {"p",       "div",    "br",     "li",         "ul",    "ol",
                                   "h1",      "h2",     "h3",     "h4",         "h5",    "h6",
                                   "tr",      "hr",     "pre",    "blockquote", "table", "section",
                                   "article", "header", "footer", "dt",         "dd",    "body"};
// Elements whose contents a page never shows as text.
constexpr std::array kHiddenTags = {"script", "style", "head", "title"};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <std::size_t N>
bool isOneOf(const std::string& name, const std::array<const char*, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Writes the code point as one to four UTF-8 bytes; zero, surrogates and values past 0x10FFFF
// become U+FFFD. For 0x2026 the three-byte branch gives E2 80 A6.
void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes the reference starting at html[at] == '&'; false leaves it as text.
bool decodeEntity(std::string_view html, std::size_t& at, std::string& out) {
    const std::size_t semicolon = html.find(';', at);
    // With at most nine characters between '&' and ';', a numeric reference has at most eight
    // digits, so std::stoul below cannot go out of range.
    if (semicolon == std::string_view::npos || semicolon - at > 10) {
        return false;
    }
    const std::string name(html.substr(at + 1, semicolon - at - 1));
    static const std::array<std::pair<const char*, std::uint32_t>, 7> kNamed = {
        {{"amp", '&'},
         {"lt", '<'},
         {"gt", '>'},
         {"quot", '"'},
         {"apos", '\''},
         {"nbsp", ' '},
         {"hellip", 0x2026}}};
    std::uint32_t cp = 0;
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                           : "0123456789") != std::string::npos) {
            return false;
        }
        // Clamping to 0x110000, one past the last code point, lets appendCodePoint() turn larger
        // values into U+FFFD.
        cp = static_cast<std::uint32_t>(
            std::min(std::stoul(digits, nullptr, hex ? 16 : 10), 0x110000UL));
    } else {
        auto it = std::find_if(kNamed.begin(), kNamed.end(),
                               [&](const auto& entry) { return name == entry.first; });
        if (it == kNamed.end()) {
            return false;
        }
        cp = it->second;
    }
    appendCodePoint(out, cp);
    at = semicolon + 1;
    return true;
}

// Holds a view of the input, which must outlive it, and is good for one read(), because that moves
// the paragraphs out.
class Reader {
public:
    explicit Reader(std::string_view html) : html_(html) {}

    std::vector<std::u16string> read() {
        while (at_ < html_.size()) {
            // Comments are tested before tags because they too start with '<' and may contain '>'.
            // One without an end swallows the rest of the input.
            if (html_.compare(at_, 4, "<!--") == 0) {
                const std::size_t end = html_.find("-->", at_ + 4);
                at_ = end == std::string_view::npos ? html_.size() : end + 3;
            } else if (html_[at_] == '<') {
                readTag();
            } else if (html_[at_] == '&') {
                // On false the position has not moved, so the '&' is added as text and the scan
                // still advances. Decoded characters go straight to the buffer, so a decoded '<'
                // never starts a tag.
                if (!decodeEntity(html_, at_, text_)) {
                    text_ += html_[at_++];
                }
            } else {
                text_ += html_[at_++];
            }
        }
        endParagraph();
        return std::move(paragraphs_);
    }

private:
    void readTag() {
        const std::size_t end = html_.find('>', at_);
        if (end == std::string_view::npos) {
            at_ = html_.size();
            return;
        }
        std::string_view tag = html_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) {
            tag.remove_prefix(1);
        }
        const std::size_t nameEnd = tag.find_first_of(" \t\r\n/");
        const std::string name = lower(tag.substr(0, nameEnd));
        // Tags in neither list vanish without a break, so a word that is partly bold stays one
        // word.
        if (!closing && isOneOf(name, kHiddenTags)) {
            skipPast("</" + name);
        } else if (isOneOf(name, kBlockTags)) {
            endParagraph();
        }
    }

    void skipPast(const std::string& closingTag) {
        // Lowering works byte by byte and keeps the length, so an offset found in the copy also
        // holds in the original.
        const std::string rest = lower(html_.substr(at_));
        const std::size_t found = rest.find(closingTag);
        if (found == std::string::npos) {
            at_ = html_.size();
            return;
        }
        const std::size_t end = html_.find('>', at_ + found);
        at_ = end == std::string_view::npos ? html_.size() : end + 1;
    }

    void endParagraph() {
        std::string collapsed;
        bool blank = false;
        for (char c : text_) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                // A blank is just remembered here and written before the next visible character,
                // so leading and trailing ones vanish and a run of them becomes one space.
                blank = !collapsed.empty();
            } else {
                if (blank) {
                    collapsed += ' ';
                }
                blank = false;
                collapsed += c;
            }
        }
        text_.clear();
        if (!collapsed.empty()) {
            paragraphs_.push_back(toUtf16(collapsed));
        }
    }

    std::string_view html_;
    std::size_t at_ = 0;
    std::string text_;
    std::vector<std::u16string> paragraphs_;
};

}  // namespace

std::vector<std::u16string> HtmlText::plainParagraphs(std::string_view html) {
    return Reader(html).read();
}

// Fills lines greedily: a word joins the line while the joined text, measured as a whole, still
// fits. For "aa bb cc" with room for two words, "cc" closes the first line and starts the second,
// so the answer is 2. An empty paragraph gives 0.
std::size_t HtmlText::lineCount(const std::u16string& paragraph, double width, const Font& font) {
    std::size_t lines = 0;
    std::u16string line;
    std::size_t start = 0;
    while (start <= paragraph.size()) {
        std::size_t space = paragraph.find(u' ', start);
        if (space == std::u16string::npos) {
            space = paragraph.size();
        }
        const std::u16string word = paragraph.substr(start, space - start);
        const std::u16string candidate = line.empty() ? word : line + u' ' + word;
        if (line.empty() || TextMeasurer::widthOf(candidate, font) <= width) {
            line = candidate;
        } else {
            ++lines;
            line = word;
        }
        // After the last word this is size + 1, which ends the loop.
        start = space + 1;
    }
    return line.empty() ? lines : lines + 1;
}

double HtmlText::heightOf(std::string_view html, double width, const Font& font) {
    const auto paragraphs = plainParagraphs(html);
    if (paragraphs.empty()) {
        return 0;
    }
    std::size_t lines = 0;
    for (const auto& paragraph : paragraphs) {
        lines += lineCount(paragraph, width, font);
    }
    const double lineHeight = TextMeasurer::sizeOf(u"", font).height;
    // Three lines at a line height of 20 give 3 * 20 + 2 * 8 = 76.
    return static_cast<double>(lines) * lineHeight + 2 * kPageMargin;
}

}  // namespace orvo
