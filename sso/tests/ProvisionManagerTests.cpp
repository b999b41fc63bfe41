/*
 * Checks which public key and version the provision manager gives for a realm: those of a stored
 * certificate, or else the realm's built-in certificate and version "0". The state is split in
 * two, with the certificate in the keychain and its label and version in the settings. Several
 * tests change one half without the other, to show that a recorded version counts only when its
 * keychain item can be found. Writing, replacing, clearing and a refused write are checked through
 * both the manager and the settings.
 */
#include <gtest/gtest.h>

#include "platform/core/Files.h"
#include "platform/keychain/Keychain.h"
#include "platform/security/tests/RsaTestCertificate.h"
#include "sso/core/HXFEncoding.h"
#include "sso/core/HXMBuiltInCertificates.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/tests/SsoSandbox.h"
#include "sso/tests/TestFactory.h"

namespace {

// Members are built in the order they are declared, so the factory is installed before the shared
// manager and settings are fetched. Keep that order when adding members.
class ProvisionManagerTest : public ::testing::Test {
protected:
    // The access groups are static state of the keychain, not of the fixture. Setting them back
    // here keeps a test that empties them from spoiling the next one, even if it ends early.
    ~ProvisionManagerTest() override {
        orvo::Keychain::setEntitledAccessGroups({orvo::kKeychainDefaultAccessGroup});
    }

    // The text must be valid base64, because the decoded result is dereferenced at once.
    static orvo::Data builtIn(const char* base64) { return *HXFDecodeBase64(base64); }

    // Keys are compared by their DER bytes, so two key objects read separately from one
    // certificate count as the same.
    static orvo::Data keyOf(const orvo::Certificate& certificate) {
        return certificate.publicKey()->der();
    }

