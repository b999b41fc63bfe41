/*
 * Runs the shared HXMKeychainManager against the platform keychain: certificates go in through
 * storeItemWithInfo, come back through searchItemWithInfo and leave through removeItemWithInfo. A
 * search answers with a variant whose alternative tells nothing found, one item or a list. The
 * fixture makes a temporary folder the main bundle, so a test decides whether Entitlements.plist
 * exists and which groups it lists. The log messages caught by the sandbox then show which
 * attempts a store went through. Main bundle and entitled groups are shared by the whole process,
 * so the destructor sets them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/keychain/Keychain.h"
#include "platform/security/tests/RsaTestCertificate.h"
#include "sso/tests/SsoSandbox.h"
#include "sso/tests/TestFactory.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace {

using Infos = std::vector<std::shared_ptr<HXMKeychainItemInfo>>;

class KeychainManagerTest : public ::testing::Test {
protected:
    KeychainManagerTest() {
        // The members are built before this body runs, so the sandbox is already in place when the
        // level is set. Level 5 lets the informational messages through that the tests compare.
        HXFLogSettingsSetLevel(5);
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(bundle_.path().string()));
    }
    ~KeychainManagerTest() override {
        // The fallback test ends with an empty group list, with which stores are refused with
        // -25243, so the default group has to be put back for whatever runs next.
        orvo::Keychain::setEntitledAccessGroups({orvo::kKeychainDefaultAccessGroup});
        orvo::Bundle::setMain(nullptr);
    }

    // A failed assertion leaves only this helper. The test is marked as failed, but its caller
    // goes on.
    void writeEntitlements(const orvo::Value& contents) {
        ASSERT_THAT(orvo::Files::writeAtomically(
            bundle_.path() / "Entitlements.plist",
            *orvo::PropertyList::write(contents, orvo::PropertyList::Format::Xml)), IsOk());
    }

    // Sets no label. The tests find the item again by the name its certificate was made with.
    static HXMKeychainItemInfo certificateItem(const orvo::Certificate& certificate) {
        HXMKeychainItemInfo info;
        info.setClassCode(orvo::kKeychainClassCertificate);
        info.setValueRef(certificate);
        return info;
    }

    // Sets no return limit, so the default of 1 applies and a match comes back as a single info
    // rather than as a list.
    static HXMKeychainItemInfo queryFor(const std::string& label) {
        HXMKeychainItemInfo query;
        query.setClassCode(orvo::kKeychainClassCertificate);
        query.setLabel(label);
        return query;
    }

    // Reading takes the messages out of the sandbox, so a second call would see only what was
    // logged after the first.
    bool logged(const std::string& message) {
        for (const auto& m : sandbox_.messages()) {
            if (m == message) {
                return true;
            }
        }
        return false;
    }

    // Declared first, so it is built before the factory and the manager and destroyed after them.
    SsoSandbox sandbox_;
    orvo::testing::TemporaryFolder bundle_;
    std::shared_ptr<TestFactory> factory_ = TestFactory::install();
    std::shared_ptr<HXMKeychainManager> manager_ = HXMKeychainManager::sharedInstance();
};

TEST_F(KeychainManagerTest, CertificatesAreStoredFoundByTheirSubjectAndRemoved) {
    const auto first = TestCertificate::make("Sign-On Server One");
    const auto second = TestCertificate::make("Sign-On Server Two");
    auto item = certificateItem(first.certificate);
    EXPECT_EQ(manager_->storeItemWithInfo(item, true), 0);
    auto other = certificateItem(second.certificate);
    EXPECT_EQ(manager_->storeItemWithInfo(other, false), 0);

    auto query = queryFor("Sign-On Server One");
    query.setReturnRef(true);
    const auto found = manager_->searchItemWithInfo(query);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<HXMKeychainItemInfo>>(found));
    const auto& info = std::get<std::shared_ptr<HXMKeychainItemInfo>>(found);
    EXPECT_EQ(info->label(), "Sign-On Server One");
    EXPECT_EQ(info->valueRef(), first.certificate);
    EXPECT_TRUE(query.returnAttributes());  // the caller's query is changed

    HXMKeychainItemInfo all;
    all.setClassCode(orvo::kKeychainClassCertificate);
    // Asking for all matches changes the type of the result: the variant now holds a vector of
    // infos. The check of index 1 also pins the order of the list, One before Two.
    all.setReturnLimit(kHXMKeychainMatchLimitAll);
    const auto both = manager_->searchItemWithInfo(all);
    ASSERT_TRUE(std::holds_alternative<Infos>(both));
    ASSERT_EQ(std::get<Infos>(both).size(), 2u);
    EXPECT_EQ(std::get<Infos>(both)[1]->label(), "Sign-On Server Two");

    EXPECT_TRUE(manager_->removeItemWithInfo(queryFor("Sign-On Server One")));
    auto again = queryFor("Sign-On Server One");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(manager_->searchItemWithInfo(again)));
    // Removing what is not there succeeds; a search that finds nothing is none, not a list.
    EXPECT_TRUE(manager_->removeItemWithInfo(queryFor("Sign-On Server One")));
    auto none = queryFor("Nobody");
    none.setReturnLimit(kHXMKeychainMatchLimitAll);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(manager_->searchItemWithInfo(none)));
    EXPECT_TRUE(logged("Item not found in the keychain"));
}

// One store attempt. `entitled` is what the keychain accepts and `entitlements` is the content of
// Entitlements.plist, where nullopt means no file. `storedGroup` is compared only when `status` is
// 0.
struct FallbackCase {
    std::string name;
    std::vector<std::string> entitled;
    std::optional<orvo::Value> entitlements;
    bool share;
    int status;
    std::optional<std::string> storedGroup;
    std::vector<std::string> messages;
};

// The messages trace the path of a shared store. The first try is logged with the group (null);
// when it is refused, the manager looks into Entitlements.plist. If no group is found there, the
// final failure is reported for the 2nd attempt; if one is found, for the 3rd. Without sharing
// there is one message and no lookup.
TEST_F(KeychainManagerTest, RefusedSharedStoresFallBackToTheApplicationsGroupThenToNone) {
    // Two groups are listed, and the log names only team.passvane, so it is the first entry that
    // counts.
    const orvo::Value groups(orvo::Dictionary{
        {"keychain-access-groups", orvo::Array{orvo::Value("team.passvane"), orvo::Value("x")}}});
    const std::vector<FallbackCase> cases = {
        {"FirstTry",
         {"default"},
         std::nullopt,
         true,
         0,
         "default",
         {"Successfully stored info to access group (null)"}},
        {"NoEntitlementsFile",
         {},
         std::nullopt,
         true,
         -25243,
         std::nullopt,
         {"Failed to add info to (null) access group",
          "Failed to resolve path to Entitlements.plist",
          "Failed to resolve access application group. SSO between applications not available.",
          "Failed to add info to keychain on 2nd attempt with -25243 error"}},
        {"NoGroupsListed",
         {},
         orvo::Value(orvo::Dictionary{}),
         true,
         -25243,
         std::nullopt,
         {"Failed to add info to (null) access group",
          "Entitlements.plist does not contain keychain-access-groups entry",
          "Failed to resolve access application group. SSO between applications not available.",
          "Failed to add info to keychain on 2nd attempt with -25243 error"}},
        {"ThirdTryFails",
         {},
         groups,
         true,
         -25243,
         std::nullopt,
         {"Failed to add info to (null) access group", "Access group is team.passvane",
          "Failed to add info to keychain on 3rd attempt with -25243 error"}},
        {"NoFallbackWithoutSharing",
         {},
         groups,
         false,
         -25243,
         std::nullopt,
         {"Failed to add info to keychain with -25243 error with universal access group"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvo::Keychain::setEntitledAccessGroups(c.entitled);
        // Removing a file that does not exist is no error, so this also works for the first case.
        // It keeps a case without entitlements from reading the file of the case before it.
        std::filesystem::remove(bundle_.path() / "Entitlements.plist");
        if (c.entitlements) {
            writeEntitlements(*c.entitlements);
        }
        // The certificate carries the name of the case, so the query below matches this item and
        // not one left by another case.
        auto item = certificateItem(TestCertificate::make(c.name).certificate);
        (void)sandbox_.messages();
        EXPECT_EQ(manager_->storeItemWithInfo(item, c.share), c.status);
        std::vector<std::string> seen;
        for (const auto& m : sandbox_.messages()) {
            // Lines that announce an attempt are left out, which leaves the outcomes and the
            // lookup steps for the exact comparison.
            if (!m.starts_with("Storing info")) {
                seen.push_back(m);
            }
        }
        EXPECT_EQ(seen, c.messages);
        if (c.status == 0) {
            // Both groups are opened for the search. An item that had landed in team.passvane
            // would then be found and fail on its group, rather than look as if it were missing.
            orvo::Keychain::setEntitledAccessGroups({"default", "team.passvane"});
            auto query = queryFor(c.name);
            const auto found = manager_->searchItemWithInfo(query);
            ASSERT_TRUE(std::holds_alternative<std::shared_ptr<HXMKeychainItemInfo>>(found));
            EXPECT_EQ(std::get<std::shared_ptr<HXMKeychainItemInfo>>(found)->accessGroup(),
                      c.storedGroup);
        }
    }
}

TEST_F(KeychainManagerTest, InfoPropertiesReadDefaultsAndFollowTheirSettingRules) {
    HXMKeychainItemInfo info;
    EXPECT_EQ(info.returnLimit(), 1u);
    EXPECT_EQ(info.creator(), 0u);
    EXPECT_FALSE(info.isInvisible());
    EXPECT_EQ(info.label(), std::nullopt);
    // The number set here is kept in the attributes as the platform's own value for all matches,
    // and the getter turns it back. An ordinary limit such as 1000 reads back as the same number.
    info.setReturnLimit(kHXMKeychainMatchLimitAll);
    EXPECT_EQ(info.returnLimit(), kHXMKeychainMatchLimitAll);
    EXPECT_EQ(info.attributes().at(orvo::kKeychainMatchLimit),
              orvo::Value(orvo::kKeychainMatchLimitAll));
    info.setReturnLimit(1000);
    EXPECT_EQ(info.returnLimit(), 1000u);

    // The two setters treat nullopt differently: the label keeps its old value, while the access
    // group loses its entry in the attributes.
    info.setLabel("kept");
    info.setLabel(std::nullopt);
    EXPECT_EQ(info.label(), "kept");
    info.setAccessGroup("group");
    info.setAccessGroup(std::nullopt);
    EXPECT_FALSE(info.attributes().contains(orvo::kKeychainAccessGroup));

    // The string setter stores bytes, one for each of these ten characters. The string getter
    // reads bytes and also accepts a value that was stored as text, as the replaced attribute
    // shows.
    info.setGenericString("text bytes");
    EXPECT_EQ(info.generic(), orvo::Data({'t', 'e', 'x', 't', ' ', 'b', 'y', 't', 'e', 's'}));
    EXPECT_EQ(info.genericString(), "text bytes");
    auto stored = info.attributes();
    stored[kHXMKeychainGeneric] = orvo::Value("stored as text");
    EXPECT_EQ(HXMKeychainItemInfo(stored).genericString(), "stored as text");
    info.setApplicationTagString("tag");
    EXPECT_EQ(info.applicationTagString(), "tag");

    // A copy has attributes of its own, so changing its label leaves the source at "kept".
    auto copy = info.copy();
    copy->setLabel("changed");
    EXPECT_EQ(info.label(), "kept");
    EXPECT_EQ(HXMKeychainItemInfo::keychainItemInfoWithAttributes(nullptr), nullptr);
}

}  // namespace
