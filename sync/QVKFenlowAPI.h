// QVKFenlowAPI: the client of the portal Fenlow and of the upload service. One per process, made
// by the data manager with the environment and its private-queue store context.
//
// It builds every endpoint's URL for its environment, the request bodies and the login cookie,
// reads the replies that are not entities (the logins, the upload token) and imports the entity
// replies (projects, bug forms, form responses) into its context. Transport, headers, statuses
// and portal error entries are the HTTP client's (QVKHTTPClient.h): every error it reports
// reaches the caller's error block unchanged. Portal requests go through the foreground client
// `httpClient()`, the archive upload through the background client `backgroundClient()`.
//
// Base URL by environment: 1 the internal portal, 2 the staging portal, 3 the text of the user
// default "developmentHost", 0 and any other value the production portal; `fenlowURL()` appends
// "zq" to it and `feedbackURL()` "feedback" to that. The upload token is asked of the production
// portal (environments 0, 1) or the staging portal (2, 3), and archives go to the production or
// the test upload service in the same way. When the development host is not a URL, the URLs are
// empty and every request fails at once with kUrlErrorBadUrl.
//
// Results: every operation returns at once. The results of imports (the import, the save, turning
// the objects back into faults, then the success block or the save's error) are delivered inside
// one block on the context's queue; the objects belong to that context. Every other result and
// every failure reported by the HTTP client arrive on the foreground session's delegate queue.
// An empty block is absent and never called. Errors made here: a login reply without a device
// token (QVKAppErrorDomain, 10, empty user info); an upload-token reply that is not a JSON object,
// or has no token text (QVKFilerErrorDomain, 0), or has a non-zero "error_code"
// (QVKFilerErrorDomain, that code); an entity reply of the wrong JSON kind
// (kUrlErrorBadServerResponse); an import whose store fetch failed (orvo::store::kStoreIOError).
//
// Threads: every member may be called from any thread. The object is immutable after creation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKStoredObject.h"
#include "platform/core/Result.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/net/UploadTask.h"
#include "platform/store/ObjectContext.h"
#include "sync/QVKFilerToken.h"
#include "sync/QVKHTTPClient.h"

inline constexpr const char* QVKFilerErrorDomain = "QVKFilerErrorDomain";

class QVKFenlowAPI {
public:
    using SuccessBlock = std::function<void()>;
    // The device token and the "participant_id" of the reply (empty when missing or null).
    using LoginSuccessBlock = std::function<void(const std::string& deviceToken,
                                                 const std::optional<orvo::Value>& participantID)>;
    using ProjectsSuccessBlock = std::function<void(const QVKObjectSet<QVKProject>& projects)>;
    using ProjectSuccessBlock = std::function<void(const std::shared_ptr<QVKProject>& project)>;
    using BugFormSuccessBlock = std::function<void(const std::shared_ptr<QVKBugForm>& bugForm)>;
    using FormResponseSuccessBlock =
        std::function<void(const std::shared_ptr<QVKFormResponse>& formResponse)>;
    using FilerTokenSuccessBlock = std::function<void(const std::shared_ptr<QVKFilerToken>& token)>;
    using UploadTasksBlock =
        std::function<void(const std::vector<std::shared_ptr<orvo::net::UploadTask>>& tasks)>;

    static std::shared_ptr<QVKFenlowAPI> initWithEnvironment(
        std::int64_t environment, std::shared_ptr<orvo::store::ObjectContext> managedObjectContext);

    // Logins. The ticket travels percent-encoded in the cookie QVKSharedConstants::JXCookieName().
    void fenlowLoginWithJXCookie(const std::string& ticket, LoginSuccessBlock success,
                                 QVKErrorBlock error);
    void fenlowLoginWithDeviceToken(const std::string& deviceToken, SuccessBlock success,
                                    QVKErrorBlock error);

