/*
 * Builds one process-wide object out of the store, the portal client and the login manager, and
 * hands refresh and submission work to two member objects that refer back to it. Creation runs
 * through sharedInstance() and start(), whose order matters because upload reports may arrive as
 * soon as the client exists. Those reports enter through weakly bound observers and go on to
 * submissions_. A login writes the participant through the private context, carries only its
 * object identifier over to the main context, and then publishes the user under userMutex_.
 */
#include "sync/QVKData.h"

#include <utility>

#include "model/import/QVKConvenience.h"
#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "platform/store/StoreError.h"

namespace {

constexpr const char* kUserEntity = "User";

// A function-local static is built on first use, and thread-safely, so the lock exists even when a
// static initialiser elsewhere asks for the instance. sharedSlot() relies on the same rule, but
// its content still needs this lock.
orvo::Mutex& sharedMutex() {
    static orvo::Mutex mutex;
    return mutex;
}

std::shared_ptr<QVKData>& sharedSlot() {
    static std::shared_ptr<QVKData> instance;
    return instance;
}

}  // namespace

std::shared_ptr<QVKData> QVKData::sharedInstance() {
    // Held through start(), so a second thread gets the instance only once it is fully wired.
    // Anything that start() waits for on another thread must therefore not call sharedInstance().
    orvo::MutexLock guard(sharedMutex());
    std::shared_ptr<QVKData>& instance = sharedSlot();
    if (!instance) {
        // The constructor is private, so make_shared cannot reach it. The pointer has to own the
        // object before start() runs, because start() asks for shared and weak pointers to it.
        instance.reset(new QVKData());
        instance->start();
    }
    return instance;
}

void QVKData::resetSharedInstanceForTesting() {
    // Declared outside the locked block so that, if this was the last reference, the destructor
    // runs after the mutex is released and may itself use the shared instance. Holders of older
    // pointers keep the former object alive.
    std::shared_ptr<QVKData> previous;
    {
        orvo::MutexLock guard(sharedMutex());
        previous = std::exchange(sharedSlot(), nullptr);
    }
}

std::shared_ptr<orvo::store::Model> QVKData::managedObjectModel() {
    return QVKDataStore::managedObjectModel();
}

QVKData::QVKData() : notificationCenter_(std::make_shared<orvo::NotificationCenter>()) {}

// Members go in reverse order of declaration: submissions_ and refreshes_ first, while the store,
// the notification centre and the client they reach through their back reference still exist. The
// observer tokens go later, but by then the weak pointers in the observers have expired, so a late
// report does nothing.
QVKData::~QVKData() = default;

// Must run after a shared_ptr owns the object, hence not in the constructor. Without an owner,
// weak_from_this() would be empty and the upload observers would silently do nothing, while
// shared_from_this() would throw.
void QVKData::start() {
    // A thread that asks for loginManager() while the observers are registered but the manager is
    // not yet made blocks on this lock instead of receiving null.
    orvo::MutexLock started(startMutex_);
    store_.mergeEachOthersSaves();
    // The upload notifications are observed before the portal client makes the background
    // session, which may at once deliver the ends of uploads that an earlier process missed.
    uploadObservers_.push_back(
        observeUploads(QVKUploadProgressNotification, &QVKData::uploadTaskDidProgress));
    uploadObservers_.push_back(
        observeUploads(QVKUploadSucceededNotification, &QVKData::uploadTaskDidComplete));
    uploadObservers_.push_back(
        observeUploads(QVKUploadFailedNotification, &QVKData::uploadTaskDidFail));
    api_ = QVKFenlowAPI::initWithEnvironment(QVKSharedConstants::environment(),
                                             store_.privateContext());
    // Takes api_, so the client has to be made first.
    loginManager_ = QVKLoginManager::initWithAPI(api_);
    loginManager_->setDelegate(
        std::static_pointer_cast<QVKLoginManagerDelegate>(shared_from_this()));
}

