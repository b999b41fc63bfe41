// FakePortal: a local stand-in for the feedback portal and its upload-token service, over HTTPS,
// keeping the state that whole flows of the app change.
//
// Endpoints (under "/zq/", plus "/filer/get_token"), all JSON:
//   POST /zq/login/with_jx             ticket in the cookie "myhxinfo" or "myhxinfo-uat"
//                                      (percent-encoded); answers {"token", "participant_id"}
//   POST /zq/login/with_token          body {"device_token"}; answers {"participant_id"}
//   GET  /zq/feedback/projects.json?s1=1.is_public.eq~B&s2=1.is_closed.eq~B[&s3=1.tech.eq~orvo]
//                                      the projects, each with its forms' summaries (no groups)
//   GET  /zq/feedback/projects/<id>/qvk_details.json     the project with its forms
//   GET  /zq/feedback/forms/<id>.json                     the form with its groups and responses
//   GET  /zq/feedback/forms/<id>/form_responses/start.json  a new response, one empty answer
//                                                        per question
//   GET|DELETE /zq/feedback/form_responses/<id>.json
//   PUT  /zq/feedback/form_responses/<id>/answers.json    {"answers": {"<answer id>": {...}}}
//   PUT  /zq/feedback/questions/<qid>/answers/<aid>.json  {"ignore_required"} and/or {"values"}
//   PUT  /zq/feedback/forms/<fid>/form_responses/<rid>.json  the completion marker
//                                      {"form_response": {"is_complete": true[, "used_filer"]}}
//   POST /zq/acknowledgements          {"id", "type": "Announcement"}
//   GET  /filer/get_token?Form_Response_ID=<id>           {"error_code", "jxid", "token"}
// Like the real portal, every request must carry "X-ZQ-API: 1" (else 400, error entry 28), an
// app version in "User-Agent: Velmar/<version> ..." not below the minimum (else 400, entry 28),
// and, except the two logins, the session cookie "_fenlow_session" that a login set (else 401,
// entry 16). Failures answer {"errors": [{"code", "message"}]}: 10 not a participant (403),
// 16 session expired (401), 28 app outdated (400), and the codes below.
//
// Seeding and inspection members may be called from any thread, also while the server runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "testing/servers/HttpsServer.h"

namespace orvo::testing {

class FakePortal : public HttpsServer {
public:
    static constexpr std::int64_t kErrorNotAParticipant = 10;
    static constexpr std::int64_t kErrorSessionExpired = 16;
    static constexpr std::int64_t kErrorAppOutdated = 28;
    static constexpr std::int64_t kErrorInvalidCredentials = 3;
    static constexpr std::int64_t kErrorNotFound = 4;
    static constexpr std::int64_t kErrorInvalidRequest = 5;
    // "error_code" of an upload-token reply for a response the participant does not have.
    static constexpr std::int64_t kFilerErrorUnknownResponse = 2;
    static constexpr const char* kSessionCookie = "_fenlow_session";

    struct Options {
        // Domain attribute of the session cookie ("" for a cookie of the portal's host only).
        std::string cookieDomain;
    };

    struct Participant {
        std::int64_t participantId = 0;
        std::string username;
        std::int64_t personId = 0;  // the directory id sent as "jxid"
        std::set<std::int64_t> projectIds;
    };

    struct Answer {
        std::int64_t id = 0;
        std::int64_t questionId = 0;
        Array values;
        bool ignoreRequired = false;
    };

    struct FormResponse {
        std::int64_t id = 0;  // 0: the portal picks one
        std::int64_t formId = 0;
        std::int64_t participantId = 0;
        std::map<std::int64_t, Answer> answers;  // by answer id
        bool complete = false;
        bool usedFiler = false;
        bool pendingInfo = false;  // complete, and the portal asks the participant for more
        std::optional<std::int64_t> feedbackNumber;
        double createdAt = 0;  // seconds since 1970; 0: now
        double updatedAt = 0;
    };

    struct UploadToken {
        std::string token;
        std::int64_t formResponseId = 0;
        std::int64_t personId = 0;
    };

    struct Acknowledgement {
        std::int64_t id = 0;
        std::string type;
    };

    FakePortal(const TestCertificateAuthority& authority, const std::vector<std::string>& hostNames,
               Options options = {});
    ~FakePortal() override;

    // Seeding. Projects and bug forms are the portal's JSON objects and must hold "id"; a bug
    // form's questions are found under "question_groups"/"questions" (with "id" and "tat").
    void addParticipant(Participant participant);
    void addProject(Dictionary project);
    void addBugForm(std::int64_t projectId, Dictionary form);
    std::int64_t addFormResponse(FormResponse response);
    // A single-use single-sign-on service ticket for the user name.
    std::string issueTicket(const std::string& username);
    // Login tickets the portal did not issue itself are validated by this function (the fake
    // single-sign-on server's ticket validation): it gives the ticket's user name, or none.
    using TicketValidator = std::function<std::optional<std::string>(const std::string& ticket)>;
    void setTicketValidator(TicketValidator validator);
    void setMinimumAppVersion(std::string version);
    // Ends every portal session: the next request of each gets the error entry 16.
    void expireSessions();
    void revokeDeviceTokens();

