/*
 * Tests the fake portal from the client's side. send() makes real HTTPS requests through a URL
 * session, and the tests compare the replies with what the portal recorded. Each request uses a
 * new session, so a login carries over only through the cookie store they share; tests that need a
 * signed-in participant call logIn() first.
 */
#include "testing/servers/FakePortal.h"

#include <gtest/gtest.h>

#include "platform/core/Json.h"
#include "platform/net/Session.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/DeviceSandbox.h"

namespace orvo::testing {
namespace {

// The ":title" mark on question 300 is what lets the portal show that question's answer as the
// title of a response.
Dictionary bugForm() {
    return Dictionary{
        {"id", 3},
        {"name", "Bug report"},
        {"updated_at", "2024-01-01T00:00:00Z"},
        {"question_groups",
         Array{Dictionary{{"id", 30},
                          {"questions", Array{Dictionary{{"id", 300}, {"tat", ":title"}},
                                              Dictionary{{"id", 301}, {"tat", ":area"}}}}}}}};
}

// A portal with one participant in project 7 (form 3), one other participant's public project 8,
// and a closed project 9 that is not the participant's.
class FakePortalTest : public ::testing::Test {
protected:
    FakePortalTest() {
        // Participant 1 has the person number 42, which the upload token later reports as "jxid",
        // and belongs to project 7 only.
        portal_.addParticipant({1, "tester", 42, {7}});
        portal_.addProject(Dictionary{{"id", 7}, {"project_name", "Beta"}, {"tech", "orvo"}});
        portal_.addProject(Dictionary{{"id", 8}, {"is_public", true}, {"tech", "desk"}});
        portal_.addProject(Dictionary{{"id", 9}, {"is_closed", true}});
        portal_.addBugForm(7, bugForm());
        // start() returns the port, so the portal has to be running before its host name can be
        // routed.
        network_.route({{"portal.test", portal_.start()}});
        configuration_.cookieStore = cookies_;
        configuration_.additionalHeaders = {{"X-ZQ-API", "1"}, {"User-Agent", "Velmar/2.3 (Orvo)"}};
    }

    // The path is pasted into the URL as it stands, so a query must already be encoded; text that
    // does not parse is a mistake in the test.
    Outcome send(const std::string& path, const std::string& method = "GET",
                 std::optional<Value> json = std::nullopt, net::HttpHeaders headers = {}) {
        net::UrlRequest request(*Url::parse("https://portal.test" + path));
        request.httpMethod = method;
        request.headers = std::move(headers);
        if (json) {
            const std::string text = Json::write(*json);
            request.body = Data(text.begin(), text.end());
            // Set after the caller's headers are in place, so a JSON body always goes out with
            // this content type.
            request.headers["Content-Type"] = "application/json; charset=utf-8";
        }
        return LocalNetwork::run(*net::Session::make(configuration_), std::move(request));
    }

    // Encoding the ticket lets a character such as "+" travel in the cookie as "%2B". The reply
    // leaves the session cookie in cookies_, which signs in later calls of send().
    Outcome logIn() {
        const std::string ticket =
            percentEncode(portal_.issueTicket("tester"), urlUnreservedAllowed());
        return send("/zq/login/with_jx", "POST", std::nullopt, {{"Cookie", "myhxinfo=" + ticket}});
    }

    // Gives 0 when no response came, so a failed connection cannot pass for an expected status.
    static int status(const Outcome& outcome) {
        return outcome.response ? outcome.response->statusCode : 0;
    }
    static Value json(const Outcome& outcome) { return Json::parse(outcome.body).valueOr(Value()); }
    // Reads the first error entry only. A body without errors, or one that is not JSON, gives
    // nullopt, which the tests take as "not refused"; an entry without a code is not expected.
    static std::optional<std::int64_t> errorCode(const Outcome& outcome) {
        const Value body = json(outcome);
        const Value* errors = body.find("errors");
        if (errors == nullptr || !errors->isArray() || errors->array()->empty()) {
            return std::nullopt;
        }
        return errors->array()->front().find("code")->asInteger();
    }

