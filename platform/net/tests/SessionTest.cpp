/*
 * Runs sessions against a local HTTPS server and checks what arrives at either side. The fixture
 * routes test host names to local ports and gives the configuration its own cookie store; most
 * requests go to an echo route that returns what it received as JSON, which the helpers then read.
 * The tests cover headers and bodies, cookies and their lifetime, the body limit, cancelling,
 * time-outs, transport errors and certificate trust. Where a test needs a reply to be outstanding,
 * it first waits until the server has seen the request and only then cancels, releases or moves
 * the clock.
 */
#include "platform/net/Session.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/core/Json.h"
#include "platform/net/UrlError.h"
#include "platform/net/detail/CurlEngine.h"
#include "testing/servers/HttpsServer.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/DeviceSandbox.h"

namespace orvo::net {
namespace {

using testing::HttpsServer;
using testing::LocalNetwork;
using testing::Outcome;
using testing::ServerFault;

// Answers with what it received: {"method", "body", "headers"}, the status from the query's
// "status" and the field "X-Reply".
void echo(const httplib::Request& request, httplib::Response& response) {
    Dictionary headers;
    for (const auto& [name, value] : request.headers) {
        // A field name sent more than once keeps a single value here, since each assignment
        // replaces the one before.
        headers[name] = value;
    }
    response.status =
        request.has_param("status") ? std::stoi(request.get_param_value("status")) : 200;
    response.set_header("X-Reply", "yes");
    response.set_content(
        Json::write(
            Dictionary{{"method", request.method}, {"body", request.body}, {"headers", headers}}),
        "application/json");
}

// `size` zero bytes, gzip-compressed (a few kilobytes per ten megabytes).
std::string gzippedZeros(std::size_t size) {
    // Zero initialisation matters: null allocator members make zlib use its default allocation.
    z_stream stream{};
    // A window of 15 bits plus 16 asks zlib for a gzip header and trailer instead of its own
    // format.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(size, '\0');
    // The bound covers the worst case for this stream's settings, so the single deflate call below
    // can finish without more output space. It has to be asked for after the initialisation.
    std::string out(deflateBound(&stream, size), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from the worst-case bound down to the bytes really written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Fixture with one server, one network map and a configuration that tests may change before they
// run a request. The echo is served under two paths so that a cookie limited to /cookies can be
// seen to go to one and not the other.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
            server_.route(method, "/echo", echo);
            server_.route(method, "/cookies/echo", echo);
        }
        server_.route("GET", "/cookies/set",
                      [](const httplib::Request&, httplib::Response& response) {
                          // Two separate fields, one per cookie: the first is valid for the whole
                          // host, the second only below /cookies.
                          response.set_header("Set-Cookie", "session=abc; Path=/; Secure");
                          response.set_header("Set-Cookie", "theme=dark; Path=/cookies");
                      });
        // Starting the server yields the port for api.test; refused.test leads to a port where
        // nobody listens.
        network_.route(
            {{"api.test", server_.start()}, {"refused.test", LocalNetwork::closedPort()}});
        // Replaces the store of the default configuration, which is shared by the process, so
        // cookies do not pass from one test to the next.
        configuration_.cookieStore = cookies_;
        configuration_.additionalHeaders = {{"X-ZQ-API", "1"}, {"User-Agent", "Tests/1"}};
    }

    static UrlRequest request(const std::string& url, const std::string& method = "GET") {
        UrlRequest request(*Url::parse(url));
        request.httpMethod = method;
        return request;
    }

    // Makes a new session for each request from the configuration as it is now. Cookies therefore
    // carry over between runs through the store, not through the session.
    Outcome run(UrlRequest request) { return LocalNetwork::run(*session(), std::move(request)); }
    std::shared_ptr<Session> session() { return Session::make(configuration_); }

    // The method or body the echo route received.
    static std::optional<std::string> received(const Outcome& outcome, std::string_view what) {
        // Gives nullopt when the reply does not parse, lacks the member or holds something other
        // than text there.
        const auto json = Json::parse(outcome.body);
        const Value* value = json ? json->find(what) : nullptr;
        return value != nullptr && value->isText() ? std::optional(*value->text()) : std::nullopt;
    }

