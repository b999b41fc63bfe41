// orvo::Error's texts: the full description and the one a person reads.
#include "platform/core/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorTexts, APersonReadsTheLocalizedDescriptionWhenThereIsOne) {
    const orvo::Error described{orvo::kPosixErrorDomain,
                                2,
                                {{orvo::kLocalizedDescriptionKey,
                                  orvo::Value("open /x.plist: No such file or directory")}}};
    EXPECT_EQ(described.localizedDescription(), "open /x.plist: No such file or directory");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the UserInfo text open.
    EXPECT_EQ(described.description().rfind("Error Domain=PosixErrorDomain Code=2 UserInfo=", 0),
              0u);

    // Three ways to have no usable text: no key, a value that is not text, and an empty text. They
    // fall back to the full description.
    for (const orvo::Error& bare :
         {orvo::Error{"Other", 7, {}},
          orvo::Error{"Other", 7, {{orvo::kLocalizedDescriptionKey, orvo::Value(5)}}},
          orvo::Error{"Other", 7, {{orvo::kLocalizedDescriptionKey, orvo::Value("")}}}}) {
        EXPECT_EQ(bare.localizedDescription(), bare.description());
    }
}

}  // namespace
