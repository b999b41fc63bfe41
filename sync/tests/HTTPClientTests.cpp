/*
 * Requests go from a foreground client to a local HTTPS server, and the tests check which of the
 * two blocks runs and what it receives. The fixture's helpers start one request, let its blocks
 * fill a shared result and wait for that result, so asynchronous calls read like plain function
 * calls. The status and body suites run tables of cases through these helpers. The portal error
 * suite also records session notifications in one event log with the blocks, which makes their
 * order testable. A server fault has to be set before the request it is meant for.
 */
#include "sync/QVKHTTPClient.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "model/support/QVKSharedConstants.h"
#include "platform/core/Json.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/notify/NotificationCenter.h"
#include "sync/QVKNetworkActivityIndicator.h"
#include "sync/QVKPortalError.h"
#include "sync/tests/SyncTestbed.h"
#include "testing/servers/HttpsServer.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/DeviceSandbox.h"

namespace {

using orvo::Data;
using orvo::Dictionary;
using orvo::Error;
using orvo::Value;
using orvo::testing::ServerFault;

// Filled by whichever block ran: data or json on success, error on failure. When wait() yields
// nothing the helpers return it with no member set, so a missing answer shows up as a failed
// assertion on the expected member.
struct Reply {
    std::optional<Data> data;
    std::optional<Value> json;
    std::optional<Error> error;
};

std::string text(const Data& data) {
    return std::string(data.begin(), data.end());
}

// ASSERT macros return without a value and can't be used in a function that returns a Value, so a
// missing body is recorded as a non-fatal failure here. Parsing then goes on with empty text, and
// the default Value stands in if that fails.
Value echoedRequest(const Reply& reply) {
    EXPECT_TRUE(reply.data) << (reply.error ? reply.error->description() : "no reply");
    return orvo::Json::parse(reply.data ? text(*reply.data) : "").valueOr(Value());
}

// A foreground client against a local HTTPS server "api.test": "/status/<n>" answers n with a
// small JSON body, "/empty" 200 without a body, "/echo" (any method) describes the request it got,
// "/errors" answers as the faults set for it say.
class HTTPClientTest : public ::testing::Test {
protected:
    HTTPClientTest() {
        server_.route("GET", "/status/(\\d+)", [](const auto& request, auto& response) {
            // Group 1 holds the digits of the path, so "/status/404" answers 404. Group 0 would be
            // the whole path, which stoi can't read.
            response.status = std::stoi(request.matches[1].str());
            response.set_content("{\"status\": \"given\"}", "application/json");
        });
        server_.route("GET", "/empty", [](const auto&, auto& response) { response.status = 200; });
        for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
            server_.route(method, "/echo", [](const httplib::Request& request, auto& response) {
                Dictionary echo{{"method", request.method},
                                {"body", request.body},
                                {"api", request.get_header_value("X-ZQ-API")},
                                {"agent", request.get_header_value("User-Agent")}};
                // The entry is added just when the header was sent, so a test can tell a request
                // without "Content-Type" from one with an empty value by looking for a null result
                // of find().
                if (request.has_header("Content-Type")) {
                    echo.emplace("contentType", request.get_header_value("Content-Type"));
                }
                response.set_content(orvo::Json::write(echo), "application/json");
            });
        }
        // Names are mapped here so that URLs can use plain host names without a port. Nothing
        // listens behind "closed.test", which gives the transport test its refused connection.
        network_.route({{"api.test", server_.start()},
                        {"closed.test", orvo::testing::LocalNetwork::closedPort()}});
    }

    static orvo::Url url(const std::string& path, const std::string& host = "api.test") {
        return *orvo::Url::parse("https://" + host + path);
    }

    // The block captures its own copy of the result while the caller waits on the original, so
    // copies of a Result have to share one state.
    static QVKDataSuccessBlock dataInto(const synctest::Result<Reply>& result) {
        return [result](const Data& data) { result.set(Reply{data, {}, {}}); };
    }
    static QVKErrorBlock errorInto(const synctest::Result<Reply>& result) {
        return [result](const Error& error) { result.set(Reply{{}, {}, error}); };
    }

