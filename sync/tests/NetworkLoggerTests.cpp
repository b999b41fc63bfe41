/*
 * Checks that the network logger hides credentials, first by formatting single bodies directly and
 * then by reading what a real request writes to stderr. The body cases cover parsed JSON, JSON
 * that is cut off, plain text, form pairs and header lines, with and without a transport error.
 * The end-to-end tests send a POST through the HTTP client to a local HTTPS server and compare the
 * whole captured log, whose only varying part is the time in its heading.
 */
#include "sync/MQVKNetworkLogger.h"

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "model/support/QVKSharedConstants.h"
#include "platform/defaults/UserDefaults.h"
#include "sync/QVKHTTPClient.h"
#include "sync/tests/SyncTestbed.h"
#include "testing/servers/HttpsServer.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

namespace {

using orvo::Data;
using orvo::Error;

Data bytes(const std::string& text) {
    return Data(text.begin(), text.end());
}

// A body with the pieces that must vanish from its formatted text and those that must survive. The
// second list keeps a formatter that masks everything from passing.
struct MaskCase {
    std::string name;
    std::string body;
    bool failed;                       // the request ended with a transport error
    std::vector<std::string> secrets;  // none of them may be left
    std::vector<std::string> kept;     // all of them must be left

    friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }
};

class NetworkLoggerMaskTest : public ::testing::TestWithParam<MaskCase> {
protected:
    DeviceSandbox sandbox_;
};

TEST_P(NetworkLoggerMaskTest, SecretsAreMaskedOnEveryPath) {
    // An error makes the formatter keep the body as text instead of pretty-printing it, so the
    // failed cases exercise masking without JSON parsing.
    const std::string logged = MQVKNetworkLogger::formattedData(
        bytes(GetParam().body),
        GetParam().failed ? std::optional(Error{"OrvoUrlErrorDomain", -1005, {}}) : std::nullopt);
    for (const auto& secret : GetParam().secrets) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in " << logged;
    }
    for (const auto& kept : GetParam().kept) {
        EXPECT_NE(logged.find(kept), std::string::npos) << kept << " not in " << logged;
    }
    // The mask itself must appear, so a secret that was merely dropped, or a body that came out
    // empty, fails as well.
    EXPECT_NE(logged.find(MQVKNetworkLogger::kMask), std::string::npos) << logged;
}

// The cases pin where a mask ends. In FormPairs the token's mask stops at the ampersand, so
// Form_Response_ID=7 stays; in CookieLines the cookie pair lang=en goes but the next header line
// stays. The two cut-off bodies cannot be parsed as JSON, and one ends inside the secret with no
// closing quote, yet the part that is there must still be masked.
INSTANTIATE_TEST_SUITE_P(
    Bodies, NetworkLoggerMaskTest,
    ::testing::Values(
        MaskCase{"LoginReply",
                 "{\"token\": \"dt-1-secret\", \"participant_id\": 9}",
                 false,
                 {"dt-1-secret"},
                 {"\"participant_id\": 9"}},
        MaskCase{"NestedUploadToken",
                 "[{\"reply\": {\"error_code\": 0, \"jxid\": 42, \"token\": \"ut-7-secret\"}}]",
                 false,
                 {"ut-7-secret"},
                 {"\"jxid\": 42"}},
        MaskCase{"TextHoldingATicket",
                 "{\"message\": \"bad ticket HXMTKN1abc+/= here\"}",
                 false,
                 {"HXMTKN1abc"},
                 {"bad ticket", "here"}},
        MaskCase{"CutOffJSON",
                 "{\"token\": \"dt-2-secret\", \"participant_id\": 9",
                 false,
                 {"dt-2-secret"},
                 {"participant_id"}},
        MaskCase{"CutOffInsideTheValue",
                 "{\"device_token\": \"dt-3-sec",
                 false,
                 {"dt-3-sec"},
                 {"device_token"}},
        MaskCase{"FailedRequestBody", "{\"token\": \"dt-4-secret\"}", true, {"dt-4-secret"}, {}},
        MaskCase{"FormPairs",
                 "device_token=dt-5-secret&Form_Response_ID=7&myhxinfo=HX%2B1",
                 false,
                 {"dt-5-secret", "HX%2B1"},
                 {"Form_Response_ID=7"}},
        MaskCase{"CookieLines",
                 "HTTP/1.1 401\r\nSet-Cookie: _fenlow_session=fs-1-secret; path=/\r\n"
                 "Cookie: lang=en\r\nX-Other: kept",
                 true,
                 {"fs-1-secret", "lang=en"},
                 {"X-Other: kept"}},
        MaskCase{"SessionMember",
                 "<p>\"_fenlow_session\": \"fs-2-secret\"</p>",
                 false,
                 {"fs-2-secret"},
                 {"<p>"}}),
    [](const auto& info) { return info.param.name; });

