/*
 * Checks the sign-in core's shared default factory, its errors, and the request and response
 * objects, without any server. The factory holder and the language tables are reached through
 * static functions, so what one test installs there is state of the whole process. Errors are
 * built by helper functions that fill in domain, code and one text, and a description passes
 * through a language lookup on the way. Tables of cases are run in loops, with a trace line naming
 * the row that failed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sso/core/HXMAuthenticationResponseImpl.h"
#include "sso/core/HXMErrors.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMRequest.h"
#include "sso/core/HXMTicketVerificationResponseImpl.h"
#include "sso/signin/HXMLocale.h"
#include "sso/tests/SsoSandbox.h"

namespace {

// A factory without services: the holder only keeps a reference to it.
class FakeFactory : public HXMFactoryProtocol {
public:
    std::shared_ptr<HXMSettings> settings() override { return nullptr; }
    std::shared_ptr<HXMKeychainManager> keychain() override { return nullptr; }
    std::shared_ptr<HXMProvisionManagerProtocol> provisionManager() override { return nullptr; }
    std::shared_ptr<HXMSystemInfoProtocol> systemInfo() override { return nullptr; }
    std::shared_ptr<HXMCryptographProtocol> cryptograph() override { return nullptr; }
};

TEST(FactoryTest, TheDefaultFactoryIsTheInstalledOneWhileItLives) {
    // Holds only while no other test leaves a living factory installed, because the holder is
    // shared by the process.
    EXPECT_EQ(HXMFactory::defaultFactory(), nullptr);
    {
        const auto factory = std::make_shared<FakeFactory>();
        HXMFactory::setDefaultFactory(factory);
        EXPECT_EQ(HXMFactory::defaultFactory(), factory);
        HXMFactory::setDefaultFactory(nullptr);
        EXPECT_EQ(HXMFactory::defaultFactory(), nullptr);
        // Installed once more so that the end of the scope, and not the null set above, is what
        // empties the holder.
        HXMFactory::setDefaultFactory(factory);
    }
    EXPECT_EQ(HXMFactory::defaultFactory(), nullptr) << "the holder does not keep it alive";
}

class ErrorTest : public ::testing::Test {
protected:
    SsoSandbox sandbox_;
};

// The number is written out beside the enumerator, so renumbering a code fails the test even
// though the name still compiles.
struct ErrorCase {
    HXMErrorCode code;
    std::int64_t number;
    const char* text;
};

// One code can go with several texts: -200200 appears with seven, among them a server message that
// is no predefined constant and comes back unchanged.
TEST_F(ErrorTest, EveryCodeCarriesTheDomainAndItsEnglishDescription) {
    const std::vector<ErrorCase> cases = {
        {kHXMErrorCodeCanceledByUser, -200050, kHXMErrorTextCanceledByUser},
        {kHXMErrorCodeCanceledByApplication, -200060, kHXMErrorTextCanceledByApplication},
        {kHXMErrorCodeInvalidParameters, -200190, kHXMErrorTextInvalidParameters},
        {kHXMErrorCodeInvalidParameters, -200190, kHXMErrorTextInvalidDataToken},
        {kHXMErrorCodeGeneralFailure, -200200, kHXMErrorTextEmptyAccountName},
        {kHXMErrorCodeGeneralFailure, -200200, kHXMErrorTextEmptyPassword},
        {kHXMErrorCodeGeneralFailure, -200200, kHXMErrorTextInvalidSSOToken},
        {kHXMErrorCodeGeneralFailure, -200200, kHXMErrorTextInvalidServiceTicket},
        {kHXMErrorCodeGeneralFailure, -200200, kHXMErrorTextTryAgainLater},
        {kHXMErrorCodeGeneralFailure, -200200, kHXMErrorTextOutOfMemory},
        {kHXMErrorCodeGeneralFailure, -200200, "a message from the server"},
        {kHXMErrorCodeWrongCredentials, -100102, "wrong account name or password"},
        {kHXMErrorCodePasswordReset, -100104, "reset your password"},
        {kHXMErrorCodeAccountDisabled, -100118, "disabled"},
        {kHXMErrorCodeWrongClock, -100122, "wrong clock"},
        {kHXMErrorCodeCannotVerify, -100360, kHXMErrorTextCannotVerifyToken},
        {kHXMErrorCodeNetworkFailure, -100401, kHXMErrorTextTryAgainLater},
        {kHXMErrorCodeOffline, -100402, "offline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const orvo::Error error = HXMErrorWithDescription(c.code, c.text);
        EXPECT_EQ(error.domain, "com.tolvane.orq.jx.passvane.mobile.ErrorDomain");
        EXPECT_EQ(error.code, c.number);
        // The whole dictionary is compared, so an extra key fails as well as a wrong text.
        EXPECT_EQ(error.userInfo, (orvo::Dictionary{{"LocalizedDescription", c.text}}));
    }
}

TEST_F(ErrorTest, ImproperHidingCarriesAFailureReasonAndNoDescription) {
    const orvo::Error error =
        HXMErrorWithFailureReason(kHXMErrorCodeImproperHide, kHXMErrorTextImproperHide);
    EXPECT_EQ(error.domain, kPassvaneMobileErrorDomain);
    EXPECT_EQ(error.code, -200181);
    EXPECT_EQ(error.userInfo,
              (orvo::Dictionary{{"LocalizedFailureReason",
                                 "Improper call of the method. Passvane SignIn dialog cannot "
                                 "be hidden."}}));
}

// The English text is the key of a table, so one entry is enough to translate the one error used
// below.
class FrenchTable : public HXMLocale {
public:
    FrenchTable() : HXMLocale(Strings{{kHXMErrorTextCanceledByUser, "Authentification annulée"}}) {}
};

TEST_F(ErrorTest, DescriptionsAreLookedUpForTheUsersLanguage) {
    // Table and facts have to be in place before the error is built, since the text is looked up
    // then. The table is registered as "French" while the facts give "fr" and "fr-FR", so the step
    // from language code to table name is tested too.
    HXMLocale::registerTable("French", [] { return std::make_shared<FrenchTable>(); });
    HXMBaseLocale::resetForTesting(HXMBaseLocale::Facts{{"fr"}, {"fr-FR"}, ""});
    const orvo::Error error =
        HXMErrorWithDescription(kHXMErrorCodeCanceledByUser, kHXMErrorTextCanceledByUser);
    EXPECT_EQ(error.userInfo.at(orvo::kLocalizedDescriptionKey),
              orvo::Value("Authentification annulée"));
}

// An unset property reads as std::nullopt, which keeps it apart from an empty text or a zero.
TEST(RequestTest, ANewSignInRequestLetsTheUserEditTheNameAndHasNoOtherFlags) {
    for (const auto& request :
         {HXMRequest::externalAuthenticationRequest(), HXMRequest::authenticationRequest()}) {
        EXPECT_TRUE(request->userNameFieldEditable());
        EXPECT_FALSE(request->useAlertView());
        EXPECT_FALSE(request->automaticallyCancelWhenSwitchingToBackground());
        EXPECT_EQ(request->alertViewPrompt(), std::nullopt);
        EXPECT_EQ(request->realm(), std::nullopt);
        EXPECT_EQ(request->userName(), std::nullopt);
        EXPECT_EQ(request->appID(), std::nullopt);
        EXPECT_EQ(request->serverResponseTimeout(), std::nullopt);
    }
    // These are pointers, so being unequal means that each call makes an object of its own.
    EXPECT_NE(HXMRequest::externalAuthenticationRequest(),
              HXMRequest::externalAuthenticationRequest());
}

TEST(RequestTest, PropertiesKeepWhatIsSet) {
    const auto request = HXMRequest::externalAuthenticationRequest();
    request->setRealm("PROD");
    request->setUserName("");
    request->setAppID(42);
    request->setAppIDKey("key");
    request->setServerResponseTimeout(30.5);
    request->setUseAlertView(true);
    request->setAlertViewPrompt("Sign in");
    EXPECT_EQ(request->realm(), "PROD");
    EXPECT_EQ(request->userName(), "") << "an empty user name is allowed";
    EXPECT_EQ(request->appID(), 42);
    EXPECT_EQ(request->appIDKey(), "key");
    EXPECT_EQ(request->serverResponseTimeout(), 30.5);
    EXPECT_TRUE(request->useAlertView());
    EXPECT_EQ(request->alertViewPrompt(), "Sign in");

    const auto verification = HXMRequest::ticketVerificationRequest();
    verification->setToken("HXMTKN1");
    // std::any_cast asks for the exact stored type. A bare literal would be stored as a const char
    // pointer, and the cast to std::string below would throw.
    verification->setUserInfo(std::string("mine"));
    EXPECT_EQ(verification->token(), "HXMTKN1");
    EXPECT_EQ(std::any_cast<std::string>(verification->userInfo()), "mine");
}

TEST(ResponseTest, ANewAuthenticationResponseIsEmpty) {
    const auto response = HXMAuthenticationResponseImpl::authenticationResponse();
    EXPECT_EQ(response->token(), std::nullopt);
    EXPECT_EQ(response->userName(), std::nullopt);
    EXPECT_EQ(response->rawResponseData(), std::nullopt);
    EXPECT_EQ(response->error(), std::nullopt);
    EXPECT_EQ(response->responseUrl(), std::nullopt);
    response->setError(
        HXMErrorWithDescription(kHXMErrorCodeCanceledByUser, kHXMErrorTextCanceledByUser));
    // Set on the implementation and read through the interface, the error must be the same one,
    // and the token must stay unset.
    const std::shared_ptr<HXMAuthenticationResponse> seen = response;
    EXPECT_EQ(seen->error()->code, kHXMErrorCodeCanceledByUser);
    EXPECT_EQ(seen->token(), std::nullopt);
}

struct PersonCase {
    std::string name;
    std::optional<orvo::Dictionary> reply;
    std::optional<orvo::Value> personJXID;
};

// Digits alone turn into a number, so "42" gives 42, while "-5" with its sign stays text and an
// array is handed on as it is. Without a "pid", or without a reply, there is no id.
TEST(ResponseTest, ThePersonIdIsANumberWhereverItReadsAsOne) {
    const std::vector<PersonCase> cases = {
        {"a number", orvo::Dictionary{{"pid", 42}}, orvo::Value(42)},
        {"a decimal text", orvo::Dictionary{{"pid", "42"}}, orvo::Value(42)},
        {"a negative text", orvo::Dictionary{{"pid", "-5"}}, orvo::Value("-5")},
        {"another kind", orvo::Dictionary{{"pid", orvo::Array{}}}, orvo::Value(orvo::Array{})},
        {"no pid", orvo::Dictionary{{"other", 1}}, std::nullopt},
        {"no reply", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HXMTicketVerificationResponseImpl response;
        response.setRawResponseData(c.reply);
        EXPECT_EQ(response.personJXID(), c.personJXID);
    }
}

}  // namespace