    // Inspection.
    std::optional<FormResponse> formResponse(std::int64_t id) const;
    std::vector<FormResponse> formResponses() const;
    std::map<std::string, std::int64_t> deviceTokens() const;  // token to participant id
    std::vector<UploadToken> uploadTokens() const;
    std::vector<Acknowledgement> acknowledgements() const;

private:
    struct Form {
        std::int64_t projectId = 0;
        Dictionary json;
    };

    void addRoutes();
    using PortalHandler = void (FakePortal::*)(const httplib::Request&, httplib::Response&,
                                               const Participant&);
    using LoginHandler = void (FakePortal::*)(const httplib::Request&, httplib::Response&);
    void portalRoute(const std::string& method, const std::string& pattern, PortalHandler handler);
    void loginRoute(const std::string& pattern, LoginHandler handler);
    std::optional<std::string> clientRefusal(const httplib::Request& request) const
        ORVO_REQUIRES(mutex_);
    const Participant* sessionParticipant(const httplib::Request& request) const
        ORVO_REQUIRES(mutex_);
    std::string openSession(std::int64_t participantId) ORVO_REQUIRES(mutex_);
    void setSessionCookie(httplib::Response& response, const std::string& session) const;

    void loginWithTicket(const httplib::Request& request, httplib::Response& response)
        ORVO_REQUIRES(mutex_);
    void loginWithToken(const httplib::Request& request, httplib::Response& response)
        ORVO_REQUIRES(mutex_);
    void projects(const httplib::Request& request, httplib::Response& response,
                  const Participant& participant) ORVO_REQUIRES(mutex_);
    void projectDetails(const httplib::Request& request, httplib::Response& response,
                        const Participant& participant) ORVO_REQUIRES(mutex_);
    void bugForm(const httplib::Request& request, httplib::Response& response,
                 const Participant& participant) ORVO_REQUIRES(mutex_);
    void startResponse(const httplib::Request& request, httplib::Response& response,
                       const Participant& participant) ORVO_REQUIRES(mutex_);
    void getResponse(const httplib::Request& request, httplib::Response& response,
                     const Participant& participant) ORVO_REQUIRES(mutex_);
    void deleteResponse(const httplib::Request& request, httplib::Response& response,
                        const Participant& participant) ORVO_REQUIRES(mutex_);
    void saveAnswers(const httplib::Request& request, httplib::Response& response,
                     const Participant& participant) ORVO_REQUIRES(mutex_);
    void updateAnswer(const httplib::Request& request, httplib::Response& response,
                      const Participant& participant) ORVO_REQUIRES(mutex_);
    void markComplete(const httplib::Request& request, httplib::Response& response,
                      const Participant& participant) ORVO_REQUIRES(mutex_);
    void acknowledge(const httplib::Request& request, httplib::Response& response,
                     const Participant& participant) ORVO_REQUIRES(mutex_);
    void uploadToken(const httplib::Request& request, httplib::Response& response,
                     const Participant& participant) ORVO_REQUIRES(mutex_);

    bool visible(const Dictionary& project, const Participant& participant) const
        ORVO_REQUIRES(mutex_);
    FormResponse* ownedResponse(std::int64_t id, const Participant& participant)
        ORVO_REQUIRES(mutex_);
    Dictionary responseJson(const FormResponse& response, bool withAnswers) const
        ORVO_REQUIRES(mutex_);
    Dictionary formJson(std::int64_t formId, const Participant& participant, bool withGroups) const
        ORVO_REQUIRES(mutex_);
    std::vector<std::pair<std::int64_t, std::string>> questionsOf(std::int64_t formId) const
        ORVO_REQUIRES(mutex_);
    std::string randomToken(const std::string& prefix) ORVO_REQUIRES(mutex_);

    const Options options_;
    mutable Mutex mutex_;
    std::map<std::int64_t, Participant> participants_ ORVO_GUARDED_BY(mutex_);
    std::map<std::int64_t, Dictionary> projects_ ORVO_GUARDED_BY(mutex_);
    std::map<std::int64_t, Form> forms_ ORVO_GUARDED_BY(mutex_);
    std::map<std::int64_t, FormResponse> responses_ ORVO_GUARDED_BY(mutex_);
    std::map<std::string, std::string> tickets_ ORVO_GUARDED_BY(mutex_);  // ticket to user name
    TicketValidator ticketValidator_ ORVO_GUARDED_BY(mutex_);
    // Token to participant id.
    std::map<std::string, std::int64_t> deviceTokens_ ORVO_GUARDED_BY(mutex_);
    // Session cookie to participant id.
    std::map<std::string, std::int64_t> sessions_ ORVO_GUARDED_BY(mutex_);
    std::vector<UploadToken> uploadTokens_ ORVO_GUARDED_BY(mutex_);
    std::vector<Acknowledgement> acknowledgements_ ORVO_GUARDED_BY(mutex_);
    std::string minimumAppVersion_ ORVO_GUARDED_BY(mutex_);
    std::int64_t nextResponseId_ ORVO_GUARDED_BY(mutex_) = 1000;
    std::int64_t nextAnswerId_ ORVO_GUARDED_BY(mutex_) = 5000;
    std::uint64_t tokenCounter_ ORVO_GUARDED_BY(mutex_) = 0;
};

}  // namespace orvo::testing