std::shared_ptr<QVKFenlowAPI> QVKData::api() const {
    orvo::MutexLock started(startMutex_);
    return api_;
}

std::shared_ptr<QVKLoginManager> QVKData::loginManager() const {
    orvo::MutexLock started(startMutex_);
    return loginManager_;
}

std::shared_ptr<QVKUser> QVKData::currentUser() const {
    orvo::MutexLock guard(userMutex_);
    return currentUser_;
}

void QVKData::setCurrentUser(std::shared_ptr<QVKUser> user) {
    orvo::MutexLock guard(userMutex_);
    currentUser_ = std::move(user);
}

std::optional<QVKObjectSet<QVKProject>> QVKData::projects() {
    // The local copy keeps the user alive if a logout on another thread clears currentUser_ during
    // the call. The empty optional means nobody is logged in, which differs from a user with an
    // empty project set.
    const std::shared_ptr<QVKUser> user = currentUser();
    if (!user) {
        return std::nullopt;
    }
    return user->projects();
}

std::set<std::int64_t> QVKData::projectsWithDetailsIDs() const {
    return refreshes_.projectsWithDetailsIDs();
}

void QVKData::setProjectsWithDetailsIDs(std::set<std::int64_t> identifiers) {
    refreshes_.setProjectsWithDetailsIDs(std::move(identifiers));
}

orvo::Status QVKData::saveToStore() {
    return store_.save();
}

void QVKData::reduceToFault(const std::shared_ptr<orvo::store::ManagedObject>& object) {
    QVKDataStore::reduceToFault(object);
}

std::shared_ptr<QVKManagedFeedbackObject> QVKData::fetchEntity(std::string_view entityName,
                                                               std::int64_t remoteID) {
    return store_.fetchEntity(entityName, remoteID);
}

std::shared_ptr<QVKUser> QVKData::userForUsername(const std::string& username) {
    std::shared_ptr<QVKUser> user;
    // Waiting for the block is what makes it sound to capture the locals by reference. A failed
    // fetch, no match and an object of another type all leave user null, so the caller cannot tell
    // them apart.
    privateQueueContext()->performAndWait([&] {
        orvo::store::FetchRequest request(kUserEntity, orvo::store::key("username") == username);
        request.fetchLimit = 1;
        const orvo::Result<orvo::store::ObjectList> found = privateQueueContext()->fetch(request);
        if (found.ok() && !found->empty()) {
            user = std::dynamic_pointer_cast<QVKUser>(found->front());
        }
    });
    return user;
}

orvo::Status QVKData::didLogInWithUsername(const std::string& username,
                                           std::int64_t participantID) {
    // Objects belong to one context, so only the identifier crosses over. The participant is saved
    // through the private context first and then looked up again as an object of the main context.
    const orvo::Result<orvo::store::ObjectID> userID = storeOnlyUser(username, participantID);
    if (!userID) {
        return userID.error();
    }
    std::shared_ptr<QVKUser> user;
    orvo::Status read;
    mainQueueContext()->performAndWait([&] {
        const auto found = mainQueueContext()->existingObject(*userID);
        // Two failures are kept apart: a failed lookup leaves its error in read, while a lookup
        // that succeeds without yielding a QVKUser leaves user null and is reported as a store
        // error below.
        read = found.status();
        user = std::dynamic_pointer_cast<QVKUser>(found.valueOr(nullptr));
    });
    if (!read.ok()) {
        return read;
    }
    if (!user) {
        return orvo::Error{orvo::store::kStoreErrorDomain,
                           orvo::store::kStoreIOError,
                           {{orvo::kLocalizedDescriptionKey, "The participant was not stored"}}};
    }
    // Set before posting, so an observer that calls currentUser() sees the new user. userMutex_ is
    // released again by the time the notification goes out, so such a call does not block on it.
    setCurrentUser(std::move(user));
    notificationCenter_->post(QVKUserDidLogIn);
    return orvo::Status::success();
}

