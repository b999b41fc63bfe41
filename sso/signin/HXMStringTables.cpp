/*
 * Turns the compiled-in table files into maps from English text to shown text and registers a
 * maker for each table. HXMStringTableStrings finds a file's bytes, parses them line by line and
 * then fills in the recovery host. Registration stores a lambda per identifier, so a file is
 * parsed when its table is made and not at registration. One malformed line rejects the whole
 * file, which leaves that table empty.
 */
#include "sso/signin/HXMStringTables.h"

#include <set>

#include "sso/core/HXMRealmConfiguration.h"
#include "sso/signin/HXMStringTableData.h"

namespace {

orvo::Error tableError(std::size_t line, const char* what) {
    return orvo::Error{
        "HXMStringTableErrorDomain",
        1,
        {{orvo::kLocalizedDescriptionKey, "line " + std::to_string(line) + ": " + what}}};
}

// Reads a quoted text at `at`, leaving `at` after its closing quote; none when malformed.
std::optional<std::string> quoted(std::string_view line, std::size_t& at) {
    if (at >= line.size() || line[at] != '"') {
        return std::nullopt;
    }
    std::string text;
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return text;
        }
        if (c == '\\') {
            // The increment steps onto the escaped character. A backslash at the end of the line,
            // or before anything but a quote or a backslash, makes the text malformed.
            if (++at == line.size() || (line[at] != '"' && line[at] != '\\')) {
                return std::nullopt;
            }
            c = line[at];
        }
        text.push_back(c);
    }
    return std::nullopt;
}

// For "Cancel" = "Annuler"; the key ends with at = 8, the separator moves it to 11, the text ends
// at 20 and the rest must be exactly ";". A trailing space or carriage return therefore fails the
// line.
std::optional<std::pair<std::string, std::string>> entry(std::string_view line) {
    std::size_t at = 0;
    auto key = quoted(line, at);
    if (!key || line.substr(at, 3) != " = ") {
        return std::nullopt;
    }
    at += 3;
    auto text = quoted(line, at);
    if (!text || line.substr(at) != ";") {
        return std::nullopt;
    }
    return std::pair{std::move(*key), std::move(*text)};
}

std::string withRecoveryHost(std::string text, const std::string& host) {
    const std::string_view placeholder = kHXMRecoveryHostPlaceholder;
    // The search resumes after the inserted host, so a host that itself held the placeholder could
    // not loop forever.
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + host.size())) {
        text.replace(at, placeholder.size(), host);
    }
    return text;
}

}  // namespace

orvo::Result<HXMStringTableEntries> HXMParseStringTable(std::string_view text) {
    HXMStringTableEntries entries;
    std::set<std::string, std::less<>> keys;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a final newline, end is npos and substr takes all that remains.
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank and comment lines are counted too, so that errors give the line's number in the
        // file.
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        auto parsed = entry(line);
        if (!parsed) {
            return tableError(number, "not an entry");
        }
        // Must copy the key into the set before the entry is moved into the result.
        if (!keys.insert(parsed->first).second) {
            return tableError(number, "the key is already in the table");
        }
        entries.push_back(std::move(*parsed));
    }
    return entries;
}

std::optional<std::string_view> HXMStringTableText(std::string_view identifier) {
    for (std::size_t i = 0; i < kHXMStringTableFileCount; ++i) {
        const HXMStringTableFile& file = kHXMStringTableFiles[i];
        if (identifier == file.identifier) {
            return std::string_view(reinterpret_cast<const char*>(file.bytes), file.length);
        }
    }
    return std::nullopt;
}

HXMLocale::Strings HXMStringTableStrings(std::string_view identifier) {
    HXMLocale::Strings strings;
    const auto text = HXMStringTableText(identifier);
    if (!text) {
        return strings;
    }
    auto entries = HXMParseStringTable(*text);
    if (!entries) {
        return strings;  // every compiled-in table parses; the string table tests check it
    }
    const std::string host = HXMRealmConfiguration::textRecoveryHost();
    for (auto& [key, shown] : entries.value()) {
        // The host goes into the key as well as the shown text.
        strings.emplace(withRecoveryHost(std::move(key), host), withRecoveryHost(shown, host));
    }
    return strings;
}

void HXMRegisterStringTables() {
// For fr_CA this registers the name "fr_CA" with a maker of HXMLocale_fr_CA.
#define HXM_REGISTER_STRING_TABLE(identifier) \
    HXMLocale::registerTable(#identifier,     \
                             [] { return std::make_shared<HXMLocale_##identifier>(); });
    HXM_STRING_TABLE_IDENTIFIERS(HXM_REGISTER_STRING_TABLE)
#undef HXM_REGISTER_STRING_TABLE
}
