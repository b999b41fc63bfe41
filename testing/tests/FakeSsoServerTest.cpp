#include <gtest/gtest.h>

#include <string>

#include "platform/core/PropertyList.h"
#include "platform/security/Certificate.h"
#include "testing/servers/FakeSsoServer.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/servers/LocalSignOnKey.h"
#include "testing/servers/TestCertificateAuthority.h"

namespace orvo::testing {
namespace {

// The server's refusals, spoken to over its wire format with a plain client of the tests.
class FakeSsoServerTest : public ::testing::Test {
protected:
    FakeSsoServerTest() {
        server_.addKeyVersion("0", FakeSsoServer::makeServerKey("Test Key 0"));
        server_.addUser("ann@example.com", "secret", 7);
        network_.route({{"sso.test", server_.start()}});
    }

    Dictionary post(const std::string& path, const std::string& body) {
        net::UrlRequest request(*Url::parse("https://sso.test/hxmob/profileservice/" + path));
        request.httpMethod = "POST";
        request.headers = {{"Content-Type", "text/x-xml-plist"}};
        request.body = Data(body.begin(), body.end());
        const auto outcome = LocalNetwork::run(
            *net::Session::make(net::SessionConfiguration::defaultConfiguration()),
            std::move(request));
        const auto reply = PropertyList::parse(outcome.body);
        const Value* response = reply ? reply->find("Response") : nullptr;
        return response && response->dictionary() ? *response->dictionary() : Dictionary{};
    }

    static std::string document(const Dictionary& request) {
        const auto xml = PropertyList::write(
            Value(Dictionary{{"Header", Value(Dictionary{{"Version", Value("2")}})},
                             {"Request", Value(request)}}),
            PropertyList::Format::Xml);
        return std::string(xml->begin(), xml->end());
    }

    LocalNetwork network_;
    FakeSsoServer server_{network_.authority(), {"sso.test"}};
};

TEST_F(FakeSsoServerTest, RefusalsCarryTheirCodes) {
    struct Case {
        std::string path;
        std::string body;
        std::int64_t code;
    };
    const std::vector<Case> cases = {
        {"authenticate", "not a property list", -1000},
        {"authenticate",
         document({{"za", Value(Dictionary{{"t", Value("0")},
                                           {"enc", Value(Data{1, 2, 3})},
                                           {"ek", Value(Data{4, 5, 6})}})}}),
         -90002},
        {"authenticate", document({{"za", Value(Dictionary{{"t", Value("9")}})}}), -90002},
        {"validateserviceticket", document({{"st", Value("HXMTKNbm90IGEgdGlja2V0")}}), -90001},
        {"validateserviceticket", document({{"st", Value("no prefix")}}), -90001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = post(c.path, c.body);
        ASSERT_TRUE(reply.contains("ec"));
        EXPECT_EQ(reply.at("ec").asInteger(), c.code);
        EXPECT_TRUE(reply.contains("em"));
    }
    server_.failNextWithCode(2, {-21096, "clock", "the device's clock is off"});
    EXPECT_EQ(post("authenticate", document({})).at("ec").asInteger(), -21096);
    EXPECT_EQ(post("validateserviceticket", document({})).at("ed"),
              Value("the device's clock is off"));
    EXPECT_EQ(post("authenticate", "x").at("ec").asInteger(), -1000);
    EXPECT_EQ(server_.participantIdOf("ann@example.com"), 7);
}

TEST_F(FakeSsoServerTest, ThePlainEndPointAnswersOnLoopbackWithAndWithoutTheServicePrefix) {
    const auto port = server_.startPlain();
    ASSERT_NE(port, 0);
    for (const std::string path :
         {"/profileservice/authenticate", "/hxmob/profileservice/authenticate"}) {
        SCOPED_TRACE(path);
        httplib::Client client("127.0.0.1", port);
        const auto reply = client.Post(path, "x", "text/x-xml-plist");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        const auto parsed = PropertyList::parse(reply->body);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->find("Response")->find("ec")->asInteger(), -1000);
    }
}

// The key made at build time serves as a key version: its certificate carries the key's own public
// half, and a text that is no RSA private key gives no key.
TEST(FakeSsoServerKeyTest, AKeyGivenAsTextGetsACertificateOfItsOwn) {
    const auto built = FakeSsoServer::serverKeyWith(localSignOnKeyPem(), "Built Key 0");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->privateKeyPem.find("-----BEGIN PRIVATE KEY-----"), 0u);
    const auto certificates = Certificate::fromPem(built->certificatePem);
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(certificates.front().subjectSummary(), "Built Key 0");
    const auto again = FakeSsoServer::serverKeyWith(built->privateKeyPem, "Built Key 1");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->privateKeyPem, built->privateKeyPem);
    EXPECT_EQ(Certificate::fromPem(again->certificatePem).front().publicKey()->der(),
              certificates.front().publicKey()->der());
    const auto fresh = FakeSsoServer::makeServerKey("Fresh Key");
    EXPECT_NE(Certificate::fromPem(fresh.certificatePem).front().publicKey()->der(),
              certificates.front().publicKey()->der());

    const auto authority = TestCertificateAuthority::make();
    const auto ecKey = authority.issueServerCertificate({"sso.test"}).privateKeyPem;
    EXPECT_FALSE(FakeSsoServer::serverKeyWith(ecKey, "EC Key"));
    EXPECT_FALSE(FakeSsoServer::serverKeyWith("not a key", "No Key"));
}

}  // namespace
}  // namespace orvo::testing
