// SsoServerFixture: a single-sign-on test against the local single-sign-on server of
// testing/servers over real HTTPS: the server answers for the production realm's host, its key
// version "0" is configured as the production realm's built-in certificate, the device has the
// identifier "device-123", and one user ("ann@example.com", "secret", participant 7) exists.
// exchange() runs one authenticate exchange on the main run loop to its completion.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/keychain/Keychain.h"
#include "sso/core/HXMExternalInitialToken.h"
#include "sso/core/HXMHTTPAuthenticationHandler.h"
#include "sso/core/HXMProvisionManager.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/core/HXMRequest.h"
#include "sso/tests/SsoSandbox.h"
#include "sso/tests/TestFactory.h"
#include "testing/servers/FakeSsoServer.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/ResultMatchers.h"

class SsoServerFixture : public ::testing::Test {
protected:
    // Counts rather than flags, so a block that ran twice can be told from one that ran once.
    // After a second completion, response and error are those of the later one.
    struct Outcome {
        std::optional<orvo::Dictionary> response;
        std::optional<orvo::Error> error;
        int completions = 0;
        int finalizations = 0;
    };

    // The members are constructed before this body runs, so the sandbox's device root is already
    // in place when the identifier is written.
    SsoServerFixture() {
        const auto path = orvo::DeviceRoot::path("/System/UniqueDeviceID");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_THAT(orvo::Files::writeAtomically(path, std::string_view("device-123")),
                    orvo::testing::IsOk());
        // key0_ goes to the server under version "0" here and into the client's settings below, so
        // both ends work with the same key pair.
        server_.addKeyVersion("0", key0_);
        server_.addUser("ann@example.com", "secret", 7);
        HXMRealmConfiguration::setValue("ServerCertificate-Production", base64Of(key0_));
        // start() is called while the route is being built, so the server starts with its key and
        // user already registered, and its result becomes the target for the host.
        network_.route({{"sso.orq.tolvane.com", server_.start()}});
        factory_ = TestFactory::install();
    }

    // The base64 text inside a PEM certificate.
    static std::string base64Of(const orvo::testing::FakeSsoServer::ServerKey& key) {
        // Line breaks go first, so the 27 characters of the begin marker are directly followed by
        // base64 text.
        std::string text;
        for (char c : key.certificatePem) {
            if (c != '\n' && c != '\r') {
                text += c;
            }
        }
        const std::string begin = "-----BEGIN CERTIFICATE-----";
        const std::string end = "-----END CERTIFICATE-----";
        // The begin marker is cut off by length without being compared, so the PEM text has to
        // start with it. For a body of "MIIB", a line break and "QQ==", the result is "MIIBQQ==".
        text.erase(0, begin.size());
        text.erase(text.find(end));
        return text;
    }

    std::shared_ptr<HXMExternalAuthenticationRequest> request(
        const std::string& user = "ann@example.com") {
        // The response timeout set here takes effect through handlerFor(), which copies it to the
        // handler.
        auto made = HXMRequest::externalAuthenticationRequest();
        made->setUserName(user);
        made->setRealm(kProductionRealm);
        made->setAppID(3464);
        made->setAppIDKey("app-key");
        made->setServerResponseTimeout(10);
        return made;
    }

    std::shared_ptr<HXMInitialToken> tokenFor(
        const std::shared_ptr<HXMBaseAuthenticationRequest>& made, const std::string& password,
        bool oldFormat = false) {
        // Key version and format are set before the hash is created. The version comes from the
        // provision manager, not from a literal, so it is the one the client holds for the realm.
        auto token = std::make_shared<HXMExternalInitialToken>();
        token->initWithRequest(made);
        token->setJxKeyVersion(
            HXMProvisionManager::sharedInstance()->publicKeyVersionForRealm(kProductionRealm));
        token->setShouldUseOldEncryptionFormat(oldFormat);
        token->createEncryptionHashWithKeycode(password);
        return token;
    }

    std::shared_ptr<HXMHTTPExternalAuthenticationHandler> handlerFor(
        const std::shared_ptr<HXMInitialToken>& token,
        const std::shared_ptr<HXMBaseAuthenticationRequest>& made, const std::string& password) {
        auto handler = HXMHTTPHandler::handler<HXMHTTPExternalAuthenticationHandler>();
        handler->setAddress(
            HXMSettings::sharedInstance()->authenticateURLStringForRealm(kProductionRealm));
        // A request without a timeout gives the handler 0.
        handler->setTimeout(made->serverResponseTimeout().value_or(0));
        handler->setToken(token);
        handler->setRequest(made);
        handler->setPassword(password);
        return handler;
    }

    // Launches the handler and runs the main run loop until its completion.
    Outcome run(const std::shared_ptr<HXMHTTPHandler>& handler) {
        // The blocks share ownership of the outcome, so a completion that arrives after run() has
        // given up waiting still writes to a live object.
        auto outcome = std::make_shared<Outcome>();
        handler->setCompletionBlock([outcome](const auto& response, const auto& error) {
            outcome->response = response;
            outcome->error = error;
            ++outcome->completions;
        });
        handler->setFinalizeBlock([outcome](HXMHTTPHandler&) { ++outcome->finalizations; });
        handler->launchMethodInvocation();
        // A timeout records a failure but does not stop the test: the caller then gets an outcome
        // with 0 completions.
        EXPECT_TRUE(
            orvo::runMainUntil([&] { return outcome->completions > 0; }, std::chrono::seconds(20)));
        // Work still queued after the completion runs here, so a finalize block or a second
        // completion among it is counted before the copy is returned.
        orvo::runMainUntilIdle();
        return *outcome;
    }

    Outcome exchange(const std::string& password = "secret", bool oldFormat = false) {
        // The same request and password go into both the token and the handler, so a wrong
        // password is wrong in both.
        auto made = request();
        return run(handlerFor(tokenFor(made, password, oldFormat), made, password));
    }

    // Declaration order matters: the sandbox comes first and is destroyed last, and server_ needs
    // network_ for its authority.
    SsoSandbox sandbox_;
    orvo::testing::LocalNetwork network_;
    orvo::testing::FakeSsoServer server_{network_.authority(), {"sso.orq.tolvane.com"}};
    orvo::testing::FakeSsoServer::ServerKey key0_ =
        orvo::testing::FakeSsoServer::makeServerKey("Velmar Test Sign-On Key 0");
    std::shared_ptr<TestFactory> factory_;
};