orvo::Result<orvo::store::ObjectID> QVKData::storeOnlyUser(const std::string& username,
                                                           std::int64_t participantID) {
    // This initial error is what the caller receives when the block returns early because no user
    // object could be obtained; the other paths overwrite it.
    orvo::Result<orvo::store::ObjectID> userID =
        orvo::Error{orvo::store::kStoreErrorDomain,
                    orvo::store::kNoStoreError,
                    {{orvo::kLocalizedDescriptionKey, "The participant cannot be inserted"}}};
    privateQueueContext()->performAndWait([&] {
        auto user = std::dynamic_pointer_cast<QVKUser>(
            QVKConvenience(*privateQueueContext())
                .feedbackObjectWithEntityName(kUserEntity, participantID, true));
        if (!user) {
            return;
        }
        user->setUsername(username);
        // With users 5 and 7 present and participantID 7, this matches only user 5, which is then
        // deleted. The participant's own record is spared whatever its username was before.
        orvo::store::FetchRequest others(kUserEntity,
                                         orvo::store::key("remoteID") != participantID);
        // Deleting needs only the objects, not their attributes.
        others.includesPropertyValues = false;
        for (const auto& other :
             privateQueueContext()->fetch(others).valueOr(orvo::store::ObjectList{})) {
            privateQueueContext()->deleteObject(other);
        }
        // One save covers both the new username and the deletions. On failure the rollback drops
        // them, so that a later save of this shared context, for instance by an import, does not
        // write a login that was reported as failed.
        if (const orvo::Status saved = privateQueueContext()->save(); !saved.ok()) {
            privateQueueContext()->rollback();
            userID = saved.error();
            return;
        }
        // Taken only after the save succeeded, so a returned identifier stands for a participant
        // that is in the store.
        userID = user->objectID();
    });
    return userID;
}

void QVKData::didLogOut() {
    // Cleared before posting, so observers of the logout already find no current user.
    setCurrentUser(nullptr);
    notificationCenter_->post(QVKUserDidLogOut);
}

orvo::ObserverToken QVKData::observeUploads(const char* name,
                                            void (QVKData::*handler)(const orvo::Notification&)) {
    // A strong capture would keep the object alive through its own observer, whose token it holds,
    // and it would never be destroyed. The lock() inside the block keeps it alive just for the
    // duration of one handler call.
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    return orvo::NotificationCenter::defaultCenter()->addObserver(
        name, nullptr, nullptr, [weakSelf, handler](const orvo::Notification& notification) {
            if (auto self = weakSelf.lock()) {
                ((*self).*handler)(notification);
            }
        });
}

void QVKData::post(const char* name, orvo::Dictionary userInfo) {
    // Names the data manager as the notification's object, whereas the login and logout
    // notifications are posted by name alone. It needs a living shared owner, so it must not be
    // called from the constructor or destructor.
    notificationCenter_->post(name, shared_from_this(), std::move(userInfo));
}

// Refreshes (QVKDataRefreshes).

void QVKData::refreshProjects() {
    // Like the forwarders that follow, this calls its part without holding startMutex_ or
    // userMutex_, so the part may call api() or currentUser() on this object.
    refreshes_.refreshProjects();
}

void QVKData::purgeOrphanedEntities() {
    refreshes_.purgeOrphanedEntities();
}

void QVKData::updateResolversForLocalBugForms() {
    refreshes_.updateResolversForLocalBugForms();
}

void QVKData::cleanUpFormResponsesReadyToComplete() {
    refreshes_.cleanUpFormResponsesReadyToComplete();
}

void QVKData::refreshKnownBugForms() {
    refreshes_.refreshKnownBugForms();
}

void QVKData::refreshBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                             BugFormCompletion completion) {
    refreshes_.refreshBugForm(bugForm, std::move(completion));
}

