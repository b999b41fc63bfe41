/*
 * Checks the translated string tables of the sign-in library and the way a key is resolved to a
 * text. keysByRow() numbers the English keys, and families() says which tables carry which rows;
 * the tests walk both and compare them with what the library parses. Several keys contain the
 * recovery host, so the fixture configures that host before it initialises the locale resources.
 * The last test replaces the process-wide locale facts case by case and follows a lookup from the
 * preferred table through later ones to the key itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sso/core/HXMRealmConfiguration.h"
#include "sso/core/HXMRealms.h"
#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMLocale.h"
#include "sso/signin/HXMSignInWidget.h"
#include "sso/signin/HXMStringTables.h"
#include "sso/tests/SsoSandbox.h"

namespace {

// Has to be the host that the fixture configures, since it becomes part of the keys that are
// looked up.
constexpr const char* kHost = "reset.example.test";
const std::string kNoBreakSpace = "\u00a0";

// The English keys by row, with the recovery host as configured in the fixture.
std::map<int, std::string> keysByRow() {
    // Rows 12, 18, 21 and 24 embed the host, so these keys match a table only while the recovery
    // host setting equals kHost. Row 41 is row 17 with its first character replaced by "J".
    const std::string host = kHost;
    return {
        {1, "Sign In"},
        {2, "Tolvane ID"},
        {3, "Tolvane ID password"},
        {4, "Password"},
        {5, "Required"},
        {6, "OK"},
        {7, "Cancel"},
        {8, "Tolvane ID field is empty"},
        {9, "Password field is empty"},
        {10, "Authentication was canceled by user"},
        {11, "There was an error logging in. Please try again."},
        {12, "Would you like to visit " + host + " to recover your %@?"},
        {13, "Invalid token data is returned by server"},
        {14, "Password expired. Please change your password on Zeltani."},
        {15, "password"},
        {16, "Your account name or password was entered incorrectly."},
        {17, kHXMPlaceholderAccountName},
        {18,
         "To protect your security, it\u2019s time to reset your password. It\u2019s easy, just "
         "go to " +
             host + "."},
        {19, "Oops, an error occurred. Thanks for your patience, please try again later."},
        {20,
         "The current time on this device seems to be incorrect. You can fix it by going to "
         "Settings > General > Date & Time, then try again."},
        {21,
         "This Tolvane ID has been disabled for security reasons. You can reset your password "
         "at " +
             host + "."},
        {22, "Your Tolvane ID or password was entered incorrectly."},
        {23, "You appear to be offline. Please connect to the Internet and try again."},
        {24, "Would you like to visit " + host},
        {25, "Failed to create valid service ticket"},
        {26, "Recallo\u2026"},
        {27, "Invalid Data Token. Data Token for verify is not valid."},
        {28, "Authentication was canceled by application"},
        {29, "Failed to create valid SSO token"},
        {30, "Improper call of the method. Passvane SignIn dialog cannot be hidden."},
        {31, "Invalid Parameters. Some of input parameters are set incorrectly."},
        {32, "Production"},
        {33, "Acceptance Test"},
        {34, "Acceptance Test New"},
        {35, "Acceptance Test Garrow"},
        {36, "UAT-Old"},
        {37, "UAT-New"},
        {38, "UAT-Garrow"},
        {39, "Invalid Parameters: realm is not set"},
        {40, "Out of Memory"},
        {41, "J" + std::string(kHXMPlaceholderAccountName).substr(1)},
    };
}

// Returns first to last in ascending order, followed by more. Inserting at the front from last
// downwards keeps the order: rows(1, 3, {9}) grows from 9 to 3 9, then 2 3 9, then 1 2 3 9. Calls
// can be nested to join several ranges.
std::vector<int> rows(int first, int last, std::vector<int> more = {}) {
    for (int row = last; row >= first; --row) {
        more.insert(more.begin(), row);
    }
    return more;
}

// Tables that carry exactly the same rows. A table with one row more or less needs a family of its
// own.
struct Family {
    const char* name;
    std::vector<std::string> tables;
    std::vector<int> rows;
};

// The row sets differ in more than length: English has neither row 11 nor row 13, and fr_CA lacks
// row 17. The nested ranges of fr_CA give 1-16, 18-23 and 32-41, 32 rows in all.
const std::vector<Family>& families() {
    static const std::vector<Family> all = {
        {"short",
         {"ar",      "ca", "da", "Danish", "el", "en_GB",      "fi",
          "Finnish", "he", "hr", "id",     "ms", "ro",         "ru",
          "sk",      "th", "tr", "uk",     "vi", "zh_Hans_HK", "zh_Hans_TW"},
         rows(1, 17)},
        {"full",
         {"cs",      "Dutch", "French",    "German", "hu",         "Italian", "Japanese", "ko",
          "Korean",  "no",    "Norwegian", "pl",     "Portuguese", "pt",      "pt_BR",    "pt_PT",
          "Spanish", "sv",    "Swedish",   "zh_CN",  "zh_Hans",    "zh_Hant", "zh_HK",    "zh_TW"},
         rows(1, 23)},
        {"English", {"English"}, rows(1, 10, {17, 18, 19, 24, 25, 26, 27, 28, 29, 30, 31})},
        {"Canadian French", {"fr_CA"}, rows(1, 16, rows(18, 23, rows(32, 41)))},
    };
    return all;
}

class StringTableTest : public ::testing::Test {
protected:
    // sandbox_ is constructed before this body and has already reset the library's state, so the
    // host set here survives. It is set before the resources are initialised because the tables
    // embed it.
    StringTableTest() {
        HXMRealmConfiguration::setValue(std::string("RecoveryHost-") + kProductionRealm, kHost);
        HXMLocale::initResources();
    }

    // Asks the library again on each call, so the result follows a recovery host that was changed
    // in the middle of a test.
    static HXMLocale::Strings table(const std::string& identifier) {
        return HXMStringTableStrings(identifier);
    }

    // The parameters are in another order than the fields of Facts: here the region precedes the
    // languages, so that most callers can leave the languages out.
    static void useFacts(std::vector<std::string> localizations, std::string region,
                         std::vector<std::string> languages = {}) {
        HXMBaseLocale::resetForTesting(HXMBaseLocale::Facts{
            std::move(localizations), std::move(languages), std::move(region)});
    }

    SsoSandbox sandbox_;
};

TEST_F(StringTableTest, EveryTableOfAFamilyCarriesExactlyTheFamilysKeys) {
    const auto keys = keysByRow();
    std::set<std::string> listed;
    for (const auto& family : families()) {
        std::set<std::string> expected;
        for (int row : family.rows) {
            // at() throws for a row that keysByRow() does not define, so a mistyped family cannot
            // pass unnoticed.
            expected.insert(keys.at(row));
        }
        for (const auto& identifier : family.tables) {
            SCOPED_TRACE(std::string(family.name) + " table " + identifier);
            listed.insert(identifier);
            const auto text = HXMStringTableText(identifier);
            ASSERT_TRUE(text);
            const auto entries = HXMParseStringTable(*text);  // also: no key twice
            ASSERT_TRUE(entries) << entries.error().description();
            // The number of entries is compared in addition to the set of keys below, which by
            // itself could not show an entry that got lost or merged on the way from the parsed
            // text to the strings.
            EXPECT_EQ(entries->size(), family.rows.size());
            std::set<std::string> carried;
            for (const auto& [key, shown] : table(identifier)) {
                carried.insert(key);
                EXPECT_FALSE(shown.empty()) << key;
            }
            EXPECT_EQ(carried, expected);
            // A table has to be reachable through both lookups, not just present as text.
            EXPECT_NE(HXMLocale::tableWithIdentifier(identifier), nullptr);
            EXPECT_NE(HXMBaseLocale::localeForIdentifier(identifier), nullptr);
        }
    }
    // 21 short, 24 full, English and fr_CA. As listed is a set, an identifier entered twice in
    // families() would make the count fall short.
    EXPECT_EQ(listed.size(), 47u);
    // Plain "fr" has no table, since French is stored under its English name, and "nb" has none
    // either; the resolution test relies on both.
    EXPECT_FALSE(HXMStringTableText("fr"));
    EXPECT_EQ(HXMLocale::tableWithIdentifier("nb"), nullptr);
}

TEST_F(StringTableTest, TranslationsKeepPlaceholdersAndTheRecoveryHost) {
    const auto keys = keysByRow();
    for (const auto& family : families()) {
        for (const auto& identifier : family.tables) {
            SCOPED_TRACE(identifier);
            const auto strings = table(identifier);
            for (const auto& [key, shown] : strings) {
                SCOPED_TRACE(key);
                const bool placeholder = key.find("%@") != std::string::npos;
                const std::size_t first = shown.find("%@");
                // A translation has "%@" exactly when its key has. en_GB is the exception: its row
                // 12 asks about "your account info" and has nothing to fill in.
                EXPECT_EQ(first != std::string::npos, placeholder && identifier != "en_GB");
                // The search resumes behind the first "%@", which is 2 characters long, or at 0 if
                // there was none. A second one would ask for an argument that the key does not
                // announce.
                EXPECT_EQ(shown.find("%@", first == std::string::npos ? 0 : first + 2),
                          std::string::npos);  // never twice
                // The tables' own marker for the host must have been replaced by the configured
                // host.
                EXPECT_EQ(shown.find(kHXMRecoveryHostPlaceholder), std::string::npos);
                EXPECT_EQ(shown.find("..."), std::string::npos);  // the ellipsis character only
                if (key.find(kHost) != std::string::npos) {
                    EXPECT_NE(shown.find(kHost), std::string::npos);
                }
            }
        }
    }
    // The texts that embed the host follow the setting when a table is made.
    HXMRealmConfiguration::setValue(std::string("RecoveryHost-") + kProductionRealm,
                                    "other.example.test");
    // The changed host gives a new key for row 24, and the key with the old host is gone. Code
    // that looks up such a text must therefore build the key from the current setting.
    EXPECT_TRUE(table("English").count("Would you like to visit other.example.test"));
    EXPECT_FALSE(table("English").count(keys.at(24)));
}

TEST_F(StringTableTest, TheTextsThatCarryBehaviour) {
    const auto keys = keysByRow();
    const auto english = table("English");
    // In the English table the key and the text shown are the same, so falling back to the key
    // reads like English.
    for (const auto& [key, shown] : english) {
        EXPECT_EQ(shown, key);
    }
    // Row 13 shows the generic login failure everywhere but in two tables.
    std::set<std::string> ownTokenText;
    for (const auto& family : families()) {
        for (const auto& identifier : family.tables) {
            const auto strings = table(identifier);
            // The count() guard is needed for English, which has neither row 13 nor row 11: at()
            // would throw there. The other families carry both rows.
            if (strings.count(keys.at(13)) && strings.at(keys.at(13)) != strings.at(keys.at(11))) {
                ownTokenText.insert(identifier);
            }
        }
    }
    EXPECT_EQ(ownTokenText, (std::set<std::string>{"Japanese", "fr_CA"}));

    // All 17 rows of the short family. Rows 3, 9, 10, 12, 13 and 14 differ from the English keys;
    // the others repeat them.
    const std::map<int, std::string> britishTexts = {
        {1, "Sign In"},
        {2, "Tolvane ID"},
        {3, "Tolvane ID Password"},
        {4, "Password"},
        {5, "Required"},
        {6, "OK"},
        {7, "Cancel"},
        {8, "Tolvane ID field is empty"},
        {9, "Please enter your password."},
        {10, "Authentication was canceled"},
        {11, "There was an error logging in. Please try again."},
        {12, std::string("Would you like to visit ") + kHost + " to recover your account info?"},
        {13, "There was an error logging in. Please try again."},
        {14, "Password expired. Please change your password in Settings->Store"},
        {15, "password"},
        {16, "Your account name or password was entered incorrectly."},
        {17, kHXMPlaceholderAccountName}};
    // Rows 32 to 40, which no other family has. Row 39 needs the no-break space before the colon;
    // an ordinary space would not compare equal.
    const std::map<int, std::string> canadianTexts = {
        {32, "Production"},
        {33, "Test d'acceptation"},
        {34, "Nouveau test d'acceptation"},
        {35, "Test d'acceptation Garrow"},
        {36, "UAT-Ancien"},
        {37, "UAT-Nouveau"},
        {38, "UAT-Garrow"},
        {39, "Paramètres invalides" + kNoBreakSpace + ": domaine non défini"},
        {40, "Mémoire insuffisante"}};
    for (const auto& [identifier, texts] :
         {std::pair{"en_GB", britishTexts}, std::pair{"fr_CA", canadianTexts}}) {
        const auto strings = table(identifier);
        for (const auto& [row, text] : texts) {
            SCOPED_TRACE(std::string(identifier) + " row " + std::to_string(row));
            // A missing row makes at() throw instead of comparing an empty text.
            EXPECT_EQ(strings.at(keys.at(row)), text);
        }
    }

    // Looked up, yet in no table: always English.
    for (const char* text : {"Response from server is malformed", "Can not verify token.",
                             "Acceptance Test (Old)", "User Acceptance Test", "UAT Old", "UAT"}) {
        for (const auto& family : families()) {
            for (const auto& identifier : family.tables) {
                EXPECT_FALSE(table(identifier).count(text)) << identifier << ": " << text;
            }
        }
    }
}

// One lookup: the facts of the device, the row of the key to look up, and the table expected to
// supply the text.
struct ResolutionCase {
    const char* name;
    std::vector<std::string> localizations;
    std::string region;
    std::vector<std::string> languages;
    int row;
    std::string from;  // the table whose text comes back; empty: the key itself
};

TEST_F(StringTableTest, TheLocaleResolutionReachesEveryFamily) {
    const auto keys = keysByRow();
    // A more specific table goes first, and a row it lacks is sought in the next. For "fr" in
    // region CA, row 5 comes from fr_CA, row 17 from French because fr_CA lacks it, and row 26
    // from neither, so the key comes back. "nb" has no table and is passed over for "fr". Plain
    // "zh" is settled by the user's languages: "zh-HK" leads to zh_HK.
    const ResolutionCase cases[] = {
        {"fr_CA first", {"fr"}, "CA", {}, 5, "fr_CA"},
        {"fr_CA's own realm text", {"fr"}, "CA", {}, 40, "fr_CA"},
        {"French behind fr_CA", {"fr"}, "CA", {}, 17, "French"},
        {"English-only under fr_CA", {"fr"}, "CA", {}, 26, ""},
        {"French alone in France", {"fr"}, "FR", {}, 5, "French"},
        {"no realm texts in French", {"fr"}, "FR", {}, 40, ""},
        {"en_GB first", {"en"}, "GB", {}, 9, "en_GB"},
        {"English-only under en_GB", {"en"}, "GB", {}, 24, ""},
        {"English alone for en_US", {"en"}, "US", {}, 9, ""},
        {"the named Danish table", {"da"}, "DK", {}, 1, "Danish"},
        {"short zh_Hans_HK first", {"zh-Hans"}, "HK", {}, 1, "zh_Hans_HK"},
        {"full zh_Hans behind it", {"zh-Hans"}, "HK", {}, 20, "zh_Hans"},
        {"zh_Hans alone in China", {"zh-Hans"}, "CN", {}, 20, "zh_Hans"},
        {"zh takes the user's Chinese", {"zh"}, "", {"en-US", "zh-HK"}, 22, "zh_HK"},
        {"pt_BR before Portuguese", {"pt"}, "BR", {}, 4, "pt_BR"},
        {"a short code table", {"ru"}, "RU", {}, 16, "ru"},
        {"nothing full behind a short one", {"ru"}, "RU", {}, 20, ""},
        {"nb skipped for French", {"nb", "fr"}, "", {}, 4, "French"},
        {"nothing resolves", {"nb", "xx"}, "US", {}, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The facts replace those of the case before, so no case depends on the order of the list.
        useFacts(c.localizations, c.region, c.languages);
        const std::string& key = keys.at(c.row);
        // The expected text is read straight from the named table, past the resolution, so that
        // only the choice of the table is tested.
        const std::string expected = c.from.empty() ? key : table(c.from).at(key);
        EXPECT_EQ(HXMBaseLocale::localizedString(key), expected);
        if (!c.from.empty()) {
            EXPECT_NE(expected, key);  // the case shows a translation, not the fallback
        }
    }
    // The same resolution checked against literal texts, so an error shared by table() and the
    // lookup would still show. The three texts are one that fr_CA has, one that is only in
    // English, and one that is in no table.
    useFacts({"fr"}, "CA");
    EXPECT_EQ(HXMBaseLocale::localizedString("Out of Memory"), "Mémoire insuffisante");
    EXPECT_EQ(HXMBaseLocale::localizedString("Recallo\u2026"), "Recallo\u2026");
    EXPECT_EQ(HXMBaseLocale::localizedString("Can not verify token."), "Can not verify token.");
    // en_GB words row 9 differently from its key, which shows that its table was used and not the
    // fallback.
    useFacts({"en"}, "GB");
    EXPECT_EQ(HXMBaseLocale::localizedString("Password field is empty"),
              "Please enter your password.");
}

}  // namespace