    // A field the echo route received.
    static std::optional<std::string> sent(const Outcome& outcome, std::string_view name) {
        // A field that was not sent gives nullopt, but so does a reply that does not parse.
        const auto json = Json::parse(outcome.body);
        const Value* headers = json ? json->find("headers") : nullptr;
        const Value* field = headers != nullptr ? headers->find(name) : nullptr;
        return field != nullptr && field->isText() ? std::optional(*field->text()) : std::nullopt;
    }

    DeviceSandbox sandbox_;
    // Must come before the server, whose certificate is issued by this network's authority while
    // the members are being initialised.
    LocalNetwork network_;
    // The certificate names api.test alone; the test of host names relies on that.
    HttpsServer server_{network_.authority(), {"api.test"}};
    std::shared_ptr<CookieStore> cookies_ = std::make_shared<CookieStore>();
    SessionConfiguration configuration_ = SessionConfiguration::defaultConfiguration();
};

TEST_F(SessionTest, DataTaskDeliversStatusHeadersAndBodyOnTheDelegateQueue) {
    auto post = request("https://api.test/echo?status=201", "POST");
    post.body = Data{'h', 'e', 'l', 'l', 'o'};
    // User-Agent is also among the configuration's additional headers, so this sets up a conflict
    // that the request has to win.
    post.headers = {{"Content-Type", "text/plain"}, {"User-Agent", "Own/2"}};
    // This policy is what makes the request carry Cache-Control: no-cache, checked at the end.
    configuration_.requestCachePolicy = CachePolicy::reloadIgnoringCacheData;

    const Outcome outcome = run(post);

    ASSERT_FALSE(outcome.error) << outcome.error->description();
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 201);
    EXPECT_EQ(outcome.response->headers.at("x-reply"), "yes");
    EXPECT_EQ(outcome.response->url.absoluteString(), "https://api.test/echo?status=201");
    EXPECT_TRUE(outcome.ranOnDelegateQueue);
    EXPECT_EQ(received(outcome, "method"), "POST");
    EXPECT_EQ(received(outcome, "body"), "hello");
    EXPECT_EQ(sent(outcome, "Content-Type"), "text/plain");
    EXPECT_EQ(sent(outcome, "X-ZQ-API"), "1");
    EXPECT_EQ(sent(outcome, "User-Agent"), "Own/2") << "the request's own field wins";
    EXPECT_EQ(sent(outcome, "Expect"), std::nullopt);
    EXPECT_EQ(sent(outcome, "Cache-Control"), "no-cache");
}

struct MethodCase {
    std::string method;
    // nullopt leaves the request's body unset; the echo then reports an empty text.
    std::optional<std::string> body;
};

class SessionMethodTest : public SessionTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(SessionMethodTest, SendsTheMethodWithItsBodyOrNone) {
    auto sending = request("https://api.test/echo", GetParam().method);
    if (GetParam().body) {
        sending.body = Data(GetParam().body->begin(), GetParam().body->end());
    }
    const Outcome outcome = run(sending);

    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(received(outcome, "method"), GetParam().method);
    EXPECT_EQ(received(outcome, "body"), GetParam().body.value_or(""));
    // libcurl labels POST data as a form by default, so this holds only if that default is
    // suppressed.
    EXPECT_EQ(sent(outcome, "Content-Type"), std::nullopt)
        << "no content type of the transport's own";
}

// The last body of 300000 bytes exceeds one TLS record of at most 16384 bytes and needs at least
// 19, so it covers a body sent in pieces.
INSTANTIATE_TEST_SUITE_P(Methods, SessionMethodTest,
                         ::testing::Values(MethodCase{"GET", std::nullopt},
                                           MethodCase{"DELETE", std::nullopt},
                                           MethodCase{"POST", std::nullopt},
                                           MethodCase{"PUT", std::string("{\"a\":1}")},
                                           MethodCase{"POST", std::string(300000, 'x')}));