    // Exactly one of the two blocks is expected to run, possibly on another thread. wait() holds
    // the test until then, and an empty Reply replaces a result that didn't come.
    Reply data(orvo::net::UrlRequest request) {
        synctest::Result<Reply> result;
        client_->dataForURLRequest(std::move(request), dataInto(result), errorInto(result));
        return result.wait().value_or(Reply{});
    }
    Reply json(const orvo::Url& target) {
        synctest::Result<Reply> result;
        client_->jsonForURL(
            target,
            [result](const Value& json) {
                // Stored as json and not as data, so a test sees that the parsed value arrived
                // through the JSON call.
                result.set(Reply{{}, json, {}});
            },
            errorInto(result));
        return result.wait().value_or(Reply{});
    }
    // The target is fixed to "/echo", so the data that comes back describes the request as the
    // server saw it and can be passed straight to echoedRequest().
    Reply perform(const std::string& method, std::optional<Value> parameters,
                  QVKParameterEncoding encoding) {
        synctest::Result<Reply> result;
        client_->performHTTPMethod(method, url("/echo"), std::move(parameters), encoding,
                                   dataInto(result), errorInto(result));
        return result.wait().value_or(Reply{});
    }

    // Runs the main queue until every request has ended its activity.
    static void waitUntilIdle() {
        // Needed where a test has no block to wait for, or wants proof that a failed request also
        // ended its activity. A request that left the indicator on would make this check fail.
        EXPECT_TRUE(orvo::runMainUntil([] { return !QVKNetworkActivityIndicator::isActive(); }));
    }

    // Members are built in this order and destroyed in reverse. The server takes its authority
    // from network_, so network_ must come first, and the client comes last so that it is gone
    // before the server and the sandbox.
    DeviceSandbox sandbox_;
    synctest::AppBundle bundle_;
    orvo::testing::LocalNetwork network_;
    orvo::testing::HttpsServer server_{network_.authority(), {"api.test"}};
    std::shared_ptr<QVKHTTPClient> client_ =
        QVKHTTPClient::initWithClientType(QVKHTTPClientTypeForeground);
};

struct StatusCase {
    int status;
    bool success;

    // GoogleTest finds this by argument-dependent lookup and prints the status in failure messages
    // in place of the raw bytes of the struct.
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.status; }
};

class HTTPStatusTest : public HTTPClientTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HTTPStatusTest, SucceedsExactlyForStatusesWhoseTextBeginsWithTwo) {
    const int status = GetParam().status;
    const Reply reply = data(orvo::net::UrlRequest(url("/status/" + std::to_string(status))));
    ASSERT_EQ(reply.data.has_value(), GetParam().success);
    if (GetParam().success) {
        // The route sets the same JSON body for every status, but HTTP allows no content with 204,
        // so that success arrives as empty data.
        EXPECT_EQ(text(*reply.data), status == 204 ? "" : "{\"status\": \"given\"}");
        return;
    }
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->domain, QVKHTTPErrorDomain);
    EXPECT_EQ(reply.error->code, status);
    const auto& info = reply.error->userInfo;
    EXPECT_EQ(info.at(QVKHTTPErrorResponseKey).find("status")->asInteger(), status);
    // Only the presence of the data is checked, because a 304 carries no body and its entry may be
    // empty.
    ASSERT_TRUE(info.at(QVKHTTPErrorDataKey).data());
    EXPECT_EQ(info.count(QVKFenlowErrorsKey), 0u) << "the body has no \"errors\" array";
}

// 200 and 299 are the ends of the success range, and 304 shows that a redirect-class status is a
// failure too. The last argument names the cases by status, which keeps the names unique as
// GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Statuses, HTTPStatusTest,
                         ::testing::Values(StatusCase{200, true}, StatusCase{201, true},
                                           StatusCase{204, true}, StatusCase{299, true},
                                           StatusCase{304, false}, StatusCase{401, false},
                                           StatusCase{404, false}, StatusCase{500, false}),
                         [](const auto& info) { return std::to_string(info.param.status); });

TEST_F(HTTPClientTest, AnEmptySuccessIsEmptyDataButAJSONReaderError) {
    const Reply raw = data(orvo::net::UrlRequest(url("/empty")));
    ASSERT_TRUE(raw.data);
    EXPECT_TRUE(raw.data->empty());

    // The same empty reply now fails in the parser. The JSON domain tells this apart from a bad
    // status, which would carry QVKHTTPErrorDomain.
    const Reply parsed = json(url("/empty"));
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->domain, orvo::kJsonErrorDomain);

    const Reply object = json(url("/status/200"));
    ASSERT_TRUE(object.json);
    EXPECT_EQ(*object.json, Value(Dictionary{{"status", "given"}}));
}

