#include "testing/servers/FakeUploadService.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/net/Session.h"
#include "testing/servers/LocalNetwork.h"

namespace orvo::testing {
namespace {

class FakeUploadServiceTest : public ::testing::Test {
protected:
    FakeUploadServiceTest() { network_.route({{"upload.test", service_.start()}}); }

    Outcome upload(net::HttpHeaders headers, const std::string& query = "?version=1") {
        net::UrlRequest request(*Url::parse("https://upload.test/Mordale/submit" + query));
        request.httpMethod = "POST";
        request.headers = std::move(headers);
        request.body = Data{0x1f, 0x8b, 0x08, 0x00};
        return LocalNetwork::run(
            *net::Session::make(net::SessionConfiguration::defaultConfiguration()), request);
    }

    static net::HttpHeaders complete() {
        return {{"Auth_Token", "ut-1"},
                {"JX_Person_ID", "42"},
                {"Form_Response_ID", "1000"},
                {"Content-Type", "application/gzip"}};
    }

    LocalNetwork network_;
    FakeUploadService service_{network_.authority(), {"upload.test"}, network_.folder() / "store"};
};

TEST_F(FakeUploadServiceTest, StoresTheArchiveWithItsThreeFields) {
    const Outcome outcome = upload(complete());
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);

    const auto uploads = service_.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].authToken, "ut-1");
    EXPECT_EQ(uploads[0].personId, "42");
    EXPECT_EQ(uploads[0].formResponseId, "1000");
    EXPECT_EQ(uploads[0].size, 4);
    std::ifstream stored(uploads[0].file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}),
              std::string("\x1f\x8b\x08\x00", 4));
}

struct RefusedCase {
    std::string name;
    std::string removedField;
    std::string contentType;
    std::string query;
};

class FakeUploadServiceRefusalTest : public FakeUploadServiceTest,
                                     public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FakeUploadServiceRefusalTest, RefusesIncompleteUploadsAndKeepsNothing) {
    auto headers = complete();
    headers.erase(GetParam().removedField);
    headers["Content-Type"] = GetParam().contentType;
    const Outcome outcome = upload(headers, GetParam().query);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 400);
    EXPECT_TRUE(service_.uploads().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FakeUploadServiceRefusalTest,
    ::testing::Values(RefusedCase{"NoToken", "Auth_Token", "application/gzip", "?version=1"},
                      RefusedCase{"NoPerson", "JX_Person_ID", "application/gzip", "?version=1"},
                      RefusedCase{"NoResponse", "Form_Response_ID", "application/gzip",
                                  "?version=1"},
                      RefusedCase{"NotGzip", "", "application/octet-stream", "?version=1"},
                      RefusedCase{"OtherVersion", "", "application/gzip", "?version=2"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvo::testing
