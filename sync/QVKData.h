// QVKData: the app's data manager, one per process (sharedInstance()).
//
// What it holds
//   The feedback store and its two contexts (QVKDataStore: "feedback.sqlite" under Application
//   Support, "Velmar.mainContext" on the main queue for the screens, "Velmar.privateContext" with
//   a private queue for every import from the portal, each context's saves merged into the other
//   on the other's own queue), the portal API client, the login manager (it answers it as its
//   delegate), the current user, and a notification centre of its own on which it posts the
//   app's data notifications ("QVKUserDidLogIn", "QVKUserDidLogOut", ...), never on the
//   process-wide one.
//
// Creation
//   The first sharedInstance() opens the store, makes the notification centre, starts the merges
//   of both contexts' saves and observes the HTTP client's upload notifications on the
//   process-wide centre, then makes the portal API client for QVKSharedConstants::environment()
//   on the private-queue context and the login manager (whose delegate it becomes), in that
//   order; the observations end when the instance goes.
//
// Refreshes (QVKDataRefreshes)
//   They bring portal data into the store and send small changes back: the project refresh (one
//   at a time; its follow-ups purge orphans, update the local resolvers, send the completion
//   markers still owed and fetch the known stub bug forms, in that order, on the private queue),
//   the refreshes of one bug form, project or response, new responses, deletion, the answer
//   opt-out and the announcement acknowledgement.
//
// Submissions and upload notifications (QVKDataSubmissions)
//   A submission carries a response to the portal: its answers, then (with a collector holding
//   files) an upload token, the archive of the submission folder with the response's identifier
//   inside, its background upload recorded in an UploadTask record, and last the completion
//   marker. Each step is recorded as the response's submission stage (QVKSubmissionStage*)
//   through updateFormResponse(), which saves the response's context and posts
//   "QVKFormResponseUploadStatusChangeNotification". The record knows the archive from the moment
//   it is made (stage 1), so a process that ends at any stage leaves a response that a resume,
//   the background session's late report or the next project refresh can finish.
//   An upload ends through the HTTP client's upload notifications, observed before the portal
//   client (and with it the background session, which delivers what a previous process missed)
//   is made; a finished upload's marker waits for a login (QVKLoginManager::runAfterLogin), and
//   when the background start-up failed instead the response waits in stage 4 for the next
//   project refresh. The portal is told of files only when their archive was uploaded; a marker
//   the data manager sends by itself is sent once at a time per response; the end of an upload
//   that was cancelled changes nothing. Portal requests that are replayed after an expired
//   session (code 16) may report twice: a submission still takes each outcome once, records each
//   stage once and calls its completion once (QVKSubmission.h).
//
// Store
//   A store file written with an incompatible model is removed, with its SQLite side files, and
//   an empty store is made in its place; a store that cannot be opened at all is only logged, and
//   the contexts then work without a store (fetches fail, inserts give null). See QVKDataStore.h.
//
// Threads
//   The main-queue context and its objects are used on the main queue only, the private-queue
//   context and its objects on its own queue only. saveToStore(), reduceToFault(),
//   userForUsername() and didLogInWithUsername() schedule their work on the context's queue and
//   wait for it (running it at once when already there); didLogInWithUsername() waits for the
//   private queue and then the main queue, so it must not be called on the private queue while
//   the main queue waits for it. fetchEntity() and projects() run on the calling thread, which
//   must be the main queue's. The accessors may be called from any thread; api() and
//   loginManager() wait until the creation has finished. Every other operation may be called
//   from any thread and reads and writes store objects only on their own context's queue
//   (waiting for it); the operations that wait for the main queue must not be called from a
//   queue that the main queue waits for. The fields shared between threads are guarded by the
//   mutexes named on them (checked by clang's thread-safety analysis).
//
// Completions and errors
//   Completions run on the queues their operation names (the HTTP client's, a context's, or the
//   calling thread when nothing had to be fetched); an empty completion is absent and never
//   called. A portal request's failure reaches the completion as its error, beside the object
//   that each operation below names. Notifications of the own centre are delivered on the
//   posting thread. Errors are values; nothing here throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <atomic>
#include <functional>
#include <vector>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKUploadTask.h"
#include "model/entities/QVKUser.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Url.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/ThreadSafety.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/ObserverToken.h"
#include "platform/store/Model.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "sync/QVKAttachmentCollector.h"
#include "sync/QVKDataRefreshes.h"
#include "sync/QVKDataStore.h"
#include "sync/QVKDataSubmissions.h"
#include "sync/QVKFenlowAPI.h"
#include "sync/QVKFilerToken.h"
#include "sync/QVKLoginManager.h"
#include "sync/QVKLoginManagerDelegate.h"
#include "sync/QVKSubmission.h"

