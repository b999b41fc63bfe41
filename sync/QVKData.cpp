#include "sync/QVKData.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include "model/QVKConvenience.h"
#include "model/QVKFeedbackModel.h"
#include "model/QVKLog.h"
#include "model/QVKQuestion.h"
#include "model/QVKSharedConstants.h"
#include "platform/core/Date.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/StringFormat.h"
#include "platform/dispatch/Once.h"
#include "platform/net/UploadTask.h"
#include "platform/net/UrlError.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "platform/store/StoreError.h"

namespace {

using orvo::store::FetchRequest;
using orvo::store::key;
using orvo::store::ObjectContext;
using orvo::store::PersistentStoreCoordinator;

constexpr const char* kStoreFolderName = "com.tolvane.marlowen.Velmar";
constexpr const char* kStoreFileName = "feedback.sqlite";
constexpr const char* kUserEntity = "User";

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QVKData>& sharedSlot() {
    static std::shared_ptr<QVKData> instance;
    return instance;
}

// The store folder under Application Support, created with its missing parents (each 0700);
// nothing when it cannot be created.
std::optional<std::filesystem::path> storeFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(orvo::DeviceRoot::applicationSupportPath()) / kStoreFolderName;
    if (orvo::Files::createDirectory(folder)) {
        return std::nullopt;
    }
    return folder;
}

// Adds the store at `file`; a file written with an incompatible model is removed with its side
// files and the store added again. The error of the last attempt, or nothing.
std::optional<orvo::Error> addStoreReplacingIncompatible(PersistentStoreCoordinator& coordinator,
                                                         const std::filesystem::path& file) {
    std::optional<orvo::Error> error = coordinator.addStore(file);
    if (!error || error->domain != orvo::store::kStoreErrorDomain ||
        error->code != orvo::store::kIncompatibleModelError) {
        return error;
    }
    if (PersistentStoreCoordinator::removeStoreFile(file)) {
        QVK_LOG_ERROR("Error scrubbing outdated local store.");
        return error;
    }
    return coordinator.addStore(file);
}

// Helpers of the refreshes and the submission pipeline.

// Runs the block on the object's context's queue and waits for it (at once when already there);
// nothing when the object has left its context.
void onContextOf(const std::shared_ptr<orvo::store::ManagedObject>& object,
                 const std::function<void()>& block) {
    if (const auto context = object ? object->context() : nullptr) {
        context->performAndWait(block);
    }
}

bool hasUnsavedChanges(const orvo::store::ManagedObject& object) {
    return object.isInserted() || object.isUpdated();
}

template <class Entity>
std::vector<std::shared_ptr<Entity>> fetchAll(orvo::store::ObjectContext& context,
                                              FetchRequest request) {
    std::vector<std::shared_ptr<Entity>> typed;
    for (const auto& object : context.fetch(request).value_or(orvo::store::ObjectList{})) {
        typed.push_back(std::dynamic_pointer_cast<Entity>(object));
    }
    return typed;
}

// The participant whose project the response belongs to; nothing without one.
std::optional<std::int64_t> participantOf(QVKFormResponse& formResponse) {
    const auto project = formResponse.project();
    const auto user = project ? project->user() : nullptr;
    return user ? std::optional(user->ID()) : std::nullopt;
}

bool holdsLocalResponses(QVKProject& project) {
    for (const auto& formResponse : project.formResponses()) {
        if (formResponse->isHeldLocally()) {
            return true;
        }
    }
    return false;
}

// The submission folder of an archive: its location without the "tar.gz".
std::filesystem::path submissionFolderOf(const std::filesystem::path& archive) {
    return archive.parent_path() / archive.stem().stem();
}

// Removes the record's archive and submission folder; one that is gone already counts as
// removed. The folder's error replaces the archive's when both fail.
std::optional<orvo::Error> removeSubmissionFiles(QVKUploadTask& record) {
    const auto archive = record.fileURL();
    if (!archive) {
        return std::nullopt;
    }
    std::optional<orvo::Error> error;
    for (const auto& path : {archive->path(), submissionFolderOf(archive->path()).string()}) {
        auto failed = orvo::Files::remove(path);
        if (failed && !(failed->domain == orvo::kPosixErrorDomain && failed->code == ENOENT)) {
            error = std::move(failed);
        }
    }
    return error;
}

// Deletes the responses that the device does not alone hold (an upload record goes with its
// files).
template <class Responses>
void deleteResponses(const Responses& formResponses) {
    for (const auto& formResponse : formResponses) {
        if (formResponse->isHeldLocally()) {
            continue;
        }
        if (const auto context = formResponse->context()) {
            context->deleteObject(formResponse);
        }
    }
}

// {"answers": {"<answer id>": {"id", "question_id", "values", "tat", "attr_name"}}} for the
// answers that have values and a question; "tat" is left out for a question without a role.
orvo::Dictionary answersBody(QVKFormResponse& formResponse) {
    orvo::Dictionary answers;
    for (const auto& answer : formResponse.answers()) {
        const std::optional<orvo::Array> values = answer->values();
        const std::optional<std::int64_t> questionID = answer->questionID();
        if (!values || values->empty() || !questionID) {
            continue;
        }
        orvo::Dictionary entry{{"id", answer->ID()},
                               {"question_id", *questionID},
                               {"values", *values},
                               {"attr_name", orvo::formatString("question%@_answer", *questionID)}};
        const auto question = answer->question();
        if (const auto role = question ? question->role() : std::nullopt) {
            entry.emplace("tat", *role);
        }
        answers.emplace(std::to_string(answer->ID()), std::move(entry));
    }
    return orvo::Dictionary{{"answers", std::move(answers)}};
}

orvo::Error archiveNotWritten() {
    return orvo::Error{QVKSubmissionErrorDomain, QVKSubmissionErrorArchiveNotWritten, {}};
}

