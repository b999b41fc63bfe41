/*
 * Checks the portal client from its URL builders up to whole operations against a local portal and
 * upload service. The URL tests need no server and compare text for several environments. The
 * operation tests build a store, a context and the client on routed local hosts, usually log in
 * first, then start an asynchronous call and wait on a Result that the success or error block
 * fills. What they compare is the outcome, the request the server recorded, the server's state
 * and, for imports, what a second context reads from the store. Routes must exist before the
 * client is made, and blocks must write their values before they set the Result.
 */
#include "sync/QVKFenlowAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "model/entities/QVKFeedbackModel.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Files.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreError.h"
#include "sync/QVKNetworkActivityIndicator.h"
#include "sync/QVKPortalError.h"
#include "sync/QVKStringUtilities.h"
#include "sync/tests/SyncTestbed.h"
#include "testing/servers/FakePortal.h"
#include "testing/servers/FakeUploadService.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

namespace {

using orvo::Dictionary;
using orvo::Error;
using orvo::Value;
using orvo::testing::FakePortal;
using orvo::testing::FakeUploadService;
using orvo::testing::ServerFault;

// These must equal the hosts in the Production row of the URL table, because the fixture's client
// runs in environment 0 and its routes are made for these names.
constexpr const char* kPortalHost = "marlowen.tolvane.com";
constexpr const char* kUploadHost = "mordale.tolvane.com";

// What an operation handed to its blocks.
struct Outcome {
    bool succeeded = false;
    std::optional<Error> error;
    // Filled in by delivered() and by the project list test; the blocks from succeeded() and
    // failed() leave it false whatever queue they run on.
    bool onContextQueue = false;
};

// A missing URL becomes "(none)", so the comparison fails with a readable text instead of
// dereferencing an empty optional.
std::string urlText(const std::optional<orvo::Url>& url) {
    return url ? url->absoluteString() : "(none)";
}

// URL builders.

struct EnvironmentCase {
    // Becomes part of the generated test name, so it must be unique and made of letters, digits or
    // underscores.
    std::string name;
    std::int64_t environment;
    // The base that the test extends itself, for example with "/feedback" or "/login/with_jx", so
    // those URLs need no column of their own.
    std::string fenlow;
    std::string project;  // projectDetailsURLForID(5)
    std::string token;    // formResponseTokenURLForID(7)
    std::string filer;

    // GoogleTest finds this by argument lookup and prints the case name instead of the bytes of
    // the struct.
    friend void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }
};

class FenlowPathTest : public ::testing::Test {
protected:
    FenlowPathTest() {
        QVKSharedConstants::resetForTesting();
        // The host has a path and no trailing slash, which makes the joining visible: the
        // development row expects /base/zq. EXPECT is used because the fatal ASSERT macros return
        // from the function and cannot stand in a constructor.
        EXPECT_THAT(orvo::UserDefaults::standard()->set(kQVKDevelopmentHostKey,
                                                        "http://dev.test:3000/base"),
                    orvo::testing::IsOk());
    }
    ~FenlowPathTest() override { QVKSharedConstants::resetForTesting(); }

    DeviceSandbox sandbox_;
    synctest::AppBundle bundle_;
};

class FenlowURLTest : public FenlowPathTest,
                      public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(FenlowURLTest, EndpointsFollowTheEnvironment) {
    // Building URLs touches no stored objects, so the context may be null.
    const auto api = QVKFenlowAPI::initWithEnvironment(GetParam().environment, nullptr);
    EXPECT_EQ(urlText(api->fenlowURL()), GetParam().fenlow);
    EXPECT_EQ(urlText(api->feedbackURL()), GetParam().fenlow + "/feedback");
    EXPECT_EQ(urlText(api->loginWithJXURL()), GetParam().fenlow + "/login/with_jx");
    EXPECT_EQ(urlText(api->loginWithTokenURL()), GetParam().fenlow + "/login/with_token");
    EXPECT_EQ(urlText(api->projectDetailsURLForID(5)), GetParam().project);
    EXPECT_EQ(urlText(api->formResponseTokenURLForID(7)), GetParam().token);
    EXPECT_EQ(urlText(api->filerURL()), GetParam().filer);
}