    // The order matters: portal_ takes its certificate authority from network_, and sandbox_ comes
    // first so that it is undone last.
    DeviceSandbox sandbox_;
    LocalNetwork network_;
    FakePortal portal_{network_.authority(), {"portal.test"}};
    std::shared_ptr<net::CookieStore> cookies_ = std::make_shared<net::CookieStore>();
    net::SessionConfiguration configuration_ = net::SessionConfiguration::defaultConfiguration();
};

TEST_F(FakePortalTest, TicketLoginIssuesADeviceTokenAndASessionCookie) {
    const Outcome login = logIn();
    ASSERT_EQ(status(login), 200);
    const Value reply = json(login);
    const auto token = *reply.find("token")->text();
    // The token maps to participant 1, the same number that the reply names.
    EXPECT_EQ(portal_.deviceTokens().at(token), 1);
    EXPECT_EQ(*reply.find("participant_id"), Value(1));
    ASSERT_EQ(cookies_->cookies().size(), 1u);
    EXPECT_EQ(cookies_->cookies()[0].name, FakePortal::kSessionCookie);

    // This request carries no ticket, so it succeeds only through the session cookie.
    EXPECT_EQ(status(send("/zq/feedback/projects/7/qvk_details.json")), 200);
}

// One client identity and the error code it should meet; the name becomes part of the test's name.
struct RefusalCase {
    std::string name;
    std::string apiHeader;
    std::string userAgent;
    std::optional<std::int64_t> code;  // none: accepted
};

class FakePortalRefusalTest : public FakePortalTest,
                              public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FakePortalRefusalTest, ClientsWithoutTheApiHeaderOrTooOldAreOutdated) {
    portal_.setMinimumAppVersion("2.10");
    // Replaces the fixture's headers, whose version 2.3 lies below the minimum set here.
    configuration_.additionalHeaders = {{"X-ZQ-API", GetParam().apiHeader},
                                        {"User-Agent", GetParam().userAgent}};
    const Outcome login = logIn();
    EXPECT_EQ(errorCode(login), GetParam().code);
    EXPECT_EQ(status(login), GetParam().code ? 400 : 200);
}

// Version 2.10 equals the minimum and passes. 2.9 is refused although it sorts after "2.10" as
// text, so the parts must be compared as numbers: 9 is less than 10.
INSTANTIATE_TEST_SUITE_P(
    Clients, FakePortalRefusalTest,
    ::testing::Values(RefusalCase{"Current", "1", "Velmar/2.10 (Orvo 1 (Build 1A))", std::nullopt},
                      RefusalCase{"NoApiHeader", "", "Velmar/2.10 (Orvo 1 (Build 1A))", 28},
                      RefusalCase{"OtherApi", "2", "Velmar/2.10 (Orvo 1 (Build 1A))", 28},
                      RefusalCase{"OldVersion", "1", "Velmar/2.9 (Orvo 1 (Build 1A))", 28}),
    [](const auto& info) { return info.param.name; });

// Takes three ways to fail in turn: no ticket at all, a valid ticket for a user who is no
// participant, and an unknown device token. The second case also shows that the portal reads the
// "myhxinfo-uat" cookie, since otherwise it would answer like the first.
TEST_F(FakePortalTest, LoginFailuresNameTheirCause) {
    EXPECT_EQ(errorCode(send("/zq/login/with_jx", "POST")), FakePortal::kErrorInvalidCredentials);
    const std::string stranger = portal_.issueTicket("stranger");
    EXPECT_EQ(errorCode(send("/zq/login/with_jx", "POST", std::nullopt,
                             {{"Cookie", "myhxinfo-uat=" + stranger}})),
              FakePortal::kErrorNotAParticipant);
    EXPECT_EQ(errorCode(send("/zq/login/with_token", "POST", Dictionary{{"device_token", "x"}})),
              FakePortal::kErrorInvalidCredentials);
}

TEST_F(FakePortalTest, ExpiredSessionsAnswerCode16UntilTheDeviceTokenLogsInAgain) {
    // A client that never logged in gets the same code as one whose session has expired.
    EXPECT_EQ(errorCode(send("/zq/feedback/forms/3.json")), FakePortal::kErrorSessionExpired);
    const auto token = *json(logIn()).find("token")->text();
    // Ends the sessions but keeps the device tokens, so the token saved above can still open a new
    // session.
    portal_.expireSessions();
    const Outcome expired = send("/zq/feedback/forms/3.json");
    EXPECT_EQ(status(expired), 401);
    EXPECT_EQ(errorCode(expired), FakePortal::kErrorSessionExpired);

    EXPECT_EQ(status(send("/zq/login/with_token", "POST", Dictionary{{"device_token", token}})),
              200);
    EXPECT_EQ(status(send("/zq/feedback/forms/3.json")), 200);
}

TEST_F(FakePortalTest, ProjectListFollowsTheQueryFlagsAndMembership) {
    logIn();
    // The reply is a dictionary keyed by project id, so the ids are collected as text.
    const auto listed = [&](const std::string& query) {
        std::vector<std::string> ids;
        const Value projects = json(send("/zq/feedback/projects.json?" + query));
        for (const auto& [id, project] : *projects.dictionary()) {
            ids.push_back(id);
        }
        return ids;
    };
    EXPECT_EQ(listed("s1=1.is_public.eq~true&s2=1.is_closed.eq~true"),
              (std::vector<std::string>{"7", "8"}))
        << "project 9 is neither public nor the participant's";
    // The third condition drops project 8, whose tech is "desk".
    EXPECT_EQ(listed("s1=1.is_public.eq~true&s2=1.is_closed.eq~true&s3=1.tech.eq~orvo"),
              (std::vector<std::string>{"7"}));
    // Without public projects only the participant's own remains, so membership counts separately
    // from the public flag.
    EXPECT_EQ(listed("s1=1.is_public.eq~false&s2=1.is_closed.eq~true"),
              (std::vector<std::string>{"7"}));
}

TEST_F(FakePortalTest, ASubmissionFlowChangesTheResponseOnThePortal) {
    logIn();
    // Starting a response creates an empty answer for each of the form's two questions, in the
    // form's order, so answers[0] belongs to question 300.
    const Value started = json(send("/zq/feedback/forms/3/form_responses/start.json"));
    const auto responseId = *started.find("id")->asInteger();
    const auto& answers = *started.find("answers")->array();
    ASSERT_EQ(answers.size(), 2u);
    const auto titleAnswer = *answers[0].find("id")->asInteger();

    const Dictionary entry{{"id", titleAnswer}, {"question_id", 300}, {"values", Array{"Crash"}}};
    const std::string path = "/zq/feedback/form_responses/" + std::to_string(responseId);
    // Answers are sent as a dictionary keyed by answer id, not question id.
    EXPECT_EQ(
        status(send(path + "/answers.json", "PUT",
                    Dictionary{{"answers", Dictionary{{std::to_string(titleAnswer), entry}}}})),
        200);
    // The single-answer address takes the question id and the answer id; here it only marks the
    // area question as not required.
    EXPECT_EQ(status(send("/zq/feedback/questions/301/answers/" +
                              std::to_string(*answers[1].find("id")->asInteger()) + ".json",
                          "PUT", Dictionary{{"ignore_required", true}})),
              200);
    const Value token =
        json(send("/filer/get_token?Form_Response_ID=" + std::to_string(responseId)));
    // An error code of 0 means that a token was granted.
    EXPECT_EQ(*token.find("error_code"), Value(0));
    EXPECT_EQ(*token.find("jxid"), Value(42));
    EXPECT_EQ(
        status(send("/zq/feedback/forms/3/form_responses/" + std::to_string(responseId) + ".json",
                    "PUT",
                    Dictionary{{"form_response",
                                Dictionary{{"is_complete", true}, {"used_filer", true}}}})),
        200);
    EXPECT_EQ(status(send("/zq/acknowledgements", "POST",
                          Dictionary{{"id", 12}, {"type", "Announcement"}})),
              200);

    // From here on the test looks at the portal's own records, to show that the requests changed
    // them and were not merely answered with 200.
    const auto stored = portal_.formResponse(responseId);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->complete);
    EXPECT_TRUE(stored->usedFiler);
    EXPECT_EQ(stored->answers.at(titleAnswer).values, Array{"Crash"});
    EXPECT_TRUE(stored->answers.at(*answers[1].find("id")->asInteger()).ignoreRequired);
    ASSERT_EQ(portal_.uploadTokens().size(), 1u);
    EXPECT_EQ(portal_.uploadTokens()[0].token, *token.find("token")->text());
    ASSERT_EQ(portal_.acknowledgements().size(), 1u);
    EXPECT_EQ(portal_.acknowledgements()[0].id, 12);

