/*
 * Checks how settings turn a realm into server addresses, a recovery link and a built-in
 * certificate, and how preferences are stored and announced. The address tests run tables of cases
 * against one shared settings object, while HXMRealmConfiguration supplies the switches and
 * overrides. The preference tests use two settings objects on the same stored values, so what one
 * writes the other reads. Changes reach the delegate only when the main run loop runs, so those
 * tests have to drive it themselves. The base class serves as the contrast, with no stored values
 * and no servers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "sso/core/HXMBuiltInCertificates.h"
#include "sso/core/HXMExternalSettings.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/tests/SsoSandbox.h"
#include "sso/tests/TestFactory.h"

namespace {

// Counts the calls and ignores the settings passed in, which is enough to tell one joined notice
// from three separate ones.
class CountingDelegate : public HXMSettingsDelegate {
public:
    void settingsDidChange(HXMSettings&) override { ++notices; }
    int notices = 0;
};

// The factory is declared before the settings, so it is already installed when the shared instance
// is fetched.
class RealmSettingsTest : public ::testing::Test {
protected:
    SsoSandbox sandbox_;
    std::shared_ptr<TestFactory> factory_ = TestFactory::install();
    std::shared_ptr<HXMSettings> settings_ = HXMSettings::sharedInstance();
};

// A realm of none stands for a caller without a realm, and a server of none means that no address
// is known. The authenticate URL is still a text in that case: just the path, with nothing in
// front.
struct RealmCase {
    std::optional<std::string> realm;
    bool localTest;
    std::optional<std::string> server;
    std::string authenticateUrl;
    std::string recoveryLink;
    const char* builtInCertificate;
};

TEST_F(RealmSettingsTest, RealmsChooseServersUrlsRecoveryLinksAndCertificates) {
    const std::string local = "http://127.0.0.1:14277";
    const std::vector<RealmCase> cases = {
        {"ORQ.TOLVANE.COM", false, "https://sso.orq.tolvane.com/hxmob",
         "https://sso.orq.tolvane.com/hxmob/profileservice/authenticate",
         "https://iforgot.tolvane.com/", kHXMBuiltInProductionCertificate},
        // Server look-ups ignore case; the built-in certificate compares exactly.
        {"orq.tolvane.com", false, "https://sso.orq.tolvane.com/hxmob",
         "https://sso.orq.tolvane.com/hxmob/profileservice/authenticate",
         "https://iforgot.tolvane.com/", kHXMBuiltInOtherCertificate},
        {"uat2.orq.tolvane.com", false, "https://sso-uat2.orq.tolvane.com/hxmob",
         "https://sso-uat2.orq.tolvane.com/hxmob/profileservice/authenticate",
         "https://iforgot-uat2.tolvane.com/", kHXMBuiltInOtherCertificate},
        {"UAT.ORQ.TOLVANE.COM", false, "https://sso-uat.orq.tolvane.com/hxmob",
         "https://sso-uat.orq.tolvane.com/hxmob/profileservice/authenticate",
         "https://iforgot-uat.tolvane.com/", kHXMBuiltInOtherCertificate},
        {"NFD.ORQ.TOLVANE.COM", false, std::nullopt, "/profileservice/authenticate",
         "https://iforgot.tolvane.com/", kHXMBuiltInOtherCertificate},
        {std::nullopt, false, std::nullopt, "/profileservice/authenticate",
         "https://iforgot.tolvane.com/", kHXMBuiltInOtherCertificate},
        {"ORQ.TOLVANE.COM", true, local, local + "/profileservice/authenticate",
         "https://iforgot.tolvane.com/", kHXMBuiltInProductionCertificate},
        {"NFD.ORQ.TOLVANE.COM", true, local, local + "/profileservice/authenticate",
         "https://iforgot.tolvane.com/", kHXMBuiltInOtherCertificate},
        {std::nullopt, true, std::nullopt, "/profileservice/authenticate",
         "https://iforgot.tolvane.com/", kHXMBuiltInOtherCertificate},
    };
    // The configuration switch stays on for the whole table, so the flag set in each pass alone
    // decides whether the local server is used.
    HXMRealmConfiguration::setLocalTestEndPointEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.realm.value_or("(none)") + (c.localTest ? " local" : ""));
        settings_->setIsUsingLocalTestEndPoint(c.localTest);
        EXPECT_EQ(settings_->serverForRealm(c.realm), c.server);
        EXPECT_EQ(settings_->authenticateURLStringForRealm(c.realm), c.authenticateUrl);
        EXPECT_EQ(settings_->recalloLinkForRealm(c.realm), c.recoveryLink);
        EXPECT_EQ(settings_->defaultPublicKeyStringForRealm(c.realm), c.builtInCertificate);
    }
    // The last row leaves the local end point on, so it is switched off before a real address is
    // checked.
    settings_->setIsUsingLocalTestEndPoint(false);
    EXPECT_EQ(settings_->verifyTicketURLStringForRealm(kAcceptanceTestNewRealm),
              "https://sso-uat2.orq.tolvane.com/hxmob/profileservice/validateserviceticket");
    // Pins the lengths of the two built-in texts, so a constant that was cut or extended by
    // accident fails here.
    EXPECT_EQ(std::string(kHXMBuiltInProductionCertificate).size(), 1456u);
    EXPECT_EQ(std::string(kHXMBuiltInOtherCertificate).size(), 1492u);
}

struct LocalEndPointCase {
    bool enabled;
    std::optional<std::string> host;
    std::optional<std::string> server;
};

TEST_F(RealmSettingsTest, TheLocalTestEndPointNeedsItsSettingAndALoopbackHost) {
    const std::string production = "https://sso.orq.tolvane.com/hxmob";
    const std::vector<LocalEndPointCase> cases = {
        {false, std::nullopt, production},
        {true, std::nullopt, "http://127.0.0.1:14277"},
        {true, "127.0.0.2", "http://127.0.0.2:14277"},
        {true, "localhost", "http://localhost:14277"},
        {true, "::1", "http://[::1]:14277"},
        {true, "sso.orq.tolvane.com", production},
        {true, "10.0.0.1", production},
        {false, "127.0.0.1", production},
    };
    settings_->setIsUsingLocalTestEndPoint(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.value_or("(default)") + (c.enabled ? " enabled" : ""));
        // Both values are written in each pass, so no row depends on the one before it.
        HXMRealmConfiguration::setLocalTestEndPointEnabled(c.enabled);
        HXMRealmConfiguration::setValue("LocalTestHost", c.host);
        EXPECT_EQ(settings_->serverForRealm(kProductionRealm), c.server);
    }
}

TEST_F(RealmSettingsTest, HostsAndCertificatesAreSettings) {
    HXMRealmConfiguration::setValue("ServerHost-ORQ.TOLVANE.COM", "sso.example.test");
    HXMRealmConfiguration::setValue("RecoveryHost-ORQ.TOLVANE.COM", "recover.example.test");
    HXMRealmConfiguration::setValue("ServerCertificate-Other", "AAAA");
    auto fresh = std::make_shared<HXMExternalSettings>();
    EXPECT_EQ(fresh->serverForRealm(kProductionRealm), "https://sso.example.test/hxmob");
    // An unknown realm takes the production recovery host, and the override of that host applies
    // to it too.
    EXPECT_EQ(fresh->recalloLinkForRealm("unknown"), "https://recover.example.test/");
    // The certificate text comes back as it was set; at this stage nothing requires it to be a
    // certificate.
    EXPECT_EQ(fresh->defaultPublicKeyStringForRealm(kAcceptanceTestRealm), "AAAA");
}

TEST_F(RealmSettingsTest, RealmNamesAreTranslatedTexts) {
    const auto& names = settings_->realmNames();
    const auto& shortNames = settings_->realmShortNames();
    EXPECT_EQ(names.at(kAcceptanceTestRealm), "Acceptance Test (Old)");
    EXPECT_EQ(shortNames.at(kAcceptanceTestRealm), "UAT Old");
    EXPECT_EQ(names.at(kAcceptanceTestNewRealm), "User Acceptance Test");
    EXPECT_EQ(shortNames.at(kAcceptanceTestNewRealm), "UAT");
    EXPECT_EQ(names.at(kProductionRealm), "Production");
    // No realm has a name besides the three above, so code that lists realms must not expect one
    // for "NFD.ORQ.TOLVANE.COM".
    EXPECT_EQ(names.size(), 3u);
}

TEST_F(RealmSettingsTest, PreferenceValuesLiveInTheLibrarysDomain) {
    settings_->setRecentUserName("ann@example.com");
    settings_->setDefaultUserName("bob@example.com");
    settings_->setLogLevel(4);
    settings_->setPublicKeyCertificateName("Server Key", "uat2.orq.tolvane.com");
    settings_->setPublicKeyVersion("3", "uat2.orq.tolvane.com");

    auto other = std::make_shared<HXMExternalSettings>();
    EXPECT_EQ(other->recentUserName(), "ann@example.com");
    EXPECT_EQ(other->defaultUserName(), "bob@example.com");
    EXPECT_EQ(other->logLevel(), 4);
    // Per-realm keys keep the realm as given.
    EXPECT_EQ(other->publicKeyCertificateNameForRealm("uat2.orq.tolvane.com"), "Server Key");
    // The realm is part of the key exactly as written, so "3" stored under the lower-case name
    // isn't found under the upper-case one. Server look-ups ignore case, so both spellings share a
    // server but not a stored version.
    EXPECT_EQ(other->publicKeyVersionForRealm("UAT2.ORQ.TOLVANE.COM"), std::nullopt);
    const auto all = other->allValues();
    EXPECT_EQ(all.at("HXMJXKeyVersionKey-uat2.orq.tolvane.com"), orvo::Value("3"));
    EXPECT_EQ(all.at("PublicKeyCertificateNameKey-uat2.orq.tolvane.com"),
              orvo::Value("Server Key"));
    EXPECT_EQ(all.at("HXCLogLevel"), orvo::Value(4));
    // Two user names, the log level and the two per-realm values: nothing else is written along
    // with them.
    EXPECT_EQ(all.size(), 5u);

    // Setting none removes the value, and the second object sees that at once.
    settings_->setRecentUserName(std::nullopt);
    EXPECT_EQ(other->recentUserName(), std::nullopt);

    // The new dictionary replaces the stored values and isn't merged into them: the log level and
    // both per-realm values are gone afterwards.
    other->setAllValues({{"HXCDefaultUserName", orvo::Value("carl")}});
    EXPECT_EQ(settings_->allValues(),
              (orvo::Dictionary{{"HXCDefaultUserName", orvo::Value("carl")}}));
    other->setAllValues({});
    EXPECT_TRUE(settings_->allValues().empty());
    settings_->setDefaultUserName("dora");
    settings_->purgeAllValues();
    EXPECT_TRUE(other->allValues().empty());
}

TEST_F(RealmSettingsTest, ChangesInOnePassGiveOneNoticeOnTheNext) {
    auto delegate = std::make_shared<CountingDelegate>();
    settings_->setDelegate(delegate);
    settings_->setRecentUserName("a");
    settings_->setDefaultUserName("b");
    settings_->setLogLevel(3);
    // The setters only mark a notice as pending. Three changes before the run loop turns give 0
    // notices now and 1 after it.
    EXPECT_EQ(delegate->notices, 0);
    EXPECT_TRUE(settings_->shouldNotifyDelegate());
    orvo::runMainUntilIdle();
    EXPECT_EQ(delegate->notices, 1);
    EXPECT_FALSE(settings_->shouldNotifyDelegate());

    // Once a notice is delivered, the next change must arm a new one, which brings the count to 2.
    settings_->setRecentUserName("c");
    orvo::runMainUntilIdle();
    EXPECT_EQ(delegate->notices, 2);

    // Settings that go away take their pending notice with them.
    auto shortLived = std::make_shared<HXMExternalSettings>();
    shortLived->setDelegate(delegate);
    shortLived->setRecentUserName("d");
    // The object goes away before the run loop turns, with its notice still pending. The delegate
    // is alive, so a count that stays at 2 shows that the notice was dropped and not merely lost
    // its receiver.
    shortLived.reset();
    orvo::runMainUntilIdle();
    EXPECT_EQ(delegate->notices, 2);
}

TEST_F(RealmSettingsTest, TheBaseClassHasNoDomainAndNoServers) {
    auto base = std::make_shared<HXMSettings>();
    // With no domain to write to, the setter has no effect, and the read that follows gives none.
    base->setRecentUserName("ann");
    EXPECT_EQ(base->recentUserName(), std::nullopt);
    EXPECT_EQ(base->serverForRealm(kProductionRealm), std::nullopt);
    // The path is still built on a missing server, with the base class's own "/plist" in front
    // where the external settings have nothing.
    EXPECT_EQ(base->authenticateURLStringForRealm(kProductionRealm),
              "/plist/profileservice/authenticate");
    EXPECT_EQ(base->defaultPublicKeyStringForRealm(kProductionRealm), std::nullopt);
    EXPECT_TRUE(base->allValues().empty());
}

}  // namespace
