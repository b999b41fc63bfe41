#include "testing/support/ResultMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

Error sampleError() {
    return Error{"SampleDomain", 17, Dictionary{{kLocalizedDescriptionKey, "The disk is full."}}};
}

std::string explanation(const auto& outcome) {
    ::testing::StringMatchResultListener listener;
    ::testing::ExplainMatchResult(IsOk(), outcome, &listener);
    return listener.str();
}

TEST(ResultMatchersTest, SuccessMatchesAndFailureDoesNot) {
    EXPECT_THAT(Status::success(), IsOk());
    EXPECT_THAT(Result<int>(3), IsOk());
    EXPECT_THAT(Status(sampleError()), Not(IsOk()));
    EXPECT_THAT(Result<int>(sampleError()), Not(IsOk()));
}

TEST(ResultMatchersTest, FailureExplainsDomainCodeAndDescription) {
    for (const std::string& text :
         {explanation(Status(sampleError())), explanation(Result<std::string>(sampleError()))}) {
        EXPECT_THAT(text, HasSubstr("\"SampleDomain\""));
        EXPECT_THAT(text, HasSubstr("code 17"));
        EXPECT_THAT(text, HasSubstr("The disk is full."));
    }
}

TEST(ResultMatchersTest, OutcomesPrintReadably) {
    EXPECT_EQ(::testing::PrintToString(Status::success()), "success");
    EXPECT_EQ(::testing::PrintToString(Result<int>(3)), "success with 3");
    EXPECT_THAT(::testing::PrintToString(Status(sampleError())),
                HasSubstr("Error Domain=SampleDomain Code=17"));
}

}  // namespace
}  // namespace orvo::testing