TEST_F(SessionTest, CookiesOfARepliesAreStoredSentBackAndDeletedByUrl) {
    run(request("https://api.test/cookies/set"));
    EXPECT_EQ(cookies_->cookies().size(), 2u);

    // Path / covers /echo, while /cookies does not; on /cookies/echo below both apply.
    EXPECT_EQ(sent(run(request("https://api.test/echo")), "Cookie"), "session=abc")
        << "the cookie of the path /cookies stays there";
    EXPECT_EQ(sent(run(request("https://api.test/cookies/echo")), "Cookie"),
              "theme=dark; session=abc")
        << "longest path first";

    // Deletes what would be sent to this URL: session goes, theme stays because its path does not
    // cover /echo.
    cookies_->deleteCookiesForUrl(*Url::parse("https://api.test/echo"));
    EXPECT_EQ(sent(run(request("https://api.test/echo")), "Cookie"), std::nullopt);
    EXPECT_EQ(cookies_->cookies().size(), 1u) << "the cookie of /cookies was not one of the URL's";
}

// The task owns the store with the session's configuration: the reply's cookies land in it even
// when the session and every other owner of the store are gone before the reply comes.
TEST_F(SessionTest, ATaskOutlivingItsSessionAndItsStoresOwnersStoresTheReplysCookies) {
    // Holds the reply back until the test has dropped its own references to the store.
    std::promise<void> release;
    server_.route("GET", "/cookies/late",
                  [released = release.get_future().share()](const httplib::Request&,
                                                            httplib::Response& response) {
                      // The limit keeps the server's thread from waiting forever if the test stops
                      // before the release.
                      released.wait_for(std::chrono::seconds(20));
                      response.set_header("Set-Cookie", "late=1; Path=/");
                  });
    // A store of its own is needed, since the fixture's cookies_ member would keep the usual one
    // alive and prove nothing.
    configuration_.cookieStore = std::make_shared<CookieStore>();
    // Watches the store without owning it, so it can tell whether the task does.
    const std::weak_ptr<CookieStore> store = configuration_.cookieStore;
    std::promise<std::optional<Error>> done;
    // The session is a temporary, and this test keeps no reference to it once the task is made.
    auto task = session()->dataTask(
        request("https://api.test/cookies/late"),
        [&](const Data&, const auto&, const auto& error) { done.set_value(error); });
    task->resume();
    // Dropping the store's owner before the request is under way would test a different case, so
    // the order is: request seen, owner dropped, reply released.
    ASSERT_TRUE(server_.waitForRequests("/cookies/late", 1, std::chrono::seconds(20)));
    configuration_.cookieStore.reset();
    release.set_value();

    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(future.get());
    // The task variable is still in scope here, which is what keeps the store reachable.
    const auto kept = store.lock();
    ASSERT_TRUE(kept) << "the finished task still holds its store";
    ASSERT_EQ(kept->cookies().size(), 1u);
    EXPECT_EQ(kept->cookies()[0].name, "late");
}

TEST_F(SessionTest, CookiesAddedByHandAreSentUntilTheyExpire) {
    // The domain .test covers api.test, and the cookie may be secure because the request uses
    // https.
    cookies_->setCookie(
        HttpCookie{"ticket", "t-1", ".test", "/", Date::now().addingSeconds(3600), true, false});
    // Expired one second ago, so it must be missing from the field sent below.
    cookies_->setCookie(
        HttpCookie{"old", "1", "api.test", "/", Date::now().addingSeconds(-1), false, false});
    auto withOwnCookie = request("https://api.test/echo");
    withOwnCookie.headers = {{"Cookie", "own=1"}};

    // The request's own Cookie field is kept in front and the stored cookie is joined to it.
    EXPECT_EQ(sent(run(withOwnCookie), "Cookie"), "own=1; ticket=t-1");
}

TEST_F(SessionTest, AReplyInflatingBeyondTheBodyLimitFailsWithAClearError) {
    std::string gzipped;
    // The route captures the text by reference, so registering it once serves each size assigned
    // in the loop.
    server_.route("GET", "/inflating", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzipped, "application/json");
    });
    // The limit itself, 67108864 bytes, must still pass; one byte more must fail.
    for (const std::size_t size : {detail::kDefaultMaxBodySize, detail::kDefaultMaxBodySize + 1}) {
        SCOPED_TRACE(size);
        gzipped = gzippedZeros(size);
        // Less than a megabyte crosses the wire, so the failure can only come from counting the
        // inflated bytes.
        ASSERT_LT(gzipped.size(), 1024u * 1024u);
        const Outcome outcome = run(request("https://api.test/inflating"));
        if (size == detail::kDefaultMaxBodySize) {
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(outcome.body.size(), size);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, kUrlErrorDomain);
        EXPECT_EQ(outcome.error->code, kUrlErrorDataLengthExceedsMaximum);
        EXPECT_NE(outcome.error->description().find("larger than 67108864 bytes"),
                  std::string::npos)
            << outcome.error->description();
        // What was inflated before the limit was reached is not handed over as a partial body.
        EXPECT_TRUE(outcome.body.empty());
    }
}