orvo::Error draftNotFound() {
    return orvo::Error{QVKSubmissionErrorDomain, QVKSubmissionErrorNoDraft, {}};
}

// On the queue of the new response's context (the import's): ties it to the bug form and its
// project as a draft in stage 0 and saves that context; a failed save is logged.
void tieNewDraft(QVKFormResponse& formResponse, const orvo::store::ObjectID& bugFormID) {
    const auto& context = formResponse.context();
    auto bugForm = std::dynamic_pointer_cast<QVKBugForm>(context->existingObject(bugFormID));
    formResponse.setBugForm(bugForm);
    formResponse.setProject(bugForm ? bugForm->project() : nullptr);
    formResponse.setCompleted(false);
    formResponse.setCreatedAt(orvo::Date::now());
    formResponse.setLocalSubmissionStage(QVKSubmissionStageNone);
    if (const auto error = context->save()) {
        QVK_LOG_ERROR("Error saving the new form response: %@", *error);
    }
}

}  // namespace

std::shared_ptr<QVKData> QVKData::sharedInstance() {
    std::lock_guard guard(sharedMutex());
    std::shared_ptr<QVKData>& instance = sharedSlot();
    if (!instance) {
        instance.reset(new QVKData());
        instance->start();
    }
    return instance;
}

void QVKData::resetSharedInstanceForTesting() {
    std::shared_ptr<QVKData> previous;
    {
        std::lock_guard guard(sharedMutex());
        previous = std::exchange(sharedSlot(), nullptr);
    }
}

std::shared_ptr<orvo::store::Model> QVKData::managedObjectModel() {
    static orvo::Once once;
    static std::shared_ptr<orvo::store::Model> model;
    once.call([] {
        model = QVKFeedbackModel::makeModel();
        QVKFeedbackModel::addAnswerRoleFetchedProperties(*model);
    });
    return model;
}

QVKData::QVKData()
    : coordinator_(makeCoordinator()),
      privateContext_(ObjectContext::make(ObjectContext::ConcurrencyType::PrivateQueue,
                                          coordinator_, "Velmar.privateContext")),
      notificationCenter_(std::make_shared<orvo::NotificationCenter>()),
      mainContext_(ObjectContext::make(ObjectContext::ConcurrencyType::MainQueue, coordinator_,
                                       "Velmar.mainContext")) {}

QVKData::~QVKData() = default;

void QVKData::start() {
    std::lock_guard started(startMutex_);
    privateSaves_ = observeSaves(privateContext_, &QVKData::privateQueueContextDidSave);
    mainSaves_ = observeSaves(mainContext_, &QVKData::mainQueueContextDidSave);
    // The upload notifications are observed before the portal client makes the background
    // session, which may at once deliver the ends of uploads that an earlier process missed.
    uploadObservers_.push_back(
        observeUploads(QVKUploadProgressNotification, &QVKData::uploadTaskDidProgress));
    uploadObservers_.push_back(
        observeUploads(QVKUploadSucceededNotification, &QVKData::uploadTaskDidComplete));
    uploadObservers_.push_back(
        observeUploads(QVKUploadFailedNotification, &QVKData::uploadTaskDidFail));
    api_ = QVKFenlowAPI::initWithEnvironment(QVKSharedConstants::environment(), privateContext_);
    loginManager_ = QVKLoginManager::initWithAPI(api_);
    loginManager_->setDelegate(
        std::static_pointer_cast<QVKLoginManagerDelegate>(shared_from_this()));
}

std::shared_ptr<QVKFenlowAPI> QVKData::api() const {
    std::lock_guard started(startMutex_);
    return api_;
}

std::shared_ptr<QVKLoginManager> QVKData::loginManager() const {
    std::lock_guard started(startMutex_);
    return loginManager_;
}

std::shared_ptr<PersistentStoreCoordinator> QVKData::makeCoordinator() {
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(managedObjectModel());
    const std::optional<std::filesystem::path> folder = storeFolder();
    if (!folder) {
        QVK_LOG_ERROR("Error locating/creating SQLite store directory.");
        return coordinator;
    }
    if (const auto error = addStoreReplacingIncompatible(*coordinator, *folder / kStoreFileName)) {
        QVK_LOG_ERROR("Error creating persistent store: %@", *error);
    }
    return coordinator;
}

orvo::ObserverToken QVKData::observeSaves(const std::shared_ptr<ObjectContext>& saver,
                                          void (QVKData::*merge)(const orvo::Notification&)) {
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    return orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::store::kObjectContextDidSaveNotification, saver, nullptr,
        [weakSelf, merge](const orvo::Notification& notification) {
            if (auto self = weakSelf.lock()) {
                ((*self).*merge)(notification);
            }
        });
}

void QVKData::privateQueueContextDidSave(const orvo::Notification& notification) {
    std::weak_ptr<ObjectContext> context = mainContext_;
    mainContext_->perform([context, notification] {
        if (auto target = context.lock()) {
            target->mergeChangesFromContextDidSave(notification);
        }
    });
}

void QVKData::mainQueueContextDidSave(const orvo::Notification& notification) {
    std::weak_ptr<ObjectContext> context = privateContext_;
    privateContext_->perform([context, notification] {
        if (auto target = context.lock()) {
            target->mergeChangesFromContextDidSave(notification);
        }
    });
}

std::shared_ptr<QVKUser> QVKData::currentUser() const {
    std::lock_guard guard(userMutex_);
    return currentUser_;
}

void QVKData::setCurrentUser(std::shared_ptr<QVKUser> user) {
    std::lock_guard guard(userMutex_);
    currentUser_ = std::move(user);
}

std::optional<QVKObjectSet<QVKProject>> QVKData::projects() {
    const std::shared_ptr<QVKUser> user = currentUser();
    if (!user) {
        return std::nullopt;
    }
    return user->projects();
}