    // Fetches and imports.
    void updateProjectsWithSuccess(ProjectsSuccessBlock success, QVKErrorBlock error);
    void updateProjectDetailsWithID(std::int64_t projectID, ProjectSuccessBlock success,
                                    QVKErrorBlock error);
    void updateBugFormWithID(std::int64_t bugFormID, BugFormSuccessBlock success,
                             QVKErrorBlock error);
    void updateFormResponseWithID(std::int64_t formResponseID, FormResponseSuccessBlock success,
                                  QVKErrorBlock error);
    // Reads the bug form's ID on the calling thread (the form's context's queue).
    void createFormResponseForBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                                      FormResponseSuccessBlock success, QVKErrorBlock error);

    // Operations without a result: the success block runs when the portal accepted the request.
    void deleteFormResponseWithID(std::int64_t formResponseID, SuccessBlock success,
                                  QVKErrorBlock error);
    void saveAnswersForFormResponseWithID(std::int64_t formResponseID, orvo::Value answers,
                                          SuccessBlock success, QVKErrorBlock error);
    void updateAnswerForQuestionID(std::int64_t questionID, std::int64_t answerID, orvo::Value body,
                                   SuccessBlock success, QVKErrorBlock error);
    // {"form_response": {"is_complete": true}}, with "used_filer": true only when withFiles.
    void markCompleteForFormResponseWithID(std::int64_t formResponseID, std::int64_t bugFormID,
                                           bool withFiles, SuccessBlock success,
                                           QVKErrorBlock error);
    void acknowledgeAnnouncementWithID(std::int64_t announcementID, SuccessBlock success,
                                       QVKErrorBlock error);
    void getFilerTokenForResponseWithID(std::int64_t formResponseID, FilerTokenSuccessBlock success,
                                        QVKErrorBlock error);

    // Uploads (background client). beginFileUpload() starts the archive's upload with the
    // token's "Auth_Token", "JX_Person_ID" and "Form_Response_ID" and the content type
    // "application/gzip" and returns the task (null when there is no upload URL); its progress and
    // end arrive as the HTTP client's upload notifications.
    std::shared_ptr<orvo::net::UploadTask> beginFileUpload(const orvo::Url& fileURL,
                                                           const QVKFilerToken& token);
    // The background session's current upload tasks, on that session's delegate queue.
    void getOngoingUploadTasks(UploadTasksBlock completion);

    // URL builders.
    std::optional<orvo::Url> loginWithJXURL() const;
    std::optional<orvo::Url> loginWithTokenURL() const;
    std::optional<orvo::Url> projectsURLIncludingClosed(bool includingClosed, bool includingPublic,
                                                        bool includingOrvoOnly) const;
    std::optional<orvo::Url> projectDetailsURLForID(std::int64_t projectID) const;
    std::optional<orvo::Url> bugFormURLForID(std::int64_t bugFormID) const;
    std::optional<orvo::Url> formResponseURLForID(std::int64_t formResponseID) const;
    std::optional<orvo::Url> createResponseURLForBugFormID(std::int64_t bugFormID) const;
    std::optional<orvo::Url> formResponseDraftURLForID(std::int64_t formResponseID) const;
    std::optional<orvo::Url> formResponsePutAnswersURLForID(std::int64_t formResponseID) const;
    std::optional<orvo::Url> updateAnswerURLForQuestionID(std::int64_t questionID,
                                                          std::int64_t answerID) const;
    std::optional<orvo::Url> formResponseUpdateURLForID(std::int64_t formResponseID,
                                                        std::int64_t bugFormID) const;
    // On QVKSharedConstants::fenlowURL(), the process's environment.
    std::optional<orvo::Url> announcementAcknowledgementURL() const;
    std::optional<orvo::Url> formResponseTokenURLForID(std::int64_t formResponseID) const;
    std::optional<orvo::Url> filerURL() const;

    const std::shared_ptr<QVKHTTPClient>& httpClient() const { return httpClient_; }
    const std::shared_ptr<QVKHTTPClient>& backgroundClient() const { return backgroundClient_; }
    const std::shared_ptr<orvo::store::ObjectContext>& managedObjectContext() const {
        return managedObjectContext_;
    }
    std::int64_t environment() const { return environment_; }
    const std::optional<orvo::Url>& marlowenBase() const { return marlowenBase_; }
    const std::optional<orvo::Url>& fenlowURL() const { return fenlowURL_; }
    const std::optional<orvo::Url>& feedbackURL() const { return feedbackURL_; }

    QVKFenlowAPI(std::int64_t environment,
                 std::shared_ptr<orvo::store::ObjectContext> managedObjectContext);

private:
    static std::optional<orvo::Url> baseForEnvironment(std::int64_t environment);
    std::optional<orvo::Url> feedbackPath(const std::string& path) const;

    // GETs the URL, then on the context's queue imports the reply, saves, turns the objects
    // back into faults and hands them to the success block.
    template <class Imported>
    void fetchAndImport(const std::optional<orvo::Url>& url,
                        orvo::Result<Imported> (*import)(const orvo::Value& json,
                                                         orvo::store::ObjectContext& context),
                        std::function<void(const Imported&)> success, QVKErrorBlock error);
    static void sendWithoutResult(
        const std::function<void(QVKDataSuccessBlock, QVKErrorBlock)>& send, SuccessBlock success,
        QVKErrorBlock error);
    static void failBadURL(QVKErrorBlock error);

    const std::shared_ptr<QVKHTTPClient> httpClient_;
    const std::shared_ptr<QVKHTTPClient> backgroundClient_;
    const std::shared_ptr<orvo::store::ObjectContext> managedObjectContext_;
    const std::int64_t environment_;
    const std::optional<orvo::Url> marlowenBase_;
    const std::optional<orvo::Url> fenlowURL_;
    const std::optional<orvo::Url> feedbackURL_;
};