// The same kind of JSON is indented by two spaces without an error and left compact with one; a
// body that is not JSON passes through unchanged.
TEST(NetworkLoggerFormatTest, JSONIsPrettyPrintedAndOtherBodiesKeptAsText) {
    DeviceSandbox sandbox;
    EXPECT_EQ(MQVKNetworkLogger::formattedData(bytes("{\"a\":[1]}"), std::nullopt),
              "{\n  \"a\": [\n    1\n  ]\n}");
    EXPECT_EQ(MQVKNetworkLogger::formattedData(bytes("<html>x</html>"), std::nullopt),
              "<html>x</html>");
    EXPECT_EQ(MQVKNetworkLogger::formattedData(bytes("{\"a\":1}"), Error{"d", 1, {}}), "{\"a\":1}");
}

// The log as the HTTP client writes it, switched by the two defaults.
class NetworkLogTest : public ::testing::Test {
protected:
    // The reply holds a token of its own, so the logged body needs masking as well as the URL. The
    // server's port is known only once it has started, hence the route to api.test is made from
    // the result of start().
    NetworkLogTest() {
        server_.route("POST", "/login", [](const auto&, auto& response) {
            response.set_content("{\"token\": \"dt-9-secret\", \"participant_id\": 3}",
                                 "application/json");
        });
        network_.route({{"api.test", server_.start()}});
    }

    // Runs one login request under the given switches and returns all that reached stderr
    // meanwhile. Both defaults are set before the capture begins, so the request sees them and the
    // captured text starts with its output.
    std::string logOfLogin(bool spam, bool data) {
        auto defaults = orvo::UserDefaults::standard();
        EXPECT_THAT(defaults->set(kQVKNetworkLoggerSpamKey, spam), orvo::testing::IsOk());
        EXPECT_THAT(defaults->set(kQVKNetworkLoggerDataKey, data), orvo::testing::IsOk());
        ::testing::internal::CaptureStderr();
        // The callbacks hold copies of this result, which share one state with it; otherwise the
        // wait below would never see the value.
        synctest::Result<bool> done;
        client_->postToURL(
            *orvo::Url::parse("https://api.test/login?ticket=HXMTKN77&token=ut-3"), std::nullopt, 0,
            [done](const Data&) { done.set(true); }, [done](const Error&) { done.set(false); });
        // Waiting comes before the capture is read, as the request finishes asynchronously. A
        // failed expectation does not return early, so the capture is always closed.
        EXPECT_EQ(done.wait(), std::optional(true));
        return ::testing::internal::GetCapturedStderr();
    }

    DeviceSandbox sandbox_;
    synctest::AppBundle bundle_;
    orvo::testing::LocalNetwork network_;
    // Declared after network_, whose authority it needs to be built; members are constructed in
    // this order and destroyed in reverse, so the client goes first.
    orvo::testing::HttpsServer server_{network_.authority(), {"api.test"}};
    std::shared_ptr<QVKHTTPClient> client_ =
        QVKHTTPClient::initWithClientType(QVKHTTPClientTypeForeground);
};

// The data switch alone has no effect: with spam off even the heading is missing.
TEST_F(NetworkLogTest, WritesNothingWithoutSpam) {
    EXPECT_EQ(logOfLogin(false, true), "");
}

// The local time of day now, as the log writes it.
std::string timeOfDayNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The heading of a logged request: its local time of day, the method and the masked URL.
std::string headingAt(const std::string& time) {
    // Both query values of the request, HXMTKN77 and ut-3, are expected as masks, while the
    // parameter names stay readable.
    return "\n(" + time + ") POST: https://api.test/login?ticket=<masked>&token=<masked> \n";
}

// The time of day that opens a log, or "" when it opens with none.
std::string loggedTime(const std::string& log) {
    // The pattern is tied to the start of the log, including the line break before the bracket, so
    // a time further down is not taken for the heading's.
    std::smatch time;
    return std::regex_search(log, time, std::regex("^\n\\((\\d\\d:\\d\\d:\\d\\d)\\) "))
               ? time[1].str()
               : "";
}

TEST_F(NetworkLogTest, WritesTheHeadingAndThePrettyMaskedBody) {
    const std::string before = timeOfDayNow();
    const std::string bare = logOfLogin(true, false);
    const std::string after = timeOfDayNow();
    const std::string time = loggedTime(bare);
    ASSERT_FALSE(time.empty()) << bare;
    // Times of fixed width with leading zeros compare correctly as strings. From 23:59:59 to
    // 00:00:00 the order flips, and the range check is skipped.
    if (before <= after) {  // not across midnight
        EXPECT_TRUE(before <= time && time <= after)
            << time << " is the time of the request, between " << before << " and " << after;
    }
    // With the data switch off only the heading and one more line break are written, with no trace
    // of the body.
    EXPECT_EQ(bare, headingAt(time) + "\n");
    // Each request carries its own time: the second one may fall in the next second.
    const std::string pretty = logOfLogin(true, true);
    // The reply sends token first, but the pretty form lists participant_id first. If the log had
    // no time, loggedTime would give "" and the expected heading would hold empty brackets, so the
    // comparison would fail.
    EXPECT_EQ(pretty, headingAt(loggedTime(pretty)) +
                          "{\n  \"participant_id\": 3,\n  \"token\": \"<masked>\"\n}\n\n");
}

}  // namespace