std::set<std::int64_t> QVKData::projectsWithDetailsIDs() const {
    std::lock_guard guard(detailsMutex_);
    return projectsWithDetailsIDs_;
}

void QVKData::setProjectsWithDetailsIDs(std::set<std::int64_t> identifiers) {
    std::lock_guard guard(detailsMutex_);
    projectsWithDetailsIDs_ = std::move(identifiers);
}

std::optional<orvo::Error> QVKData::saveToStore() {
    std::optional<orvo::Error> error;
    mainContext_->performAndWait([&] { error = mainContext_->save(); });
    return error;
}

void QVKData::reduceToFault(const std::shared_ptr<orvo::store::ManagedObject>& object) {
    QVK_LOG_DEBUG("Reduced to fault");
    const std::shared_ptr<ObjectContext> context = object->context();
    if (!context) {
        return;
    }
    context->performAndWait([&] { context->refresh(object, false); });
}

std::shared_ptr<QVKManagedFeedbackObject> QVKData::fetchEntity(std::string_view entityName,
                                                               std::int64_t remoteID) {
    orvo::store::FetchRequest request(std::string(entityName),
                                      orvo::store::key("remoteID") == remoteID);
    request.fetchLimit = 1;
    const std::optional<orvo::store::ObjectList> found = mainContext_->fetch(request);
    if (!found || found->empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<QVKManagedFeedbackObject>(found->front());
}

std::shared_ptr<QVKUser> QVKData::userForUsername(const std::string& username) {
    std::shared_ptr<QVKUser> user;
    privateContext_->performAndWait([&] {
        orvo::store::FetchRequest request(kUserEntity, orvo::store::key("username") == username);
        request.fetchLimit = 1;
        const std::optional<orvo::store::ObjectList> found = privateContext_->fetch(request);
        if (found && !found->empty()) {
            user = std::dynamic_pointer_cast<QVKUser>(found->front());
        }
    });
    return user;
}

orvo::Status QVKData::didLogInWithUsername(const std::string& username,
                                           std::int64_t participantID) {
    const orvo::Result<orvo::store::ObjectID> userID = storeOnlyUser(username, participantID);
    if (!userID) {
        return userID.error();
    }
    std::shared_ptr<QVKUser> user;
    mainContext_->performAndWait(
        [&] { user = std::dynamic_pointer_cast<QVKUser>(mainContext_->existingObject(*userID)); });
    if (!user) {
        return orvo::Error{orvo::store::kStoreErrorDomain,
                           orvo::store::kStoreIOError,
                           {{orvo::kLocalizedDescriptionKey, "The participant was not stored"}}};
    }
    setCurrentUser(std::move(user));
    notificationCenter_->post(QVKUserDidLogIn);
    return orvo::Status::success();
}

orvo::Result<orvo::store::ObjectID> QVKData::storeOnlyUser(const std::string& username,
                                                           std::int64_t participantID) {
    orvo::Result<orvo::store::ObjectID> userID =
        orvo::Error{orvo::store::kStoreErrorDomain,
                    orvo::store::kNoStoreError,
                    {{orvo::kLocalizedDescriptionKey, "The participant cannot be inserted"}}};
    privateContext_->performAndWait([&] {
        auto user = std::dynamic_pointer_cast<QVKUser>(
            QVKConvenience(*privateContext_)
                .feedbackObjectWithEntityName(kUserEntity, participantID, true));
        if (!user) {
            return;
        }
        user->setUsername(username);
        orvo::store::FetchRequest others(kUserEntity,
                                         orvo::store::key("remoteID") != participantID);
        others.includesPropertyValues = false;
        for (const auto& other :
             privateContext_->fetch(others).value_or(orvo::store::ObjectList{})) {
            privateContext_->deleteObject(other);
        }
        if (auto error = privateContext_->save()) {
            privateContext_->rollback();
            userID = *error;
            return;
        }
        userID = user->objectID();
    });
    return userID;
}

void QVKData::didLogOut() {
    setCurrentUser(nullptr);
    notificationCenter_->post(QVKUserDidLogOut);
}

orvo::ObserverToken QVKData::observeUploads(const char* name,
                                            void (QVKData::*handler)(const orvo::Notification&)) {
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    return orvo::NotificationCenter::defaultCenter()->addObserver(
        name, nullptr, nullptr, [weakSelf, handler](const orvo::Notification& notification) {
            if (auto self = weakSelf.lock()) {
                ((*self).*handler)(notification);
            }
        });
}

void QVKData::post(const char* name, orvo::Dictionary userInfo) {
    notificationCenter_->post(name, shared_from_this(), std::move(userInfo));
}

// Refreshes.

void QVKData::refreshProjects() {
    bool idle = false;
    if (!currentUser() || !refreshingProjects_.compare_exchange_strong(idle, true)) {
        return;
    }
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->updateProjectsWithSuccess(
        [weakSelf](const QVKObjectSet<QVKProject>& projects) {
            if (auto self = weakSelf.lock()) {
                self->projectsDidArrive(projects);
            }
        },
        [weakSelf](const orvo::Error& error) {
            QVK_LOG_DEBUG("Error fetching and saving projects: %@", error);
            if (auto self = weakSelf.lock()) {
                self->refreshingProjects_ = false;
            }
        });
}

// On the private-queue context's queue.
void QVKData::projectsDidArrive(const QVKObjectSet<QVKProject>& projects) {
    refreshingProjects_ = false;
    const auto user = currentUser();
    if (!user) {
        return;  // logged out meanwhile: nothing is stored and nothing is told
    }
    bool hasProjects = false;
    auto stored =
        std::dynamic_pointer_cast<QVKUser>(privateContext_->existingObject(user->objectID()));
    if (stored) {
        stored->setProjects(projects);
        (void)privateContext_->save();
        hasProjects = !stored->projects().empty();
    }
    if (!hasProjects) {
        post(QVKUserNoProjects);
        return;
    }
    purgeOrphanedEntities();
    updateResolversForLocalBugForms();
    cleanUpFormResponsesReadyToComplete();
    refreshKnownBugForms();
    post(QVKLocalDataDidChangeNotification);
}

void QVKData::purgeOrphanedEntities() {
    const auto context = privateContext_;
    context->perform([context] {
        // What the device alone holds stays: a project with such a response keeps it (and its
        // bug forms) whole, and such a response stays without a project.
        for (const auto& project :
             fetchAll<QVKProject>(*context, FetchRequest("Project", key("user") == nullptr))) {
            if (!holdsLocalResponses(*project)) {
                deleteResponses(project->formResponses());
                context->deleteObject(project);
            }
        }
        deleteResponses(fetchAll<QVKFormResponse>(
            *context, FetchRequest("FormResponse", key("project") == nullptr)));
        (void)context->save();
    });
}

void QVKData::updateResolversForLocalBugForms() {
    const auto context = privateContext_;
    context->perform([context] {
        for (const auto& bugForm : fetchAll<QVKBugForm>(
                 *context,
                 FetchRequest("BugForm", key("isStub") == false && key("active") == true))) {
            bugForm->updateResolvableQuestions();
        }
        if (const auto error = context->save()) {
            QVK_LOG_DEBUG("Error saving local resolver updates: %@", *error);
        }
    });
}

void QVKData::cleanUpFormResponsesReadyToComplete() {
    const auto context = privateContext_;
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    context->perform([context, weakSelf] {
        const auto self = weakSelf.lock();
        const auto user = self ? self->currentUser() : nullptr;
        if (!user) {
            return;
        }
        // Only the current participant's markers go in their session.
        const auto participant = context->existingObject(user->objectID());
        for (const auto& formResponse : fetchAll<QVKFormResponse>(
                 *context, FetchRequest("FormResponse", key("localSubmissionStage") ==
                                                            QVKSubmissionStageCompletionPending))) {
            const auto project = formResponse->project();
            if (participant && project && project->user() == participant) {
                self->markFormResponseComplete(formResponse, true, nullptr);
            }
        }
    });
}

void QVKData::refreshKnownBugForms() {
    const auto context = privateContext_;
    const auto portal = api();
    context->perform([context, portal] {
        for (const auto& bugForm : fetchAll<QVKBugForm>(
                 *context,
                 FetchRequest("BugForm", key("isStub") == true && key("active") == true))) {
            const std::int64_t bugFormID = bugForm->ID();
            portal->updateBugFormWithID(bugFormID, nullptr, [bugFormID](const orvo::Error& error) {
                QVK_LOG_DEBUG("Error fetching bug form with ID=%@: %@", bugFormID, error);
            });
        }
    });
}

void QVKData::refreshBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                             BugFormCompletion completion) {
    bool isStub = false;
    std::int64_t bugFormID = 0;
    onContextOf(bugForm, [&] {
        isStub = bugForm->isStub();
        bugFormID = bugForm->ID();
    });
    if (!isStub) {
        if (completion) {
            completion(bugForm, std::nullopt);
        }
        return;
    }
    api()->updateBugFormWithID(
        bugFormID,
        [bugForm, completion](const std::shared_ptr<QVKBugForm>&) {
            if (completion) {
                completion(bugForm, std::nullopt);
            }
        },
        [bugForm, completion](const orvo::Error& error) {
            if (completion) {
                completion(bugForm, error);
            }
        });
}