// The token and upload hosts do not always follow the portal host. Internal production uses the
// public production hosts for both, and development uses the staging ones, since its own host
// serves just the portal paths. A number without an environment, here 9, falls back to production.
INSTANTIATE_TEST_SUITE_P(
    Environments, FenlowURLTest,
    ::testing::Values(
        EnvironmentCase{"Production", 0, "https://marlowen.tolvane.com/zq",
                        "https://marlowen.tolvane.com/zq/feedback/projects/5/qvk_details.json",
                        "https://marlowen.tolvane.com/filer/get_token?Form_Response_ID=7",
                        "https://mordale.tolvane.com/Mordale/submit?version=1"},
        EnvironmentCase{"InternalProduction", 1, "https://marlowen-internal.tolvane.com/zq",
                        "https://marlowen-internal.tolvane.com/zq/feedback/projects/5/"
                        "qvk_details.json",
                        "https://marlowen.tolvane.com/filer/get_token?Form_Response_ID=7",
                        "https://mordale.tolvane.com/Mordale/submit?version=1"},
        EnvironmentCase{"Staging", 2, "https://marlowen-staging.tolvane.com/zq",
                        "https://marlowen-staging.tolvane.com/zq/feedback/projects/5/"
                        "qvk_details.json",
                        "https://marlowen-staging.tolvane.com/filer/get_token?Form_Response_ID=7",
                        "https://mordale-test.tolvane.com/Mordale/submit?version=1"},
        EnvironmentCase{"DevelopmentWithoutTrailingSlash", 3, "http://dev.test:3000/base/zq",
                        "http://dev.test:3000/base/zq/feedback/projects/5/qvk_details.json",
                        "https://marlowen-staging.tolvane.com/filer/get_token?Form_Response_ID=7",
                        "https://mordale-test.tolvane.com/Mordale/submit?version=1"},
        EnvironmentCase{"Unknown", 9, "https://marlowen.tolvane.com/zq",
                        "https://marlowen.tolvane.com/zq/feedback/projects/5/qvk_details.json",
                        "https://marlowen.tolvane.com/filer/get_token?Form_Response_ID=7",
                        "https://mordale.tolvane.com/Mordale/submit?version=1"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FenlowPathTest, FeedbackPathsAndTheProjectListQuery) {
    const auto api = QVKFenlowAPI::initWithEnvironment(0, nullptr);
    const std::string feedback = "https://marlowen.tolvane.com/zq/feedback/";
    EXPECT_EQ(urlText(api->bugFormURLForID(3)), feedback + "forms/3.json");
    EXPECT_EQ(urlText(api->formResponseURLForID(7)), feedback + "form_responses/7.json");
    EXPECT_EQ(urlText(api->createResponseURLForBugFormID(3)),
              feedback + "forms/3/form_responses/start.json");
    EXPECT_EQ(urlText(api->formResponseDraftURLForID(7)), feedback + "form_responses/7/edit.json");
    EXPECT_EQ(urlText(api->formResponsePutAnswersURLForID(7)),
              feedback + "form_responses/7/answers.json");
    EXPECT_EQ(urlText(api->updateAnswerURLForQuestionID(30, 40)),
              feedback + "questions/30/answers/40.json");
    // The response id is the first argument but comes last in the path: (7, 3) gives
    // forms/3/form_responses/7.json. Both are plain integers, so swapped arguments would still
    // compile.
    EXPECT_EQ(urlText(api->formResponseUpdateURLForID(7, 3)),
              feedback + "forms/3/form_responses/7.json");
    EXPECT_EQ(urlText(api->announcementAcknowledgementURL()),
              "https://marlowen.tolvane.com/zq/acknowledgements");
    // After the reset the shared constants have no stored environment and must agree with a client
    // made for environment 0.
    EXPECT_EQ(api->fenlowURL(), QVKSharedConstants::fenlowURL());

    // The flags come as closed, public, phone-only; the query names public first.
    EXPECT_EQ(urlText(api->projectsURLIncludingClosed(true, false, false)),
              feedback + "projects.json?s1=1.is_public.eq~false&s2=1.is_closed.eq~true");
    EXPECT_EQ(urlText(api->projectsURLIncludingClosed(true, true, true)),
              feedback + "projects.json?s1=1.is_public.eq~true&s2=1.is_closed.eq~true" +
                  "&s3=1.tech.eq~orvo");
    // The setting is changed after the client was made, so it must be read on each call. It drops
    // the third filter even though the phone-only flag is still true.
    ASSERT_THAT(orvo::UserDefaults::standard()->set(kQVKVarnekProjectsKey, true),
                orvo::testing::IsOk());
    EXPECT_EQ(urlText(api->projectsURLIncludingClosed(true, true, true)),
              feedback + "projects.json?s1=1.is_public.eq~true&s2=1.is_closed.eq~true");
}

TEST(StringUtilitiesTest, PercentEncodesEverythingButTheUnreservedCharacters) {
    // Encoding works on UTF-8 bytes and not on characters: the accented letter is two bytes and
    // becomes %C3%A9.
    EXPECT_EQ(stringByPercentEncodingForHTTP("a b&c/\xC3\xA9"), "a%20b%26c%2F%C3%A9");
    // Tokens may contain plus, slash and equals signs. A plus left as it is could be read as a
    // space by a server that decodes form data.
    EXPECT_EQ(stringByPercentEncodingForHTTP("ST+a/b=="), "ST%2Ba%2Fb%3D%3D");
    EXPECT_EQ(stringByPercentEncodingForHTTP(":/?#[]@!$&'()*+,;="),
              "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D");
    // Letters, digits and these four marks must come through unchanged.
    EXPECT_EQ(stringByPercentEncodingForHTTP("Az09-._~"), "Az09-._~");
}

// Against the local portal and upload service.

class FenlowAPITest : public ::testing::Test {
protected:
    FenlowAPITest() {
        QVKSharedConstants::resetForTesting();
        // The tests rely on these numbers: login reports participant 1, and the upload token
        // carries 42 as its jxid.
        portal_.addParticipant({1, "tester", 42, {7}});
        // The three projects differ so that the list query has something to sort out. Project 7 is
        // not marked public but belongs to the participant, 8 is public, and 9 has another tech
        // value and must stay out of the imported list.
        portal_.addProject(Dictionary{{"id", 7}, {"project_name", "Beta"}, {"tech", "orvo"}});
        portal_.addProject(
            Dictionary{{"id", 8}, {"project_name", "Open"}, {"is_public", true}, {"tech", "orvo"}});
        portal_.addProject(Dictionary{{"id", 9}, {"project_name", "Desk"}, {"tech", "desk"}});
        portal_.addBugForm(
            7, Dictionary{
                   {"id", 3},
                   {"name", "Bug report"},
                   {"question_groups",
                    orvo::Array{Dictionary{
                        {"id", 30},
                        {"questions", orvo::Array{Dictionary{{"id", 300}, {"tat", ":title"}}}}}}}});
        // The transfer agent takes the routes it is started with, so route before the API.
        network_.route({{kPortalHost, portal_.start()}, {kUploadHost, uploads_.start()}});
        // The import tests go through this one coordinator: the client saves through context_, and
        // storedIDs() reads through a context of its own.
        coordinator_ = std::make_shared<orvo::store::PersistentStoreCoordinator>(feedbackModel());
        EXPECT_THAT(coordinator_->addStore(sandbox_.root() / "feedback.sqlite"),
                    orvo::testing::IsOk());
        context_ = orvo::store::ObjectContext::make(
            orvo::store::ObjectContext::ConcurrencyType::PrivateQueue, coordinator_);
        // Made last, when the routes, the store and the context it works with are in place.
        api_ = QVKFenlowAPI::initWithEnvironment(0, context_);
    }
    ~FenlowAPITest() override { QVKSharedConstants::resetForTesting(); }

    static std::shared_ptr<orvo::store::Model> feedbackModel() {
        auto model = QVKFeedbackModel::makeModel();
        // The properties are added while the model is still private to this function, before the
        // coordinator receives it.
        QVKFeedbackModel::addAnswerRoleFetchedProperties(*model);
        return model;
    }

    // Blocks that hand the outcome to `result`.
    QVKFenlowAPI::SuccessBlock succeeded(const synctest::Result<Outcome>& result) {
        // Copies of a Result share one outcome, so the block can own a copy while the test waits
        // on its own. The same holds for the other block makers.
        return [result] { result.set(Outcome{true, {}, false}); };
    }
    QVKErrorBlock failed(const synctest::Result<Outcome>& result) {
        return [result](const Error& error) { result.set(Outcome{false, error, false}); };
    }
    template <class T>
    std::function<void(const T&)> delivered(const synctest::Result<Outcome>& result,
                                            std::optional<T>* value) {
        // The block holds the context itself, so it can ask whether it runs on the context's queue
        // without depending on the fixture.
        auto context = context_;
        return [result, value, context](const T& delivered) {
            *value = delivered;
            result.set(Outcome{true, {}, context->queue()->isCurrent()});
        };
    }

    std::pair<std::string, std::optional<Value>> logIn() {
        synctest::Result<Outcome> result;
        std::pair<std::string, std::optional<Value>> reply;
        api_->fenlowLoginWithJXCookie(
            portal_.issueTicket("tester"),
            [result, &reply](const std::string& token, const std::optional<Value>& participant) {
                // Also stored before the Result is set, because the function returns the reply as
                // soon as the wait ends.
                reply = {token, participant};
                result.set(Outcome{true, {}, false});
            },
            failed(result));
        const auto outcome = result.wait();
        // A fatal assertion cannot be used in a function that returns a value. After a failed
        // login the caller gets an empty token and no participant.
        EXPECT_TRUE(outcome && outcome->succeeded)
            << (outcome && outcome->error ? outcome->error->description() : "");
        return reply;
    }

    std::filesystem::path writeArchive(const std::string& bytes) {
        const auto path = network_.folder() / "2024-01-01-12000000.tar.gz";
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the path is handed on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The objects of the entity that a fresh look at the store finds, by remote id.
    std::vector<std::int64_t> storedIDs(const std::string& entity) {
        // A new context on the same coordinator sees what was saved, not objects that merely wait
        // in context_. That is how the tests tell an import that was saved from one that was not.
        auto reader = orvo::store::ObjectContext::make(
            orvo::store::ObjectContext::ConcurrencyType::PrivateQueue, coordinator_);
        std::vector<std::int64_t> ids;
        reader->performAndWait([&] {
            const auto objects = reader->fetch(orvo::store::FetchRequest(entity));
            // A failed fetch counts as no objects, so it looks the same as an empty store to the
            // caller.
            for (const auto& object : objects.valueOr(orvo::store::ObjectList{})) {
                ids.push_back(
                    std::dynamic_pointer_cast<QVKManagedFeedbackObject>(object)->remoteID());
            }
        });
        // The fetch asks for no order, so the ids are sorted to make comparison with a fixed list
        // possible.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    DeviceSandbox sandbox_;
    synctest::AppBundle bundle_;
    // Declared before the two servers because their initialisers use its authority and folder.
    // Members are destroyed in reverse order, so the client and the context go first, then the
    // servers, and the network after them.
    orvo::testing::LocalNetwork network_;
    FakePortal portal_{network_.authority(), {kPortalHost}};
    FakeUploadService uploads_{network_.authority(), {kUploadHost}, network_.folder() / "stored"};
    std::shared_ptr<orvo::store::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<orvo::store::ObjectContext> context_;
    std::shared_ptr<QVKFenlowAPI> api_;
};

TEST_F(FenlowAPITest, TicketLoginSendsTheTicketCookieAndGivesTheDeviceToken) {
    const auto [token, participant] = logIn();
    // The token must be the one the portal recorded for participant 1, not merely some text.
    EXPECT_EQ(portal_.deviceTokens().at(token), 1);
    EXPECT_EQ(participant, std::optional(Value(1)));
    const auto login = portal_.requests().back();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.path, "/zq/login/with_jx");
    ASSERT_TRUE(login.header("Cookie"));
    EXPECT_TRUE(login.header("Cookie")->starts_with("myhxinfo=ST-")) << *login.header("Cookie");
    EXPECT_EQ(login.header("X-ZQ-API"), std::optional<std::string>("1"));
    EXPECT_TRUE(login.header("User-Agent")->starts_with("Velmar/1.0 (Orvo "));
    // The ticket travels in the cookie and the body is empty, so no content type may be announced.
    EXPECT_EQ(login.header("Content-Type"), std::nullopt);
    EXPECT_EQ(login.body, "");
}

struct LoginReplyCase {
    std::string name;
    std::string reply;
    std::optional<std::string> token;  // none: the code-10 login error
    // Missing and null both give no participant; any other value is passed on as it came.
    std::optional<Value> participant;

    friend void PrintTo(const LoginReplyCase& c, std::ostream* os) { *os << c.name; }
};

class FenlowLoginReplyTest : public FenlowAPITest,
                             public ::testing::WithParamInterface<LoginReplyCase> {};

TEST_P(FenlowLoginReplyTest, ALoginReplyWithoutATokenIsTheNotAParticipantError) {
    // The canned reply has status 200, so the HTTP layer reports success and the outcome depends
    // on how the body is read. The ticket used below therefore need not be one that the portal
    // issued.
    portal_.failNext("/zq/login/with_jx", 1, ServerFault::withStatus(200, GetParam().reply));
    synctest::Result<Outcome> result;
    std::optional<std::pair<std::string, std::optional<Value>>> reply;
    api_->fenlowLoginWithJXCookie(
        "HXMTKN+a/b=",
        [result, &reply](const std::string& token, const std::optional<Value>& participant) {
            reply = {token, participant};
            result.set(Outcome{true, {}, false});
        },
        failed(result));
    const auto outcome = result.wait();
    ASSERT_TRUE(outcome);
    if (!GetParam().token) {
        // The comparison covers the empty user info too, so extra details in the error would fail
        // the test.
        EXPECT_EQ(outcome->error, (Error{QVKAppErrorDomain, 10, {}}));
        return;
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->first, *GetParam().token);
    EXPECT_EQ(reply->second, GetParam().participant);
}

// A body that is not an object is treated like one without a token. A participant id sent as text
// stays text: "12" is expected as Value("12"), not as the number 12.
INSTANTIATE_TEST_SUITE_P(
    Replies, FenlowLoginReplyTest,
    ::testing::Values(
        LoginReplyCase{"NullToken", "{\"token\": null, \"participant_id\": 9}", std::nullopt,
                       std::nullopt},
        LoginReplyCase{"NoToken", "{\"participant_id\": 9}", std::nullopt, std::nullopt},
        LoginReplyCase{"NotAnObject", "[\"d\"]", std::nullopt, std::nullopt},
        LoginReplyCase{"TokenOnly", "{\"token\": \"d\"}", "d", std::nullopt},
        LoginReplyCase{"NullParticipant", "{\"token\": \"d\", \"participant_id\": null}", "d",
                       std::nullopt},
        LoginReplyCase{"ParticipantAsText", "{\"token\": \"d\", \"participant_id\": \"12\"}", "d",
                       Value("12")}),
    [](const auto& info) { return info.param.name; });

TEST_F(FenlowAPITest, LoginRefusalsReachTheErrorBlockAsHTTPErrors) {
    synctest::Result<Outcome> stranger;
    // The ticket itself is genuine but its owner is not a participant, so the refusal is a 403
    // with a portal error in it. The unknown device token further down gives a plain 401 check.
    api_->fenlowLoginWithJXCookie(portal_.issueTicket("nobody"), nullptr, failed(stranger));
    const auto refused = stranger.wait();
    ASSERT_TRUE(refused && refused->error);
    EXPECT_EQ(refused->error->domain, QVKHTTPErrorDomain);
    EXPECT_EQ(refused->error->code, 403);
    // Asserted first, because the next line reads element 0.
    ASSERT_EQ(QVKPortalErrorsOfError(*refused->error).size(), 1u);
    EXPECT_EQ(QVKPortalErrorsOfError(*refused->error)[0].code, QVKPortalErrorNotAParticipant);

    synctest::Result<Outcome> badToken;
    api_->fenlowLoginWithDeviceToken("dt-unknown", succeeded(badToken), failed(badToken));
    const auto unknown = badToken.wait();
    ASSERT_TRUE(unknown && unknown->error);
    EXPECT_EQ(unknown->error->code, 401);
}

TEST_F(FenlowAPITest, DeviceTokenLoginOpensANewSession) {
    const std::string token = logIn().first;
    // Ends the session from the ticket login, so whatever works afterwards rests on the device
    // token alone.
    portal_.expireSessions();
    synctest::Result<Outcome> login;
    api_->fenlowLoginWithDeviceToken(token, succeeded(login), failed(login));
    ASSERT_TRUE(login.wait().value_or(Outcome{}).succeeded);
    EXPECT_EQ(*portal_.requests().back().header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(portal_.requests().back().body, "{\"device_token\":\"" + token + "\"}");

    synctest::Result<Outcome> acknowledged;
    // A login reply alone would not prove that the session is usable, so a further call is made
    // and looked up on the portal.
    api_->acknowledgeAnnouncementWithID(55, succeeded(acknowledged), failed(acknowledged));
    ASSERT_TRUE(acknowledged.wait().value_or(Outcome{}).succeeded);
    ASSERT_EQ(portal_.acknowledgements().size(), 1u);
    EXPECT_EQ(portal_.acknowledgements()[0].id, 55);
    EXPECT_EQ(portal_.acknowledgements()[0].type, "Announcement");
}

struct FilerReplyCase {
    std::string name;
    std::string reply;
    std::optional<std::int64_t> errorCode;  // none: a token
    std::string token;
    // Zero when the reply names none, as in the NoJxid row.
    std::int64_t jxid;

    friend void PrintTo(const FilerReplyCase& c, std::ostream* os) { *os << c.name; }
};

class FenlowFilerReplyTest : public FenlowAPITest,
                             public ::testing::WithParamInterface<FilerReplyCase> {};

TEST_P(FenlowFilerReplyTest, TheUploadTokenReplyGivesATokenOrAFilerError) {
    // The fault is matched by path without the query string, although the real request carries the
    // response id there.
    portal_.failNext("/filer/get_token", 1, ServerFault::withStatus(200, GetParam().reply));
    synctest::Result<Outcome> result;
    std::optional<std::shared_ptr<QVKFilerToken>> token;
    api_->getFilerTokenForResponseWithID(77, delivered(result, &token), failed(result));
    const auto outcome = result.wait();
    ASSERT_TRUE(outcome);
    if (GetParam().errorCode) {
        // The code in the reply becomes the code of the error, in the domain for filer errors.
        EXPECT_EQ(outcome->error, (Error{QVKFilerErrorDomain, *GetParam().errorCode, {}}));
        return;
    }
    ASSERT_TRUE(token && *token);
    // No reply in the table contains 77, so the id must have been taken from the argument of the
    // call.
    EXPECT_EQ((*token)->formResponseID(), 77);
    EXPECT_EQ((*token)->token(), GetParam().token);
    EXPECT_EQ((*token)->jxid(), GetParam().jxid);
}

// A non-zero error code wins even when a token is present: code 2 with token "w" is still an
// error. A null code counts as none. A reply without a token, or one that is an array, gives an
// error with code 0. The jxid may be text, so "42" is read as 42.
INSTANTIATE_TEST_SUITE_P(
    Replies, FenlowFilerReplyTest,
    ::testing::Values(
        FilerReplyCase{"JxidAsText", "{\"error_code\": 0, \"jxid\": \"42\", \"token\": \"t\"}",
                       std::nullopt, "t", 42},
        FilerReplyCase{"NullErrorCode", "{\"error_code\": null, \"jxid\": 5, \"token\": \"u\"}",
                       std::nullopt, "u", 5},
        FilerReplyCase{"NoJxid", "{\"token\": \"v\"}", std::nullopt, "v", 0},
        FilerReplyCase{"Refused", "{\"error_code\": 5}", 5, "", 0},
        FilerReplyCase{"RefusedWithAToken", "{\"error_code\": 2, \"token\": \"w\"}", 2, "", 0},
        FilerReplyCase{"AnArray", "[{\"token\": \"t\"}]", 0, "", 0},
        FilerReplyCase{"NoToken", "{\"error_code\": 0, \"jxid\": 1}", 0, "", 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(FenlowAPITest, TheUploadCarriesTheTokenTripleAndTheArchive) {
    logIn();
    FakePortal::FormResponse seeded;
    // The response belongs to the seeded form and to the participant who has just logged in.
    seeded.formId = 3;
    seeded.participantId = 1;
    const std::int64_t response = portal_.addFormResponse(seeded);
    synctest::Result<Outcome> result;
    std::optional<std::shared_ptr<QVKFilerToken>> token;
    api_->getFilerTokenForResponseWithID(response, delivered(result, &token), failed(result));
    ASSERT_TRUE(result.wait().value_or(Outcome{}).succeeded);
    ASSERT_EQ(portal_.uploadTokens().size(), 1u);
    EXPECT_EQ((*token)->token(), portal_.uploadTokens()[0].token);
    EXPECT_EQ((*token)->jxid(), 42);

    // Declared before the observer whose block refers to it, so it is destroyed after the
    // observer.
    synctest::EventLog events;
    auto succeededObserver = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKUploadSucceededNotification, nullptr, nullptr,
        [&events](const auto&) { events.add("succeeded"); });
    const std::string archive(200000, 'z');
    const auto task =
        api_->beginFileUpload(orvo::Url::fileUrl(writeArchive(archive).string()), **token);
    ASSERT_NE(task, nullptr);
    // The notification shows that the client has finished, and the next wait shows that the
    // service has filed the upload. The stored record is read after both.
    events.waitFor(1);
    ASSERT_TRUE(uploads_.waitForUploads(1, synctest::kLimit));
    const auto stored = uploads_.uploads()[0];
    EXPECT_EQ(stored.authToken, (*token)->token());
    // The jxid arrives as text, so the number 42 from the token is compared with "42".
    EXPECT_EQ(stored.personId, "42");
    EXPECT_EQ(stored.formResponseId, std::to_string(response));
    // The file is read back in full, so lost, repeated or altered bytes would show and not just a
    // wrong length.
    const auto bytes = orvo::Files::read(stored.file);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), archive);
    const auto request = uploads_.requests().back();
    EXPECT_EQ(request.target, "/Mordale/submit?version=1");
    EXPECT_EQ(request.header("Content-Type"), std::optional<std::string>("application/gzip"));
    EXPECT_EQ(request.header("X-ZQ-API"), std::optional<std::string>("1"));
    EXPECT_TRUE(request.header("User-Agent")->starts_with("Velmar/1.0 (Orvo "));

    // Asked after the success notification, when the finished task must no longer be counted.
    synctest::Result<std::size_t> ongoing;
    api_->getOngoingUploadTasks([ongoing](const auto& tasks) { ongoing.set(tasks.size()); });
    EXPECT_EQ(ongoing.wait(), std::optional<std::size_t>(0));
}

TEST_F(FenlowAPITest, AnswersCompletionMarkerAndDeletionChangeThePortal) {
    logIn();
    FakePortal::FormResponse seeded;
    seeded.formId = 3;
    seeded.participantId = 1;
    // Answer 500 belongs to question 300 of the seeded form. The two calls below address it
    // differently: the first by answer id inside the body, the second by both ids in the path.
    seeded.answers[500] = FakePortal::Answer{500, 300, {}, false};
    const std::int64_t response = portal_.addFormResponse(seeded);

    synctest::Result<Outcome> saved;
    api_->saveAnswersForFormResponseWithID(
        response,
        Dictionary{{"answers", Dictionary{{"500", Dictionary{{"values", orvo::Array{"Crash"}}}}}}},
        succeeded(saved), failed(saved));
    ASSERT_TRUE(saved.wait().value_or(Outcome{}).succeeded);
    EXPECT_EQ(portal_.formResponse(response)->answers.at(500).values, orvo::Array{"Crash"});

    synctest::Result<Outcome> updated;
    api_->updateAnswerForQuestionID(300, 500, Dictionary{{"ignore_required", true}},
                                    succeeded(updated), failed(updated));
    ASSERT_TRUE(updated.wait().value_or(Outcome{}).succeeded);
    EXPECT_TRUE(portal_.formResponse(response)->answers.at(500).ignoreRequired);

    synctest::Result<Outcome> marked;
    // One response is carried through the whole sequence, so the order matters: it is marked
    // without files first, while usedFiler is still false.
    api_->markCompleteForFormResponseWithID(response, 3, false, succeeded(marked), failed(marked));
    ASSERT_TRUE(marked.wait().value_or(Outcome{}).succeeded);
    EXPECT_EQ(portal_.requests().back().path,
              orvo::formatString("/zq/feedback/forms/3/form_responses/%@.json", response));
    // With the flag false the used_filer key is left out altogether, not sent as false.
    EXPECT_EQ(portal_.requests().back().body, "{\"form_response\":{\"is_complete\":true}}");
    EXPECT_TRUE(portal_.formResponse(response)->complete);
    EXPECT_FALSE(portal_.formResponse(response)->usedFiler);

    synctest::Result<Outcome> withFiles;
    api_->markCompleteForFormResponseWithID(response, 3, true, succeeded(withFiles),
                                            failed(withFiles));
    ASSERT_TRUE(withFiles.wait().value_or(Outcome{}).succeeded);
    EXPECT_EQ(portal_.requests().back().body,
              "{\"form_response\":{\"is_complete\":true,\"used_filer\":true}}");
    EXPECT_TRUE(portal_.formResponse(response)->usedFiler);

    synctest::Result<Outcome> deleted;
    // Must stay last, since the steps above need the response to exist.
    api_->deleteFormResponseWithID(response, succeeded(deleted), failed(deleted));
    ASSERT_TRUE(deleted.wait().value_or(Outcome{}).succeeded);
    EXPECT_FALSE(portal_.formResponse(response));
}

TEST_F(FenlowAPITest, AnExpiredSessionReachesTheErrorBlockAfterItsNotification) {
    synctest::EventLog events;
    auto observer = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKSessionDidBecomeInvalidNotification, nullptr, nullptr,
        [&events](const auto&) { events.add("session invalid"); });
    synctest::Result<Outcome> result;
    // There is no login in this test, so the portal answers 401 whether or not a response 1
    // exists. The error is logged before the Result is set, so both events are in the list when
    // the wait returns.
    api_->deleteFormResponseWithID(1, succeeded(result), [&events, result](const Error& error) {
        events.add("error " + std::to_string(error.code));
        result.set(Outcome{false, error, false});
    });
    result.wait();
    EXPECT_EQ(events.events(), (std::vector<std::string>{"session invalid", "error 401"}));
}

// Imports.

TEST_F(FenlowAPITest, TheProjectListIsImportedSavedAndHandedOnAsFaults) {
    logIn();
    synctest::Result<Outcome> result;
    std::optional<QVKObjectSet<QVKProject>> projects;
    std::vector<std::int64_t> delivered;
    // Starts as true and would stay so for an empty set; the comparison of ids below rules that
    // case out.
    bool allFaults = true;
    api_->updateProjectsWithSuccess(
        [&, result](const QVKObjectSet<QVKProject>& imported) {
            projects = imported;
            for (const auto& project : imported) {
                // Asked before ID() is read, so that reading a property cannot influence the
                // answer.
                allFaults = allFaults && project->isFault();
                delivered.push_back(project->ID());
            }
            result.set(Outcome{true, {}, context_->queue()->isCurrent()});
        },
        failed(result));
    const auto outcome = result.wait();
    ASSERT_TRUE(outcome && outcome->succeeded);
    EXPECT_TRUE(outcome->onContextQueue);
    EXPECT_TRUE(allFaults);
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, (std::vector<std::int64_t>{7, 8}));
    EXPECT_EQ(storedIDs("Project"), (std::vector<std::int64_t>{7, 8}));
    // With nothing stored in the defaults, the list asks for public and closed projects and for
    // the phone filter, which together give the longest form of the query.
    EXPECT_EQ(portal_.requests().back().target,
              "/zq/feedback/projects.json?s1=1.is_public.eq~true&s2=1.is_closed.eq~true"
              "&s3=1.tech.eq~orvo");
}

TEST_F(FenlowAPITest, DetailsFormsAndResponsesAreImportedIntoTheContext) {
    logIn();
    synctest::Result<Outcome> details;
    std::optional<std::shared_ptr<QVKProject>> project;
    api_->updateProjectDetailsWithID(7, delivered(details, &project), failed(details));
    // If the wait runs out, value_or supplies an Outcome that is false throughout, so the
    // assertion fails instead of reading an empty optional. A true flag also implies success,
    // because delivered() sets both.
    ASSERT_TRUE(details.wait().value_or(Outcome{}).onContextQueue);
    // Imported objects belong to the private queue of context_, so their properties are read on
    // that queue.
    context_->performAndWait(
        [&] { EXPECT_EQ((*project)->name(), std::optional<std::string>("Beta")); });

    synctest::Result<Outcome> form;
    std::optional<std::shared_ptr<QVKBugForm>> bugForm;
    api_->updateBugFormWithID(3, delivered(form, &bugForm), failed(form));
    ASSERT_TRUE(form.wait().value_or(Outcome{}).onContextQueue);
    EXPECT_EQ(storedIDs("BugForm"), std::vector<std::int64_t>{3});

    synctest::Result<Outcome> created;
    std::optional<std::shared_ptr<QVKFormResponse>> response;
    // The call takes a managed object and so is made on the context's queue. The wait for its
    // outcome stands outside the block: the success block runs on that same queue and could not
    // start while the queue was held here.
    context_->performAndWait([&] {
        api_->createFormResponseForBugForm(*bugForm, delivered(created, &response),
                                           failed(created));
    });
    ASSERT_TRUE(created.wait().value_or(Outcome{}).succeeded);
    std::int64_t newID = 0;
    context_->performAndWait([&] { newID = (*response)->ID(); });
    // Asks the portal for the new id, which shows that the response was created there and not just
    // in the local store.
    EXPECT_TRUE(portal_.formResponse(newID));

    synctest::Result<Outcome> fetched;
    std::optional<std::shared_ptr<QVKFormResponse>> again;
    api_->updateFormResponseWithID(newID, delivered(fetched, &again), failed(fetched));
    ASSERT_TRUE(fetched.wait().value_or(Outcome{}).succeeded);
    // This compares pointers, so a second object with equal contents would fail.
    EXPECT_EQ(*again, *response) << "one object per portal identifier";
    EXPECT_EQ(storedIDs("FormResponse"), std::vector<std::int64_t>{newID});
}

TEST_F(FenlowAPITest, AFailedSaveEndsTheImportWithItsError) {
    logIn();
    // Login and download still succeed. The failure comes from the store, which is why the error
    // is expected in the store's domain and not in the HTTP one.
    coordinator_->failNthSave(1);
    synctest::Result<Outcome> result;
    std::optional<std::shared_ptr<QVKBugForm>> bugForm;
    api_->updateBugFormWithID(3, delivered(result, &bugForm), failed(result));
    const auto outcome = result.wait();
    ASSERT_TRUE(outcome && outcome->error);
    EXPECT_EQ(outcome->error->domain, orvo::store::kStoreErrorDomain);
    // The optional is written by the success block, so an empty one shows that the block did not
    // run beside the error block.
    EXPECT_FALSE(bugForm);
    EXPECT_TRUE(storedIDs("BugForm").empty());
}

TEST_F(FenlowAPITest, AnEntityReplyOfTheWrongKindIsABadServerResponse) {
    logIn();
    // The body is valid JSON with status 200, but it is an array where an object is needed, so the
    // fault has to be noticed during the import.
    portal_.failNext("/zq/feedback/forms/3.json", 1, ServerFault::withStatus(200, "[1]"));
    synctest::Result<Outcome> result;
    api_->updateBugFormWithID(3, nullptr, failed(result));
    const auto outcome = result.wait();
    ASSERT_TRUE(outcome && outcome->error);
    EXPECT_EQ(outcome->error->code, orvo::net::kUrlErrorBadServerResponse);
    EXPECT_TRUE(storedIDs("BugForm").empty());
}

TEST_F(FenlowAPITest, OperationsWithoutBlocksRunToTheirEnd) {
    logIn();
    synctest::EventLog saves;
    // The observer is tied to context_, so saves made by other contexts are not counted.
    auto observer = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::store::kObjectContextDidSaveNotification, context_, nullptr,
        [&saves](const auto&) { saves.add("saved"); });
    api_->updateProjectsWithSuccess(nullptr, nullptr);
    // The portal has no response 1 and knows no ticket called "unknown", so failures without an
    // error block are exercised here as well as successes.
    api_->getFilerTokenForResponseWithID(1, nullptr, nullptr);
    api_->saveAnswersForFormResponseWithID(1, Dictionary{}, nullptr, nullptr);
    api_->fenlowLoginWithJXCookie("unknown", nullptr, nullptr);
    api_->getOngoingUploadTasks(nullptr);
    // The project list has no block to wait on, so the save of its context is the sign that the
    // import got through.
    saves.waitFor(1);
    EXPECT_EQ(storedIDs("Project"), (std::vector<std::int64_t>{7, 8}));
    // The main loop is run until the indicator goes out, so the remaining requests end before the
    // fixture takes the servers down.
    EXPECT_TRUE(orvo::runMainUntil([] { return !QVKNetworkActivityIndicator::isActive(); }));
}

}  // namespace
