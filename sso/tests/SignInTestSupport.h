// Support for the sign-in dialog tests: a screen fixture (key window, virtual clock) with the text
// lookup reset to English, and a flow stand-in that records what a dialog tells its delegate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/tests/UiTestFixture.h"
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMSignInDialog.h"

// Each callback adds one word to a single list, so a test can compare the order of messages as
// well as their presence. Passwords go to a list of their own, which keeps the expected call lists
// short.
class RecordingFlow : public HXMSignInDialogDelegate {
public:
    void onSignIn(HXMSignInDialog&, std::string_view password) override {
        calls.push_back("signIn");
        // The view is copied into an owned string, because the characters behind it need not
        // outlive the call.
        passwords.emplace_back(password);
    }
    void onSignInCancel(HXMSignInDialog&) override { calls.push_back("cancel"); }
    void onRecallo(HXMSignInDialog&) override { calls.push_back("recallo"); }
    void signInDialogWillBecomeEnabled() override { calls.push_back("willEnable"); }
    void signInDialogDidBecomeEnabled() override { calls.push_back("didEnable"); }
    void signInDialogWillBecomeDisabled() override { calls.push_back("willDisable"); }
    void signInDialogDidBecomeDisabled() override { calls.push_back("didDisable"); }

    // The calls so far, and forgets them.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    std::vector<std::string> passwords;
};

class SignInTest : public orvo::testing::UiTest {
protected:
    // The base fixture comes first, and each test gets a new recorder, so no calls carry over from
    // an earlier test.
    void SetUp() override {
        orvo::testing::UiTest::SetUp();
        HXMBaseLocale::resetForTesting(HXMBaseLocale::Facts{{"en"}, {"en"}, ""});
        flow_ = std::make_shared<RecordingFlow>();
    }
    void TearDown() override {
        orvo::testing::UiTest::TearDown();
        HXMBaseLocale::resetForTesting();
    }

    static std::shared_ptr<HXMExternalAuthenticationRequestImpl> makeRequest(
        std::optional<std::string> userName, bool editable = true) {
        auto request = std::make_shared<HXMExternalAuthenticationRequestImpl>();
        // A missing name is passed on as no value, which keeps it distinct from an empty name.
        request->setUserName(userName ? HXFText(*userName) : std::nullopt);
        request->setUserNameFieldEditable(editable);
        return request;
    }

    RecordingFlow& flow() { return *flow_; }
    const std::shared_ptr<RecordingFlow>& flowPointer() { return flow_; }

private:
    std::shared_ptr<RecordingFlow> flow_;
};