TEST_F(SessionTest, CancelledTaskCompletesWithTheCancelledError) {
    // The reply is a minute away while the test waits 20 seconds at most, so a completion in that
    // time comes from the cancel.
    server_.failNext("/echo", 1, ServerFault::delayedBy(std::chrono::minutes(1)));
    std::promise<std::optional<Error>> done;
    auto task = session()->dataTask(
        request("https://api.test/echo"),
        [&](const Data&, const auto&, const auto& error) { done.set_value(error); });
    task->resume();
    ASSERT_TRUE(server_.waitForRequests("/echo", 1, std::chrono::seconds(20)));
    task->cancel();

    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto error = future.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kUrlErrorCancelled);
    // A cancelled task ends in the same state as a finished one; the error tells them apart.
    EXPECT_EQ(task->state(), TaskState::completed);
}

TEST_F(SessionTest, TaskCancelledBeforeItStartsCompletesWithoutSending) {
    std::shared_ptr<DataTask> task;
    std::promise<std::optional<Error>> done;
    task = session()->dataTask(
        request("https://api.test/echo"),
        [&](const Data&, const auto&, const auto& error) { done.set_value(error); });
    // Cancelling comes first, so the resume that follows must not start a transfer, yet the
    // completion still has to run with the cancelled error.
    task->cancel();
    task->resume();

    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get()->code, kUrlErrorCancelled);
    EXPECT_TRUE(server_.requests().empty());
}

struct TransportCase {
    std::string name;
    std::string url;
    // Makes the server drop the next echo request, for the case where a connection is made and
    // then lost.
    bool dropReply;
    std::int64_t code;
};

class SessionTransportTest : public SessionTest,
                             public ::testing::WithParamInterface<TransportCase> {};

TEST_P(SessionTransportTest, FailuresAreMappedOntoUrlLoadingErrors) {
    if (GetParam().dropReply) {
        server_.failNext("/echo", 1, ServerFault::dropped());
    }
    const Outcome outcome = run(request(GetParam().url));

    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, kUrlErrorDomain);
    EXPECT_EQ(outcome.error->code, GetParam().code) << outcome.error->description();
    // The error carries the failing URL in the same spelling as the request.
    EXPECT_EQ(outcome.error->userInfo.at(kUrlErrorFailingUrlKey), Value(GetParam().url));
    EXPECT_FALSE(outcome.response);
    EXPECT_TRUE(outcome.ranOnDelegateQueue);
}

// The domain .invalid is reserved and never resolves, which makes the lookup failure independent
// of the machine's network.
INSTANTIATE_TEST_SUITE_P(
    Failures, SessionTransportTest,
    ::testing::Values(TransportCase{"ConnectionRefused", "https://refused.test/echo", false,
                                    kUrlErrorCannotConnectToHost},
                      TransportCase{"UnknownHost", "https://no-such-host.invalid/echo", false,
                                    kUrlErrorCannotFindHost},
                      TransportCase{"DroppedConnection", "https://api.test/echo", true,
                                    kUrlErrorNetworkConnectionLost},
                      TransportCase{"UnsupportedScheme", "ftp://api.test/echo", false,
                                    kUrlErrorUnsupportedUrl}),
    [](const auto& info) { return info.param.name; });

TEST_F(SessionTest, RequestWithoutAnyByteForItsTimeOutFailsWithTimedOut) {
    // Lets the time-out elapse by moving the clock instead of waiting ten seconds.
    Clock::useVirtual();
    server_.failNext("/echo", 1, ServerFault::delayedBy(std::chrono::minutes(1)));
    auto slow = request("https://api.test/echo");
    slow.timeoutInterval = std::chrono::seconds(10);
    std::promise<std::optional<Error>> done;
    auto task = session()->dataTask(
        slow, [&](const Data&, const auto&, const auto& error) { done.set_value(error); });
    task->resume();
    ASSERT_TRUE(server_.waitForRequests("/echo", 1, std::chrono::seconds(20)));

    auto future = done.get_future();
    // Eleven seconds pass the request's limit of ten but stay well short of the server's delay of
    // sixty, so no reply can come first.
    Clock::advance(std::chrono::seconds(11));
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto error = future.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kUrlErrorTimedOut);
}