    SsoSandbox sandbox_;
    std::shared_ptr<TestFactory> factory_ = TestFactory::install();
    std::shared_ptr<HXMProvisionManagerProtocol> manager_ = HXMProvisionManager::sharedInstance();
    std::shared_ptr<HXMSettings> settings_ = HXMSettings::sharedInstance();
};

TEST_F(ProvisionManagerTest, AFreshInstallUsesEachRealmsBuiltInCertificateAndVersionZero) {
    const auto production = orvo::Certificate::fromDer(builtIn(kHXMBuiltInProductionCertificate));
    const auto other = orvo::Certificate::fromDer(builtIn(kHXMBuiltInOtherCertificate));
    ASSERT_TRUE(production && other);
    EXPECT_EQ(manager_->publicKeyForRealm(kProductionRealm)->der(), keyOf(*production));
    EXPECT_EQ(manager_->publicKeyForRealm(kAcceptanceTestNewRealm)->der(), keyOf(*other));
    EXPECT_EQ(manager_->publicKeyForRealm(kAcceptanceTestRealm)->der(), keyOf(*other));
    // The lower-case spelling gets the other certificate, since the built-in one is chosen by the
    // exact realm name.
    EXPECT_EQ(manager_->publicKeyForRealm("orq.tolvane.com")->der(), keyOf(*other));
    EXPECT_EQ(manager_->publicKeyVersionForRealm(kProductionRealm), "0");
    EXPECT_FALSE(manager_->isDeviceIdentityValidForRealm(kProductionRealm));
    EXPECT_EQ(manager_->deviceIdentityForRealm(kProductionRealm), std::nullopt);

    // A built-in text that is no certificate gives no key.
    HXMRealmConfiguration::setValue("ServerCertificate-Other", "bm90IGEgY2VydGlmaWNhdGU=");
    // The setting is changed first, then a new factory is installed and the shared manager fetched
    // again, so the look-up doesn't go through the manager_ taken at the start.
    auto fresh = TestFactory::install();
    EXPECT_EQ(HXMProvisionManager::sharedInstance()->publicKeyForRealm(kAcceptanceTestRealm),
              std::nullopt);
    HXMRealmConfiguration::setValue("ServerCertificate-Other", "");
    EXPECT_EQ(HXMProvisionManager::sharedInstance()->defaultPublicKeyCertificateForRealm(
                  kAcceptanceTestRealm),
              std::nullopt);
    factory_ = fresh;
}

TEST_F(ProvisionManagerTest, AStoredCertificateAndItsVersionCountOnlyWhileItsItemExists) {
    const auto server = TestCertificate::make("Sign-On Server Key 3");
    ASSERT_TRUE(manager_->setPublicKeyWithCertificate(server.certificate, "3", kProductionRealm));
    // The certificate's subject summary is recorded as its name and serves as the keychain label,
    // which ties the settings to the item.
    EXPECT_EQ(settings_->publicKeyCertificateNameForRealm(kProductionRealm),
              "Sign-On Server Key 3");
    EXPECT_EQ(manager_->publicKeyVersionForRealm(kProductionRealm), "3");
    EXPECT_EQ(manager_->publicKeyForRealm(kProductionRealm)->der(), keyOf(server.certificate));

    // The item removed by other means: the preference still says 3, the answer is "0".
    const orvo::Keychain keychain;
    ASSERT_EQ(keychain.remove({{orvo::kKeychainClass, orvo::Value(orvo::kKeychainClassCertificate)},
                               {orvo::kKeychainLabel, orvo::Value("Sign-On Server Key 3")}}),
              orvo::kKeychainSuccess);
    // The settings give back what was recorded, while the manager also looks for the item. Code
    // that needs the version of a usable key has to ask the manager.
    EXPECT_EQ(settings_->publicKeyVersionForRealm(kProductionRealm), "3");
    EXPECT_EQ(manager_->publicKeyVersionForRealm(kProductionRealm), "0");
    const auto production = orvo::Certificate::fromDer(builtIn(kHXMBuiltInProductionCertificate));
    EXPECT_EQ(manager_->publicKeyForRealm(kProductionRealm)->der(), keyOf(*production));
}

TEST_F(ProvisionManagerTest, ARecordedVersionWithAnEmptyLabelCountsAsAbsent) {
    const auto server = TestCertificate::make("Sign-On Server Key 4");
    ASSERT_TRUE(manager_->setPublicKeyWithCertificate(server.certificate, "4", kProductionRealm));
    // The item is still in the keychain, but with its label blanked the recorded "4" no longer
    // leads to it.
    settings_->setPublicKeyCertificateName("", kProductionRealm);
    EXPECT_EQ(manager_->publicKeyVersionForRealm(kProductionRealm), "0");
}

TEST_F(ProvisionManagerTest, ANewCertificateReplacesTheOldOneAndClearingReturnsToTheBuiltIn) {
    // Both certificates have the same summary and so the same label. The second write has to
    // replace the item, or the old key would be found under version "6".
    const auto first = TestCertificate::make("Rotating Key");
    const auto second = TestCertificate::make("Rotating Key");
    ASSERT_TRUE(manager_->setPublicKeyWithCertificate(first.certificate, "5", kProductionRealm));
    ASSERT_TRUE(manager_->setPublicKeyWithCertificate(second.certificate, "6", kProductionRealm));
    EXPECT_EQ(manager_->publicKeyVersionForRealm(kProductionRealm), "6");
    EXPECT_EQ(manager_->publicKeyForRealm(kProductionRealm)->der(), keyOf(second.certificate));

    // Clearing leaves empty texts in the settings, not missing values, and the manager turns them
    // into "0".
    manager_->clearPublicKeyForRealm(kProductionRealm);
    EXPECT_EQ(settings_->publicKeyCertificateNameForRealm(kProductionRealm), "");
    EXPECT_EQ(settings_->publicKeyVersionForRealm(kProductionRealm), "");
    EXPECT_EQ(manager_->publicKeyVersionForRealm(kProductionRealm), "0");
}

TEST_F(ProvisionManagerTest, AFailedWriteLeavesTheRecordedNameAndVersion) {
    const auto kept = TestCertificate::make("Kept Key");
    ASSERT_TRUE(manager_->setPublicKeyWithCertificate(kept.certificate, "7", kProductionRealm));
    // A keychain that refuses every add.
    orvo::Keychain::setEntitledAccessGroups({});
    const auto refused = TestCertificate::make("Refused Key");
    EXPECT_FALSE(manager_->setPublicKeyWithCertificate(refused.certificate, "8", kProductionRealm));
    // The group is given back before the checks, as they look up the kept item in the keychain.
    // Name, version and item must still belong together after the refused write.
    orvo::Keychain::setEntitledAccessGroups({orvo::kKeychainDefaultAccessGroup});
    EXPECT_EQ(settings_->publicKeyCertificateNameForRealm(kProductionRealm), "Kept Key");
    EXPECT_EQ(manager_->publicKeyVersionForRealm(kProductionRealm), "7");
    EXPECT_EQ(manager_->publicKeyForRealm(kProductionRealm)->der(), keyOf(kept.certificate));
}

TEST_F(ProvisionManagerTest, AnEmptySubjectSummaryIsStillALabel) {
    // A certificate whose subject has only the organisation: its summary is "Tolvane".
    const auto plain = TestCertificate::make("", "");
    ASSERT_TRUE(
        manager_->setPublicKeyWithCertificate(plain.certificate, "9", kAcceptanceTestRealm));
    // The name recorded is the summary, not the subject's empty common name, so the label isn't
    // empty and version "9" counts.
    EXPECT_EQ(settings_->publicKeyCertificateNameForRealm(kAcceptanceTestRealm), "Tolvane");
    EXPECT_EQ(manager_->publicKeyVersionForRealm(kAcceptanceTestRealm), "9");
}

}  // namespace
