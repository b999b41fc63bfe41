/*
 * Compiles patterns with ICU and searches UTF-8 text through a UText, without converting the text
 * to UTF-16. make() is the only public way to a new expression and yields one only when
 * compilation succeeded, so the searches use the pattern unchecked. matches() and firstMatch()
 * both go through search(), which sets up a fresh matcher per call and leaves it positioned on the
 * first match.
 */
#include "platform/core/RegularExpression.h"

#include <unicode/regex.h>
#include <unicode/utext.h>
#include <unicode/utypes.h>

namespace orvo {
namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// A matcher over the UTF-8 text; the text must outlive it.
struct Search {
    // Declared before the matcher so that it is destroyed after it.
    std::unique_ptr<UText, UTextCloser> input;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

std::optional<Search> search(const icu::RegexPattern& pattern, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    Search search;
    search.input.reset(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    search.matcher.reset(pattern.matcher(status));
    // One check covers both calls above, because ICU functions do nothing when handed a status
    // that already failed.
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    search.matcher->reset(search.input.get());
    // An ICU error during the search counts as no match.
    if (!search.matcher->find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    return search;
}

Error compileError(UErrorCode status, const UParseError& parseError) {
    std::string description =
        std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
    return Error{kRegularExpressionErrorDomain, status,
                 Dictionary{{kLocalizedDescriptionKey, Value(description)}}};
}

}  // namespace

struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;  // immutable; ICU lets threads share it
};

RegularExpression::RegularExpression(std::shared_ptr<const Compiled> compiled)
    : compiled_(std::move(compiled)) {}

Result<RegularExpression> RegularExpression::make(std::string_view pattern, Options options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    uint32_t flags = options == Options::CaseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())), flags,
        parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return compileError(status, parseError);
    }
    return RegularExpression(std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
}

bool RegularExpression::matches(std::string_view text) const {
    return search(*compiled_->pattern, text).has_value();
}

std::optional<RegularExpression::Match> RegularExpression::firstMatch(std::string_view text) const {
    std::optional<Search> found = search(*compiled_->pattern, text);
    if (!found) {
        return std::nullopt;
    }
    Match match;
    // groupCount() leaves out group 0, the whole match, so the loop runs up to and including it.
    for (int32_t group = 0; group <= found->matcher->groupCount(); ++group) {
        UErrorCode status = U_ZERO_ERROR;
        int64_t start = found->matcher->start64(group, status);
        int64_t end = found->matcher->end64(group, status);
        // A group that took no part has start -1. It still gets an entry in both vectors to keep
        // indexes equal to group numbers: "(a)|(b)" on "xb" gives "b", none, "b".
        if (U_FAILURE(status) || start < 0) {
            match.ranges.emplace_back();
            match.groups.emplace_back();
            continue;
        }
        // Offsets from a UTF-8 UText are byte offsets, so they index text directly.
        Range range{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
        match.ranges.emplace_back(range);
        match.groups.emplace_back(std::string(text.substr(range.location, range.length)));
    }
    return match;
}

}  // namespace orvo
