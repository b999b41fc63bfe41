// orvo::store::ObjectContext: a scratch pad of store objects bound to one queue.
//
// A context is made for the main queue (its work runs on orvo::Queue::main()) or with a private
// serial queue of its own. Every operation of a context, and every use of its objects, runs on
// that queue: from elsewhere go through perform() (queued, returns at once) or performAndWait()
// (runs the block there and waits; runs it at once when already on the queue). Debug builds
// check this (setQueueChecking below). Contexts of one coordinator share the store but no
// objects: an object crosses contexts only by its ObjectID.
//
// Changes (inserts, writes, deletes) stay in the context until save(), which writes them all in
// one SQLite transaction. A failed save (SQLite error, injected failure, a deny rule) returns the
// Error, writes nothing and leaves the context's changes as they were. A row or to-many read
// that fails (unlike a row that is gone) leaves the object or relationship unread, to be read
// again on its next use, and the next save() returns that read's error and writes nothing; the
// save after it writes the changes. An update writes only the values that were changed. A
// successful save posts kObjectContextDidSaveNotification on NotificationCenter::defaultCenter()
// (when anyone observes that name), synchronously on the saving queue, with the context as
// object and the URIs of the inserted, updated and deleted objects (arrays of texts under
// kInsertedObjectsKey, kUpdatedObjectsKey, kDeletedObjectsKey). Another context brings those
// changes in with mergeChangesFromContextDidSave(), run on its own queue: objects it holds are
// refreshed (keeping their own unsaved changes) or, when deleted, leave it. Merges never save.
//
// Fetches return the objects of the store that match, with the context's unsaved state taken
// into account: inserted objects that match are included, deleted ones left out, changed ones
// judged by their current values. A context holds its objects strongly; an object holds its
// context weakly. Programming faults (an unknown entity, an object of another context) abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/Notification.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/PendingIndex.h"

namespace orvo::store {

class PersistentStoreCoordinator;
namespace detail {
class SqlQuery;
class SqlStore;
struct StoredRow;
struct ChangeSet;
}  // namespace detail

inline constexpr const char* kObjectContextDidSaveNotification = "orvo.store.ObjectContextDidSave";
inline constexpr const char* kInsertedObjectsKey = "inserted";
inline constexpr const char* kUpdatedObjectsKey = "updated";
inline constexpr const char* kDeletedObjectsKey = "deleted";

class ObjectContext : public std::enable_shared_from_this<ObjectContext> {
public:
    enum class ConcurrencyType { MainQueue, PrivateQueue };

    static std::shared_ptr<ObjectContext> make(
        ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator,
        std::string name = {});

    ObjectContext(const ObjectContext&) = delete;
    ObjectContext& operator=(const ObjectContext&) = delete;

    const std::string& name() const { return name_; }
    const std::shared_ptr<Queue>& queue() const { return queue_; }
    const std::shared_ptr<PersistentStoreCoordinator>& coordinator() const { return coordinator_; }

    void perform(std::function<void()> block);
    void performAndWait(const std::function<void()>& block);

    // A new object with the entity's default values; null when the coordinator has no store or
    // the store cannot allocate a row id.
    std::shared_ptr<ManagedObject> insertObject(std::string_view entityName);
    // Applies the delete rules at once (nullify, cascade); a deny rule is checked by save().
    void deleteObject(const std::shared_ptr<ManagedObject>& object);
    Result<ObjectList> fetch(const FetchRequest& request);
    Result<std::size_t> count(const FetchRequest& request);
    // The context's object for the identifier with its values loaded. A null object (a success)
    // when the store has no such object or the identifier belongs to another store; an error when
    // the coordinator has no store or the object's row cannot be read.
    Result<std::shared_ptr<ManagedObject>> existingObject(const ObjectID& id);
    Status save();
    bool hasChanges() const;
    // Drops every unsaved change: inserted objects leave the context, changed and deleted ones
    // become faults of what the store holds.
    void rollback();
    // With mergeChanges, reloads the object's stored values but keeps its unsaved changes;
    // without, drops its unsaved changes and turns it back into a fault.
    void refresh(const std::shared_ptr<ManagedObject>& object, bool mergeChanges);
    void mergeChangesFromContextDidSave(const Notification& notification);

    // Whether every operation of a context, and every keyed read or write of its objects, checks
    // that it runs on the context's queue; a use from elsewhere is then a programming fault. On
    // by default in debug builds, off otherwise; the environment variable
    // ORVO_STORE_QUEUE_CHECKS ("1" or "0") overrides the default. Process-wide, any thread.
    static void setQueueChecking(bool on);
    static bool queueChecking();

private:
    friend class ManagedObject;
    struct RowKey {
        std::size_t entity;
        std::int64_t row;
        friend bool operator==(const RowKey&, const RowKey&) = default;
    };
    struct RowKeyHash {
        std::size_t operator()(const RowKey& key) const {
            return std::hash<std::int64_t>()(key.row) * 31 + key.entity;
        }
    };

