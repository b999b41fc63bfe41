// GoogleTest matchers for orvo::Status and orvo::Result<T>, so that a test states what it means:
// `ASSERT_THAT(save(), IsOk())`, `EXPECT_THAT(read(path), Not(IsOk()))`. A failed match prints
// the error's domain, code and description.
//
// Header-only; usable from any folder's tests/ (platform's included).
#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace orvo::testing {

class IsOkMatcher {
public:
    bool MatchAndExplain(const Status& status, ::testing::MatchResultListener* listener) const {
        if (status.ok()) {
            return true;
        }
        const Error& error = status.error();
        *listener << "failed with domain \"" << error.domain << "\", code " << error.code << ": "
                  << error.description();
        return false;
    }
    template <typename T>
    bool MatchAndExplain(const Result<T>& result, ::testing::MatchResultListener* listener) const {
        return MatchAndExplain(result.status(), listener);
    }
    void DescribeTo(std::ostream* os) const { *os << "succeeds"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "fails"; }
};

// Matches a Status or Result<T> that succeeded.
inline ::testing::PolymorphicMatcher<IsOkMatcher> IsOk() {
    return ::testing::MakePolymorphicMatcher(IsOkMatcher());
}

}  // namespace orvo::testing

namespace orvo {

// How GoogleTest shows the outcome in a failed assertion.
inline void PrintTo(const Status& status, std::ostream* os) {
    *os << (status.ok() ? std::string("success") : status.error().description());
}
template <typename T>
void PrintTo(const Result<T>& result, std::ostream* os) {
    if (result.ok()) {
        *os << "success with " << ::testing::PrintToString(result.value());
    } else {
        *os << result.error().description();
    }
}

}  // namespace orvo