TEST_F(SessionTest, CertificatesAreCheckedForTrustAndHostName) {
    const auto strangers = testing::TestCertificateAuthority::make("Unknown CA");
    // Its certificate carries the right name but is signed by an authority that the session does
    // not know.
    HttpsServer untrusted(strangers, {"other.test"});
    untrusted.route("GET", "/echo", echo);
    // misnamed.test leads to the fixture's server: a trusted signer, but a certificate for
    // api.test. The two hosts thus fail for one reason each.
    network_.route({{"api.test", server_.port()},
                    {"other.test", untrusted.start()},
                    {"misnamed.test", server_.port()}});

    for (const char* url : {"https://other.test/echo", "https://misnamed.test/echo"}) {
        const Outcome outcome = run(request(url));
        ASSERT_TRUE(outcome.error) << url;
        EXPECT_EQ(outcome.error->code, kUrlErrorSecureConnectionFailed) << url;
    }
    // The handshake fails before any request is sent, so the server's handler never sees one.
    EXPECT_TRUE(untrusted.requests().empty());
    EXPECT_FALSE(run(request("https://api.test/echo")).error) << "the test CA is trusted";
}

// Connections read the extra authority's file once; one put in its place (a new file renamed over
// it) is read for the next connection, and a file gone fails the connection.
TEST_F(SessionTest, TheExtraAuthorityIsReadAgainWhenItsFileIsReplaced) {
    EXPECT_FALSE(run(request("https://api.test/echo")).error) << "the test CA is trusted";
    const auto replacement = testing::TestCertificateAuthority::make("Replacement CA");
    HttpsServer replaced(replacement, {"replaced.test"});
    replaced.route("GET", "/echo", echo);
    // Signed by the authority about to be replaced, and first contacted after the change, so no
    // earlier connection to it can be reused.
    HttpsServer former(network_.authority(), {"former.test"});
    former.route("GET", "/echo", echo);
    network_.route({{"api.test", server_.port()},
                    {"replaced.test", replaced.start()},
                    {"former.test", former.start()}});
    // Confirms that the new authority is not trusted yet; otherwise the success after the rename
    // would show nothing.
    const Outcome before = run(request("https://replaced.test/echo"));
    ASSERT_TRUE(before.error);
    EXPECT_EQ(before.error->code, kUrlErrorSecureConnectionFailed);

    const auto next = network_.folder() / "next.pem";
    replacement.writeCertificate(next);
    // The finished file takes the old one's place in one step, so a reader finds either the old
    // authority or the new one, never half a file.
    std::filesystem::rename(next, network_.certificatePath());
    EXPECT_FALSE(run(request("https://replaced.test/echo")).error) << "the replacement is trusted";
    const Outcome formerAuthority = run(request("https://former.test/echo"));
    ASSERT_TRUE(formerAuthority.error) << "the replaced CA is no longer trusted";
    EXPECT_EQ(formerAuthority.error->code, kUrlErrorSecureConnectionFailed);
    EXPECT_TRUE(former.requests().empty());

    std::filesystem::remove(network_.certificatePath());
    // Signed by the authority trusted a moment ago and under a host not used before, so the
    // failure below is due to the missing file.
    HttpsServer later(replacement, {"later.test"});
    later.route("GET", "/echo", echo);
    network_.route({{"later.test", later.start()}});
    const Outcome gone = run(request("https://later.test/echo"));
    ASSERT_TRUE(gone.error) << "no connection without the authority file";
    EXPECT_EQ(gone.error->code, kUrlErrorSecureConnectionFailed);
}

TEST(SessionConfigurationTest, DefaultSessionsShareTheProcessCookieStore) {
    EXPECT_EQ(SessionConfiguration::defaultConfiguration().cookieStore, CookieStore::shared());
    // A background configuration starts with no store at all, unlike the default one.
    EXPECT_EQ(SessionConfiguration::backgroundConfiguration("x").cookieStore, nullptr);
}

}  // namespace
}  // namespace orvo::net
