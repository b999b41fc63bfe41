// QVKData: the app's data manager, one per process (sharedInstance()). It opens the feedback store
// "feedback.sqlite" in the folder "com.tolvane.marlowen.Velmar" under Application Support, keeps
// two contexts over it (one bound to the main queue for the screens, "Velmar.mainContext", and
// one with a private queue for every import from the portal, "Velmar.privateContext"), merges
// each context's saves into the other on the other's own queue, owns the portal API client and
// the login manager, answers the login manager as its delegate, keeps the current user and posts
// the app's data notifications ("QVKUserDidLogIn", "QVKUserDidLogOut", ...) on a notification
// centre of its own, never on the process-wide one.
//
// Creation (the first sharedInstance()) opens the store, makes the portal API client for
// QVKSharedConstants::environment() on the private-queue context, the notification centre and
// the login manager (whose delegate it becomes), and then observes both contexts' saves on the
// process-wide centre, in that order; the observations end when the instance goes.
//
// Store: the model is made once per process (the Feedback model with its four role lists of
// FormResponse). A store file written with an incompatible model is removed, with its SQLite
// side files, and an empty store is made in its place; a store that cannot be opened at all is
// only logged, and the contexts then work without a store (fetches fail, inserts give null).
//
// Threads: the main-queue context and its objects are used on the main queue only, the
// private-queue context and its objects on its own queue only. saveToStore(), reduceToFault(),
// userForUsername() and didLogInWithUsername() schedule their work on the context's queue and
// wait for it (running it at once when already there); didLogInWithUsername() waits for the
// private queue and then the main queue, so it must not be called on the private queue while
// the main queue waits for it. fetchEntity() and projects() run on the calling thread, which must
// be the main queue's. The accessors may be called from any thread. Notifications of the own
// centre are delivered on the posting thread. Errors are values; nothing here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "model/QVKManagedFeedbackObject.h"
#include "model/QVKProject.h"
#include "model/QVKUser.h"
#include "platform/core/Error.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/ObserverToken.h"
#include "platform/store/Model.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "sync/QVKFenlowAPI.h"
#include "sync/QVKLoginManager.h"
#include "sync/QVKLoginManagerDelegate.h"

class QVKData : public QVKLoginManagerDelegate, public std::enable_shared_from_this<QVKData> {
public:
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
    const std::shared_ptr<QVKFenlowAPI>& api() const { return api_; }
    const std::shared_ptr<QVKLoginManager>& loginManager() const { return loginManager_; }
    const std::shared_ptr<orvo::NotificationCenter>& notificationCenter() const {
        return notificationCenter_;
    }
    const std::shared_ptr<orvo::store::PersistentStoreCoordinator>& persistentStoreCoordinator()
        const {
        return coordinator_;
    }
    const std::shared_ptr<orvo::store::ObjectContext>& mainQueueContext() const {
        return mainContext_;
    }
    const std::shared_ptr<orvo::store::ObjectContext>& privateQueueContext() const {
        return privateContext_;
    }

    // The logged-in participant, an object of the main-queue context; null while nobody is.
    std::shared_ptr<QVKUser> currentUser() const;
    // The current user's projects; nothing without a current user. On the main queue.
    std::optional<QVKObjectSet<QVKProject>> projects();

    // The identifiers of the projects whose details were fetched since the set was last replaced.
    std::set<std::int64_t> projectsWithDetailsIDs() const;
    void setProjectsWithDetailsIDs(std::set<std::int64_t> identifiers);

    // Saves the main-queue context on its queue and waits; the save's error, or nothing.
    std::optional<orvo::Error> saveToStore();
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
    // current user and posts "QVKUserDidLogIn". A failed save is ignored.
    void didLogInWithUsername(const std::string& username, std::int64_t participantID) override;
    // Clears the current user and posts "QVKUserDidLogOut"; the store keeps everything.
    void didLogOut() override;

private:
    QVKData();
    // The steps of the creation that need the instance's shared owner.
    void start();

    static std::shared_ptr<orvo::store::PersistentStoreCoordinator> makeCoordinator();
    orvo::ObserverToken observeSaves(const std::shared_ptr<orvo::store::ObjectContext>& saver,
                                     void (QVKData::*merge)(const orvo::Notification&));
    void privateQueueContextDidSave(const orvo::Notification& notification);
    void mainQueueContextDidSave(const orvo::Notification& notification);

    // The private-queue context's object identifier of the participant, now the only User.
    std::optional<orvo::store::ObjectID> storeOnlyUser(const std::string& username,
                                                       std::int64_t participantID);
    void setCurrentUser(std::shared_ptr<QVKUser> user);

    const std::shared_ptr<orvo::store::PersistentStoreCoordinator> coordinator_;
    const std::shared_ptr<orvo::store::ObjectContext> privateContext_;
    const std::shared_ptr<QVKFenlowAPI> api_;
    const std::shared_ptr<orvo::NotificationCenter> notificationCenter_;
    std::shared_ptr<QVKLoginManager> loginManager_;  // set by start(), then never changed
    const std::shared_ptr<orvo::store::ObjectContext> mainContext_;
    orvo::ObserverToken privateSaves_;
    orvo::ObserverToken mainSaves_;

    mutable std::mutex userMutex_;  // guards currentUser_
    std::shared_ptr<QVKUser> currentUser_;
    mutable std::mutex detailsMutex_;  // guards projectsWithDetailsIDs_
    std::set<std::int64_t> projectsWithDetailsIDs_;
};