void QVKData::refreshProjectDetailsForProject(const std::shared_ptr<QVKProject>& project,
                                              ProjectCompletion completion) {
    std::int64_t projectID = 0;
    onContextOf(project, [&] { projectID = project->ID(); });
    if (projectsWithDetailsIDs().contains(projectID)) {
        if (completion) {
            completion(project, std::nullopt);
        }
        return;
    }
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->updateProjectDetailsWithID(
        projectID,
        [weakSelf, project, completion](const std::shared_ptr<QVKProject>& imported) {
            if (auto self = weakSelf.lock()) {
                std::lock_guard guard(self->detailsMutex_);
                self->projectsWithDetailsIDs_.insert(imported->ID());
            }
            if (completion) {
                completion(project, std::nullopt);
            }
        },
        [project, completion](const orvo::Error& error) {
            if (completion) {
                completion(project, error);
            }
        });
}

void QVKData::newFormResponseForBugForm(const std::shared_ptr<QVKBugForm>& bugForm,
                                        FormResponseCompletion completion) {
    if (!bugForm || !bugForm->context()) {
        if (completion) {
            completion(nullptr, draftNotFound());
        }
        return;
    }
    const auto context = mainContext_;
    const auto portal = api();
    onContextOf(bugForm, [&] {
        portal->createFormResponseForBugForm(
            bugForm,
            [context, bugFormID = bugForm->objectID(), bugForm,
             completion](const std::shared_ptr<QVKFormResponse>& created) {
                // Stored at once, on the import's own queue, so that a refresh's orphan purge
                // (which reads the store) keeps the new draft before its first answers save.
                tieNewDraft(*created, bugFormID);
                const orvo::store::ObjectID createdID = created->objectID();
                context->perform([context, createdID, bugForm, completion] {
                    auto formResponse = std::dynamic_pointer_cast<QVKFormResponse>(
                        context->existingObject(createdID));
                    if (!formResponse) {
                        if (completion) {
                            completion(nullptr, draftNotFound());
                        }
                        return;
                    }
                    QVK_LOG_DEBUG("Bug Form ID %@", bugForm->ID());
                    QVK_LOG_DEBUG("New Form Response ID %@", formResponse->ID());
                    if (completion) {
                        completion(formResponse, std::nullopt);
                    }
                });
            },
            [completion](const orvo::Error& error) {
                if (completion) {
                    completion(nullptr, error);
                }
            });
    });
}

