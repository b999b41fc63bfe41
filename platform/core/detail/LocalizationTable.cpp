/*
 * Parses the text of a localisation table into a map and looks keys up in it. read() loads the
 * file's bytes and hands them to parse(), which runs a one-pass parser over them. The parser steps
 * through the text with peek() and take(), and its methods return false once a fault is recorded,
 * which parse() turns into an Error. A text with no entries gives a valid, empty table.
 */
#include "platform/core/detail/LocalizationTable.h"

#include <cctype>

#include "platform/core/Files.h"

namespace orvo {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads a table text front to back; the first fault stops it and is kept in fault().
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {
        if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            text_.remove_prefix(kByteOrderMark.size());
        }
    }

    bool parseEntries(std::map<std::string, std::string, std::less<>>& entries) {
        for (skipBlanks(); !atEnd(); skipBlanks()) {
            std::string key;
            std::string value;
            if (!quoted(key) || !expect('=') || !quoted(value) || !expect(';')) {
                return false;
            }
            entries.insert_or_assign(std::move(key), std::move(value));
        }
        // An unterminated comment after the last entry also ends the loop at the end of the text,
        // so the fault has to be checked here.
        return !fault_;
    }

    const std::optional<std::string>& fault() const { return fault_; }

private:
    bool atEnd() const { return position_ >= text_.size(); }
    // Past the end this yields NUL instead of reading beyond the view, so callers can look ahead
    // for two-character marks.
    char peek(std::size_t ahead = 0) const {
        return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0';
    }
    // Must not be called at the end of the text. Every character is consumed through here, which
    // keeps line_ right for messages, line feeds inside quotes and comments included.
    char take() {
        char c = text_[position_++];
        line_ += c == '\n';
        return c;
    }

    // Returns false so that a caller can record the fault and leave in one statement.
    bool fail(std::string_view what) {
        fault_ = "line " + std::to_string(line_) + ": " + std::string(what);
        return false;
    }

    // Skips white space and comments; an unterminated "/*" is a fault.
    void skipBlanks() {
        while (!atEnd() && !fault_) {
            if (std::isspace(static_cast<unsigned char>(peek()))) {
                take();
            } else if (peek() == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') {
                    take();
                }
            } else if (peek() == '/' && peek(1) == '*') {
                skipBlockComment();
            } else {
                return;
            }
        }
    }

    void skipBlockComment() {
        take();
        take();
        while (!atEnd() && !(peek() == '*' && peek(1) == '/')) {
            take();
        }
        if (atEnd()) {
            fail("unterminated comment");
            return;
        }
        take();
        take();
    }

    bool expect(char c) {
        skipBlanks();
        if (fault_ || peek() != c) {
            return fail(std::string("expected '") + c + "'");
        }
        take();
        return true;
    }

    bool quoted(std::string& out) {
        skipBlanks();
        if (fault_ || atEnd() || peek() != '"') {
            return fail("expected '\"'");
        }
        take();
        while (!atEnd() && peek() != '"') {
            char c = take();
            if (c == '\\' && !escape(out)) {
                return false;
            }
            // After an escape, c is still the backslash and escape() has already added the decoded
            // character. Thus a\nb gives a, a line feed and b. An escaped quote is consumed there
            // too and does not end the string.
            if (c != '\\') {
                out += c;
            }
        }
        if (atEnd()) {
            return fail("unterminated string");
        }
        take();
        return true;
    }

    bool escape(std::string& out) {
        // A text that ends right after a backslash yields NUL here and fails as an unknown escape.
        char c = atEnd() ? '\0' : take();
        switch (c) {
            case '"':
            case '\\':
                out += c;
                return true;
            case 'n':
                out += '\n';
                return true;
            case 't':
                out += '\t';
                return true;
            default:
                return fail("unknown escape");
        }
    }

    std::string_view text_;
    std::size_t position_ = 0;
    int line_ = 1;
    std::optional<std::string> fault_;
};

}  // namespace

Result<LocalizationTable> LocalizationTable::parse(std::string_view text) {
    LocalizationTable table;
    Parser parser(text);
    if (parser.parseEntries(table.entries_)) {
        return table;
    }
    // Each path on which parseEntries() returns false has set a fault, so it can be dereferenced.
    // Entries read before the fault are dropped with the local table.
    return Error{kLocalizationTableErrorDomain, kLocalizationTableSyntaxError,
                 Dictionary{{kLocalizedDescriptionKey, Value(*parser.fault())}}};
}

Result<LocalizationTable> LocalizationTable::read(const std::filesystem::path& path) {
    Result<Data> bytes = Files::read(path);
    if (!bytes) {
        return bytes.error();
    }
    // The view is needed only during the call: the table keeps its own strings, so bytes may go
    // afterwards.
    return parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

const std::string* LocalizationTable::find(std::string_view key) const {
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace orvo