TEST_F(HTTPClientTest, EveryRequestCarriesTheAppHeaders) {
    const Value echo = echoedRequest(data(orvo::net::UrlRequest(url("/echo"))));
    EXPECT_EQ(*echo.find("api"), Value("1"));
    // The expected text is built from the same constants the machine reports, so the test doesn't
    // depend on one system version. With version 1 and build 2 it would read "Velmar/1.0 (Orvo 1
    // (Build 2))".
    EXPECT_EQ(*echo.find("agent"),
              Value(orvo::formatString("Velmar/1.0 (Orvo %@ (Build %@))",
                                       QVKSharedConstants::productVersion().value_or(""),
                                       QVKSharedConstants::swVers().value_or(""))));
}

TEST_F(HTTPClientTest, TransportFailuresArriveAsURLLoadingErrors) {
    const Reply reply = data(orvo::net::UrlRequest(url("/echo", "closed.test")));
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->domain, orvo::net::kUrlErrorDomain);
    EXPECT_EQ(reply.error->code, orvo::net::kUrlErrorCannotConnectToHost);

    // The connection is now accepted and then cut, in contrast to the refused one above, so a
    // different code is expected. The count of 1 limits the fault to the next request.
    server_.failNext("/echo", 1, ServerFault::dropped());
    const Reply dropped = data(orvo::net::UrlRequest(url("/echo")));
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->code, orvo::net::kUrlErrorNetworkConnectionLost);
    waitUntilIdle();
}

// Body encodings.

struct BodyCase {
    std::string name;
    std::string method;
    // No value means the call had no parameters at all, which differs from an empty list: the
    // latter still sends a "Content-Type".
    std::optional<Value> parameters;
    QVKParameterEncoding encoding;
    std::optional<std::string> body;  // none: sent without a body and without "Content-Type"
    std::string contentType;

    friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class HTTPBodyTest : public HTTPClientTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HTTPBodyTest, SendsTheEncodedBodyWithItsContentType) {
    const Value echo =
        echoedRequest(perform(GetParam().method, GetParam().parameters, GetParam().encoding));
    EXPECT_EQ(*echo.find("method"), Value(GetParam().method));
    // The echo reports "" both for no body and for an empty one. The check of the content type
    // below separates them: "FormOfAnEmptyList" has an empty body with the form type,
    // "AbsentParameters" has neither.
    EXPECT_EQ(*echo.find("body"), Value(GetParam().body.value_or("")));
    if (GetParam().body) {
        EXPECT_EQ(*echo.find("contentType"), Value(GetParam().contentType));
    } else {
        EXPECT_EQ(echo.find("contentType"), nullptr);
    }
}

// The inner keys "Z" and "y" reveal the sort order. Forms ignore case and put y before Z, while
// JSON compares the characters and puts "Z" first, since its code is lower than that of "y".
const Value kNested =
    Dictionary{{"b", "x y"}, {"a", Dictionary{{"Z", 1}, {"y", orvo::Array{1, 2}}}}};
constexpr const char* kForm = "application/x-www-form-urlencoded; charset=utf-8";
constexpr const char* kJSON = "application/json; charset=utf-8";

