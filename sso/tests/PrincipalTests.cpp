/*
 * Checks how a principal joins a user name and a realm into one string, splits such a string
 * again, and bases equality and hashing on it. The tests build principals through the two
 * factories, change them through the setters and compare what the getters give back. A principal
 * that lacks either part has no principal string, and the checks on description, equality and hash
 * build on that rule. The last test lets setters and the string getter run on several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sso/core/HXFPrincipal.h"

namespace {

struct EscapeCase {
    std::string userName;
    std::string realm;
    std::string principalString;
    std::string parsedUserName;  // what the principal string gives back
};

// A space is written as "#" and an "@" in the name as "%", so the one "@" left marks the start of
// the realm: "a b@c" in "the realm" gives "a#b%c@the realm". The realm keeps its space, as it is
// not escaped.
TEST(PrincipalTest, TheUserNameIsEscapedInThePrincipalStringAndParsedBack) {
    const std::vector<EscapeCase> cases = {
        {"jane", "PROD", "jane@PROD", "jane"},
        {"jane doe", "PROD", "jane#doe@PROD", "jane doe"},
        {"jane@home", "PROD", "jane%home@PROD", "jane@home"},
        {"a b@c", "the realm", "a#b%c@the realm", "a b@c"},
        {"100%", "PROD", "100%@PROD", "100@"},  // "%" itself does not survive
        {"#1", "PROD", "#1@PROD", " 1"},        // nor does "#"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userName);
        const auto principal = HXFPrincipal::principalWithUserName(c.userName, c.realm);
        EXPECT_EQ(principal->principalString(), c.principalString);
        EXPECT_EQ(principal->description(), c.principalString);
        const auto parsed = HXFPrincipal::principalWithPrincipalString(c.principalString);
        EXPECT_EQ(parsed->userName(), c.parsedUserName);
        EXPECT_EQ(parsed->realm(), c.realm);
    }
}

TEST(PrincipalTest, OnlyATextWithOneAtSignSetsTheParts) {
    const auto principal = HXFPrincipal::principalWithUserName("jane", "PROD");
    for (const char* text : {"no sign", "two@at@signs", ""}) {
        // The same principal goes through all three texts, so a rejected text that changed just
        // one part would show here.
        principal->setPrincipalString(text);
        EXPECT_EQ(principal->principalString(), "jane@PROD") << text;
    }
    principal->setPrincipalString("joe@DEV");
    EXPECT_EQ(principal->userName(), "joe");
    EXPECT_EQ(principal->realm(), "DEV");
    // None is not treated like a text that can't be split: it clears both parts instead of leaving
    // them.
    principal->setPrincipalString(std::nullopt);
    EXPECT_EQ(principal->userName(), std::nullopt);
    EXPECT_EQ(principal->realm(), std::nullopt);
    EXPECT_EQ(principal->principalString(), std::nullopt);
}

TEST(PrincipalTest, EmptyPartsAreNoneAndTheCacheFollowsChanges) {
    const auto principal = HXFPrincipal::principalWithUserName("jane", "PROD");
    // Reading the string before changing the realm matters: a cached "jane@PROD" that outlived
    // setRealm would fail the next check.
    EXPECT_EQ(principal->principalString(), "jane@PROD");
    principal->setRealm("DEV");
    EXPECT_EQ(principal->principalString(), "jane@DEV");
    principal->setUserName("");
    EXPECT_EQ(principal->userName(), std::nullopt);
    EXPECT_EQ(principal->principalString(), std::nullopt);
    EXPECT_EQ(principal->description(), "<NULL>@DEV");
    EXPECT_EQ(HXFPrincipal::principalWithUserName("a b", std::nullopt)->description(),
              "a#b@<NULL>");
}

TEST(PrincipalTest, EqualityAndHashFollowThePrincipalString) {
    const auto a = HXFPrincipal::principalWithUserName("jane doe", "PROD");
    const auto b = HXFPrincipal::principalWithPrincipalString("jane#doe@PROD");
    const auto c = HXFPrincipal::principalWithUserName("jane doe", "DEV");
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_TRUE(b->isEqualTo(a.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(c.get()));
    EXPECT_FALSE(a->isEqual(nullptr));

    // Without a realm there is no string to compare, so two principals with the same name are
    // unequal, and one equals only itself. The hash is then 0.
    const auto noRealm1 = HXFPrincipal::principalWithUserName("jane", std::nullopt);
    const auto noRealm2 = HXFPrincipal::principalWithUserName("jane", std::nullopt);
    EXPECT_FALSE(noRealm1->isEqual(noRealm2.get()));
    EXPECT_TRUE(noRealm1->isEqual(noRealm1.get()));
    EXPECT_EQ(noRealm1->hash(), 0u);
}

TEST(PrincipalTest, CopiesAndArchivesKeepThePrincipal) {
    const auto original = HXFPrincipal::principalWithUserName("jane doe", "PROD");
    const auto copy = original->copy();
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->principalString(), original->principalString());

    orvo::Dictionary archive;
    original->encodeWithCoder(archive);
    // The archive holds the name with its space, not the escaped "jane#doe".
    EXPECT_EQ(archive,
              (orvo::Dictionary{{"HXFPrincipalName", "jane doe"}, {"HXFPrincipalRealm", "PROD"}}));
    const auto restored = HXFPrincipal::initWithCoder(archive);
    EXPECT_TRUE(restored->isEqual(original.get()));

    // A missing part leaves its key out of the archive.
    orvo::Dictionary partial;
    HXFPrincipal::principalWithUserName(std::nullopt, "PROD")->encodeWithCoder(partial);
    EXPECT_EQ(partial, (orvo::Dictionary{{"HXFPrincipalRealm", "PROD"}}));
}

TEST(PrincipalTest, SettersAndThePrincipalStringMayRaceOnSeveralThreads) {
    const auto principal = HXFPrincipal::principalWithUserName("user", "PROD");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([principal, t] {
            for (int i = 0; i < 500; ++i) {
                // Threads 0 and 2 write "PROD", 1 and 3 write "DEV", so a thread may read the
                // realm another one has just set. Both results pass, but a missing or mixed string
                // does not.
                principal->setRealm(t % 2 == 0 ? "PROD" : "DEV");
                const auto string = principal->principalString();
                EXPECT_TRUE(string == "user@PROD" || string == "user@DEV");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace
