#include "sync/QVKData.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "model/QVKConvenience.h"
#include "model/QVKFeedbackModel.h"
#include "model/QVKLog.h"
#include "model/QVKSharedConstants.h"
#include "platform/core/DeviceRoot.h"
#include "platform/dispatch/Once.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "platform/store/StoreError.h"

namespace {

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

// The store folder under Application Support, created with its missing parents; nothing when
// it cannot be created.
std::optional<std::filesystem::path> storeFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(orvo::DeviceRoot::applicationSupportPath()) / kStoreFolderName;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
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
      api_(QVKFenlowAPI::initWithEnvironment(QVKSharedConstants::environment(), privateContext_)),
      notificationCenter_(std::make_shared<orvo::NotificationCenter>()),
      mainContext_(ObjectContext::make(ObjectContext::ConcurrencyType::MainQueue, coordinator_,
                                       "Velmar.mainContext")) {}

QVKData::~QVKData() = default;

void QVKData::start() {
    loginManager_ = QVKLoginManager::initWithAPI(api_);
    loginManager_->setDelegate(
        std::static_pointer_cast<QVKLoginManagerDelegate>(shared_from_this()));
    privateSaves_ = observeSaves(privateContext_, &QVKData::privateQueueContextDidSave);
    mainSaves_ = observeSaves(mainContext_, &QVKData::mainQueueContextDidSave);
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

void QVKData::didLogInWithUsername(const std::string& username, std::int64_t participantID) {
    const std::optional<orvo::store::ObjectID> userID = storeOnlyUser(username, participantID);
    mainContext_->performAndWait([&] {
        setCurrentUser(
            userID ? std::dynamic_pointer_cast<QVKUser>(mainContext_->existingObject(*userID))
                   : nullptr);
    });
    notificationCenter_->post(QVKUserDidLogIn);
}

std::optional<orvo::store::ObjectID> QVKData::storeOnlyUser(const std::string& username,
                                                            std::int64_t participantID) {
    std::optional<orvo::store::ObjectID> userID;
    privateContext_->performAndWait([&] {
        auto user = std::dynamic_pointer_cast<QVKUser>(
            QVKConvenience(*privateContext_)
                .feedbackObjectWithEntityName(kUserEntity, participantID, true));
        if (!user) {
            return;
        }
        user->setUsername(username);
        userID = user->objectID();
        orvo::store::FetchRequest others(kUserEntity,
                                         orvo::store::key("remoteID") != participantID);
        others.includesPropertyValues = false;
        for (const auto& other :
             privateContext_->fetch(others).value_or(orvo::store::ObjectList{})) {
            privateContext_->deleteObject(other);
        }
        (void)privateContext_->save();
    });
    return userID;
}

void QVKData::didLogOut() {
    setCurrentUser(nullptr);
    notificationCenter_->post(QVKUserDidLogOut);
}
