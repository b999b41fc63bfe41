/*
 * Builds a single persistent-store coordinator and puts both object contexts on it, so that saves
 * from either reach the same SQLite file. Opening happens entirely inside the constructor, and its
 * failures go to the log, not to the caller. Exchange of saves between the contexts starts only
 * with mergeEachOthersSaves(), which observes each one and replays its changes on the other's
 * queue.
 */
#include "sync/QVKDataStore.h"

#include <filesystem>
#include <string>

#include "model/entities/QVKFeedbackModel.h"
#include "model/support/QVKLog.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/dispatch/Once.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "platform/store/StoreError.h"

namespace {

using orvo::store::ObjectContext;
using orvo::store::PersistentStoreCoordinator;

constexpr const char* kStoreFolderName = "com.tolvane.marlowen.Velmar";
constexpr const char* kStoreFileName = "feedback.sqlite";

// The store folder under Application Support, created with its missing parents (each 0700);
// nothing when it cannot be created.
std::optional<std::filesystem::path> storeFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(orvo::DeviceRoot::applicationSupportPath()) / kStoreFolderName;
    if (!orvo::Files::createDirectory(folder).ok()) {
        return std::nullopt;
    }
    return folder;
}

// Adds the store at `file`; a file written with an incompatible model is removed with its side
// files and the store added again. The error of the last attempt, or nothing.
orvo::Status addStoreReplacingIncompatible(PersistentStoreCoordinator& coordinator,
                                           const std::filesystem::path& file) {
    // Only the store's own incompatible-model error leads to the removal below. Any other error
    // returns with the file untouched, since removing it would destroy stored feedback.
    orvo::Status added = coordinator.addStore(file);
    if (added.ok() || added.error().domain != orvo::store::kStoreErrorDomain ||
        added.error().code != orvo::store::kIncompatibleModelError) {
        return added;
    }
    // If the removal fails, there is no second attempt and the caller gets the first error, the
    // incompatibility.
    if (!PersistentStoreCoordinator::removeStoreFile(file).ok()) {
        QVK_LOG_ERROR("Error scrubbing outdated local store.");
        return added;
    }
    return coordinator.addStore(file);
}

}  // namespace

std::shared_ptr<orvo::store::Model> QVKDataStore::managedObjectModel() {
    static orvo::Once once;
    static std::shared_ptr<orvo::store::Model> model;
    once.call([] {
        model = QVKFeedbackModel::makeModel();
        QVKFeedbackModel::addAnswerRoleFetchedProperties(*model);
    });
    return model;
}

// Members are initialised in the order of their declaration, so coordinator_ must stay declared
// before the two contexts, which are made from it.
QVKDataStore::QVKDataStore()
    : coordinator_(makeCoordinator()),
      privateContext_(ObjectContext::make(ObjectContext::ConcurrencyType::PrivateQueue,
                                          coordinator_, "Velmar.privateContext")),
      mainContext_(ObjectContext::make(ObjectContext::ConcurrencyType::MainQueue, coordinator_,
                                       "Velmar.mainContext")) {}

std::shared_ptr<PersistentStoreCoordinator> QVKDataStore::makeCoordinator() {
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(managedObjectModel());
    // The coordinator is returned on every path, with or without a store, so coordinator_ is never
    // null.
    const std::optional<std::filesystem::path> folder = storeFolder();
    if (!folder) {
        QVK_LOG_ERROR("Error locating/creating SQLite store directory.");
        return coordinator;
    }
    if (const orvo::Status added =
            addStoreReplacingIncompatible(*coordinator, *folder / kStoreFileName);
        !added.ok()) {
        QVK_LOG_ERROR("Error creating persistent store: %@", added.error());
    }
    return coordinator;
}

void QVKDataStore::mergeEachOthersSaves() {
    privateSaves_ = mergeSaves(privateContext_, mainContext_);
    mainSaves_ = mergeSaves(mainContext_, privateContext_);
}

orvo::ObserverToken QVKDataStore::mergeSaves(const std::shared_ptr<ObjectContext>& saver,
                                             const std::shared_ptr<ObjectContext>& target) {
    // The observer block outlives this call, so it holds the target weakly and does not keep the
    // context alive.
    std::weak_ptr<ObjectContext> weakTarget = target;
    return orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::store::kObjectContextDidSaveNotification, saver, nullptr,
        [weakTarget](const orvo::Notification& notification) {
            if (const auto context = weakTarget.lock()) {
                // The merge is moved to the target's queue. The target is locked again there,
                // because it may have gone between scheduling and running.
                context->perform([weakTarget, notification] {
                    if (const auto target = weakTarget.lock()) {
                        target->mergeChangesFromContextDidSave(notification);
                    }
                });
            }
        });
}

orvo::Status QVKDataStore::save() {
    orvo::Status saved;
    // The block can write to the local by reference because performAndWait() returns only after it
    // has run.
    mainContext_->performAndWait([&] { saved = mainContext_->save(); });
    return saved;
}

void QVKDataStore::reduceToFault(const std::shared_ptr<orvo::store::ManagedObject>& object) {
    QVK_LOG_DEBUG("Reduced to fault");
    const std::shared_ptr<ObjectContext> context = object->context();
    if (!context) {
        return;
    }
    context->performAndWait([&] { context->refresh(object, false); });
}

std::shared_ptr<QVKManagedFeedbackObject> QVKDataStore::fetchEntity(std::string_view entityName,
                                                                    std::int64_t remoteID) {
    orvo::store::FetchRequest request(std::string(entityName),
                                      orvo::store::key("remoteID") == remoteID);
    // No sort order is given: if several objects share the identifier, which one comes back is
    // unspecified.
    request.fetchLimit = 1;
    const orvo::Result<orvo::store::ObjectList> found = mainContext_->fetch(request);
    if (!found.ok() || found->empty()) {
        return nullptr;
    }
    // An object of another class gives null here, which the caller cannot tell from a missing one.
    return std::dynamic_pointer_cast<QVKManagedFeedbackObject>(found->front());
}