inline constexpr const char* QVKLocalDataDidChangeNotification =
    "QVKLocalDataDidChangeNotification";
// User-info key of the data manager's "QVKFormResponseUploadStatusChangeNotification": the URI of
// the response's object identifier (PersistentStoreCoordinator::objectIDForURI gives it back).
inline constexpr const char* QVKFormResponseKey = "formResponse";

// Submission stages of a form response (QVKFormResponse::localSubmissionStage).
inline constexpr std::uint64_t QVKSubmissionStageNone = 0;  // draft, completed or cancelled
inline constexpr std::uint64_t QVKSubmissionStageArchiveReady = 1;
inline constexpr std::uint64_t QVKSubmissionStageUploading = 2;
inline constexpr std::uint64_t QVKSubmissionStageFailed = 3;  // answers, token or upload failed
inline constexpr std::uint64_t QVKSubmissionStageCompletionPending = 4;
inline constexpr std::uint64_t QVKSubmissionStageCompletionRefused = 5;

// The error of a submission whose archive could not be written.
inline constexpr const char* QVKSubmissionErrorDomain = "QVKSubmissionErrorDomain";
inline constexpr std::int64_t QVKSubmissionErrorArchiveNotWritten = 1;
// The error of a new response or a submission without the objects it needs (no bug form, or a
// new response that left the store before it was handed over).
inline constexpr std::int64_t QVKSubmissionErrorNoDraft = 2;

class QVKData : public QVKLoginManagerDelegate, public std::enable_shared_from_this<QVKData> {
    // Its parts reach post() and their replies' way back to them.
    friend class QVKDataRefreshes;
    friend class QVKDataSubmissions;

public:
    using ErrorCompletion = std::function<void(const std::optional<orvo::Error>& error)>;
    using BugFormCompletion = std::function<void(const std::shared_ptr<QVKBugForm>& bugForm,
                                                 const std::optional<orvo::Error>& error)>;
    using ProjectCompletion = std::function<void(const std::shared_ptr<QVKProject>& project,
                                                 const std::optional<orvo::Error>& error)>;
    using FormResponseCompletion =
        std::function<void(const std::shared_ptr<QVKFormResponse>& formResponse,
                           const std::optional<orvo::Error>& error)>;
    using ResumeCompletion = std::function<void(bool started)>;
    using CancelCompletion = std::function<void()>;

    // The data manager of the process, made (and its store opened) on the first call.
    static std::shared_ptr<QVKData> sharedInstance();
    // Forgets the shared instance, so that the next sharedInstance() makes a new one on the
    // device root of that moment (for tests, each on a fresh device root).
    static void resetSharedInstanceForTesting();

    // The store model of the process, made on the first call.
    static std::shared_ptr<orvo::store::Model> managedObjectModel();

    ~QVKData() override;
    QVKData(const QVKData&) = delete;
    QVKData& operator=(const QVKData&) = delete;

    // The portal API client, bound to the private-queue context, for the configured environment.
    std::shared_ptr<QVKFenlowAPI> api() const;
    std::shared_ptr<QVKLoginManager> loginManager() const;
    const std::shared_ptr<orvo::NotificationCenter>& notificationCenter() const {
        return notificationCenter_;
    }
    const std::shared_ptr<orvo::store::PersistentStoreCoordinator>& persistentStoreCoordinator()
        const {
        return store_.coordinator();
    }
    const std::shared_ptr<orvo::store::ObjectContext>& mainQueueContext() const {
        return store_.mainContext();
    }
    const std::shared_ptr<orvo::store::ObjectContext>& privateQueueContext() const {
        return store_.privateContext();
    }