// In the escaping row a space becomes %20, "&" %26, "/" %2F and the two UTF-8 bytes of the
// accented letter %C3%A9. The brackets around a nested key stay as they are while the key inside
// is escaped, and true is written as 1. List items repeat the key with empty brackets. The
// encoding 7 matches neither constant used in the other rows, so the parameters are dropped and
// the request goes out without a body.
INSTANTIATE_TEST_SUITE_P(
    Encodings, HTTPBodyTest,
    ::testing::Values(BodyCase{"FormNestedAndCaseInsensitivelySorted", "PUT", kNested,
                               QVKParameterEncodingForm, "a[y][]=1&a[y][]=2&a[Z]=1&b=x%20y", kForm},
                      BodyCase{
                          "FormEscapesKeysAndValues", "PUT",
                          Dictionary{{"a b", "a b&c/\xC3\xA9"}, {"k", Dictionary{{"c&d", true}}}},
                          QVKParameterEncodingForm, "a%20b=a%20b%26c%2F%C3%A9&k[c%26d]=1", kForm},
                      BodyCase{"FormOfAnEmptyList", "PUT", Dictionary{{"k", orvo::Array{}}},
                               QVKParameterEncodingForm, "", kForm},
                      BodyCase{"JSONSortedAndCompact", "PUT", kNested, QVKParameterEncodingJSON,
                               "{\"a\":{\"Z\":1,\"y\":[1,2]},\"b\":\"x y\"}", kJSON},
                      BodyCase{"JSONArray", "POST", orvo::Array{Dictionary{{"id", 7}}},
                               QVKParameterEncodingJSON, "[{\"id\":7}]", kJSON},
                      BodyCase{"AbsentParameters", "GET", std::nullopt, QVKParameterEncodingJSON,
                               std::nullopt, ""},
                      BodyCase{"PutWithoutParameters", "PUT", std::nullopt,
                               QVKParameterEncodingJSON, std::nullopt, ""},
                      BodyCase{"UnknownEncoding", "GET", kNested, 7, std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(HTTPClientTest, ABodyThatIsNotJSONFailsOnAGlobalQueueAndSendsNothing) {
    synctest::Result<std::pair<Error, bool>> result;
    // A date has no JSON form, so encoding fails before there is a request to send. The failure
    // still has to arrive through the error block.
    client_->postToURL(
        url("/echo"), Dictionary{{"when", orvo::Date(5)}}, QVKParameterEncodingJSON,
        [](const Data&) { ADD_FAILURE() << "nothing may be sent"; },
        [result](const Error& error) {
            // The queue must be read inside the block, because it describes the thread that runs
            // the block and not the one that waits. It is null on a global queue.
            result.set({error, orvo::Queue::current() == nullptr});
        });
    const auto failure = result.wait();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->first.domain, orvo::kJsonErrorDomain);
    EXPECT_TRUE(failure->second) << "delivered on a global queue";
    // Checked without waiting first, since a request that was never started has no activity to
    // end.
    EXPECT_FALSE(QVKNetworkActivityIndicator::isActive());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HTTPClientTest, DeleteSendsNoBody) {
    synctest::Result<Reply> result;
    client_->deleteResourceAtURL(url("/echo"), dataInto(result), errorInto(result));
    const Value echo = echoedRequest(result.wait().value_or(Reply{}));
    EXPECT_EQ(*echo.find("method"), Value("DELETE"));
    EXPECT_EQ(*echo.find("body"), Value(""));
}

// Portal error entries.

class PortalErrorEntriesTest : public HTTPClientTest {
protected:
    PortalErrorEntriesTest() {
        // The plain answer is 200, and a fault set by answerErrors() replaces it once. The replay
        // test relies on this: its second request succeeds with no further setup.
        server_.route("GET", "/errors", [](const auto&, auto& response) { response.status = 200; });
        sessionInvalid_ = orvo::NotificationCenter::defaultCenter()->addObserver(
            QVKSessionDidBecomeInvalidNotification, nullptr, nullptr,
            [this](const orvo::Notification& notification) {
                // The box is stored before the event is logged, so a test that has seen the event
                // can rely on finding the box. The cast is unchecked and needs the notification's
                // object to be a QVKBoxedRequest.
                boxes_.push_back(std::static_pointer_cast<QVKBoxedRequest>(notification.object));
                const auto error = QVKErrorFromValue(notification.userInfo.at(QVKErrorKey));
                events_.add("session-invalid " + (error ? std::to_string(error->code) : "?"));
            });
    }

    // Covers one request, so it has to be called again before each further request that should
    // fail.
    void answerErrors(int status, const std::string& body) {
        server_.failNext("/errors", 1, ServerFault::withStatus(status, body));
    }

    // Both blocks log their event before setting the result. Once wait() returns, the event is
    // therefore already in the log and the order can be compared.
    Reply requestErrors() {
        synctest::Result<Reply> result;
        client_->dataForURLRequest(
            orvo::net::UrlRequest(url("/errors")),
            [this, result](const Data& data) {
                events_.add("success block");
                result.set(Reply{data, {}, {}});
            },
            [this, result](const Error& error) {
                events_.add("error block");
                result.set(Reply{{}, {}, error});
            });
        return result.wait().value_or(Reply{});
    }

    synctest::EventLog events_;
    std::vector<std::shared_ptr<QVKBoxedRequest>> boxes_;  // written on the session's queue
    // Declared after events_ and boxes_, so it is destroyed before them; the observer writes to
    // both.
    orvo::ObserverToken sessionInvalid_;
};

TEST_F(PortalErrorEntriesTest, ValidEntriesBecomeErrorsAndCode16IsAnnouncedFirst) {
    answerErrors(422,
                 "{\"errors\": [{\"code\": 16, \"message\": \"expired\"}, {\"code\": \"7\", "
                 "\"message\": \"x\"}, {\"code\": 28, \"message\": null}, {\"code\": 10, "
                 "\"message\": 5}, \"junk\"]}");
    const Reply reply = requestErrors();
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->domain, QVKHTTPErrorDomain);
    EXPECT_EQ(reply.error->code, 422);
    // Of the five entries two remain. The code "7" is text, the message of 28 is null and "junk"
    // is no object, so these are dropped. Code 10 is kept although its message is a number, which
    // turns into an empty text.
    const auto portalErrors = QVKPortalErrorsOfError(*reply.error);
    ASSERT_EQ(portalErrors.size(), 2u);
    EXPECT_EQ(portalErrors[0],
              (Error{QVKAppErrorDomain, 16, {{QVKPortalErrorMessageKey, "expired"}}}));
    EXPECT_EQ(portalErrors[1], (Error{QVKAppErrorDomain, 10, {{QVKPortalErrorMessageKey, ""}}}));
    EXPECT_EQ(events_.events(), (std::vector<std::string>{"session-invalid 16", "error block"}));
}

TEST_F(PortalErrorEntriesTest, TheBoxHoldsTheRequestAndTheBlocksGiven) {
    answerErrors(401,
                 "{\"errors\": [{\"code\": 16, \"message\": \"a\"}, "
                 "{\"code\": 16, \"message\": \"b\"}]}");
    requestErrors();
    // Two entries with code 16 give two announcements for one request, but the error block runs
    // once.
    EXPECT_EQ(events_.events(), (std::vector<std::string>{"session-invalid 16",
                                                          "session-invalid 16", "error block"}));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0]->request().url, url("/errors"));
    ASSERT_TRUE(boxes_[1]->errorBlock());
    // The block still works after requestErrors() has returned because it holds its own copy of
    // the result. This call adds the fourth event.
    boxes_[1]->errorBlock()(Error{"replayed", 1, {}});
    EXPECT_EQ(events_.events().back(), "error block");

    // Replayed through the client once the portal answers again, the box reaches the same
    // success block.
    client_->dataForURLRequest(boxes_[0]->request(), boxes_[0]->successBlock(),
                               boxes_[0]->errorBlock());
    // Three events came from the first request and one from the direct call above, so the fifth is
    // the outcome of the replay.
    EXPECT_EQ(events_.waitFor(5).back(), "success block");
}

