// orvo::RegularExpression: ICU regular expressions over UTF-8 text.
//
// make() compiles a pattern (ICU syntax) and reports an invalid one as an Error in
// kRegularExpressionErrorDomain (code: the ICU error code, user info: a description with the
// offset) instead of failing later. matches() searches: it is true when a match is found anywhere
// in the text, not only when the whole text matches. Ranges are byte offsets into the UTF-8 text.
//
// A compiled expression is immutable and may be used from several threads at once (each call
// makes its own matcher). Copies share the compiled pattern. Nothing throws.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace orvo {

inline constexpr const char* kRegularExpressionErrorDomain = "RegularExpressionErrorDomain";

class RegularExpression {
public:
    enum class Options { None, CaseInsensitive };

    struct Range {
        std::size_t location = 0;
        std::size_t length = 0;

        friend bool operator==(const Range&, const Range&) = default;
    };

    // Index 0 is the whole match, index i capture group i; a group that took no part is empty.
    struct Match {
        std::vector<std::optional<Range>> ranges;
        std::vector<std::optional<std::string>> groups;
    };

    static Result<RegularExpression> make(std::string_view pattern,
                                          Options options = Options::None);

    bool matches(std::string_view text) const;
    std::optional<Match> firstMatch(std::string_view text) const;

private:
    struct Compiled;

    explicit RegularExpression(std::shared_ptr<const Compiled> compiled);

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace orvo