    // The logged-in participant, an object of the main-queue context; null while nobody is.
    std::shared_ptr<QVKUser> currentUser() const;
    // The current user's projects; nothing without a current user. On the main queue.
    std::optional<QVKObjectSet<QVKProject>> projects();

    // The identifiers of the projects whose details were fetched since the set was last replaced.
    std::set<std::int64_t> projectsWithDetailsIDs() const;
    void setProjectsWithDetailsIDs(std::set<std::int64_t> identifiers);

    // Saves the main-queue context on its queue and waits; the save's error on failure.
    orvo::Status saveToStore();
    // Turns the object back into a fault on its own context's queue, dropping its unsaved changes.
    void reduceToFault(const std::shared_ptr<orvo::store::ManagedObject>& object);
    // The first object of the entity with that portal identifier in the main-queue context, or
    // null (also when the fetch fails). On the main queue.
    std::shared_ptr<QVKManagedFeedbackObject> fetchEntity(std::string_view entityName,
                                                          std::int64_t remoteID);
    // The first User of that name, an object of the private-queue context; null when there is
    // none or the fetch fails.
    std::shared_ptr<QVKUser> userForUsername(const std::string& username);

    // Makes the participant the one User of the store (others are deleted), sets it as the
    // current user and posts "QVKUserDidLogIn". When the participant cannot be stored, nothing
    // changes, nothing is posted and the error is returned (the login fails).
    orvo::Status didLogInWithUsername(const std::string& username,
                                      std::int64_t participantID) override;
    // Clears the current user and posts "QVKUserDidLogOut"; the store keeps everything.
    void didLogOut() override;

    // Refreshes.