void QVKData::refreshProjectDetailsForProject(const std::shared_ptr<QVKProject>& project,
                                              ProjectCompletion completion) {
    refreshes_.refreshProjectDetailsForProject(project, std::move(completion));
}

void QVKData::newFormResponseForBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                                        FormResponseCompletion completion) {
    refreshes_.newFormResponseForBugForm(bugForm, std::move(completion));
}

void QVKData::refreshFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                  FormResponseCompletion completion) {
    refreshes_.refreshFormResponse(formResponse, std::move(completion));
}

void QVKData::deleteFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                 ErrorCompletion completion) {
    refreshes_.deleteFormResponse(formResponse, std::move(completion));
}

void QVKData::optOutAnswer(bool optOut, const std::shared_ptr<QVKAnswer>& answer,
                           ErrorCompletion completion) {
    refreshes_.optOutAnswer(optOut, answer, std::move(completion));
}

void QVKData::markAnnouncementRead(const std::shared_ptr<QVKAnnouncement>& announcement,
                                   ErrorCompletion completion) {
    refreshes_.markAnnouncementRead(announcement, std::move(completion));
}

// Submissions and upload notifications (QVKDataSubmissions).

void QVKData::saveFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                               ErrorCompletion completion) {
    submissions_.saveFormResponse(formResponse, std::move(completion));
}

void QVKData::beginSubmissionForFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                             std::shared_ptr<QVKAttachmentCollector> collector,
                                             ErrorCompletion completion) {
    // The collector and the completion are moved on, so this function must not touch them after
    // the call.
    submissions_.beginSubmissionForFormResponse(formResponse, std::move(collector),
                                                std::move(completion));
}

void QVKData::beginBackgroundUploadForFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, const std::optional<orvo::Url>& file,
    const QVKFilerToken& token) {
    submissions_.beginBackgroundUploadForFormResponse(formResponse, file, token);
}

void QVKData::markFormResponseComplete(const std::shared_ptr<QVKFormResponse>& formResponse,
                                       bool withFiles, ErrorCompletion completion) {
    submissions_.markFormResponseComplete(formResponse, withFiles, std::move(completion));
}

void QVKData::updateFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                 std::uint64_t stage) {
    submissions_.updateFormResponse(formResponse, stage);
}

std::vector<std::shared_ptr<QVKFormResponse>> QVKData::formResponsesBeingUploaded() {
    // Fields of the returned objects may be read only inside a block performed on
    // privateQueueContext(), even though the list itself can be handed around.
    return submissions_.formResponsesBeingUploaded();
}

void QVKData::resumeBackgroundUploadOfFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, ResumeCompletion completion) {
    submissions_.resumeBackgroundUploadOfFormResponse(formResponse, std::move(completion));
}

void QVKData::cancelBackgroundUploadOfFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, CancelCompletion completion) {
    submissions_.cancelBackgroundUploadOfFormResponse(formResponse, std::move(completion));
}

void QVKData::deleteUploadForTask(const std::shared_ptr<QVKUploadTask>& uploadTask,
                                  ErrorCompletion completion) {
    submissions_.deleteUploadForTask(uploadTask, std::move(completion));
}

std::shared_ptr<QVKUploadTask> QVKData::_uploadTaskFromNotification(
    const orvo::Notification& notification) {
    return submissions_._uploadTaskFromNotification(notification);
}

void QVKData::uploadTaskDidProgress(const orvo::Notification& notification) {
    // Normally reached through the observer made in start(), whose strong pointer keeps
    // submissions_ alive until the handler returns.
    submissions_.uploadTaskDidProgress(notification);
}

void QVKData::uploadTaskDidComplete(const orvo::Notification& notification) {
    // May run on another thread before start() has finished, since the observers are registered
    // first; a use of api() or loginManager() then waits for the creation to end.
    submissions_.uploadTaskDidComplete(notification);
}

void QVKData::uploadTaskDidFail(const orvo::Notification& notification) {
    submissions_.uploadTaskDidFail(notification);
}
