/*
 * Tests the sign-on tokens from key derivation up to a portal login. The password, creation date
 * and nonce give a key, and that key opens the server's reply and yields a session token. The
 * session token then goes into a service ticket that the server can validate. The early tests use
 * fixed inputs and replies sealed here, while the later ones run a full exchange against the
 * fixture's local server. A reply can be opened only with the date and nonce of the token that
 * asked for it, so the tests carry both over from the request token.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "platform/core/PropertyList.h"
#include "platform/security/tests/RsaTestCertificate.h"
#include "sso/core/HXFCrypt.h"
#include "sso/core/HXFDigest.h"
#include "sso/core/HXFEncoding.h"
#include "sso/core/HXMServiceTicket.h"
#include "sso/tests/HexBytes.h"
#include "sso/tests/SsoServerFixture.h"
#include "testing/servers/FakePortal.h"

namespace {

constexpr const char* kNonce = "0123456789abcdef0123456789abcdef";
// The fraction is 123.9 ms, so rounding would give 124 and a different key; this tells cutting off
// from rounding.
const orvo::Date kCreated(1700000000.1239);  // 1700000000123 whole milliseconds

class TokenTest : public SsoServerFixture {
protected:
    // Sets just the two token fields that the key depends on; the password comes in with the call.
    static std::shared_ptr<HXMSSOToken> bare() {
        auto token = std::make_shared<HXMSSOToken>();
        token->setCreationDate(kCreated);
        token->setNonce(kNonce);
        return token;
    }

    // Builds a reply body the way the token code expects to open it: an XML property list
    // encrypted with AES-128 in ECB mode with PKCS7 padding. The key must be 16 bytes, as
    // encryptionKeyWithKeyCode gives it. Both results are dereferenced unchecked, so the fields
    // must be ones a property list can hold.
    static orvo::Data seal(const orvo::Dictionary& fields, const orvo::Data& key) {
        const auto xml =
            orvo::PropertyList::write(orvo::Value(fields), orvo::PropertyList::Format::Xml);
        return *HXFAES128_ECB_Encrypt(*xml, key, kHXFCryptOptionPKCS7Padding);
    }
};

TEST_F(TokenTest, TheTicketGrantingKeyIsTheKnownAnswerForBothFormats) {
    // SHA-1 over sha256hex("secret") + "device-123" + "1700000000123" + nonce + "2.0", and the
    // MD5 hex with "1.0" for the old format; the fraction of a millisecond is cut off.
    EXPECT_EQ(bare()->encryptionKeyWithKeyCode("secret", false),
              hexBytes("a85a2ef07a4804aeb9b98a49375e3ff6"));
    EXPECT_EQ(bare()->encryptionKeyWithKeyCode("secret", true),
              hexBytes("6bbe4af9fa1f3b2748a01e324c9dd0ed"));
    // The nonce is part of the hashed text, so without one there is no key rather than a key over
    // less input.
    auto noNonce = bare();
    noNonce->setNonce(std::nullopt);
    EXPECT_EQ(noNonce->encryptionKeyWithKeyCode("secret", false), std::nullopt);
}

TEST_F(TokenTest, AReplyTokenNeedsItsFieldsAndADictionaryWithoutExpiryEndsIn1970) {
    // The same date, nonce, password and format go into tokenWithCreationDate below; a change to
    // one of them here would make the replies unreadable and hide the field checks.
    const auto key = *bare()->encryptionKeyWithKeyCode("secret", false);
    const auto noExpiry = seal({{"b", orvo::Value("ann@example.com")},
                                {"c", orvo::Value(kProductionRealm)},
                                {"q", orvo::Value("session-1")}},
                               key);
    const auto token =
        HXMSSOToken::tokenWithCreationDate(kCreated, kNonce, noExpiry, "secret", false);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->expirationDate(), orvo::Date(0));
    EXPECT_EQ(token->sessionToken(), "session-1");
    // The @ of the user name turns into %, which leaves a single @ to divide the name from the
    // realm.
    EXPECT_EQ(token->principal()->principalString(), "ann%example.com@ORQ.TOLVANE.COM");

    struct Case {
        orvo::Dictionary fields;
        std::string message;
    };
    // Each case leaves out one required field and keeps the other two, so the logged message can
    // be traced to that one field.
    const std::vector<Case> cases = {
        {{{"b", orvo::Value("a")}, {"c", orvo::Value("R")}}, "Session token is missing"},
        {{{"c", orvo::Value("R")}, {"q", orvo::Value("s")}}, "User name is missing"},
        {{{"b", orvo::Value("a")}, {"q", orvo::Value("s")}}, "Realm is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        (void)sandbox_.messages();
        EXPECT_EQ(HXMSSOToken::tokenWithCreationDate(kCreated, kNonce, seal(c.fields, key),
                                                     "secret", false),
                  nullptr);
        // The comparison is with the whole list, so one message and no other may be logged. The
        // discarded messages() call above takes out what earlier steps left behind.
        EXPECT_EQ(sandbox_.messages(), std::vector<std::string>{c.message});
    }
    // Sealed for another nonce: no token.
    EXPECT_EQ(
        HXMSSOToken::tokenWithCreationDate(kCreated, "another-nonce", noExpiry, "secret", false),
        nullptr);
}

TEST_F(TokenTest, TheServerOpensTheInitialTokenWithItsPrivateKey) {
    const auto outcome = exchange();
    // The exchange must succeed first, and the error text is printed if it does not; the checks
    // below would otherwise have no token to look at.
    ASSERT_TRUE(outcome.response) << (outcome.error ? outcome.error->description() : "");
    const auto opened = server_.openedTokens();
    // Guards the index on the next line: one exchange must leave one opened token.
    ASSERT_EQ(opened.size(), 1u);
    const auto& fields = opened[0];
    EXPECT_EQ(fields.at("a"), orvo::Value("2.0"));
    EXPECT_EQ(fields.at("b"), orvo::Value("ann@example.com"));
    EXPECT_EQ(fields.at("c"), orvo::Value(kProductionRealm));
    // Only the distance between the two values is fixed by the test, since the values themselves
    // are not known beforehand.
    EXPECT_EQ(*fields.at("e").unsignedValue() - *fields.at("d").unsignedValue(), 300000u);
    EXPECT_EQ(fields.at("h"), orvo::Value("device-123"));
    EXPECT_EQ(fields.at("i"), orvo::Value("false"));
    EXPECT_EQ(fields.at("l"), orvo::Value("2.5.1"));
    EXPECT_EQ(fields.at("m"), orvo::Value(3464));
    EXPECT_EQ(fields.at("n"), orvo::Value("app-key"));
    EXPECT_EQ(fields.at("s"), orvo::Value(0));
    EXPECT_EQ(fields.at("t"), orvo::Value("0"));
    // The field carries the password's hash and not the password, so the expected value is
    // computed with the same function.
    EXPECT_EQ(fields.at("sh"), orvo::Value(*HXMPasswordHash("secret", false)));
    EXPECT_FALSE(fields.contains("r"));
    // The value is not known beforehand, so only its length is checked; kNonce has the same 32
    // characters.
    EXPECT_EQ(fields.at("o").text()->size(), 32u);
    EXPECT_EQ(outcome.finalizations, 1);
}

TEST_F(TokenTest, BothPasswordFormatsSignInAndTheReplyGivesTheSessionToken) {
    // The format flag goes both into the request token and into opening the reply. The two must
    // agree, because the format changes the derived key.
    for (const bool oldFormat : {false, true}) {
        SCOPED_TRACE(oldFormat ? "old format" : "current format");
        auto made = request();
        auto token = tokenFor(made, "secret", oldFormat);
        const auto outcome = run(handlerFor(token, made, "secret"));
        ASSERT_TRUE(outcome.response) << (outcome.error ? outcome.error->description() : "");
        const auto& reply = *outcome.response;
        // These bytes are still encrypted. The hash in the reply is taken over them as sent, so it
        // can be checked before anything is opened.
        const orvo::Data& pt = *reply.at("pt").data();
        std::string ph = *HXFSHA256AsString(pt);
        // The reply's hash is in lowercase, so the helper's text is lowered to match whatever case
        // it uses.
        std::transform(ph.begin(), ph.end(), ph.begin(), ::tolower);
        EXPECT_EQ(reply.at("ph"), orvo::Value(ph));
        // The key is derived again from the sent token's own date and nonce; a new token's values
        // would not open this reply.
        const auto sso = HXMSSOToken::tokenWithCreationDate(*token->creationDate(), token->nonce(),
                                                            pt, "secret", oldFormat);
        ASSERT_TRUE(sso);
        // The name and realm inside the opened reply must be the ones that asked for it.
        EXPECT_TRUE(sso->principal()->isEqual(token->principal().get()));
        EXPECT_TRUE(sso->sessionToken());
    }
}

TEST_F(TokenTest, TheServiceTicketIsOneLineOfXmlTheServerValidates) {
    auto made = request();
    auto token = tokenFor(made, "secret");
    const auto outcome = run(handlerFor(token, made, "secret"));
    ASSERT_TRUE(outcome.response);
    const auto sso =
        HXMSSOToken::tokenWithCreationDate(*token->creationDate(), token->nonce(),
                                           *outcome.response->at("pt").data(), "secret", false);
    ASSERT_TRUE(sso);
    // The ticket gets its inner token from the function passed here, so the caller picks the
    // concrete type.
    auto ticket = HXMServiceTicket::serviceTicketWithRequest(
        made, *sso, [] { return std::make_shared<HXMExternalInitialToken>(); });
    EXPECT_EQ(ticket->tokenString(), std::nullopt);  // no public key yet
    // The key version and the public key have to be set before the text is asked for; the call
    // above shows that without the key there is none.
    ticket->initialToken()->setJxKeyVersion("0");
    ticket->setPublicKey(
        HXMProvisionManager::sharedInstance()->publicKeyForRealm(kProductionRealm));
    const auto text = ticket->tokenString();
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->starts_with("HXMTKN"));
    // Each call builds a new ticket, so the text is kept in a variable and the checks below use
    // that one value.
    EXPECT_NE(ticket->tokenString(), text);

    // Skips the six characters of HXMTKN; the rest is Base64 of a zlib stream.
    const auto compressed = *HXFDecodeBase64(text->substr(6));
    orvo::Data inflated(65536);
    // On entry this is the room in the buffer, and uncompress replaces it with the real size. A
    // text over 65536 bytes would give Z_BUF_ERROR and fail the test.
    uLongf length = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &length, compressed.data(), compressed.size()), Z_OK);
    const std::string xml(inflated.begin(), inflated.begin() + static_cast<long>(length));
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    EXPECT_EQ(xml.find('\t'), std::string::npos);
    const auto envelope = orvo::PropertyList::parse(xml);
    ASSERT_TRUE(envelope && envelope->dictionary());
    // The keys are gathered in the dictionary's own order and compared as an array, so both the
    // set of keys and their order must match.
    orvo::Array keys;
    for (const auto& [key, value] : *envelope->dictionary()) {
        keys.push_back(orvo::Value(key));
    }
    EXPECT_EQ(keys, (orvo::Array{orvo::Value("ek"), orvo::Value("enc"), orvo::Value("ex"),
                                 orvo::Value("t")}));
    EXPECT_EQ(*envelope->find("ex"), orvo::Value("external"));
    EXPECT_EQ(server_.validateServiceTicket(*text), "ann@example.com");
    // Cutting at 10 drops the prefix and four Base64 characters, which are three bytes. The rest
    // still decodes as Base64, but the zlib header is gone, so the server must refuse it.
    EXPECT_EQ(server_.validateServiceTicket("HXMTKN" + text->substr(10)), std::nullopt);
    // The exchange opened a token earlier, so the ticket's token is the last in the list.
    const auto fields = server_.openedTokens().back();
    EXPECT_FALSE(fields.contains("o"));
    EXPECT_EQ(fields.at("q"), orvo::Value(*sso->sessionToken()));
}

TEST_F(TokenTest, SecretsNeverReachTheLog) {
    // Raised before the exchange, so that the more detailed records are written and searched too.
    HXFLogSettingsSetLevel(5);
    auto made = request();
    auto token = tokenFor(made, "secret");
    const auto outcome = run(handlerFor(token, made, "secret"));
    ASSERT_TRUE(outcome.response);
    const orvo::Data& pt = *outcome.response->at("pt").data();
    const auto sso = HXMSSOToken::tokenWithCreationDate(*token->creationDate(), token->nonce(), pt,
                                                        "secret", false);
    ASSERT_TRUE(sso);
    // A failing decryption, too, at every level.
    (void)HXMSSOToken::tokenWithCreationDate(*token->creationDate(), token->nonce(), pt, "wrong",
                                             false);
    // Binary values are looked for in hex and in Base64, the text forms in which they could turn
    // up in a message.
    const std::vector<std::string> secrets = {
        "secret",
        *HXMPasswordHash("secret", false),
        *sso->sessionToken(),
        *HXFEncodeBase16(pt),
        *HXFEncodeBase64(pt),
        *HXFEncodeBase16(*sso->encryptionKeyWithKeyCode("secret", false))};
    const auto records = sandbox_.records();
    // With no records the loops below would check nothing and still pass.
    EXPECT_FALSE(records.empty());
    for (const auto& record : records) {
        for (const auto& secret : secrets) {
            EXPECT_EQ(record.message.find(secret), std::string::npos) << record.message;
        }
    }
}

}  // namespace

namespace {

TEST_F(TokenTest, TheLocalPortalLogsInOnlyWithATicketTheSignOnServerIssued) {
    orvo::testing::FakePortal portal(network_.authority(), {"portal.test"});
    portal.addParticipant({7, "ann@example.com", 42, {}});
    // The portal does not judge a ticket itself but hands it to the sign-on server, so a login
    // works only if both agree on the same ticket.
    portal.setTicketValidator(
        [this](const std::string& ticket) { return server_.validateServiceTicket(ticket); });
    // Maps both host names to local ports. start() runs here, after the participant and the
    // validator are set, so the portal has them before its first request.
    network_.route({{"sso.orq.tolvane.com", server_.port()}, {"portal.test", portal.start()}});

    auto made = request();
    auto token = tokenFor(made, "secret");
    const auto outcome = run(handlerFor(token, made, "secret"));
    ASSERT_TRUE(outcome.response);
    const auto sso =
        HXMSSOToken::tokenWithCreationDate(*token->creationDate(), token->nonce(),
                                           *outcome.response->at("pt").data(), "secret", false);
    ASSERT_TRUE(sso);
    auto ticket = HXMServiceTicket::serviceTicketWithRequest(
        made, *sso, [] { return std::make_shared<HXMExternalInitialToken>(); });
    ticket->initialToken()->setJxKeyVersion("0");
    ticket->setPublicKey(
        HXMProvisionManager::sharedInstance()->publicKeyForRealm(kProductionRealm));

    auto configuration = orvo::net::SessionConfiguration::defaultConfiguration();
    configuration.additionalHeaders = {{"X-ZQ-API", "1"}, {"User-Agent", "Velmar/2.3 (Orvo)"}};
    // Makes a new session for each attempt. The ticket is percent-encoded because Base64 can
    // contain +, / and =, which are not unreserved characters. Without a response it returns 0,
    // which matches none of the expected codes.
    const auto logIn = [&](const std::string& cookieValue) {
        orvo::net::UrlRequest login(*orvo::Url::parse("https://portal.test/zq/login/with_jx"));
        login.httpMethod = "POST";
        login.headers = {{"Cookie", "myhxinfo=" + orvo::percentEncode(
                                                      cookieValue, orvo::urlUnreservedAllowed())}};
        auto session = orvo::net::Session::make(configuration);
        const auto reply = orvo::testing::LocalNetwork::run(*session, std::move(login));
        return reply.response ? reply.response->statusCode : 0;
    };
    EXPECT_EQ(logIn(*ticket->tokenString()), 200);
    // The prefix is right and 40 characters are valid Base64, but they decode to 30 zero bytes,
    // which are no zlib stream.
    EXPECT_EQ(logIn("HXMTKN" + std::string(40, 'A')), 401);
    // This one fails earlier still, as it lacks the prefix.
    EXPECT_EQ(logIn("made-up"), 401);
}

}  // namespace