    // True from the start of a project refresh until its reply has been handled.
    bool isRefreshingProjects() const { return refreshes_.isRefreshingProjects(); }
    // Asks for the current user's projects, unless there is no current user or a refresh is
    // under way. The imported set becomes the user's projects; then, when it is not empty, the
    // four follow-ups below are scheduled and "QVKLocalDataDidChangeNotification" is posted, else
    // "QVKUserNoProjects" alone. A failure is only logged.
    void refreshProjects();
    // Deletes the projects without user and the responses without project (private queue).
    void purgeOrphanedEntities();
    // Updates the resolvable questions of the active full bug forms (private queue).
    void updateResolversForLocalBugForms();
    // Sends the completion marker, with files, for every response in stage 4 (private queue).
    void cleanUpFormResponsesReadyToComplete();
    // Asks for the full definition of every active stub bug form (private queue).
    void refreshKnownBugForms();
    // Fetches a stub bug form; the completion gets the given bug form in every case.
    void refreshBugForm(const std::shared_ptr<QVKBugForm>& bugForm, BugFormCompletion completion);
    // Fetches the project's details once until projectsWithDetailsIDs is replaced.
    void refreshProjectDetailsForProject(const std::shared_ptr<QVKProject>& project,
                                         ProjectCompletion completion);
    // Starts a response on the portal; the completion gets the main-queue context's object, tied
    // to the bug form and its project, in stage 0, not completed (unsaved), on the main queue.
    void newFormResponseForBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                                   FormResponseCompletion completion);
    // Fetches a stub response, then refreshes its bug form.
    void refreshFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                             FormResponseCompletion completion);
    // Deletes the response on the portal, then locally (posting the data change once saved).
    void deleteFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                            ErrorCompletion completion);
    // Sends {"ignore_required": optOut} for the answer, then stores the flag.
    void optOutAnswer(bool optOut, const std::shared_ptr<QVKAnswer>& answer,
                      ErrorCompletion completion);
    // Acknowledges the announcement, then marks it read.
    void markAnnouncementRead(const std::shared_ptr<QVKAnnouncement>& announcement,
                              ErrorCompletion completion);

    // Submissions.

    // Puts the response's answers that have values on the portal; once accepted, saves the
    // response's context and posts the data change. The completion reports the portal's outcome.
    void saveFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                          ErrorCompletion completion);
    // Submits a response of the main-queue context: answers, then without a collector the
    // completion marker (the completion gets its outcome), with one the upload token, the
    // archive, stage 1, the upload and stage 2 (the completion gets no error once the upload has
    // started). A refused answers save, a missing token or an archive that could not be written
    // end in stage 3 with the error.
    void beginSubmissionForFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                        std::shared_ptr<QVKAttachmentCollector> collector,
                                        ErrorCompletion completion);
    // Starts the archive's upload and keeps its task in the response's UploadTask record (made
    // when the response has none) with the archive's location; nothing without a location.
    void beginBackgroundUploadForFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                              const std::optional<orvo::Url>& file,
                                              const QVKFilerToken& token);
    // Sends the completion marker ("used_filer" only with files). Accepted: completed, stage 0,
    // the data change, the completion, then the upload record with its archive and folder are
    // deleted. Refused: stage 5 and the error. Without a completion, a marker already on its way
    // for the response is not sent again.
    void markFormResponseComplete(const std::shared_ptr<QVKFormResponse>& formResponse,
                                  bool withFiles, ErrorCompletion completion);
    // Sets the stage and saves the response's context; once saved, posts
    // "QVKFormResponseUploadStatusChangeNotification" (object: the data manager, user info
    // {"formResponse": the response's URI}). Returns after the save.
    void updateFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                            std::uint64_t stage);
    // The responses in stage 1, 2 or 3, objects of the private-queue context.
    std::vector<std::shared_ptr<QVKFormResponse>> formResponsesBeingUploaded();
    // With a record whose archive is still there: a new token, a new upload of the same archive,
    // stage 2, the record's new task identifier, then YES; no token: stage 3 and NO. Without an
    // archive to upload: the completion marker without files, and NO at once.
    void resumeBackgroundUploadOfFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                              ResumeCompletion completion);
    // Cancels the record's upload task, records stage 0 (not completed) and deletes the record
    // with its archive and folder; the upload's later report changes nothing.
    void cancelBackgroundUploadOfFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                              CancelCompletion completion);
    // Removes the record's archive and submission folder, then deletes the record and saves (on
    // its context's queue); a failed removal keeps the record. Nothing without a record.
    void deleteUploadForTask(const std::shared_ptr<QVKUploadTask>& uploadTask,
                             ErrorCompletion completion);

    // The upload notifications of the HTTP client (observed from the creation on).
    // The main-queue context's record of the notification's task, with the task's state and byte
    // counts copied in (not saved); null when none matches.
    std::shared_ptr<QVKUploadTask> _uploadTaskFromNotification(
        const orvo::Notification& notification);
    void uploadTaskDidProgress(const orvo::Notification& notification);
    // The marker once a login is in place (stage 4 when the background start-up failed), then
    // the status change with the response as object.
    void uploadTaskDidComplete(const orvo::Notification& notification);
    // Stage 3, then the status change with the response as object.
    void uploadTaskDidFail(const orvo::Notification& notification);

private:
    QVKData();
    // The steps of the creation that need the instance's shared owner.
    void start();

    // The private-queue context's object identifier of the participant, now the only User.
    orvo::Result<orvo::store::ObjectID> storeOnlyUser(const std::string& username,
                                                      std::int64_t participantID);
    void setCurrentUser(std::shared_ptr<QVKUser> user);

    orvo::ObserverToken observeUploads(const char* name,
                                       void (QVKData::*handler)(const orvo::Notification&));
    void post(const char* name, orvo::Dictionary userInfo = {});

    QVKDataStore store_;
    const std::shared_ptr<orvo::NotificationCenter> notificationCenter_;
    std::vector<orvo::ObserverToken> uploadObservers_;

    mutable orvo::Mutex startMutex_;  // held by start() for the whole creation
    std::shared_ptr<QVKFenlowAPI> api_ ORVO_GUARDED_BY(startMutex_);
    std::shared_ptr<QVKLoginManager> loginManager_ ORVO_GUARDED_BY(startMutex_);

    mutable orvo::Mutex userMutex_;
    std::shared_ptr<QVKUser> currentUser_ ORVO_GUARDED_BY(userMutex_);
    QVKDataRefreshes refreshes_{*this};
    QVKDataSubmissions submissions_{*this};
};
