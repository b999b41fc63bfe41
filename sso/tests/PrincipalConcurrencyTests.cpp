/*
 * Runs a writer thread against a reading loop on one shared principal to show that its getters
 * return whole copies, and separately checks how an error stores and returns the error beneath it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/core/Error.h"
#include "sso/core/HXFPrincipal.h"

namespace {

TEST(PrincipalConcurrencyTest, ReadersHoldCopiesWhileAnotherThreadReplacesTheParts) {
    auto principal = HXFPrincipal::principalWithUserName("reader", "ORQ.TOLVANE.COM");
    const auto name = principal->userName();
    principal->setUserName("someone else with a much longer name than before");
    EXPECT_EQ(name, "reader");  // a copy, not a view into the replaced part

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            principal->setUserName(i % 2 ? std::string(64, 'a') : std::string(3, 'b'));
            principal->setRealm(i % 2 ? "A.EXAMPLE" : "LONGER.REALM.EXAMPLE.COM");
        }
    });
    for (int i = 0; i < 20000; ++i) {
        const auto user = principal->userName();
        const auto realm = principal->realm();
        // User and realm are checked apart, since the writer may change one between the two reads.
        // The starting values are allowed too, as the writer may not have run yet.
        ASSERT_TRUE(user && (*user == std::string(64, 'a') || *user == "bbb" ||
                             *user == "someone else with a much longer name than before"));
        ASSERT_TRUE(realm && (*realm == "A.EXAMPLE" || *realm == "LONGER.REALM.EXAMPLE.COM" ||
                              *realm == "ORQ.TOLVANE.COM"));
    }
    // The flag must be set before join, or the writer would loop forever.
    stop = true;
    writer.join();
}

TEST(UnderlyingErrorTest, AnErrorCarriesTheErrorItStandsOn) {
    orvo::Error posix{orvo::kPosixErrorDomain,
                      22,
                      {{orvo::kLocalizedDescriptionKey, orvo::Value("Invalid argument")}}};
    orvo::Error wrapped{"com.example.layer", 65539, {}};
    EXPECT_EQ(wrapped.underlyingError(), std::nullopt);
    wrapped.setUnderlyingError(posix);
    EXPECT_EQ(wrapped.underlyingError(), posix);
    orvo::Error outer{"com.example.outer", 1, {}};
    outer.setUnderlyingError(wrapped);
    // The chain survives nesting: outer leads to wrapped, and wrapped to posix.
    EXPECT_EQ(outer.underlyingError()->underlyingError(), posix);
    // Text under the key is not an error, so it reads as none.
    orvo::Error malformed{"x", 1, {{orvo::kUnderlyingErrorKey, orvo::Value("text")}}};
    EXPECT_EQ(malformed.underlyingError(), std::nullopt);
}

}  // namespace
