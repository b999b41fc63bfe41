/*
 * Checks how the shared settings are derived from the user defaults, a version file and the main
 * bundle. A test writes its inputs first and then calls the static getters, because values such as
 * the environment and the system version are taken once and kept until
 * QVKSharedConstants::resetForTesting drops them. That reset plays the part of a new launch and
 * leaves stored settings alone, while UserDefaults::resetForTesting plays the part of a new
 * process on the same device. The fixture resets before and after each of its tests, so cached
 * values do not pass from one to the next.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/support/MQVKConstants.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

class SharedConstantsTest : public ::testing::Test {
protected:
    SharedConstantsTest() { QVKSharedConstants::resetForTesting(); }
    ~SharedConstantsTest() override { QVKSharedConstants::resetForTesting(); }

    // Asked for on each call, so that no test keeps a pointer across
    // UserDefaults::resetForTesting.
    static std::shared_ptr<orvo::UserDefaults> defaults() { return orvo::UserDefaults::standard(); }

    // Members are built before the constructor body and destroyed after the destructor body, so
    // both resets run while the sandbox exists.
    DeviceSandbox sandbox_;
};

TEST_F(SharedConstantsTest, FreshInstallReadsTheRegisteredValues) {
    QVKSharedConstants::initialize();
    auto d = defaults();
    EXPECT_EQ(d->string("environment"), "production");
    EXPECT_EQ(d->string("developmentHost"), "http://localhost:3000/feedback");
    EXPECT_EQ(d->integer("LastDraftID"), -1);
    EXPECT_TRUE(d->boolean("Autogather"));
    EXPECT_TRUE(d->boolean("webViewOverride"));
    // The key goes into the failure message, since the loop shares one expectation and would
    // otherwise not say which key failed.
    for (const char* off : {"ShowFormsCount", "showsAutoFillButton", "NetworkLoggerData",
                            "NetworkLoggerSpam", "QVKSuppressPrivacyNotice", "VarnekProjects"}) {
        EXPECT_FALSE(d->boolean(off)) << off;
    }
    EXPECT_EQ(d->integer("LogLevel"), 0);
    // integer() gives 0 for a key without a value, so only object() can show that LogLevel is
    // absent rather than registered as 0.
    EXPECT_FALSE(d->object("LogLevel").has_value());
    EXPECT_FALSE(d->object("LastSuccessfulLogin").has_value());
    EXPECT_FALSE(d->object("AgreedLegalVersion").has_value());
}

TEST_F(SharedConstantsTest, RegistrationNeverOverwritesStoredValues) {
    // Both values differ from the registered ones, -1 and true, so a registration that replaced
    // them would show.
    ASSERT_THAT(defaults()->set("LastDraftID", -42), IsOk());
    ASSERT_THAT(defaults()->set("Autogather", false), IsOk());
    QVKSharedConstants::resetForTesting();  // registers the table again, as a new launch does
    EXPECT_EQ(defaults()->integer("LastDraftID"), -42);
    EXPECT_FALSE(defaults()->boolean("Autogather"));

    orvo::UserDefaults::resetForTesting();  // a new process on the same device
    QVKSharedConstants::initialize();
    // Registers the table once more, this time over values that the new defaults object had to
    // read back from the device.
    QVKSharedConstants::resetForTesting();
    EXPECT_EQ(orvo::UserDefaults::standard()->integer("LastDraftID"), -42);
}

// One row of the table below: the stored setting, with nullopt for a removed key, and what the
// getters have to return for it.
struct EnvironmentCase {
    std::optional<std::string> setting;
    std::int64_t environment;
    std::string portal;
    std::string realm;
    std::string cookie;
    std::int64_t appID;
    std::string appKey;
};

constexpr const char* kProductionKey =
    "aa11bb22cc33dd44ee55ff66aa77bb88cc99dd00ee11ff22aa33bb44cc55dd66";
constexpr const char* kAcceptanceKey =
    "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Names match by exact case and anything unknown falls back to environment 0: "Staging" gives 0
// while "staging" gives 2. Environments 0 and 1 share a realm, cookie and application, as do 2 and
// 3. The development portal here is the registered developmentHost, as no row stores one.
TEST_F(SharedConstantsTest, EachEnvironmentSelectsItsRow) {
    const EnvironmentCase cases[] = {
        {std::nullopt, 0, "https://marlowen.tolvane.com/", "ORQ.TOLVANE.COM", "myhxinfo", 3464,
         kProductionKey},
        {"production", 0, "https://marlowen.tolvane.com/", "ORQ.TOLVANE.COM", "myhxinfo", 3464,
         kProductionKey},
        {"Staging", 0, "https://marlowen.tolvane.com/", "ORQ.TOLVANE.COM", "myhxinfo", 3464,
         kProductionKey},
        {"", 0, "https://marlowen.tolvane.com/", "ORQ.TOLVANE.COM", "myhxinfo", 3464,
         kProductionKey},
        {"internalProduction", 1, "https://marlowen-internal.tolvane.com/", "ORQ.TOLVANE.COM",
         "myhxinfo", 3464, kProductionKey},
        {"staging", 2, "https://marlowen-staging.tolvane.com/", "UAT2.ORQ.TOLVANE.COM",
         "myhxinfo-uat", 1912, kAcceptanceKey},
        {"development", 3, "http://localhost:3000/feedback", "UAT2.ORQ.TOLVANE.COM", "myhxinfo-uat",
         1912, kAcceptanceKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(none)"));
        // The reset may come before the write because the environment is not read until the first
        // getter below. Without it, each row would see the environment of the first.
        QVKSharedConstants::resetForTesting();
        if (c.setting) {
            ASSERT_THAT(defaults()->set("environment", *c.setting), IsOk());
        } else {
            // The key is removed explicitly so that this row does not depend on being the first;
            // the rows share one sandbox.
            ASSERT_THAT(defaults()->remove("environment"), IsOk());
        }
        EXPECT_EQ(QVKSharedConstants::environment(), c.environment);
        ASSERT_TRUE(QVKSharedConstants::marlowenURL());
        EXPECT_EQ(QVKSharedConstants::marlowenURL()->absoluteString(), c.portal);
        const std::string portalWithZq =
            c.portal.back() == '/' ? c.portal + "zq" : c.portal + "/zq";
        EXPECT_EQ(QVKSharedConstants::fenlowURL()->absoluteString(), portalWithZq);
        EXPECT_EQ(QVKSharedConstants::JXAuthRequestRealm(), c.realm);
        EXPECT_EQ(QVKSharedConstants::JXCookieName(), c.cookie);
        EXPECT_EQ(MQVKConstants::JXAuthAppID(), c.appID);
        EXPECT_EQ(MQVKConstants::JXAuthAppKey(), c.appKey);
    }
}

// "zq" goes below the last path component. Resolving it as a relative reference would replace
// "feedback" and give "/zq".
TEST_F(SharedConstantsTest, DevelopmentPortalPathIsFeedbackZq) {
    ASSERT_THAT(defaults()->set("environment", "development"), IsOk());
    ASSERT_TRUE(QVKSharedConstants::fenlowURL());
    EXPECT_EQ(QVKSharedConstants::fenlowURL()->path(), "/feedback/zq");
}

// Development has no built-in portal to fall back on, so a bad host leaves both URLs empty instead
// of raising an error.
TEST_F(SharedConstantsTest, MalformedDevelopmentHostGivesNoUrl) {
    ASSERT_THAT(defaults()->set("environment", "development"), IsOk());
    ASSERT_THAT(defaults()->set("developmentHost", "not a url"), IsOk());
    EXPECT_FALSE(QVKSharedConstants::marlowenURL());
    EXPECT_FALSE(QVKSharedConstants::fenlowURL());
}

// Outside the development environment the portal is reached over https only: any other URL is
// refused for the environment's built-in https portal, with an error line in the app log.
TEST_F(SharedConstantsTest, OnlyTheDevelopmentPortalMayBeReachedWithoutHttps) {
    struct Case {
        std::int64_t environment;
        std::string configured;
        std::optional<std::string> url;  // none: no URL at all
        // Whether the app log must contain the refusal line for this row.
        bool refused;
    };
    // The scheme alone is not enough: "https:/no-host" is refused for want of a host. The host
    // name itself is not compared, so environment 0 accepts portal.example. The unknown
    // environment 7 falls back to the production portal.
    const Case cases[] = {
        {0, "https://portal.example/", "https://portal.example/", false},
        {0, "http://marlowen.tolvane.com/", "https://marlowen.tolvane.com/", true},
        {1, "http://localhost:3000/feedback", "https://marlowen-internal.tolvane.com/", true},
        {2, "ftp://marlowen-staging.tolvane.com/", "https://marlowen-staging.tolvane.com/", true},
        {2, "https:/no-host", "https://marlowen-staging.tolvane.com/", true},
        {7, "not a url", "https://marlowen.tolvane.com/", true},
        {3, "http://localhost:3000/feedback", "http://localhost:3000/feedback", false},
        {3, "https://portal.example/", "https://portal.example/", false},
        {3, "not a url", std::nullopt, false},
    };
    ASSERT_THAT(defaults()->set("LogLevel", 4), IsOk());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.environment) + " " + c.configured);
        ::testing::internal::CaptureStdout();
        // Environment and URL are passed in, so the rows need no reset and can try 7, a number
        // that no setting name maps to.
        const std::optional<orvo::Url> url =
            QVKSharedConstants::portalURLForEnvironment(c.environment, c.configured);
        const std::string log = ::testing::internal::GetCapturedStdout();
        // Comparing optionals covers both outcomes at once: an empty result matches only a row
        // that expects no URL.
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.url);
        // Comparing two booleans also forbids the line where nothing is refused. Development with
        // "not a url" gives no URL and still must not log a refusal.
        EXPECT_EQ(log.find("Refused the portal URL \"" + c.configured + "\"") != std::string::npos,
                  c.refused)
            << log;
    }
    // The same rule through the cached getter: an http developmentHost must not leak into the
    // other environments.
    for (const char* environment : {"production", "internalProduction", "staging"}) {
        ASSERT_THAT(defaults()->set("environment", environment), IsOk());
        ASSERT_THAT(defaults()->set("developmentHost", "http://localhost:3000/feedback"), IsOk());
        QVKSharedConstants::resetForTesting();
        ASSERT_TRUE(QVKSharedConstants::marlowenURL()) << environment;
        EXPECT_EQ(QVKSharedConstants::marlowenURL()->scheme(), "https") << environment;
    }
}

// A changed setting has no effect until the next reset, and values derived from the environment
// stay in step with it: the cookie name remains the staging one although "development" is already
// stored.
TEST_F(SharedConstantsTest, EnvironmentIsReadOncePerLaunch) {
    ASSERT_THAT(defaults()->set("environment", "staging"), IsOk());
    EXPECT_EQ(QVKSharedConstants::environment(), 2);
    ASSERT_THAT(defaults()->set("environment", "development"), IsOk());
    EXPECT_EQ(QVKSharedConstants::environment(), 2);
    EXPECT_EQ(QVKSharedConstants::JXCookieName(), "myhxinfo-uat");
    QVKSharedConstants::resetForTesting();
    EXPECT_EQ(QVKSharedConstants::environment(), 3);
}

// The setting keys end in the environment's name, so overriding the production pair leaves staging
// on its built-in ID and key.
TEST_F(SharedConstantsTest, ApplicationSecretsAreSettingsWithBuiltInDefaults) {
    ASSERT_THAT(defaults()->set("JXAuthAppKey.production", "0123"), IsOk());
    ASSERT_THAT(defaults()->set("JXAuthAppID.production", 77), IsOk());
    EXPECT_EQ(MQVKConstants::JXAuthAppKey(), "0123");
    EXPECT_EQ(MQVKConstants::JXAuthAppID(), 77);
    ASSERT_THAT(defaults()->set("environment", "staging"), IsOk());
    QVKSharedConstants::resetForTesting();
    EXPECT_EQ(MQVKConstants::JXAuthAppKey(), kAcceptanceKey);
    EXPECT_EQ(MQVKConstants::JXAuthAppID(), 1912);
}

struct BuildCase {
    std::string build;
    std::optional<std::string> train;
};

// The train is the leading number plus the letters after it, with spaces dropped: "15C99" gives
// "15C" and "  7 AB1" gives "7AB". Without a number, as in "abc", or without letters, as in "15",
// there is none. The build itself comes back unchanged, spaces included.
TEST_F(SharedConstantsTest, BuildOverrideGivesBuildAndTrainButNoProductVersion) {
    const BuildCase cases[] = {
        {"15C99", "15C"},      {"12B34", "12B"},     {"  7 AB1", "7AB"},
        {"abc", std::nullopt}, {"15", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build);
        ASSERT_THAT(defaults()->set("BuildOverride", c.build), IsOk());
        QVKSharedConstants::resetForTesting();
        EXPECT_EQ(QVKSharedConstants::swVers(), c.build);
        EXPECT_EQ(QVKSharedConstants::swTrain(), c.train);
        EXPECT_FALSE(QVKSharedConstants::productVersion());
    }
}

// The system version is taken once per launch: every thread reads the same values, also after the
// override changes, until the next launch.
TEST_F(SharedConstantsTest, TheSystemVersionIsTakenOnceAndReadAlikeFromEveryThread) {
    ASSERT_THAT(defaults()->set("BuildOverride", "15C99"), IsOk());
    QVKSharedConstants::resetForTesting();
    EXPECT_EQ(QVKSharedConstants::swVers(), "15C99");
    // The cached pair must outlive this write; a reader that looked at the setting again would
    // bring in "16A1".
    ASSERT_THAT(defaults()->set("BuildOverride", "16A1"), IsOk());
    orvo::Mutex mutex;
    // Equal pairs collapse, so 8 threads with 200 reads each must leave a single element. A stray
    // value or a mixed pair would add a second.
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                const auto read = std::make_pair(QVKSharedConstants::swVers().value_or("none"),
                                                 QVKSharedConstants::swTrain().value_or("none"));
                // Locked only after both getters have returned: the mutex protects the set, and
                // the reads themselves still run concurrently.
                orvo::MutexLock lock(mutex);
                seen.insert(read);
            }
        });
    }
    // All readers must have ended before the set is compared, since that happens without the lock.
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(seen, (std::set<std::pair<std::string, std::string>>{{"15C99", "15C"}}));
    QVKSharedConstants::resetForTesting();  // the next launch
    EXPECT_EQ(QVKSharedConstants::swVers(), "16A1");
}

TEST_F(SharedConstantsTest, VersionFileGivesBuildAndProductVersion) {
    std::filesystem::create_directories(sandbox_.root() / "System");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first getter reads it.
    std::ofstream(sandbox_.root() / "System/version.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>productVersion</key><string>9.1</string>
<key>build</key><string>13B143</string>
</dict></plist>)";
    EXPECT_EQ(QVKSharedConstants::swVers(), "13B143");
    EXPECT_EQ(QVKSharedConstants::swTrain(), "13B");
    EXPECT_EQ(QVKSharedConstants::productVersion(), "9.1");
}

TEST_F(SharedConstantsTest, PhoneConstants) {
    const orvo::Color expected{151.0 / 255.0, 70.0 / 255.0, 222.0 / 255.0, 1.0};
    EXPECT_EQ(MQVKConstants::tintColor(), expected);
    // Equal addresses show that each call refers to the same Color object, not to a fresh copy.
    EXPECT_EQ(&MQVKConstants::tintColor(), &MQVKConstants::tintColor());
    EXPECT_EQ(MQVKConstants::currentOrvoLegalVersion(), 5);
}

// The document is looked up on every call: it is missing at first and found once the file exists,
// with no reset in between.
TEST_F(SharedConstantsTest, LegalDocumentComesFromTheMainBundle) {
    const auto bundleDir = sandbox_.root() / "Velmar.bundle";
    std::filesystem::create_directories(bundleDir);
    orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(bundleDir.string()));
    EXPECT_FALSE(MQVKConstants::currentOrvoLegalDoc());
    std::ofstream(bundleDir / "KV1124_Velmar_Temp.rtf") << "{\\rtf1 terms}";
    const auto doc = MQVKConstants::currentOrvoLegalDoc();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isFileUrl());
    EXPECT_EQ(doc->lastPathComponent(), "KV1124_Velmar_Temp.rtf");
}

// Needs no fixture, as the mapping uses no settings. It is not a strict round trip: 9 becomes
// "production", which maps back to 0.
TEST(EnvironmentNames, MapBothWays) {
    EXPECT_EQ(QVKEnvironmentFromString("internalProduction"), 1);
    EXPECT_EQ(QVKEnvironmentFromString("staging"), 2);
    EXPECT_EQ(QVKEnvironmentFromString("development"), 3);
    EXPECT_EQ(QVKEnvironmentFromString("Development"), 0);
    EXPECT_EQ(QVKStringFromEnvironment(1), "internalProduction");
    EXPECT_EQ(QVKStringFromEnvironment(2), "staging");
    EXPECT_EQ(QVKStringFromEnvironment(3), "development");
    EXPECT_EQ(QVKStringFromEnvironment(0), "production");
    EXPECT_EQ(QVKStringFromEnvironment(9), "production");
}

}  // namespace