void QVKData::refreshFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                  FormResponseCompletion completion) {
    bool isStub = false;
    std::int64_t formResponseID = 0;
    std::shared_ptr<QVKBugForm> bugForm;
    onContextOf(formResponse, [&] {
        isStub = formResponse->isStub();
        formResponseID = formResponse->ID();
        bugForm = formResponse->bugForm();
    });
    if (!isStub) {
        refreshBugForm(bugForm,
                       [formResponse, completion](const std::shared_ptr<QVKBugForm>&,
                                                  const std::optional<orvo::Error>& error) {
                           if (completion) {
                               completion(formResponse, error);
                           }
                       });
        return;
    }
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->updateFormResponseWithID(
        formResponseID,
        [weakSelf, formResponse, bugForm,
         completion](const std::shared_ptr<QVKFormResponse>& imported) {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            // The bug form the import tied the response to (on the import's queue), else the one
            // it had before.
            std::shared_ptr<QVKBugForm> importedForm = imported ? imported->bugForm() : nullptr;
            self->refreshBugForm(
                importedForm ? importedForm : bugForm,
                [formResponse, completion](const std::shared_ptr<QVKBugForm>& refreshed,
                                           const std::optional<orvo::Error>& error) {
                    if (error) {
                        std::int64_t bugFormID = 0;
                        onContextOf(refreshed, [&] { bugFormID = refreshed->ID(); });
                        QVK_LOG_DEBUG("Error fetching Bug Form with ID=%@: %@", bugFormID, *error);
                    }
                    if (completion) {
                        completion(error ? nullptr : formResponse, error);
                    }
                });
        },
        [formResponseID, completion](const orvo::Error& error) {
            QVK_LOG_DEBUG("Error fetching Form Response with ID=%@: %@", formResponseID, error);
            if (completion) {
                completion(nullptr, error);
            }
        });
}

void QVKData::deleteFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                 ErrorCompletion completion) {
    std::int64_t formResponseID = 0;
    onContextOf(formResponse, [&] { formResponseID = formResponse->ID(); });
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->deleteFormResponseWithID(
        formResponseID,
        [weakSelf, formResponse, completion] {
            const auto context = formResponse->context();
            if (!context) {
                return;  // deleted already, by an earlier reply to the same request
            }
            context->perform([weakSelf, context, formResponse, completion] {
                if (formResponse->context() != context) {
                    return;
                }
                // The upload record goes with the response, and its files with it.
                if (const auto record = formResponse->uploadTask()) {
                    if (const auto failed = removeSubmissionFiles(*record)) {
                        QVK_LOG_ERROR("Error removing the files of a deleted response: %@",
                                      *failed);
                    }
                }
                context->deleteObject(formResponse);
                const std::optional<orvo::Error> error = context->save();
                if (completion) {
                    completion(error);
                }
                const auto self = weakSelf.lock();
                if (!error && self) {
                    self->post(QVKLocalDataDidChangeNotification);
                }
            });
        },
        [completion](const orvo::Error& error) {
            if (completion) {
                completion(error);
            }
        });
}

void QVKData::optOutAnswer(bool optOut, const std::shared_ptr<QVKAnswer>& answer,
                           ErrorCompletion completion) {
    if (!answer) {
        if (completion) {
            completion(std::nullopt);
        }
        return;
    }
    std::int64_t questionID = 0;
    std::int64_t answerID = 0;
    onContextOf(answer, [&] {
        questionID = answer->questionID().value_or(0);
        answerID = answer->ID();
    });
    api()->updateAnswerForQuestionID(
        questionID, answerID, orvo::Dictionary{{"ignore_required", optOut}},
        [optOut, answer, completion] {
            const auto context = answer->context();
            if (!context) {
                return;
            }
            context->perform([optOut, answer, context, completion] {
                if (answer->isOptedOut() != optOut) {
                    answer->setOptedOut(optOut);
                }
                const std::optional<orvo::Error> error =
                    hasUnsavedChanges(*answer) ? context->save() : std::nullopt;
                if (completion) {
                    completion(error);
                }
            });
        },
        [completion](const orvo::Error& error) {
            if (completion) {
                completion(error);
            }
        });
}

void QVKData::markAnnouncementRead(const std::shared_ptr<QVKAnnouncement>& announcement,
                                   ErrorCompletion completion) {
    std::int64_t announcementID = 0;
    onContextOf(announcement, [&] { announcementID = announcement->ID(); });
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->acknowledgeAnnouncementWithID(
        announcementID,
        [weakSelf, announcement, completion] {
            const auto context = announcement->context();
            if (!context) {
                return;
            }
            context->perform([weakSelf, announcement, context, completion] {
                std::optional<orvo::Error> error;
                if (announcement->unread()) {
                    announcement->setUnread(false);
                    error = context->save();
                    const auto self = weakSelf.lock();
                    if (!error && self) {
                        self->post(QVKLocalDataDidChangeNotification);
                    }
                }
                if (completion) {
                    completion(error);
                }
            });
        },
        [completion](const orvo::Error& error) {
            if (completion) {
                completion(error);
            }
        });
}

// Submissions.

void QVKData::saveFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                               ErrorCompletion completion) {
    std::int64_t formResponseID = 0;
    orvo::Dictionary body;
    onContextOf(formResponse, [&] {
        formResponse->updateExtractedValuesFromAnswers();
        body = answersBody(*formResponse);
        formResponseID = formResponse->ID();
    });
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->saveAnswersForFormResponseWithID(
        formResponseID, std::move(body),
        [weakSelf, formResponse, completion] {
            std::optional<orvo::Error> saveError;
            onContextOf(formResponse, [&] {
                if (hasUnsavedChanges(*formResponse)) {
                    saveError = formResponse->context()->save();
                }
            });
            const auto self = weakSelf.lock();
            if (saveError) {
                QVK_LOG_ERROR("%@", *saveError);
            } else if (self) {
                self->post(QVKLocalDataDidChangeNotification);
            }
            if (completion) {
                completion(std::nullopt);
            }
        },
        [completion](const orvo::Error& error) {
            if (completion) {
                completion(error);
            }
        });
}

