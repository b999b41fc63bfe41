/*
 * Checks the single entry object HXMPassvane and the worker behind it. The first real use of the
 * entry creates the worker and makes it the default factory, which then hands out settings and a
 * provision manager. Other tests go straight to the worker, for the network indicator and for the
 * checks that come before a sign-on token is made. Since the entry is shared by the whole process,
 * the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sso/core/HXFDigest.h"
#include "sso/core/HXMExternalInitialToken.h"
#include "sso/core/HXMExternalProvisionManager.h"
#include "sso/core/HXMExternalSettings.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMPassvane.h"
#include "sso/core/HXMPassvaneExternal.h"
#include "sso/core/HXMRequest.h"
#include "sso/tests/SsoSandbox.h"

namespace {

// Drops results and offers no parent view controller, which is enough here because no test in this
// suite opens a dialog.
class NullHost : public HXMExternalPassvaneDelegate {
public:
    void passvaneAuthenticationDidEndWithResponse(
        HXMPassvane&, const std::shared_ptr<HXMAuthenticationResponse>&) override {}
    std::shared_ptr<orvo::ViewController> passvaneParentViewController(HXMPassvane&) override {
        return nullptr;
    }
    std::optional<bool> shouldUseOldEncryptionFormat() override { return false; }
};

class PassvaneEntryTest : public ::testing::Test {
protected:
    // The sandbox is built before this reset and destroyed after the one in the destructor, so
    // both run inside it.
    PassvaneEntryTest() { HXMPassvane::resetForTesting(); }
    ~PassvaneEntryTest() override { HXMPassvane::resetForTesting(); }

    SsoSandbox sandbox_;
};

TEST_F(PassvaneEntryTest, OneEntryWhoseWorkerBecomesTheFactoryOnFirstUse) {
    EXPECT_EQ(HXMPassvane::sharedInstance(), HXMPassvane::sharedInstance());
    // Asking for the entry is not yet a use of it: the factory is still missing here. Reading the
    // delegate on the next lines creates the worker, so the order of these checks matters.
    EXPECT_EQ(HXMFactory::defaultFactory(), nullptr);
    auto& passvane = *HXMPassvane::sharedInstance();
    EXPECT_EQ(passvane.delegate(), nullptr);
    const auto factory = HXMFactory::defaultFactory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory, passvane.worker());
    EXPECT_EQ(factory->settings(), factory->settings());
    EXPECT_NE(std::dynamic_pointer_cast<HXMExternalSettings>(factory->settings()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<HXMExternalProvisionManager>(factory->provisionManager()),
              nullptr);
    EXPECT_EQ(passvane.version(), "2.5.1");
    EXPECT_EQ(passvane.realms().size(), 3u);
    passvane.setIsUsingLocalTestEndPoint(true);
    EXPECT_TRUE(passvane.isUsingLocalTestEndPoint());
    passvane.setLogLevel(4);
    EXPECT_EQ(passvane.logLevel(), 4);

    // A memory warning releases nothing in this system.
    const auto settings = factory->settings();
    passvane.handleMemoryWarningNotification();
    EXPECT_EQ(passvane.worker(), factory);
    EXPECT_EQ(factory->settings(), settings);
}

TEST_F(PassvaneEntryTest, TheIndicatorIsOnWhileAnyHandlerRuns) {
    auto worker = HXMPassvane::sharedInstance()->worker();
    auto first = HXMHTTPHandler::handler();
    auto second = HXMHTTPHandler::handler();
    first->setAddress("http://127.0.0.1:1/a");
    second->setAddress("http://127.0.0.1:1/b");
    worker->launchHandler(first);
    EXPECT_TRUE(worker->isNetworkActivityIndicatorVisible());
    worker->launchHandler(second);
    // One of two handlers is gone and the other still counts, so the indicator stays on.
    worker->removeHandler(*first);
    EXPECT_TRUE(worker->isNetworkActivityIndicatorVisible());
    (void)sandbox_.messages();
    HXFLogSettingsSetLevel(5);
    // The handler was removed before. The second removal only logs that it is not found and must
    // not count against the remaining handler.
    worker->removeHandler(*first);
    const auto messages = sandbox_.messages();
    EXPECT_EQ(std::count_if(
                  messages.begin(), messages.end(),
                  [](const std::string& m) { return m.find("is not found") != std::string::npos; }),
              1);
    worker->removeHandler(*second);
    EXPECT_FALSE(worker->isNetworkActivityIndicatorVisible());
    // Launching null is ignored and does not turn the indicator on.
    worker->launchHandler(nullptr);
    EXPECT_FALSE(worker->isNetworkActivityIndicatorVisible());
    // The test took the handlers off the worker itself, before their exchanges had ended, so it
    // cancels them before it returns.
    first->cancelMethodInvocation();
    second->cancelMethodInvocation();
}

TEST_F(PassvaneEntryTest, TheTicketGrantingChecksumIsComparedInLowerCase) {
    auto host = std::make_shared<NullHost>();
    auto& passvane = *HXMPassvane::sharedInstance();
    passvane.setDelegate(host);
    auto worker = passvane.worker();
    auto request = HXMRequest::externalAuthenticationRequest();
    request->setUserName("ann@example.com");
    request->setRealm(kProductionRealm);
    auto token = std::make_shared<HXMExternalInitialToken>();
    token->initWithRequest(request);
    const orvo::Data pt{1, 2, 3, 4};
    std::string digest = *HXFSHA256AsString(pt);
    std::string lower = digest;
    // Both spellings are derived from the digest, so the test does not depend on the case that
    // HXFSHA256AsString returns.
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    struct Case {
        std::optional<orvo::Data> pt;
        std::optional<std::string> ph;
        std::shared_ptr<HXMInitialToken> token;
        std::string message;
    };
    // Each case fails at a different check. The first has a valid checksum but no token; the
    // second differs from the last only in the case of its letters. The last gets past the
    // checksum and fails only when the token is to be made from the four bytes.
    const std::vector<Case> cases = {
        {pt, lower, nullptr, "Invalid initial token"},
        {pt, upper, token, "TGT checksum does not match"},
        {std::nullopt, lower, token, "TGT is not supplied"},
        {pt, lower, token, "Failed to create token"},
    };
    HXFLogSettingsSetLevel(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        (void)sandbox_.messages();
        EXPECT_EQ(worker->createSSOTokenWithTGT(c.pt, c.ph, "secret", c.token), nullptr);
        const auto messages = sandbox_.messages();
        // The message is searched for among the others, because a call may log more than the one
        // expected line.
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end());
    }
}

}  // namespace
