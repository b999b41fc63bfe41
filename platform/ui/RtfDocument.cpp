#include "platform/ui/RtfDocument.h"

#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "platform/ui/Utf16.h"

namespace orvo {

namespace {

Error rtfError(std::int64_t code, std::string what) {
    return Error{kRtfErrorDomain, code, {{kLocalizedDescriptionKey, std::move(what)}}};
}

// Windows-1252 at 0x80..0x9F; the rest of the upper half is Latin-1.
char16_t fromCodePage1252(unsigned char byte) {
    static constexpr std::array<char16_t, 32> kHigh = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // Byte 0x93 takes entry 19, U+201C; byte 0xE9 lies outside the table and becomes U+00E9 by the
    // cast.
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

const std::map<std::string, std::u16string, std::less<>>& symbolWords() {
    static const auto* words = new std::map<std::string, std::u16string, std::less<>>{
        {"par", u"\n"},        {"line", u"\n"},          {"tab", u"\t"},
        {"emdash", u"\u2014"}, {"endash", u"\u2013"},    {"lquote", u"\u2018"},
        {"rquote", u"\u2019"}, {"ldblquote", u"\u201C"}, {"rdblquote", u"\u201D"},
        {"bullet", u"\u2022"}, {"emspace", u"\u2003"},   {"enspace", u"\u2002"}};
    return *words;
}

bool isSkippedDestination(std::string_view word) {
    static constexpr std::array<std::string_view, 9> kSkipped = {
        "fonttbl", "colortbl",  "stylesheet",       "info", "pict", "header",
        "footer",  "listtable", "listoverridetable"};
    for (auto skipped : kSkipped) {
        if (word == skipped) {
            return true;
        }
    }
    return false;
}

// State of one open group. A nested group starts as a copy of its parent's, so skipping reaches
// everything inside a skipped destination, and closing the group restores the earlier values.
struct Group {
    bool skipped = false;
    int unicodeSkip = 1;
};

// Good for one run, since run() moves the result out. The input must begin with '{': apply(),
// controlSymbol() and unicode() use groups_.back() without checking, and the loop in run() stops
// as soon as the stack is empty again.
class Reader {
public:
    explicit Reader(std::string_view rtf) : in_(rtf) {}

    Result<std::u16string> run() {
        // What follows the document's group (a line end, padding) is no part of it.
        while (at_ < in_.size() && !(opened_ && groups_.empty())) {
            if (auto status = step(); !status) {
                return status.error();
            }
        }
        if (!groups_.empty()) {
            return rtfError(RtfDocument::kMalformed, "a group of the document is not closed");
        }
        flushBytes();
        return std::move(out_);
    }

private:
    // Handles one brace, one control word or one character, and moves at_ past it.
    // pendingDestination_ is true only for the item directly after '{', because a destination is
    // named there and nowhere else.
    Status step() {
        const char c = in_[at_];
        if (c == '{') {
            if (groups_.size() >= RtfDocument::kMaximumDepth) {
                return rtfError(RtfDocument::kMalformed, "the document's groups nest too deep");
            }
            // The outermost group starts from the defaults, the others from their parent.
            groups_.push_back(groups_.empty() ? Group{} : groups_.back());
            opened_ = true;
            ++at_;
            pendingDestination_ = true;
            return {};
        }
        if (c == '}') {
            groups_.pop_back();  // the reading stops once the document's group has closed
            ++at_;
            pendingDestination_ = false;
            return {};
        }
        if (c == '\\') {
            controlWord();
        } else {
            if (c != '\r' && c != '\n') {
                text(c);
            }
            ++at_;
        }
        pendingDestination_ = false;
        return {};
    }

    void controlWord() {
        ++at_;  // the backslash
        if (at_ >= in_.size()) {
            return;
        }
        const char c = in_[at_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            controlSymbol(c);
            return;
        }
        const std::size_t start = at_;
        while (at_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[at_]))) {
            ++at_;
        }
        const std::string_view word = in_.substr(start, at_ - start);
        std::optional<int> parameter;
        const std::size_t numberStart = at_;
        if (at_ < in_.size() &&
            (in_[at_] == '-' || std::isdigit(static_cast<unsigned char>(in_[at_])))) {
            ++at_;
            while (at_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[at_]))) {
                ++at_;
            }
            // from_chars leaves value untouched when it fails, so a lone '-' or a number too large
            // for int gives parameter 0, not an absent one.
            int value = 0;
            std::from_chars(in_.data() + numberStart, in_.data() + at_, value);
            parameter = value;
        }
        // Only one space is taken; a second one is text.
        if (at_ < in_.size() && in_[at_] == ' ') {
            ++at_;  // the delimiter belongs to the word
        }
        apply(word, parameter);
    }

    // A destination word counts only as the first item of its group: "{\info" hides the group,
    // while "\info" later on has no effect. Words matched by no branch are dropped with their
    // parameter.
    void apply(std::string_view word, std::optional<int> parameter) {
        Group& group = groups_.back();
        if (pendingDestination_ && isSkippedDestination(word)) {
            group.skipped = true;
        } else if (word == "uc" && parameter) {
            group.unicodeSkip = std::max(0, *parameter);
        } else if (word == "u" && parameter) {
            unicode(*parameter);
        } else if (auto symbol = symbolWords().find(word); symbol != symbolWords().end()) {
            emit(symbol->second);
        }
    }

    void controlSymbol(char c) {
        ++at_;
        switch (c) {
            case '*':
                if (pendingDestination_) {
                    groups_.back().skipped = true;
                }
                return;
            case '\'':
                hexCharacter();
                return;
            case '~':
                emit(u"\u00A0");
                return;
            case '_':
                emit(u"\u2011");
                return;
            case '\\':
            case '{':
            case '}':
                // Goes through text() so that an escaped brace joins the surrounding run of bytes.
                text(c);
                return;
            case '\r':
            case '\n':
                emit(u"\n");  // an escaped line end is a paragraph
                return;
            default:
                return;  // optional hyphens and formula marks show nothing
        }
    }

    // Two characters are consumed even when they are not valid hex, so reading resumes after them.
    // "\'e9" yields byte 0xE9 and then U+00E9.
    void hexCharacter() {
        if (at_ + 2 > in_.size()) {
            at_ = in_.size();
            return;
        }
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(in_.data() + at_, in_.data() + at_ + 2, value, 16);
        at_ += 2;
        // at_ has already moved on, so the end comparison demands that both digits were used:
        // "\'4g" parses only the 4 and adds nothing.
        if (error == std::errc() && end == in_.data() + at_ && !skipping()) {
            flushBytes();
            out_.push_back(fromCodePage1252(static_cast<unsigned char>(value)));
        }
    }

    void unicode(int value) {
        const auto unit = static_cast<char16_t>(value < 0 ? value + 65536 : value);
        if (!skipping()) {
            flushBytes();
            out_.push_back(unit);
        }
        // The replacement characters that follow stand for readers without Unicode.
        for (int n = 0; n < groups_.back().unicodeSkip && at_ < in_.size(); ++n) {
            if (in_[at_] == '\\') {
                ++at_;
                if (at_ < in_.size() && in_[at_] == '\'') {
                    // Steps over the quote and its two hex digits, so "\'97" counts as one
                    // replacement character. This can pass the end of the input, which the loop
                    // condition then catches.
                    at_ += 3;
                    continue;
                }
                while (at_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[at_]))) {
                    ++at_;
                }
                continue;
            }
            if (in_[at_] == '{' || in_[at_] == '}') {
                // Braces are left for step(); swallowing one here would unbalance the group stack.
                break;
            }
            ++at_;
        }
    }

    bool skipping() const { return !groups_.empty() && groups_.back().skipped; }

    // Bytes are gathered, not converted singly, because a UTF-8 character may span several calls:
    // 0xC3 and 0xA9 only form U+00E9 together.
    void text(char c) {
        if (!skipping()) {
            bytes_.push_back(c);
        }
    }

    void emit(std::u16string_view units) {
        if (!skipping()) {
            flushBytes();
            out_ += units;
        }
    }

    void flushBytes() {
        if (!bytes_.empty()) {
            out_ += toUtf16(bytes_);
            bytes_.clear();
        }
    }

    // A view of the caller's buffer, which must outlive the Reader.
    std::string_view in_;
    std::size_t at_ = 0;
    std::vector<Group> groups_;
    bool pendingDestination_ = false;
    bool opened_ = false;
    std::string bytes_;
    std::u16string out_;
};

}  // namespace

Result<std::u16string> RtfDocument::textOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return rtfError(kUnreadable, "the document " + file.string() + " cannot be read");
    }
    std::string bytes;
    std::array<char, 8192> chunk{};
    // The last, partial read fails but still has a count, so its bytes are kept: 10000 bytes
    // arrive as 8192, then 1808, then 0, which ends the loop.
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        // Checked per chunk, so an oversized file is given up early.
        if (bytes.size() > kMaximumSize) {
            return rtfError(kTooLarge, "the document " + file.string() + " is too large");
        }
    }
    if (in.bad()) {
        return rtfError(kUnreadable, "the document " + file.string() + " cannot be read");
    }
    return textOf(bytes);
}

Result<std::u16string> RtfDocument::textOf(std::string_view rtf) {
    if (rtf.size() > kMaximumSize) {
        return rtfError(kTooLarge, "the document is too large");
    }
    // This also guarantees that the Reader's first step opens a group.
    if (!rtf.starts_with("{\\rtf")) {
        return rtfError(kNotRtf, "the document is not an RTF document");
    }
    return Reader(rtf).run();
}

}  // namespace orvo