void QVKData::beginSubmissionForFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                             std::shared_ptr<QVKAttachmentCollector> collector,
                                             ErrorCompletion completion) {
    onContextOf(formResponse, [&] {
        formResponse->setCreatedAt(orvo::Date::now());
        formResponse->setRequiresAction(false);
    });
    saveAnswersOfSubmission(std::make_shared<QVKSubmission>(formResponse, std::move(completion)),
                            std::move(collector));
}

void QVKData::saveAnswersOfSubmission(const std::shared_ptr<QVKSubmission>& run,
                                      std::shared_ptr<QVKAttachmentCollector> collector) {
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    saveFormResponse(run->formResponse(),
                     [weakSelf, run, collector](const std::optional<orvo::Error>& error) {
                         const auto self = weakSelf.lock();
                         if (!self) {
                             return;
                         }
                         if (error) {
                             if (run->takeFailure(QVKSubmission::Step::answers)) {
                                 QVK_LOG_ERROR("saveResponse failed with %@", *error);
                                 self->fail(*run, QVKSubmissionStageFailed, *error);
                             }
                             return;
                         }
                         if (!run->takeSuccess(QVKSubmission::Step::answers)) {
                             return;
                         }
                         if (collector) {
                             self->requestUploadToken(run, collector);
                         } else {
                             self->sendCompletionMarker(run, false, false);
                         }
                     });
}

void QVKData::requestUploadToken(const std::shared_ptr<QVKSubmission>& run,
                                 std::shared_ptr<QVKAttachmentCollector> collector) {
    std::int64_t formResponseID = 0;
    onContextOf(run->formResponse(), [&] { formResponseID = run->formResponse()->ID(); });
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->getFilerTokenForResponseWithID(
        formResponseID,
        [weakSelf, run, collector](const std::shared_ptr<QVKFilerToken>& token) {
            const auto self = weakSelf.lock();
            if (self && run->takeSuccess(QVKSubmission::Step::uploadToken)) {
                self->archiveAndUpload(run, *collector, *token);
            }
        },
        [weakSelf, run](const orvo::Error& error) {
            const auto self = weakSelf.lock();
            if (self && run->takeFailure(QVKSubmission::Step::uploadToken)) {
                self->fail(*run, QVKSubmissionStageFailed, error);
            }
        });
}

// On the HTTP client's queue.
void QVKData::archiveAndUpload(const std::shared_ptr<QVKSubmission>& run,
                               const QVKAttachmentCollector& collector,
                               const QVKFilerToken& token) {
    const std::optional<orvo::Url> archive = collector.archivesubmissionDirectoryWithFilerToken(
        orvo::Dictionary{{"feedback_id", token.formResponseID()}});
    if (!archive) {
        fail(*run, QVKSubmissionStageFailed, archiveNotWritten());
        return;
    }
    // The record knows the archive before stage 1 is saved, so that a process that ends before
    // the upload has started leaves an archive that a resume finds.
    const auto& formResponse = run->formResponse();
    onContextOf(formResponse, [&] {
        rememberUploadOwner(*formResponse);
        auto record = formResponse->uploadTask();
        if (!record) {
            record = std::dynamic_pointer_cast<QVKUploadTask>(
                formResponse->context()->insertObject("UploadTask"));
            formResponse->setUploadTask(record);
        }
        record->setFileURL(archive);
    });
    recordStage(*run, QVKSubmissionStageArchiveReady);
    beginBackgroundUploadForFormResponse(formResponse, archive, token);
    recordStage(*run, QVKSubmissionStageUploading);
    run->complete(std::nullopt);
}

void QVKData::beginBackgroundUploadForFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, const std::optional<orvo::Url>& file,
    const QVKFilerToken& token) {
    if (!file) {
        return;
    }
    const auto task = api()->beginFileUpload(*file, token);
    if (!task) {
        return;
    }
    onContextOf(formResponse, [&] {
        const auto& context = formResponse->context();
        auto record = formResponse->uploadTask();
        if (!record) {
            record = std::dynamic_pointer_cast<QVKUploadTask>(context->insertObject("UploadTask"));
            formResponse->setUploadTask(record);
        }
        record->setTaskIdentifier(static_cast<std::int64_t>(task->taskIdentifier()));
        record->setFileURL(file);
        if (const auto error = context->save()) {
            QVK_LOG_ERROR("Failed to save when creating UploadTask: %@", *error);
        }
    });
}

void QVKData::markFormResponseComplete(const std::shared_ptr<QVKFormResponse>& formResponse,
                                       bool withFiles, ErrorCompletion completion) {
    const bool sentByItself = !completion;
    sendCompletionMarker(std::make_shared<QVKSubmission>(formResponse, std::move(completion)),
                         withFiles, sentByItself);
}

void QVKData::sendCompletionMarker(const std::shared_ptr<QVKSubmission>& run, bool withFiles,
                                   bool sentByItself) {
    const auto& formResponse = run->formResponse();
    std::int64_t formResponseID = 0;
    std::int64_t bugFormID = 0;
    onContextOf(formResponse, [&] {
        formResponseID = formResponse->ID();
        const auto bugForm = formResponse->bugForm();
        bugFormID = bugForm ? bugForm->ID() : 0;
    });
    if (sentByItself && !beginMarker(formResponseID)) {
        return;
    }
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    // The marker counts as on its way until its outcome is recorded, so that a sweep that reads
    // the stage meanwhile does not send it again.
    const auto answered = [formResponseID, sentByItself](QVKData& self) {
        if (sentByItself) {
            self.endMarker(formResponseID);
        }
    };
    api()->markCompleteForFormResponseWithID(
        formResponseID, bugFormID, withFiles,
        [weakSelf, answered, run] {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            if (run->takeSuccess(QVKSubmission::Step::completionMarker)) {
                self->completionMarkerAccepted(*run);
            }
            answered(*self);
        },
        [weakSelf, answered, run](const orvo::Error& error) {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            if (run->takeFailure(QVKSubmission::Step::completionMarker)) {
                self->fail(*run, QVKSubmissionStageCompletionRefused, error);
            }
            answered(*self);
        });
}

