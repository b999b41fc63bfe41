/*
 * Checks how HXMBaseLocale picks a chain of string tables from the localizations, the region and
 * the user's languages, and how a text is looked up along it. The suite registers its tables once,
 * as factories under their identifiers; a test then sets its facts through useFacts, which also
 * drops the chain chosen before. A key missing from one table is asked of the next, and a key that
 * no table knows comes back as it is.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMLocale.h"

namespace {

// A string table that answers its own keys with "<table identifier>: <key>".
class TestTable : public HXMLocale {
public:
    TestTable(const std::string& identifier, const std::vector<std::string>& keys)
        : HXMLocale(stringsFor(identifier, keys)) {}

private:
    // Static because it computes the argument of the base constructor, when the object itself is
    // not built yet.
    static Strings stringsFor(const std::string& identifier, const std::vector<std::string>& keys) {
        Strings strings;
        for (const auto& key : keys) {
            strings.emplace(key, identifier + ": " + key);
        }
        return strings;
    }
};

void registerTestTable(const std::string& identifier, std::vector<std::string> keys) {
    // The factory keeps its own copies of the identifier and the keys, since it is called long
    // after this function has returned.
    HXMLocale::registerTable(
        identifier, [identifier, keys] { return std::make_shared<TestTable>(identifier, keys); });
}

class LocaleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The gaps matter as much as the entries: there is no table for en_US, zh_Hans_CN, nb or
        // pt_BR, and fr_CA lacks "Password", so that lookups have to move on.
        registerTestTable("fr_CA", {"Cancel"});
        registerTestTable("French", {"Cancel", "Password"});
        registerTestTable("en_GB", {"Color"});
        registerTestTable("English", {"Color", "Done"});
        registerTestTable("Danish", {"Done"});
        registerTestTable("da", {"Done"});
        registerTestTable("zh_Hans_HK", {"Done"});
        registerTestTable("zh_Hans", {"Done", "Cancel"});
        registerTestTable("zh_HK", {"Done"});
        registerTestTable("ru", {"Done"});
    }
    // Empties the facts so that the chain of one test does not reach the next.
    ~LocaleTest() override { HXMBaseLocale::resetForTesting(HXMBaseLocale::Facts{}); }

    static void useFacts(std::vector<std::string> localizations, std::string region,
                         std::vector<std::string> languages = {}) {
        // Facts takes the languages before the region. The parameters here are the other way round
        // so that the languages can be left out.
        HXMBaseLocale::resetForTesting(HXMBaseLocale::Facts{
            std::move(localizations), std::move(languages), std::move(region)});
    }
};

// The expected text names the table that answered: "French: Password" came from French, and a text
// equal to its key came from none of the tables registered here.
struct LookupCase {
    std::string name;
    std::vector<std::string> localizations;
    std::string region;
    std::vector<std::string> languages;
    std::string key;
    std::string text;
};

TEST_F(LocaleTest, TextsComeFromTheChainOfTheFirstLocalizationThatResolves) {
    const std::vector<LookupCase> cases = {
        {"regional table", {"fr"}, "CA", {}, "Cancel", "fr_CA: Cancel"},
        {"regional table backed by the language", {"fr"}, "CA", {}, "Password", "French: Password"},
        {"English at the end of every chain", {"fr"}, "CA", {}, "Sign In", "Sign In"},
        {"no regional table", {"fr-FR"}, "FR", {}, "Cancel", "French: Cancel"},
        {"no region", {"fr"}, "", {}, "Cancel", "French: Cancel"},
        {"en_GB backed by English", {"en"}, "GB", {}, "Done", "English: Done"},
        {"en_GB first", {"en"}, "GB", {}, "Color", "en_GB: Color"},
        {"English alone for en_US", {"en"}, "US", {}, "Color", "English: Color"},
        {"the named table before the code table", {"da"}, "DK", {}, "Done", "Danish: Done"},
        {"Chinese keeps its script", {"zh-Hans"}, "HK", {}, "Done", "zh_Hans_HK: Done"},
        {"zh_Hans_HK backed by zh_Hans", {"zh-Hans"}, "HK", {}, "Cancel", "zh_Hans: Cancel"},
        {"zh_Hans alone without zh_Hans_CN", {"zh-Hans"}, "CN", {}, "Done", "zh_Hans: Done"},
        {"zh takes the user's Chinese", {"zh"}, "", {"en-US", "zh-HK"}, "Done", "zh_HK: Done"},
        {"a code table without a named one", {"ru"}, "RU", {}, "Done", "ru: Done"},
        {"an unresolved localization is skipped", {"nb", "fr"}, "", {}, "Cancel", "French: Cancel"},
        {"nothing resolves", {"nb", "xx"}, "US", {}, "Cancel", "Cancel"},
        {"no localization", {}, "US", {}, "Cancel", "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets new facts for each case, because the chain chosen for the previous one would
        // otherwise still answer. For zh without a region, the user's list en-US, zh-HK is
        // searched for a Chinese entry, which leads to zh_HK.
        useFacts(c.localizations, c.region, c.languages);
        EXPECT_EQ(HXMBaseLocale::localizedString(c.key), c.text);
    }
}

TEST_F(LocaleTest, TheChainIsChosenOncePerProcess) {
    useFacts({"fr"}, "CA");
    const auto first = HXMBaseLocale::sharedInstance();
    EXPECT_EQ(HXMBaseLocale::sharedInstance(), first);
    EXPECT_EQ(HXMBaseLocale::localizedString("Cancel"), "fr_CA: Cancel");
}

TEST_F(LocaleTest, ResolvingALanguageLinksOnlyTheRegionalTable) {
    useFacts({}, "CA");
    const auto regional = HXMBaseLocale::localeForLanguage("fr");
    ASSERT_TRUE(regional);
    // For "fr" in region CA the chain is fr_CA, then French, then null. No English table is linked
    // behind it.
    ASSERT_TRUE(regional->nextLocale());
    EXPECT_EQ(regional->nextLocale()->objectForKey("Password"), "French: Password");
    EXPECT_EQ(regional->nextLocale()->nextLocale(), nullptr);
    EXPECT_EQ(HXMBaseLocale::localeForLanguage("nb"), nullptr);
    EXPECT_EQ(HXMBaseLocale::localeForIdentifier("pt_BR"), nullptr);
    // Both tables live until the comparison is over, so different addresses do mean different
    // objects.
    EXPECT_NE(HXMBaseLocale::localeForIdentifier("French"),
              HXMBaseLocale::localeForIdentifier("French"))
        << "each lookup makes a new table object";
}

TEST_F(LocaleTest, KeysCompareExactly) {
    useFacts({"fr"}, "");
    // French is the active table and knows "Cancel". A small first letter or a trailing space
    // already misses it, and the key is returned unchanged.
    EXPECT_EQ(HXMBaseLocale::localizedString("cancel"), "cancel");
    EXPECT_EQ(HXMBaseLocale::localizedString("Cancel "), "Cancel ");
    EXPECT_EQ(HXMBaseLocale::localizedString("Response from server is malformed"),
              "Response from server is malformed");
}

TEST_F(LocaleTest, TheCurrentLanguageCodeIsTheFirstLocalization) {
    // The hyphen becomes an underscore. No table for pt_BR is needed and the region is not added:
    // "fr" in CA stays "fr".
    useFacts({"pt-BR", "fr"}, "BR");
    EXPECT_EQ(HXMBaseLocale::currentLanguageCode(), "pt_BR");
    useFacts({"fr"}, "CA");
    EXPECT_EQ(HXMBaseLocale::currentLanguageCode(), "fr");
    useFacts({}, "CA");
    EXPECT_EQ(HXMBaseLocale::currentLanguageCode(), std::nullopt);
}

}  // namespace
