/*
 * Checks how device tokens are kept as generic-password keychain items, one per participant, under
 * a service named after the host of the current base URL. A test stores, fetches and clears
 * through the token functions, and several then search the keychain directly, so that leftover
 * items and wrong attributes show up too. Environment, entitlements and main bundle are
 * process-wide, so the fixture sets them before a test and puts them back after it. A change of
 * environment must be written to the user defaults before the shared constants are reset.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Locale.h"
#include "platform/core/tests/ValuePrinter.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "sync/QVKDeviceToken.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace {

using orvo::Value;

class DeviceTokenTest : public ::testing::Test {
protected:
    DeviceTokenTest() {
        // The members are already built when this body runs, so bundle_ has a path to hand to the
        // main bundle.
        QVKSharedConstants::resetForTesting();
        orvo::Keychain::setEntitledAccessGroups({orvo::kKeychainDefaultAccessGroup});
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(bundle_.path().string()));
    }
    ~DeviceTokenTest() override {
        // The members are destroyed after this body, so the main bundle stops pointing at the
        // folder while bundle_ still exists.
        orvo::Bundle::setMain(nullptr);
        // One test empties the entitled groups; without this the next user of the keychain in the
        // process would have its items refused.
        orvo::Keychain::setEntitledAccessGroups({orvo::kKeychainDefaultAccessGroup});
        QVKSharedConstants::resetForTesting();
    }

    // Runs the rest of the test as a new launch in the given environment.
    static void launchIn(const char* environment, const char* developmentHost = nullptr) {
        auto defaults = orvo::UserDefaults::standard();
        // A failed assertion leaves this helper only, and the calling test goes on.
        ASSERT_THAT(defaults->set(kQVKEnvironmentKey, environment), IsOk());
        // Without a host argument the stored host stays as it was, so launchIn("production")
        // changes just the environment key.
        if (developmentHost) {
            ASSERT_THAT(defaults->set(kQVKDevelopmentHostKey, developmentHost), IsOk());
        }
        // Comes after the writes, so that constants read from here on come from the new defaults.
        QVKSharedConstants::resetForTesting();
    }

    void addLabel(const std::string& language, const std::string& label) {
        const auto folder = bundle_.path() / (language + ".lproj");
        ASSERT_THAT(orvo::Files::createDirectory(folder), IsOk());
        // The label goes into the table unescaped, so it must not contain a double quote or a
        // backslash.
        ASSERT_THAT(orvo::Files::writeAtomically(folder / "Localizable.strings",
                                                 "\"QVK_KEYCHAIN_LABEL\" = \"" + label + "\";\n"),
                    IsOk());
    }

    // Every item of the keychain, with its attributes and data.
    static Value keychainItems() {
        // Stays an empty Value when the search finds nothing, which is what a test compares with
        // to show an empty keychain.
        Value items;
        orvo::Keychain().search({{orvo::kKeychainClass, orvo::kKeychainClassGenericPassword},
                                 {orvo::kKeychainReturnAttributes, true},
                                 {orvo::kKeychainReturnData, true},
                                 {orvo::kKeychainMatchLimit, orvo::kKeychainMatchLimitAll}},
                                &items);
        return items;
    }

    // An item as the keychain holds it, with the label of an app without a table entry for it.
    static orvo::Dictionary storedItem(const std::string& service, const std::string& account,
                                       const std::string& token) {
        // The label is the lookup key itself, because a missing table entry gives back the key.
        // The token is held as raw bytes, not as text.
        return {{orvo::kKeychainClass, orvo::kKeychainClassGenericPassword},
                {orvo::kKeychainService, service},
                {orvo::kKeychainAccount, account},
                {orvo::kKeychainLabel, "QVK_KEYCHAIN_LABEL"},
                {orvo::kKeychainAccessGroup, orvo::kKeychainDefaultAccessGroup},
                {orvo::kKeychainValueData, orvo::Data(token.begin(), token.end())}};
    }

    // Gives an empty string for a missing or non-text attribute, so a comparison fails with a
    // readable message instead of following a null pointer.
    static std::string attributeOf(const Value& item, const char* key) {
        const Value* value = item.find(key);
        return value && value->text() ? *value->text() : "";
    }

    DeviceSandbox sandbox_;
    orvo::testing::TemporaryFolder bundle_;
};

TEST_F(DeviceTokenTest, OneItemPerParticipantWithThePortalsAttributes) {
    QVKDeviceToken::setDeviceToken("first", Value("p-1"));
    QVKDeviceToken::setDeviceToken("second", Value("p-1"));
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), "second");

    // One item remains, labelled with the key itself (the table has no entry for it), in no
    // access group of its own (the keychain's default applies).
    EXPECT_EQ(keychainItems(),
              Value(orvo::Array{storedItem("marlowen.tolvane.com", "p-1", "second")}));
}

TEST_F(DeviceTokenTest, ParticipantIdsAddressItemsThroughTheirText) {
    struct Case {
        const char* name;
        Value storedUnder;
        Value fetchedWith;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a number and its digits", Value(42), Value("42"), "token"},
        {"the digits and the number", Value("43"), Value(43), "token"},
        {"a missing id and a missing id", Value(), Value(), "token"},
        {"a missing id is not the empty id", Value(), Value(""), std::nullopt},
        {"another participant", Value("p-1"), Value("p-2"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The cases share one keychain. Clearing first keeps a token from an earlier case from
        // answering a later fetch that should find nothing.
        QVKDeviceToken::clearAllDeviceTokens();
        QVKDeviceToken::setDeviceToken("token", c.storedUnder);
        EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(c.fetchedWith), c.expected)
            << c.name;
    }
}

TEST_F(DeviceTokenTest, ClearingOneLeavesTheOthers) {
    QVKDeviceToken::setDeviceToken("t1", Value("p-1"));
    QVKDeviceToken::setDeviceToken("t2", Value("p-2"));
    QVKDeviceToken::clearDeviceTokenForParticipantID(Value("p-1"));
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), std::nullopt);
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-2")), "t2");
    QVKDeviceToken::clearDeviceTokenForParticipantID(Value("p-1"));  // nothing left: no harm
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-2")), "t2");
}

TEST_F(DeviceTokenTest, EachEnvironmentSeesOnlyItsOwnTokens) {
    QVKDeviceToken::setDeviceToken("production", Value("p-1"));
    // Scheme, port, path and capitals must all drop out of the service: this URL gives
    // feedback.example.test.
    launchIn("development", "http://Feedback.Example.TEST:3000/feedback");
    ASSERT_EQ(QVKDeviceToken::_basicParameters()->at(orvo::kKeychainService),
              Value("feedback.example.test"))
        << "the service is the lower-cased host";
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), std::nullopt);
    // The same participant id as in production, plus a second one, so that clearing has to reach
    // more than one item here yet leave the production item alone.
    QVKDeviceToken::setDeviceToken("development", Value("p-1"));
    QVKDeviceToken::setDeviceToken("development", Value("p-2"));

    QVKDeviceToken::clearAllDeviceTokens();
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), std::nullopt);
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-2")), std::nullopt);
    launchIn("production");
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), "production");
}

TEST_F(DeviceTokenTest, ABaseURLWithoutHostReachesNoItem) {
    // A real item is stored first. If a call without a host searched with no service at all, it
    // could match this item, and the final comparison would show the damage.
    QVKDeviceToken::setDeviceToken("production", Value("p-1"));
    launchIn("development", "not a url");
    EXPECT_EQ(QVKDeviceToken::_basicParameters(), std::nullopt);
    QVKDeviceToken::setDeviceToken("nowhere", Value("p-1"));
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), std::nullopt);
    QVKDeviceToken::clearAllDeviceTokens();
    QVKDeviceToken::clearDeviceTokenForParticipantID(Value("p-1"));

    EXPECT_EQ(keychainItems(),
              Value(orvo::Array{storedItem("marlowen.tolvane.com", "p-1", "production")}));
}

// The label is the app's localised text, so it changes with the app's language; items stored
// under the old text must still be found, replaced and cleared.
TEST_F(DeviceTokenTest, ALanguageChangeOrphansNoToken) {
    addLabel("en", "Velmar device token");
    addLabel("fr", "Jeton de l'appareil Velmar");
    QVKDeviceToken::setDeviceToken("before", Value("p-1"));
    QVKDeviceToken::setDeviceToken("other", Value("p-2"));
    ASSERT_EQ(attributeOf(keychainItems().array()->front(), orvo::kKeychainLabel),
              "Velmar device token");

    // There is no relaunch here, so the item for p-3 gets the French label only if the label is
    // looked up again after the change.
    orvo::Locale::setCurrent("fr_FR", "UTC");
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), "before");
    QVKDeviceToken::setDeviceToken("after", Value("p-1"));
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), "after");
    QVKDeviceToken::setDeviceToken("new", Value("p-3"));
    // Relies on the search listing the newest item last.
    EXPECT_EQ(attributeOf(keychainItems().array()->back(), orvo::kKeychainLabel),
              "Jeton de l'appareil Velmar")
        << "new items carry the current text";

    QVKDeviceToken::clearDeviceTokenForParticipantID(Value("p-1"));
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), std::nullopt);
    // At this point p-2 carries the English label and p-3 the French one, so a clear that matched
    // on the current label would leave p-2 behind.
    QVKDeviceToken::clearAllDeviceTokens();
    EXPECT_EQ(keychainItems(), Value()) << "clear all reaches every label";
}

TEST_F(DeviceTokenTest, DataThatIsNotUTF8IsNoToken) {
    // Starting from the query gives the item the attributes that the fetch looks for, so the fetch
    // finds it and has to reject its data.
    auto item = *QVKDeviceToken::_queryForParticipantID(Value("p-1"));
    // 0xC3 opens a two-byte sequence and needs a following byte from 0x80 to 0xBF; 0x28 is outside
    // that range, so the text breaks after "ok".
    item.insert_or_assign(orvo::kKeychainValueData, orvo::Data{'o', 'k', 0xC3, 0x28});
    ASSERT_EQ(orvo::Keychain().add(item), orvo::kKeychainSuccess);
    EXPECT_EQ(QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1")), std::nullopt);
}

TEST_F(DeviceTokenTest, TheTokenIsNeverLogged) {
    ASSERT_THAT(orvo::UserDefaults::standard()->set(kQVKLogLevelKey, 4), IsOk());
    const std::string token = "tok-9f83b1c2d4e5";
    ::testing::internal::CaptureStdout();
    QVKDeviceToken::setDeviceToken(token, Value("p-1"));
    QVKDeviceToken::fetchDeviceTokenForParticipantID(Value("p-1"));
    orvo::Keychain::setEntitledAccessGroups({});  // the keychain now refuses every new item
    QVKDeviceToken::setDeviceToken(token, Value("p-2"));
    const std::string log = ::testing::internal::GetCapturedStdout();
    // Shows that something was logged about the failure; with an empty log the check for the token
    // below would pass without proving anything.
    EXPECT_NE(log.find("p-2"), std::string::npos) << "the failed store is logged:\n" << log;
    EXPECT_EQ(log.find(token), std::string::npos) << log;
}

}  // namespace