void QVKData::completionMarkerAccepted(QVKSubmission& run) {
    const auto& formResponse = run.formResponse();
    std::shared_ptr<QVKUploadTask> record;
    onContextOf(formResponse, [&] {
        formResponse->setCompleted(true);
        record = formResponse->uploadTask();
    });
    updateFormResponse(formResponse, QVKSubmissionStageNone);
    post(QVKLocalDataDidChangeNotification);
    run.complete(std::nullopt);
    deleteUploadForTask(record, nullptr);
}

void QVKData::recordStage(QVKSubmission& run, std::uint64_t stage) {
    if (run.takeStage(stage)) {
        updateFormResponse(run.formResponse(), stage);
    }
}

void QVKData::fail(QVKSubmission& run, std::uint64_t stage, const orvo::Error& error) {
    recordStage(run, stage);
    run.complete(error);
}

void QVKData::updateFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                 std::uint64_t stage) {
    changeStage(formResponse, stage, std::nullopt);
}

void QVKData::changeStage(const std::shared_ptr<QVKFormResponse>& formResponse, std::uint64_t stage,
                          std::optional<std::uint64_t> onlyFrom) {
    bool saved = false;
    std::string uri;
    onContextOf(formResponse, [&] {
        if (onlyFrom && formResponse->localSubmissionStage() != *onlyFrom) {
            return;
        }
        formResponse->setLocalSubmissionStage(stage);
        saved = !hasUnsavedChanges(*formResponse) || !formResponse->context()->save();
        uri = formResponse->objectID().uriRepresentation();
    });
    if (saved) {
        post(QVKFormResponseUploadStatusChangeNotification, {{QVKFormResponseKey, uri}});
    }
}

std::vector<std::shared_ptr<QVKFormResponse>> QVKData::formResponsesBeingUploaded() {
    std::vector<std::shared_ptr<QVKFormResponse>> found;
    privateContext_->performAndWait([&] {
        found = fetchAll<QVKFormResponse>(
            *privateContext_,
            FetchRequest("FormResponse", key("localSubmissionStage")
                                             .in(orvo::Array{QVKSubmissionStageArchiveReady,
                                                             QVKSubmissionStageUploading,
                                                             QVKSubmissionStageFailed})));
    });
    return found;
}

void QVKData::resumeBackgroundUploadOfFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, ResumeCompletion completion) {
    std::int64_t formResponseID = 0;
    std::shared_ptr<QVKUploadTask> record;
    std::optional<orvo::Url> archive;
    bool submitted = false;
    onContextOf(formResponse, [&] {
        formResponseID = formResponse->ID();
        record = formResponse->uploadTask();
        archive = record ? record->fileURL() : std::nullopt;
        submitted = formResponse->localSubmissionStage() != QVKSubmissionStageNone;
    });
    if (!archive || !orvo::Files::exists(archive->path())) {
        // Nothing is left to upload: the portal learns of the report, but not of files. A
        // response that is not being submitted (a draft, a cancelled one) is left alone.
        if (record || submitted) {
            markFormResponseComplete(formResponse, false, nullptr);
        }
        if (completion) {
            completion(false);
        }
        return;
    }
    auto run = std::make_shared<QVKSubmission>(
        formResponse, [completion](const std::optional<orvo::Error>& error) {
            if (completion) {
                completion(!error);
            }
        });
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->getFilerTokenForResponseWithID(
        formResponseID,
        [weakSelf, run, record, file = *archive](const std::shared_ptr<QVKFilerToken>& token) {
            const auto self = weakSelf.lock();
            if (self && run->takeSuccess(QVKSubmission::Step::uploadToken)) {
                self->resumeUpload(run, record, file, *token);
            }
        },
        [weakSelf, run](const orvo::Error& error) {
            const auto self = weakSelf.lock();
            if (self && run->takeFailure(QVKSubmission::Step::uploadToken)) {
                self->fail(*run, QVKSubmissionStageFailed, error);
            }
        });
}

void QVKData::resumeUpload(const std::shared_ptr<QVKSubmission>& run,
                           const std::shared_ptr<QVKUploadTask>& record, const orvo::Url& file,
                           const QVKFilerToken& token) {
    const auto task = api()->beginFileUpload(file, token);
    if (!task) {
        fail(*run, QVKSubmissionStageFailed,
             orvo::net::urlError(orvo::net::kUrlErrorBadUrl, "", "No upload service URL"));
        return;
    }
    recordStage(*run, QVKSubmissionStageUploading);
    onContextOf(record, [&] {
        record->setTaskIdentifier(static_cast<std::int64_t>(task->taskIdentifier()));
        (void)record->context()->save();
    });
    run->complete(std::nullopt);
}

void QVKData::cancelBackgroundUploadOfFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, CancelCompletion completion) {
    std::shared_ptr<QVKUploadTask> record;
    std::optional<std::int64_t> taskIdentifier;
    onContextOf(formResponse, [&] {
        record = formResponse->uploadTask();
        taskIdentifier = record ? record->taskIdentifier() : std::nullopt;
    });
    if (!record) {
        if (completion) {
            completion();
        }
        return;
    }
    if (taskIdentifier) {
        std::lock_guard guard(uploadsMutex_);
        cancelledTasks_.insert(static_cast<std::uint64_t>(*taskIdentifier));
    }
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    api()->getOngoingUploadTasks(
        [weakSelf, formResponse, record, taskIdentifier,
         completion](const std::vector<std::shared_ptr<orvo::net::UploadTask>>& tasks) {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            for (const auto& task : tasks) {
                if (taskIdentifier &&
                    task->taskIdentifier() == static_cast<std::uint64_t>(*taskIdentifier)) {
                    task->cancel();
                }
            }
            self->updateFormResponse(formResponse, QVKSubmissionStageNone);
            self->deleteUploadForTask(record, [completion](const std::optional<orvo::Error>&) {
                if (completion) {
                    completion();
                }
            });
        });
}