    ObjectContext(std::shared_ptr<Queue> queue,
                  std::shared_ptr<PersistentStoreCoordinator> coordinator, std::string name);

    detail::SqlStore* store() const;
    const EntityDescription& requireEntity(std::string_view name) const;
    // With queue checking on, a fault unless the calling thread runs the context's queue.
    void requireQueue() const;
    void requireOwn(const ManagedObject* object) const;
    // A new object of the row: a fault, or loaded with the values given (moved from them), or
    // partly loaded with the attributes flagged in `fetched` when given.
    std::shared_ptr<ManagedObject> makeObject(const EntityDescription& entity, std::int64_t row,
                                              detail::StoredRow* values = nullptr,
                                              const detail::ChangeFlags* fetched = nullptr);
    std::shared_ptr<ManagedObject> objectFor(const EntityDescription& entity, std::int64_t row);
    // The context's object of a fetched row; one not loaded yet takes the row's values (those
    // flagged in `fetched` when given) where it holds none.
    std::shared_ptr<ManagedObject> materialize(const EntityDescription& entity,
                                               detail::StoredRow&& row, bool withValues,
                                               const detail::ChangeFlags* fetched = nullptr);
    // Moves the row's values into the slots of an object not loaded that hold none of its own
    // (neither written nor known); the object is then loaded, or partly loaded when `fetched`
    // flags the attributes the row holds.
    static void takeRow(detail::ObjectState& state, detail::StoredRow& row,
                        const detail::ChangeFlags* fetched);
    // Loads a fault's values; a failed read is kept for save() and the object stays a fault.
    void fire(ManagedObject& object);
    // Loads a fault's values: whether its row is there, or the read's error (kept for save()).
    Result<bool> load(ManagedObject& object);
    // Makes the object's to-ones readable: a partly loaded object holds them, a fault reads its
    // row.
    void holdToOnes(ManagedObject& object);
    std::vector<std::int64_t>& toManyRows(ManagedObject& object,
                                          const RelationshipDescription& relationship);
    std::vector<std::int64_t> relatedRows(ManagedObject& object,
                                          const RelationshipDescription& relationship);
    void markChanged(ManagedObject& object, std::size_t flag);

    void setAttribute(ManagedObject& object, const AttributeDescription& attribute, Value value);
    void setToOne(ManagedObject& object, const RelationshipDescription& relationship,
                  ManagedObject* target);
    void setToMany(ManagedObject& object, const RelationshipDescription& relationship,
                   const ObjectList& targets);
    // Makes `member` one of owner.relationship (for a to-one: the one), fixing inverses of the
    // member it replaces.
    void link(ManagedObject& owner, const RelationshipDescription& relationship,
              ManagedObject& member);
    // Removes the object with row id `row` from owner.relationship, if it is there.
    void unlink(ManagedObject& owner, const RelationshipDescription& relationship,
                std::int64_t row);
    void requireMember(const RelationshipDescription& relationship,
                       const ManagedObject* member) const;

    // Has the query test its longest IN list row by row when the list is long beside the table
    // (and says so).
    bool planLists(detail::SqlQuery& query, const Predicate& predicate,
                   const EntityDescription& entity);
    // With propertiesToFetch: the attributes to read, in index order, and their flags (true).
    static bool fetchedAttributes(const FetchRequest& request, const EntityDescription& entity,
                                  std::vector<const AttributeDescription*>& some,
                                  detail::ChangeFlags& fetched);
    // Sorts a fetch's rows by row id (the order of a fetch without sort descriptors).
    static void inRowOrder(std::vector<detail::StoredRow>& rows);
    bool hasPendingObjects(const EntityDescription& entity) const;
    ObjectList pendingMatches(const FetchRequest& request, const EntityDescription& entity);
    void sortAndSlice(ObjectList& objects, const FetchRequest& request,
                      const EntityDescription& entity) const;

    Status checkDenyRules();
    void clearPendingOfEntities();
    // Keeps the first failed row or to-many read since the last save for save() to return.
    void keepReadFailure(Error error);
    detail::ChangeSet changeSet() const;
    Dictionary didSaveInfo() const;
    void commitSaved();

    void forget(std::shared_ptr<ManagedObject> object);
    void discard(ManagedObject& object);
    void mergeStored(ManagedObject& object);

    const std::shared_ptr<Queue> queue_;
    const std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    const std::string name_;
    std::unordered_map<RowKey, std::shared_ptr<ManagedObject>, RowKeyHash> objects_;
    // Entries whose object has left that state since are skipped (and dropped on save).
    ObjectList inserted_;
    ObjectList updated_;
    ObjectList deleted_;
    // The same objects by entity index (inserted and updated ones together), so that a fetch
    // corrects its answer with the unsaved objects of its own entity only.
    std::vector<ObjectList> pendingOfEntity_;
    std::vector<ObjectList> deletedOfEntity_;
    detail::PendingIndex pendingIndex_;
    std::optional<Error> readFailure_;
};

}  // namespace orvo::store
