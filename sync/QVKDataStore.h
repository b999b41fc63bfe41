// QVKDataStore: the data manager's feedback store and its two contexts.
//
// It opens "feedback.sqlite" in the folder "com.tolvane.marlowen.Velmar" under Application
// Support (made 0700 with its missing parents) with the model of the process, and makes the
// contexts over it: "Velmar.mainContext" on the main queue, for the screens, and
// "Velmar.privateContext" with a private queue, for every import from the portal. A store file
// written with an incompatible model is removed, with its SQLite side files, and an empty store
// is made in its place; a store that cannot be opened at all is only logged, and the contexts
// then work without a store (fetches fail, inserts give null).
//
// Merges: once mergeEachOthersSaves() was called, each context's saves are merged into the other
// on the other's own queue, until the store goes.
//
// Threads: the main-queue context and its objects are used on the main queue only, the
// private-queue context and its objects on its own queue only. save() and reduceToFault()
// schedule their work on the context's queue and wait for it (at once when already there);
// fetchEntity() runs on the calling thread, which must be the main queue's. The accessors may be
// called from any thread. Errors are values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/notify/Notification.h"
#include "platform/notify/ObserverToken.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/Model.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

class QVKDataStore {
public:
    // The store model of the process (the Feedback model with its four role lists of
    // FormResponse), made on the first call.
    static std::shared_ptr<orvo::store::Model> managedObjectModel();

    // Opens the store (or logs why it cannot) and makes the two contexts.
    QVKDataStore();
    QVKDataStore(const QVKDataStore&) = delete;
    QVKDataStore& operator=(const QVKDataStore&) = delete;

    // Starts merging each context's saves into the other.
    void mergeEachOthersSaves();

    const std::shared_ptr<orvo::store::PersistentStoreCoordinator>& coordinator() const {
        return coordinator_;
    }
    const std::shared_ptr<orvo::store::ObjectContext>& mainContext() const { return mainContext_; }
    const std::shared_ptr<orvo::store::ObjectContext>& privateContext() const {
        return privateContext_;
    }

    // Saves the main-queue context on its queue and waits; the save's error on failure.
    orvo::Status save();
    // Turns the object back into a fault on its own context's queue, dropping its unsaved changes.
    static void reduceToFault(const std::shared_ptr<orvo::store::ManagedObject>& object);
    // The first object of the entity with that portal identifier in the main-queue context, or
    // null (also when the fetch fails). On the main queue.
    std::shared_ptr<QVKManagedFeedbackObject> fetchEntity(std::string_view entityName,
                                                          std::int64_t remoteID);

private:
    static std::shared_ptr<orvo::store::PersistentStoreCoordinator> makeCoordinator();
    // Merges the saves of `saver` into `target` on the target's queue.
    static orvo::ObserverToken mergeSaves(
        const std::shared_ptr<orvo::store::ObjectContext>& saver,
        const std::shared_ptr<orvo::store::ObjectContext>& target);

    const std::shared_ptr<orvo::store::PersistentStoreCoordinator> coordinator_;
    const std::shared_ptr<orvo::store::ObjectContext> privateContext_;
    const std::shared_ptr<orvo::store::ObjectContext> mainContext_;
    orvo::ObserverToken privateSaves_;
    orvo::ObserverToken mainSaves_;
};