    // The finished response is now listed as complete, and its title "Crash" comes from the answer
    // to the ":title" question.
    const Value form = json(send("/zq/feedback/forms/3.json"));
    const Value& complete = form.find("form_responses")->find("complete")->array()->at(0);
    EXPECT_EQ(*complete.find("title"), Value("Crash"));
    EXPECT_TRUE(complete.find("feedback_ident") != nullptr);
    EXPECT_EQ(complete.find("answers"), nullptr) << "the form lists responses without answers";
}

// The response belongs to participant 2 but to form 3, which the signed-in participant may use, so
// ownership alone causes the refusal. The token address reports it through an error code in the
// body.
TEST_F(FakePortalTest, RequestsForAnotherParticipantsResponseAreNotFound) {
    FakePortal::FormResponse other;
    other.formId = 3;
    other.participantId = 2;
    const auto foreign = portal_.addFormResponse(other);
    logIn();
    EXPECT_EQ(status(send("/zq/feedback/form_responses/" + std::to_string(foreign) + ".json")),
              404);
    EXPECT_EQ(*json(send("/filer/get_token?Form_Response_ID=" + std::to_string(foreign)))
                   .find("error_code"),
              Value(FakePortal::kFilerErrorUnknownResponse));
}

TEST_F(FakePortalTest, InjectedFaultsApplyToTheNextRequestsOfTheirPathOnly) {
    logIn();
    // Status 422 differs from the 401 of a real expired session, so the checks below can tell the
    // injected fault from a genuine one.
    portal_.failNext("/zq/feedback/forms/3.json", 2,
                     ServerFault::withErrorEntry(FakePortal::kErrorSessionExpired, "expired", 422));
    // A request to another path neither fails nor uses up one of the two faults.
    EXPECT_EQ(status(send("/zq/feedback/projects/7/qvk_details.json")), 200);
    for (int i = 0; i < 2; ++i) {
        const Outcome failed = send("/zq/feedback/forms/3.json");
        EXPECT_EQ(status(failed), 422);
        EXPECT_EQ(errorCode(failed), FakePortal::kErrorSessionExpired);
    }
    // Both faults are spent, so the third request gets the usual answer.
    EXPECT_EQ(status(send("/zq/feedback/forms/3.json")), 200);
    EXPECT_EQ(portal_.requests().back().path, "/zq/feedback/forms/3.json");
}

}  // namespace
}  // namespace orvo::testing