TEST_F(PortalErrorEntriesTest, TheListIsPresentOnlyForAJSONErrorsArray) {
    const std::string page = "<html>Internal error</html>";
    answerErrors(500, page);
    const Reply html = requestErrors();
    ASSERT_TRUE(html.error);
    // A body that isn't JSON leaves the key out altogether, while the raw bytes stay available
    // under the data key. The empty array further down keeps the key, so callers can tell the two
    // apart.
    EXPECT_EQ(html.error->userInfo.count(QVKFenlowErrorsKey), 0u);
    EXPECT_EQ(*html.error->userInfo.at(QVKHTTPErrorDataKey).data(), Data(page.begin(), page.end()));

    answerErrors(500, "{\"errors\": []}");
    const Reply empty = requestErrors();
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(empty.error->userInfo.at(QVKFenlowErrorsKey), Value(orvo::Array{}));
}

TEST_F(PortalErrorEntriesTest, AbsentBlocksAreNeverCalledAndCode16IsStillAnnounced) {
    answerErrors(401, "{\"errors\": [{\"code\": 16, \"message\": \"expired\"}]}");
    client_->dataForURLRequest(orvo::net::UrlRequest(url("/errors")), nullptr, nullptr);
    // With no blocks given, the announcement is the one sign that the request has finished, so the
    // test waits for that.
    EXPECT_EQ(events_.waitFor(1), std::vector<std::string>{"session-invalid 16"});
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(boxes_[0]->successBlock());
    EXPECT_FALSE(boxes_[0]->errorBlock());

    // These calls cover a success, an empty body for the JSON reader, a failing status and a put,
    // all with null blocks. Nothing is compared; calling an absent block would end the test.
    client_->dataForURL(url("/status/200"), nullptr, nullptr);
    client_->jsonForURL(url("/empty"), nullptr, nullptr);
    client_->jsonForURL(url("/status/500"), nullptr, nullptr);
    client_->putToURL(url("/echo"), Dictionary{{"d", Data{1}}}, QVKParameterEncodingJSON, nullptr,
                      nullptr);
    waitUntilIdle();
    // Runs what is still queued on the main queue while the fixture exists, so a late call of an
    // absent block would happen inside this test.
    orvo::runMainUntilIdle();
}

}  // namespace