void QVKData::deleteUploadForTask(const std::shared_ptr<QVKUploadTask>& uploadTask,
                                  ErrorCompletion completion) {
    const auto context = uploadTask ? uploadTask->context() : nullptr;
    if (!context) {
        return;
    }
    context->perform([uploadTask, context, completion] {
        if (uploadTask->context() != context) {
            return;  // deleted already
        }
        std::optional<orvo::Error> error = removeSubmissionFiles(*uploadTask);
        if (!error) {
            context->deleteObject(uploadTask);
            error = context->save();
        }
        if (completion) {
            completion(error);
        }
    });
}

// The upload notifications.

std::shared_ptr<QVKUploadTask> QVKData::_uploadTaskFromNotification(
    const orvo::Notification& notification) {
    const auto task = std::static_pointer_cast<orvo::net::UploadTask>(notification.object);
    if (!task) {
        return nullptr;
    }
    std::shared_ptr<QVKUploadTask> record;
    mainContext_->performAndWait([&] {
        FetchRequest request("UploadTask", key("taskIdentifier") ==
                                               static_cast<std::int64_t>(task->taskIdentifier()));
        const auto found = fetchAll<QVKUploadTask>(*mainContext_, request);
        if (found.empty()) {
            return;
        }
        record = found.front();
        record->setTaskState(static_cast<std::int64_t>(task->state()));
        record->setBytesUploaded(task->countOfBytesSent());
        record->setBytesToUpload(task->countOfBytesExpectedToSend());
    });
    return record;
}

std::shared_ptr<QVKFormResponse> QVKData::responseOfEndedUpload(
    const orvo::Notification& notification) {
    const auto task = std::static_pointer_cast<orvo::net::UploadTask>(notification.object);
    if (!task || wasCancelled(task->taskIdentifier())) {
        return nullptr;
    }
    const auto record = _uploadTaskFromNotification(notification);
    std::shared_ptr<QVKFormResponse> formResponse;
    onContextOf(record, [&] { formResponse = record->formResponse(); });
    return formResponse;
}

void QVKData::uploadTaskDidProgress(const orvo::Notification& notification) {
    const auto record = _uploadTaskFromNotification(notification);
    std::shared_ptr<QVKFormResponse> formResponse;
    onContextOf(record, [&] { formResponse = record->formResponse(); });
    if (formResponse) {
        notificationCenter_->post(QVKFormResponseUploadProgressNotification, formResponse);
    }
}

void QVKData::uploadTaskDidComplete(const orvo::Notification& notification) {
    const auto formResponse = responseOfEndedUpload(notification);
    if (!formResponse) {
        return;
    }
    std::weak_ptr<QVKData> weakSelf = weak_from_this();
    auto sendMarker = [weakSelf, formResponse](QVKLoginState loginState) {
        const auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        if (loginState == QVKLoginStateLoggedIn) {
            self->markFormResponseComplete(formResponse, true, nullptr);
        } else {
            self->updateFormResponse(formResponse, QVKSubmissionStageCompletionPending);
        }
    };
    // The marker belongs to the response's own participant. While it waits for their login the
    // response is in stage 4, so that a process that ends meanwhile leaves it to the refresh.
    std::optional<std::int64_t> owner;
    onContextOf(formResponse, [&] { owner = uploadOwner(*formResponse); });
    if (!owner) {
        loginManager()->runAfterLogin(std::move(sendMarker));
    } else if (!loginManager()->runAfterLoginOf(*owner, std::move(sendMarker))) {
        awaitCompletionMarker(formResponse);
    }
    notificationCenter_->post(QVKFormResponseUploadStatusChangeNotification, formResponse);
}

void QVKData::awaitCompletionMarker(const std::shared_ptr<QVKFormResponse>& formResponse) {
    changeStage(formResponse, QVKSubmissionStageCompletionPending, QVKSubmissionStageUploading);
}

void QVKData::uploadTaskDidFail(const orvo::Notification& notification) {
    const auto formResponse = responseOfEndedUpload(notification);
    if (!formResponse) {
        return;
    }
    updateFormResponse(formResponse, QVKSubmissionStageFailed);
    notificationCenter_->post(QVKFormResponseUploadStatusChangeNotification, formResponse);
}

bool QVKData::beginMarker(std::int64_t formResponseID) {
    std::lock_guard guard(uploadsMutex_);
    return markersInFlight_.insert(formResponseID).second;
}

void QVKData::endMarker(std::int64_t formResponseID) {
    std::lock_guard guard(uploadsMutex_);
    markersInFlight_.erase(formResponseID);
}

bool QVKData::wasCancelled(std::uint64_t taskIdentifier) const {
    std::lock_guard guard(uploadsMutex_);
    return cancelledTasks_.contains(taskIdentifier);
}

void QVKData::rememberUploadOwner(QVKFormResponse& formResponse) {
    if (const auto participant = participantOf(formResponse)) {
        std::lock_guard guard(uploadsMutex_);
        uploadOwners_[formResponse.ID()] = *participant;
    }
}

std::optional<std::int64_t> QVKData::uploadOwner(QVKFormResponse& formResponse) {
    {
        std::lock_guard guard(uploadsMutex_);
        if (const auto found = uploadOwners_.find(formResponse.ID());
            found != uploadOwners_.end()) {
            return found->second;
        }
    }
    return participantOf(formResponse);
}
