/*
 * Holds the objects of one context in memory, with a single object per entity and row in objects_,
 * and turns their unsaved changes into a store write. Objects enter as faults, partly loaded or
 * fully loaded, and load() and takeRow() fill the gaps later without overwriting unsaved values.
 * Setters change both sides of a relationship through link() and unlink(), while markChanged()
 * records what save() has to write. fetch() and count() merge SQLite's answer with the unsaved
 * objects. A failed read is kept and handed out by the next save(). Work on the objects belongs on
 * the context's queue, entered through perform() or performAndWait().
 */
#include "platform/store/ObjectContext.h"

#include <algorithm>
#include <unordered_set>

#include "platform/notify/NotificationCenter.h"
#include "platform/store/KeyPath.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/PredicateEvaluator.h"
#include "platform/store/QueueCheck.h"
#include "platform/store/SqlQuery.h"
#include "platform/store/SqlStore.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFault.h"
#include "platform/store/ValueOrder.h"

namespace orvo::store {

namespace {

using Life = detail::ObjectState::Life;

Error storeError(std::int64_t code, std::string text) {
    return Error{kStoreErrorDomain, code, {{kLocalizedDescriptionKey, Value(std::move(text))}}};
}

Error noStoreError() {
    return storeError(kNoStoreError, "The coordinator has no store.");
}

bool isInserted(const ManagedObject& o) {
    return o.isInserted();
}
// The change lists are not pruned when an object moves on to another state: deleteObject() leaves
// a once updated object in updated_. These tests on the object's current state decide whether a
// list entry still counts.
bool isUpdated(const ManagedObject& o) {
    return o.isUpdated() && !o.isDeleted();
}
// An object that forget() dropped can still sit in deleted_, for instance when a merge reported
// its row as deleted elsewhere. It has no context any more, so it no longer counts as a deletion
// to be saved.
bool isPendingDeletion(const ManagedObject& o) {
    return o.isDeleted() && o.context() != nullptr;
}
bool isPendingChange(const ManagedObject& o) {
    return isInserted(o) || isUpdated(o);
}

template <class Test>
bool anyLive(const ObjectList& list, Test test) {
    return std::any_of(list.begin(), list.end(), [&](const auto& o) { return test(*o); });
}

// The live test reads the objects' present state, so the URIs must be gathered before
// commitSaved() changes that state.
Array uris(const ObjectList& list, bool (*live)(const ManagedObject&)) {
    Array out;
    for (const auto& object : list) {
        if (live(*object)) {
            out.push_back(Value(object->objectID().uriRepresentation()));
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<ObjectContext> ObjectContext::make(
    ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator,
    std::string name) {
    if (!coordinator) {
        detail::fault("a context needs a coordinator");
    }
    // A main queue context shares the one main queue, any other gets a serial queue of its own. An
    // empty name only affects the queue's label; name_ stays empty.
    std::shared_ptr<Queue> queue =
        type == ConcurrencyType::MainQueue
            ? Queue::main()
            : Queue::makeSerial(name.empty() ? "orvo.store.context" : name);
    return std::shared_ptr<ObjectContext>(
        new ObjectContext(std::move(queue), std::move(coordinator), std::move(name)));
}

// The two per-entity tables are indexed by EntityDescription::index(), so the model must already
// have its final number of entities. They are sized through coordinator_, not through the
// moved-from parameter, which requires coordinator_ to be declared before them in the class.
ObjectContext::ObjectContext(std::shared_ptr<Queue> queue,
                             std::shared_ptr<PersistentStoreCoordinator> coordinator,
                             std::string name)
    : queue_(std::move(queue)),
      coordinator_(std::move(coordinator)),
      name_(std::move(name)),
      pendingOfEntity_(coordinator_->model().entities().size()),
      deletedOfEntity_(coordinator_->model().entities().size()) {}

// The queued block holds a shared pointer to the context, so the context outlives the caller's
// last reference until the block has run.
void ObjectContext::perform(std::function<void()> block) {
    queue_->async([self = shared_from_this(), block = std::move(block)] { block(); });
}

// Runs the block directly when the caller is already on the queue. Waiting for a serial queue from
// within its own block would never end, so nested calls depend on this test.
void ObjectContext::performAndWait(const std::function<void()>& block) {
    if (queue_->isCurrent()) {
        block();
    } else {
        queue_->sync(block);
    }
}

// ---- Objects -------------------------------------------------------------------------------

std::shared_ptr<ManagedObject> ObjectContext::insertObject(std::string_view entityName) {
    requireQueue();
    const EntityDescription& entity = requireEntity(entityName);
    detail::SqlStore* s = store();
    if (s == nullptr) {
        return nullptr;
    }
    // The row number is reserved now, not at save time, because relationships refer to their
    // members by row number and a new object can be linked at once. Without a store or a number,
    // the caller gets null and nothing has been registered.
    const Result<std::int64_t> row = s->allocateRowID(entity);
    if (!row.ok()) {
        return nullptr;
    }
    std::shared_ptr<ManagedObject> object = makeObject(entity, *row);
    detail::ObjectState& state = object->state_;
    for (const AttributeDescription& attribute : entity.attributes()) {
        state.attributes[attribute.index] = attribute.defaultValue;
    }
    // A new row cannot have stored members yet. Marking the slots as loaded makes toManyRows() use
    // the empty lists instead of asking the store.
    for (detail::ToManySlot& slot : state.toMany) {
        slot.loaded = true;
    }
    state.loaded = true;
    state.life = Life::Inserted;
    // The object is entered in four places: objects_ for lookup by row, inserted_ for save(), and
    // the entity's pending list and pendingIndex_ for fetches that must see unsaved objects.
    objects_.emplace(RowKey{entity.index(), *row}, object);
    inserted_.push_back(object);
    pendingOfEntity_[entity.index()].push_back(object);
    pendingIndex_.note(*object);
    return object;
}

// Applies the delete rules in memory and leaves the row itself to save(). Nullify takes this
// object out of the other side, Cascade deletes the related objects recursively, and Deny is not
// looked at until checkDenyRules(). Deleting an object twice has no further effect while it awaits
// the save.
void ObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    requireQueue();
    requireOwn(object.get());
    detail::ObjectState& state = object->state_;
    if (state.life == Life::Deleted || state.life == Life::Gone) {
        return;
    }
    const bool wasInserted = state.life == Life::Inserted;
    fire(*object);
    state.life = Life::Deleted;  // before the rules run, so that cycles end here
    for (const RelationshipDescription& r : object->entity().relationships()) {
        if (r.deleteRule == DeleteRule::Nullify && r.inverseRelationship != nullptr) {
            for (std::int64_t row : relatedRows(*object, r)) {
                unlink(*objectFor(*r.destinationEntity, row), *r.inverseRelationship,
                       object->id_.rowID());
            }
        } else if (r.deleteRule == DeleteRule::Cascade) {
            // relatedRows() returns a copy, which this loop needs. If a parent holds children 4
            // and 7 and the child's own rule is Nullify, deleting 4 erases it from the parent's
            // list while the loop is still running over these rows.
            for (std::int64_t row : relatedRows(*object, r)) {
                deleteObject(objectFor(*r.destinationEntity, row));
            }
        }
    }
    // An object that was never saved has no row to remove, so it is dropped at once and does not
    // enter deleted_. Its entry in inserted_ remains until the next save or rollback and is
    // skipped by isInserted().
    if (wasInserted) {
        forget(object);
        return;
    }
    state.updated = false;
    deleted_.push_back(object);
    deletedOfEntity_[object->entity().index()].push_back(object);
}

// Answers whether the row exists, unlike objectFor(), which makes a fault without asking. An id
// from another store or model and a row that is not found give null, while a failed read gives an
// error. An object whose values are already loaded is returned without a new read.
Result<std::shared_ptr<ManagedObject>> ObjectContext::existingObject(const ObjectID& id) {
    requireQueue();
    detail::SqlStore* s = store();
    if (s == nullptr) {
        return noStoreError();
    }
    // The entity is compared by address, not just by name: objects_ is keyed by entity index, and
    // an index from another model could point at a different entity here.
    if (id.isNull() || id.storeUUID() != s->origin()->storeUUID ||
        coordinator_->model().entity(id.entity().name()) != &id.entity()) {
        return std::shared_ptr<ManagedObject>();
    }
    auto found = objects_.find(RowKey{id.entity().index(), id.rowID()});
    if (found != objects_.end()) {
        std::shared_ptr<ManagedObject> object = found->second;
        Result<bool> loaded = load(*object);
        if (!loaded.ok()) {
            return loaded.error();
        }
        return *loaded ? object : std::shared_ptr<ManagedObject>();
    }
    auto read = s->readRow(id.entity(), id.rowID());
    if (!read.ok()) {
        return read.error();
    }
    if (!read->has_value()) {
        return std::shared_ptr<ManagedObject>();
    }
    return materialize(id.entity(), std::move(**read), true);
}

// Tests the entries instead of the list sizes. Inserting an object and deleting it again leaves an
// entry in inserted_, yet there is nothing to save.
bool ObjectContext::hasChanges() const {
    requireQueue();
    return anyLive(inserted_, isInserted) || anyLive(updated_, isUpdated) ||
           anyLive(deleted_, isPendingDeletion);
}

// With mergeChanges, unsaved writes stay and the other held values are brought up to date; without
// it, everything is dropped and the object becomes a fault again. Inserted and deleted objects are
// left as they are.
void ObjectContext::refresh(const std::shared_ptr<ManagedObject>& object, bool mergeChanges) {
    requireQueue();
    requireOwn(object.get());
    if (object->state_.life != Life::Persisted) {
        return;
    }
    if (mergeChanges) {
        mergeStored(*object);
    } else {
        discard(*object);
    }
}

detail::SqlStore* ObjectContext::store() const {
    return coordinator_->store();
}

const EntityDescription& ObjectContext::requireEntity(std::string_view name) const {
    const EntityDescription* entity = coordinator_->model().entity(name);
    if (entity == nullptr) {
        detail::fault("the model has no entity \"" + std::string(name) + "\"");
    }
    return *entity;
}

// The switch lives in QueueCheck and not in a context, so it applies to other contexts as well.
void ObjectContext::setQueueChecking(bool on) {
    detail::QueueCheck::setEnabled(on);
}

bool ObjectContext::queueChecking() {
    return detail::QueueCheck::enabled();
}

void ObjectContext::requireQueue() const {
    if (detail::QueueCheck::enabled() && !queue_->isCurrent()) {
        detail::fault("the context \"" + name_ + "\" (or one of its objects) is used off its " +
                      "queue \"" + queue_->label() +
                      "\": go through perform() or performAndWait()");
    }
}

// An object that forget() let go of has lost its context and is refused here too, just like an
// object of another context.
void ObjectContext::requireOwn(const ManagedObject* object) const {
    if (object == nullptr) {
        detail::fault("a null object is used with a context");
    }
    if (object->context_.lock().get() != this) {
        detail::fault("an object of entity " + object->entity().name() +
                      " is used with a context it does not belong to");
    }
}

// Builds an object in one of three states. Without values it is a fault with empty attributes and
// to-ones of 0, with values alone it is loaded, and with values plus the fetched flags it is
// partial and knows just those attributes. It does not register the object: that is up to the
// caller.
std::shared_ptr<ManagedObject> ObjectContext::makeObject(const EntityDescription& entity,
                                                         std::int64_t row,
                                                         detail::StoredRow* values,
                                                         const detail::ChangeFlags* fetched) {
    std::shared_ptr<ManagedObject> object = entity.makeObject();
    object->context_ = weak_from_this();
    object->id_ = ObjectID(store()->origin(), &entity, row);
    detail::ObjectState& state = object->state_;
    if (values != nullptr) {
        state.attributes = std::move(values->attributes);
        state.toOne = std::move(values->toOne);
        if (fetched == nullptr) {
            state.loaded = true;
        } else {
            state.known = *fetched;
            state.partial = true;
        }
    } else {
        state.attributes.resize(entity.attributes().size());
        state.toOne.assign(entity.toOneCount(), 0);
    }
    state.toMany.resize(entity.toManyCount());
    // One set of flags covers attributes, to-ones and to-manies, so it can be sized only after the
    // three vectors: 3 attributes, 2 to-ones and 1 to-many need 6 flags. An attribute's flag is
    // its index; the others are found through toOneFlag() and toManyFlag().
    state.changed.reset(state.attributes.size() + state.toOne.size() + state.toMany.size());
    return object;
}

// Returns the registered object for a row, or registers a fault for it without reading the store.
// Related objects can thus be reached by number alone, and the same row gives the same object each
// time while it stays registered.
std::shared_ptr<ManagedObject> ObjectContext::objectFor(const EntityDescription& entity,
                                                        std::int64_t row) {
    auto [entry, added] = objects_.try_emplace(RowKey{entity.index(), row});
    if (added) {
        entry->second = makeObject(entity, row);
    }
    return entry->second;
}

// Turns a row read from the store into the context's object for it. When the row is already
// registered, that same object is returned, so references held by callers stay current.
std::shared_ptr<ManagedObject> ObjectContext::materialize(const EntityDescription& entity,
                                                          detail::StoredRow&& row, bool withValues,
                                                          const detail::ChangeFlags* fetched) {
    auto [entry, added] = objects_.try_emplace(RowKey{entity.index(), row.rowID});
    if (added) {
        entry->second = makeObject(entity, row.rowID, withValues ? &row : nullptr, fetched);
        return entry->second;
    }
    std::shared_ptr<ManagedObject> object = entry->second;
    // A loaded object keeps its values even if the row read just now differs. Taking over newer
    // stored values is the work of refresh() and the merge after another context's save.
    if (withValues && !object->state_.loaded) {
        takeRow(object->state_, row, fetched);
    }
    return object;
}

// Fills the gaps of an object from a row and moves the values out of that row. A null fetched
// means that the row is complete, and the object ends up loaded; otherwise it ends up partial.
void ObjectContext::takeRow(detail::ObjectState& state, detail::StoredRow& row,
                            const detail::ChangeFlags* fetched) {
    // Values written (also while an earlier read of the row had failed) or already known stay;
    // a partly loaded object holds its to-ones.
    for (std::size_t i = 0; i < state.attributes.size(); ++i) {
        if (!state.changed[i] && !state.holds(i) && (fetched == nullptr || (*fetched)[i])) {
            state.attributes[i] = std::move(row.attributes[i]);
        }
    }
    for (std::size_t slot = 0; slot < state.toOne.size() && !state.partial; ++slot) {
        if (!state.changed[state.toOneFlag(slot)]) {
            state.toOne[slot] = row.toOne[slot];
        }
    }
    if (fetched != nullptr) {
        // A plain fault starts with an empty known set, and later partial reads add to it: after
        // reads of attributes 0 and then 1 and 2, known holds 0, 1 and 2. Resetting it each time
        // would forget values that are held.
        if (!state.partial) {
            state.known.reset(state.attributes.size());
            state.partial = true;
        }
        state.known.add(*fetched);
        return;
    }
    state.loaded = true;
    state.partial = false;
}

// Makes sure that the to-ones are present. Partial rows bring their to-ones along, so a partial
// object is spared the full read.
void ObjectContext::holdToOnes(ManagedObject& object) {
    if (!object.state_.partial) {
        fire(object);
    }
}

void ObjectContext::fire(ManagedObject& object) {
    (void)load(object);  // a failed read is kept for save(), a row that is gone reads as empty
}

// Gives true when the values are there, false when this read found no row, and an error when the
// read failed. Only the failed read leaves the object unloaded, so that it is tried again.
Result<bool> ObjectContext::load(ManagedObject& object) {
    detail::ObjectState& state = object.state_;
    if (state.loaded) {
        return true;
    }
    detail::SqlStore* s = store();
    if (s == nullptr) {
        return noStoreError();
    }
    auto read = s->readRow(object.entity(), object.id_.rowID());
    if (!read.ok()) {
        keepReadFailure(read.error());  // still a fault: the next use reads again
        return read.error();
    }
    if (!read->has_value()) {
        state.loaded = true;  // a row that is gone reads as empty values
        state.partial = false;
        return false;
    }
    takeRow(state, **read, nullptr);
    return true;
}

// Returns the slot's own list, which link() and unlink() edit in place. A caller that loops over
// it while relationships change has to copy it first. If the read fails, the list is empty and the
// slot stays unloaded.
std::vector<std::int64_t>& ObjectContext::toManyRows(ManagedObject& object,
                                                     const RelationshipDescription& relationship) {
    detail::ToManySlot& slot = object.state_.toMany[relationship.slot];
    if (!slot.loaded) {
        detail::SqlStore* s = store();
        if (s == nullptr) {
            slot.rows.clear();
            slot.loaded = true;
            return slot.rows;
        }
        auto rows = s->readToMany(object.entity(), relationship, object.id_.rowID());
        if (!rows.ok()) {
            keepReadFailure(rows.error());  // not loaded: the next use reads again
            slot.rows.clear();
            return slot.rows;
        }
        slot.rows = std::move(rows).value();
        slot.loaded = true;
    }
    return slot.rows;
}

// Gives to-one and to-many relationships the same form for the callers' loops: a to-one holding
// row 7 becomes a list with 7, and the value 0, which stands for no object, becomes an empty list.
// The result is a copy, so rules may change the relationship meanwhile.
std::vector<std::int64_t> ObjectContext::relatedRows(ManagedObject& object,
                                                     const RelationshipDescription& relationship) {
    if (relationship.toMany) {
        return toManyRows(object, relationship);
    }
    holdToOnes(object);
    const std::int64_t row = object.state_.toOne[relationship.slot];
    return row != 0 ? std::vector<std::int64_t>{row} : std::vector<std::int64_t>();
}

// The flag is set in any state, as it shields the value from takeRow() and mergeStored(). The
// object joins the lists only on its first change after being persisted: inserted objects are
// listed already, deleted ones are not written, and the updated mark prevents double entries.
void ObjectContext::markChanged(ManagedObject& object, std::size_t flag) {
    detail::ObjectState& state = object.state_;
    state.changed.set(flag);
    if (state.life == Life::Persisted && !state.updated) {
        state.updated = true;
        updated_.push_back(object.shared_from_this());
        pendingOfEntity_[object.entity().index()].push_back(updated_.back());
        pendingIndex_.note(object);
    }
}

// ---- Writes and inverses -------------------------------------------------------------------

void ObjectContext::setAttribute(ManagedObject& object, const AttributeDescription& attribute,
                                 Value value) {
    if (object.state_.partial) {
        object.state_.known.set(attribute.index);  // its other values are read when needed
    } else {
        fire(object);
    }
    // The write holds even if the read above failed. markChanged() flags the value, and a later
    // takeRow() passes over flagged values while it fills in the rest.
    object.state_.attributes[attribute.index] = std::move(value);
    markChanged(object, attribute.index);
    // markChanged() notes an object only when it first becomes updated. Inserted objects and later
    // changes need this call, or a fetch by the new value of an indexed attribute would miss them.
    if (object.state_.life == Life::Inserted || object.state_.updated) {
        pendingIndex_.note(object, attribute);
    }
    // Called last, so that whoever reacts to the change finds the new value, its flag and the
    // index already in place.
    object.didChange(attribute);
}

// Moves the object from the old target's inverse to the new one's. If object 5 points to 2 and is
// set to 9, then 5 leaves the inverse of 2, joins that of 9, and its own slot becomes 9. A null
// target clears the slot to 0.
void ObjectContext::setToOne(ManagedObject& object, const RelationshipDescription& relationship,
                             ManagedObject* target) {
    // Checked before anything is touched, so a wrong target stops the call with both sides still
    // in agreement.
    requireMember(relationship, target);
    holdToOnes(object);
    const std::int64_t old = object.state_.toOne[relationship.slot];
    const std::int64_t now = target != nullptr ? target->id_.rowID() : 0;
    const RelationshipDescription* inverse = relationship.inverseRelationship;
    // Setting the same target again leaves the inverses alone, but the relationship is still
    // marked as changed and reported below.
    if (inverse != nullptr && old != now) {
        if (old != 0) {
            unlink(*objectFor(*relationship.destinationEntity, old), *inverse, object.id_.rowID());
        }
        if (target != nullptr) {
            link(*target, *inverse, object);
        }
    }
    object.state_.toOne[relationship.slot] = now;
    markChanged(object, object.state_.toOneFlag(relationship.slot));
    object.didChange(relationship.name);
}

// Replaces the members and touches the inverses of just those who leave or join. With old members
// 1, 2, 3 and targets 3, 4, 4, objects 1 and 2 are unlinked, 4 is linked once, 3 is left alone,
// and the new list is 3, 4. Duplicates keep their first place.
void ObjectContext::setToMany(ManagedObject& object, const RelationshipDescription& relationship,
                              const ObjectList& targets) {
    std::vector<std::int64_t> rows;
    std::vector<ManagedObject*> members;
    std::unordered_set<std::int64_t> now;
    for (const auto& target : targets) {
        requireMember(relationship, target.get());
        if (target == nullptr) {
            detail::fault("a to-many relationship cannot hold a null object");
        }
        if (now.insert(target->id_.rowID()).second) {
            rows.push_back(target->id_.rowID());
            members.push_back(target.get());
        }
    }
    // A copy, because unlink() and link() can edit this very slot when the object is related to
    // itself, which would upset the loop over the old rows.
    const std::vector<std::int64_t> old = toManyRows(object, relationship);
    if (const RelationshipDescription* inverse = relationship.inverseRelationship) {
        const std::unordered_set<std::int64_t> before(old.begin(), old.end());
        for (std::int64_t row : old) {
            if (now.count(row) == 0) {
                unlink(*objectFor(*relationship.destinationEntity, row), *inverse,
                       object.id_.rowID());
            }
        }
        for (ManagedObject* member : members) {
            if (before.count(member->id_.rowID()) == 0) {
                link(*member, *inverse, object);
            }
        }
    }
    object.state_.toMany[relationship.slot].rows = std::move(rows);
    markChanged(object, object.state_.toManyFlag(relationship.slot));
    object.didChange(relationship.name);
}

// Writes one side only: the member is entered in the owner's relationship, and the caller sets the
// opposite side. A row already in a to-many list is not added twice.
void ObjectContext::link(ManagedObject& owner, const RelationshipDescription& relationship,
                         ManagedObject& member) {
    const std::int64_t row = member.id_.rowID();
    if (relationship.toMany) {
        std::vector<std::int64_t>& rows = toManyRows(owner, relationship);
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
            rows.push_back(row);
        }
        markChanged(owner, owner.state_.toManyFlag(relationship.slot));
    } else {
        holdToOnes(owner);
        const std::int64_t previous = owner.state_.toOne[relationship.slot];
        // A to-one holds a single object, so the previous partner must let go of the owner. If 9
        // held 6 and now takes 5, the opposite side of 6 is released from 9 here; otherwise both 5
        // and 6 would claim 9.
        if (previous != 0 && previous != row && relationship.inverseRelationship != nullptr) {
            unlink(*objectFor(*relationship.destinationEntity, previous),
                   *relationship.inverseRelationship, owner.id_.rowID());
        }
        owner.state_.toOne[relationship.slot] = row;
        markChanged(owner, owner.state_.toOneFlag(relationship.slot));
    }
    owner.didChange(relationship.name);
}

// Removes a row from one side and does nothing when it is not there, neither marking a change nor
// reporting one. Repeated calls for the same pair therefore have no further effect.
void ObjectContext::unlink(ManagedObject& owner, const RelationshipDescription& relationship,
                           std::int64_t row) {
    if (relationship.toMany) {
        std::vector<std::int64_t>& rows = toManyRows(owner, relationship);
        auto found = std::find(rows.begin(), rows.end(), row);
        if (found == rows.end()) {
            return;
        }
        rows.erase(found);
        markChanged(owner, owner.state_.toManyFlag(relationship.slot));
    } else {
        holdToOnes(owner);
        // The slot is cleared only while it still names this row. If it has moved on from 5 to 8,
        // a late unlink of 5 must not wipe out 8.
        if (owner.state_.toOne[relationship.slot] != row) {
            return;
        }
        owner.state_.toOne[relationship.slot] = 0;
        markChanged(owner, owner.state_.toOneFlag(relationship.slot));
    }
    owner.didChange(relationship.name);
}

// Null passes, since it clears a to-one; setToMany() turns null away itself. The entity is
// compared by address, so an entity of the same name from another model does not fit either.
void ObjectContext::requireMember(const RelationshipDescription& relationship,
                                  const ManagedObject* member) const {
    if (member == nullptr) {
        return;
    }
    if (&member->entity() != relationship.destinationEntity) {
        detail::fault("relationship " + relationship.name + " holds " + relationship.destination +
                      " objects, not " + member->entity().name());
    }
    requireOwn(member);
}

// ---- Fetch ---------------------------------------------------------------------------------

Result<ObjectList> ObjectContext::fetch(const FetchRequest& request) {
    requireQueue();
    const EntityDescription& entity = requireEntity(request.entityName);
    detail::SqlStore* s = store();
    if (s == nullptr) {
        return noStoreError();
    }
    // With unsaved objects of the entity around, the store's answer is corrected, sorted and
    // sliced in memory. Without them SQLite sorts and slices, unless the request keeps nothing
    // but the order of rows: that order is then made here, at less cost than SQLite's sort of
    // whole rows.
    const bool pending = hasPendingObjects(entity);
    const bool sliced = request.fetchLimit != 0 || request.fetchOffset != 0;
    // A limit or offset goes through orderBy() even without sort descriptors, because the order
    // decides which rows fall into the slice.
    const bool sortedBySql = !pending && (sliced || !request.sortDescriptors.empty());
    detail::SqlQuery query(s->table(entity));
    // A long list of integers tested row by row is tested here, on a column read with each row,
    // instead of against the temporary index SQLite would make of the list.
    std::optional<detail::IntegerListTest> listTest;
    // Set only when the list test may be taken out of the SQL. With a limit in the query it must
    // stay there: SQLite would stop after, say, 10 rows, and rows dropped afterwards would leave
    // fewer than 10. With pending objects the query carries no limit, so the test can move out.
    const AttributeDescription* tested = nullptr;
    if (request.predicate) {
        std::vector<std::int64_t> values;
        const bool byRow = planLists(query, *request.predicate, entity);
        tested = byRow && (pending || !sliced)
                     ? detail::SqlQuery::integerListTested(*request.predicate, entity, values)
                     : nullptr;
        if (tested != nullptr) {
            std::sort(values.begin(), values.end());
            // Column 0 just holds the place. select() settles where the tested column stands, and
            // the number is filled in from text.testedColumn before the query runs.
            listTest = detail::IntegerListTest{0, std::move(values)};
        } else {
            query.where(*request.predicate);
        }
    }
    if (sortedBySql) {
        query.orderBy(request.sortDescriptors);
    }
    std::vector<const AttributeDescription*> some;
    detail::ChangeFlags fetched;
    const bool partly = fetchedAttributes(request, entity, some, fetched);
    const std::vector<const AttributeDescription*>* columns = partly ? &some : nullptr;
    // With pending objects the limit and offset are held back as 0. If rows 1, 2, 3 match with a
    // limit of 2 and row 1 has an unsaved change that no longer matches, SQLite would return 1 and
    // 2 and row 3 would be lost.
    const detail::SqlQuery::Text text =
        pending ? query.select(request.includesPropertyValues, 0, 0, columns, tested)
                : query.select(request.includesPropertyValues, request.fetchLimit,
                               request.fetchOffset, columns, tested);
    if (listTest) {
        listTest->column = text.testedColumn;
    }
    auto rows = s->select(entity, text.sql, text.bindings, request.includesPropertyValues, columns,
                          listTest ? &*listTest : nullptr);
    if (!rows.ok()) {
        return rows.error();
    }
    if (!pending && !sortedBySql) {
        inRowOrder(*rows);
    }
    ObjectList objects;
    objects.reserve(rows->size());
    // One growth at most for a large fetch; only when the table must grow, since a reserve can
    // also rebuild a table that has room (costly in a loop of small fetches).
    const std::size_t needed = objects_.size() + rows->size();
    if (static_cast<float>(needed) > objects_.max_load_factor() * objects_.bucket_count()) {
        objects_.reserve(needed);
    }
    for (detail::StoredRow& row : *rows) {
        std::shared_ptr<ManagedObject> object = materialize(
            entity, std::move(row), request.includesPropertyValues, partly ? &fetched : nullptr);
        // The stored row says nothing reliable about an object with unsaved changes, so such
        // objects are left out here. pendingMatches() adds the changed ones back if their values
        // in memory match; deleted ones stay out. This also keeps an object from appearing twice.
        if (!pending || (object->state_.life == Life::Persisted && !object->state_.updated)) {
            objects.push_back(std::move(object));
        }
    }
    if (pending) {
        ObjectList changed = pendingMatches(request, entity);
        objects.insert(objects.end(), changed.begin(), changed.end());
        sortAndSlice(objects, request, entity);
    }
    return objects;
}

// Gives the number of objects that fetch() would return for the same request, offset and limit
// included. Unsaved objects cannot be counted by SQLite, so with any around, a real fetch is made
// and measured.
Result<std::size_t> ObjectContext::count(const FetchRequest& request) {
    requireQueue();
    const EntityDescription& entity = requireEntity(request.entityName);
    detail::SqlStore* s = store();
    if (s == nullptr) {
        return noStoreError();
    }
    if (hasPendingObjects(entity)) {
        FetchRequest identifiers = request;
        // Only the number is wanted, so objects new to the context come in as faults and no
        // attribute columns need to be taken over.
        identifiers.includesPropertyValues = false;
        auto objects = fetch(identifiers);
        if (!objects.ok()) {
            return objects.error();
        }
        return objects->size();
    }
    detail::SqlQuery query(s->table(entity));
    // Here planLists() is called for its effect on the query alone. Its answer matters to fetch(),
    // which can test rows as they are read, whereas a count returns no rows and needs the whole
    // predicate in SQL.
    if (request.predicate) {
        (void)planLists(query, *request.predicate, entity);
        query.where(*request.predicate);
    }
    const detail::SqlQuery::Text text = query.count();
    auto total = s->selectInteger(text.sql, text.bindings);
    if (!total.ok()) {
        return total.error();
    }
    // The store counts before offset and limit.
    std::size_t n = static_cast<std::size_t>(*total);
    // The comparison comes first because the numbers are unsigned and 10 minus 12 would wrap
    // around. With 10 rows, offset 4 and limit 5 the result is 5; with offset 12 it is 0.
    n = n > request.fetchOffset ? n - request.fetchOffset : 0;
    return request.fetchLimit != 0 ? std::min(n, request.fetchLimit) : n;
}

// Decides how the lists of a predicate are tested and says whether the row by row way was chosen.
// Both callers ask before they call where(), so that the choice is known when the predicate is
// added.
bool ObjectContext::planLists(detail::SqlQuery& query, const Predicate& predicate,
                              const EntityDescription& entity) {
    // A long list that names ids for a good part of the table (a refresh of everything already
    // imported, or of an empty table) is cheaper to test row by row than to look up id by id.
    constexpr std::size_t kLongList = 64;
    const std::size_t longest = detail::SqlQuery::longestList(predicate);
    // A list is long enough when four times its length reaches the span of row ids: 1000 values
    // are tested by row up to a span of 4000 and looked up from 4001 on. Lists of fewer than 64
    // values are looked up whatever the span.
    if (longest < kLongList ||
        static_cast<std::int64_t>(longest) * 4 < store()->rowIDSpan(entity)) {
        return false;
    }
    query.testListsByRowFrom(longest);
    return true;
}

// Returns false for a fetch of complete rows or of none of the values, and then leaves both
// outputs alone. Otherwise some and fetched describe the same attributes, once as a column list
// and once as flags.
bool ObjectContext::fetchedAttributes(const FetchRequest& request, const EntityDescription& entity,
                                      std::vector<const AttributeDescription*>& some,
                                      detail::ChangeFlags& fetched) {
    if (!request.includesPropertyValues || request.propertiesToFetch.empty()) {
        return false;
    }
    fetched.reset(entity.attributes().size());
    for (const std::string& name : request.propertiesToFetch) {
        const AttributeDescription* attribute = entity.attribute(name);
        if (attribute == nullptr) {
            detail::fault("entity " + entity.name() + " has no attribute \"" + name +
                          "\" to fetch");
        }
        fetched.set(attribute->index);
    }
    // Built from the flags and not from the request, so the columns follow the entity's own order
    // and a name given twice yields one column. Asking for attributes 2, 0 and 2 gives 0 and 2.
    for (const AttributeDescription& attribute : entity.attributes()) {
        if (fetched[attribute.index]) {
            some.push_back(&attribute);
        }
    }
    return true;
}

// Rows that already arrive in order cost one pass and no sort.
void ObjectContext::inRowOrder(std::vector<detail::StoredRow>& rows) {
    const auto before = [](const detail::StoredRow& a, const detail::StoredRow& b) {
        return a.rowID < b.rowID;
    };
    if (!std::is_sorted(rows.begin(), rows.end(), before)) {
        std::sort(rows.begin(), rows.end(), before);
    }
}

// Deletions count as well as changes, because the store keeps returning the row of a deleted
// object until the save. Leftover entries, such as an object inserted and deleted again, do not
// count.
bool ObjectContext::hasPendingObjects(const EntityDescription& entity) const {
    return anyLive(pendingOfEntity_[entity.index()], isPendingChange) ||
           anyLive(deletedOfEntity_[entity.index()], isPendingDeletion);
}

// Tests the unsaved objects of the entity in memory, on their present values. Candidates from the
// index go through the same full predicate, so an outdated note there cannot add an object that no
// longer matches.
ObjectList ObjectContext::pendingMatches(const FetchRequest& request,
                                         const EntityDescription& entity) {
    ObjectList matches;
    auto consider = [&](const std::shared_ptr<ManagedObject>& object) {
        if (&object->entity() == &entity &&
            (!request.predicate ||
             detail::PredicateEvaluator::evaluate(*request.predicate, *object))) {
            matches.push_back(object);
        }
    };
    // A fetch by an indexed identifier (alone or under AND) looks only at the unsaved objects
    // noted with it.
    const std::optional<ObjectList> noted =
        request.predicate ? pendingIndex_.candidates(*request.predicate, entity) : std::nullopt;
    for (const auto& object : noted ? *noted : pendingOfEntity_[entity.index()]) {
        if (isPendingChange(*object)) {
            consider(object);
        }
    }
    return matches;
}

// Orders and cuts the merged result in memory. The sort keys are worked out once per object before
// sorting, as following a key path in every comparison would cost far more.
void ObjectContext::sortAndSlice(ObjectList& objects, const FetchRequest& request,
                                 const EntityDescription& entity) const {
    std::vector<detail::KeyPath> paths;
    for (const SortDescriptor& sort : request.sortDescriptors) {
        paths.push_back(detail::KeyPath::resolve(entity, sort.keyPath, Expression::Kind::KeyPath));
    }
    struct Keyed {
        std::vector<Value> keys;
        std::shared_ptr<ManagedObject> object;
    };
    std::vector<Keyed> keyed;
    for (auto& object : objects) {
        Keyed entry{{}, std::move(object)};
        for (const detail::KeyPath& path : paths) {
            entry.keys.push_back(detail::PredicateEvaluator::keyValue(*entry.object, path));
        }
        keyed.push_back(std::move(entry));
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const int order = detail::ValueOrder::compare(a.keys[i], b.keys[i]);
            if (order != 0) {
                return request.sortDescriptors[i].ascending ? order < 0 : order > 0;
            }
        }
        // Equal keys fall back to the row number. The order is then the same for repeated fetches,
        // so consecutive slices fit together, and a request without sort descriptors comes out in
        // row order.
        return a.object->objectID().rowID() < b.object->objectID().rowID();
    });
    objects.clear();
    // A limit of 0 means no limit. With 10 objects, offset 8 and limit 5 the end is 10 and objects
    // 8 and 9 remain; an offset beyond the end leaves the result empty.
    const std::size_t end = request.fetchLimit != 0
                                ? std::min(keyed.size(), request.fetchOffset + request.fetchLimit)
                                : keyed.size();
    for (std::size_t i = request.fetchOffset; i < end; ++i) {
        objects.push_back(std::move(keyed[i].object));
    }
}

// ---- Save ----------------------------------------------------------------------------------

Status ObjectContext::save() {
    requireQueue();
    detail::SqlStore* s = store();
    if (s == nullptr) {
        return noStoreError();
    }
    // A read that failed since the last save may have left values this context does not know;
    // its changes are not written until the caller has seen that failure.
    if (std::optional<Error> failed = std::exchange(readFailure_, std::nullopt)) {
        return *failed;
    }
    if (!hasChanges()) {
        return Status::success();
    }
    if (Status allowed = checkDenyRules(); !allowed.ok()) {
        return allowed;
    }
    // When the store refuses, the lists, flags and states have not been touched, so the same
    // changes are still there for another attempt.
    if (Status saved = s->save(changeSet()); !saved.ok()) {
        return saved;
    }
    // The identifiers' texts are made only when someone listens for saves.
    const std::shared_ptr<NotificationCenter>& center = NotificationCenter::defaultCenter();
    // The info has to be built before commitSaved(), which empties the lists and changes the
    // states it is made from. The notification goes out after it, so that observers meet a context
    // with its changes settled.
    const bool observed = center->hasObservers(kObjectContextDidSaveNotification);
    Dictionary info = observed ? didSaveInfo() : Dictionary();
    commitSaved();
    if (observed) {
        center->post(kObjectContextDidSaveNotification, shared_from_this(), std::move(info));
    }
    return Status::success();
}

// Looks at pending deletions before anything is written and stops at the first relationship that
// forbids one. The error names the object and the relationship.
Status ObjectContext::checkDenyRules() {
    const ObjectList deleted = deleted_;  // reading relationships may add faults, not deletions
    for (const auto& object : deleted) {
        if (!isPendingDeletion(*object)) {
            continue;
        }
        for (const RelationshipDescription& r : object->entity().relationships()) {
            if (r.deleteRule != DeleteRule::Deny) {
                continue;
            }
            for (std::int64_t row : relatedRows(*object, r)) {
                // A member that is being deleted in the same save does not stand in the way, so an
                // owner and all its members can go together.
                if (!objectFor(*r.destinationEntity, row)->isDeleted()) {
                    Error error = storeError(kDeleteDeniedError,
                                             "A deleted object still has objects in a "
                                             "relationship that denies its deletion.");
                    error.userInfo["object"] = Value(object->objectID().uriRepresentation());
                    error.userInfo["relationship"] = Value(r.name);
                    return error;
                }
            }
        }
    }
    return Status::success();
}

// Collects what the store has to write. The writes point into the live object states instead of
// copying them, so the set must be used before those objects change; save() passes it on at once.
// The final true or false tells a new row from an existing one.
detail::ChangeSet ObjectContext::changeSet() const {
    detail::ChangeSet changes;
    for (const auto& object : inserted_) {
        if (isInserted(*object)) {
            changes.writes.push_back(
                {&object->entity(), object->id_.rowID(), &object->state_, true});
        }
    }
    for (const auto& object : updated_) {
        if (isUpdated(*object)) {
            changes.writes.push_back(
                {&object->entity(), object->id_.rowID(), &object->state_, false});
        }
    }
    for (const auto& object : deleted_) {
        if (isPendingDeletion(*object)) {
            changes.removals.push_back({&object->entity(), object->id_.rowID()});
        }
    }
    return changes;
}

Dictionary ObjectContext::didSaveInfo() const {
    return Dictionary{{kInsertedObjectsKey, Value(uris(inserted_, isInserted))},
                      {kUpdatedObjectsKey, Value(uris(updated_, isUpdated))},
                      {kDeletedObjectsKey, Value(uris(deleted_, isPendingDeletion))}};
}

// Brings the objects in line with what the store now holds: inserted ones become persisted, change
// flags are cleared, and deleted ones leave the context. It may run only after a successful write,
// since it discards the record of what was unsaved.
void ObjectContext::commitSaved() {
    auto settle = [](ManagedObject& object) {
        object.state_.updated = false;
        object.state_.changed.clear();
    };
    for (const auto& object : inserted_) {
        if (isInserted(*object)) {
            object->state_.life = Life::Persisted;
            settle(*object);
        }
    }
    for (const auto& object : updated_) {
        if (isUpdated(*object)) {
            settle(*object);
        }
    }
    for (const auto& object : deleted_) {
        if (isPendingDeletion(*object)) {
            forget(object);
        }
    }
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    clearPendingOfEntities();
}

// The index and the per-entity lists mirror inserted_, updated_ and deleted_, and are emptied
// together with them after a save and a rollback. Otherwise later fetches would go on examining
// settled objects.
void ObjectContext::clearPendingOfEntities() {
    pendingIndex_.clear();
    for (ObjectList& list : pendingOfEntity_) {
        list.clear();
    }
    for (ObjectList& list : deletedOfEntity_) {
        list.clear();
    }
}

// ---- Refresh and merge ---------------------------------------------------------------------

void ObjectContext::mergeChangesFromContextDidSave(const Notification& notification) {
    requireQueue();
    // Reads one list of URIs from the notification. A missing key, a value that is not an array,
    // an entry that is not text and a URI the coordinator cannot place are passed over, so an
    // incomplete notification merges as far as it can.
    auto identifiers = [&](const char* key) {
        std::vector<ObjectID> ids;
        const Value* list = notification.userInfo.count(key) != 0
                                ? &notification.userInfo.find(key)->second
                                : nullptr;
        if (list == nullptr || !list->isArray()) {
            return ids;
        }
        for (const Value& uri : *list->array()) {
            if (auto id = uri.isText() ? coordinator_->objectIDForURI(*uri.text()) : std::nullopt) {
                ids.push_back(*id);
            }
        }
        return ids;
    };
    // Looks up without creating. A row that has no object here has no outdated values to correct
    // and is simply read when it is first needed.
    auto registered = [&](const ObjectID& id) -> std::shared_ptr<ManagedObject> {
        auto found = objects_.find(RowKey{id.entity().index(), id.rowID()});
        return found != objects_.end() ? found->second : nullptr;
    };
    // Deletions are applied first, and they win over unsaved changes in this context: the object
    // is dropped together with its edits.
    for (const ObjectID& id : identifiers(kDeletedObjectsKey)) {
        if (auto object = registered(id)) {
            forget(object);
        }
    }
    for (const char* key : {kInsertedObjectsKey, kUpdatedObjectsKey}) {
        for (const ObjectID& id : identifiers(key)) {
            auto object = registered(id);
            // An object deleted here but not yet saved is not merged; its deletion stays pending.
            if (object && object->state_.life == Life::Persisted) {
                mergeStored(*object);
            }
        }
    }
}

// Undoes all three kinds of change. When a deletion unlinked other persisted objects,
// markChanged() put those into updated_, so the last loop takes back these side effects as well.
void ObjectContext::rollback() {
    requireQueue();
    for (const auto& object : std::exchange(inserted_, {})) {
        if (isInserted(*object)) {
            forget(object);
        }
    }
    for (const auto& object : std::exchange(deleted_, {})) {
        if (isPendingDeletion(*object)) {
            // The row still exists, so the object returns to the persisted state as a fault and
            // reads its stored values when next used.
            object->state_.life = Life::Persisted;
            discard(*object);
        }
    }
    // Loops over a copy, because discard() erases the object from updated_ and would otherwise
    // pull the list from under the loop.
    for (const auto& object : ObjectList(updated_)) {
        discard(*object);
    }
    updated_.clear();
    clearPendingOfEntities();
    // With the unsaved changes gone, there is nothing left that a failed read could have spoiled,
    // so the next save need not be stopped.
    readFailure_.reset();
}

// Takes the pointer by value so that the object outlives its removal from objects_, which may have
// held the last other reference; context_ is still touched afterwards. The row itself is not
// affected.
void ObjectContext::forget(std::shared_ptr<ManagedObject> object) {
    object->state_.life = Life::Gone;
    object->state_.updated = false;
    objects_.erase(RowKey{object->entity().index(), object->id_.rowID()});
    object->context_.reset();
}

// Turns the object back into a fault: values, to-many lists, flags and partial knowledge all go,
// and the next use reads the row again.
void ObjectContext::discard(ManagedObject& object) {
    detail::ObjectState& state = object.state_;
    std::fill(state.attributes.begin(), state.attributes.end(), Value());
    std::fill(state.toOne.begin(), state.toOne.end(), 0);
    for (detail::ToManySlot& slot : state.toMany) {
        slot = detail::ToManySlot();
    }
    state.changed.clear();
    state.loaded = false;
    state.partial = false;
    // The linear search through the lists is made only for objects that are in them as updated. A
    // note in pendingIndex_ may remain, but pendingMatches() drops such candidates through
    // isPendingChange().
    if (state.updated) {
        state.updated = false;
        const auto same = [&object](const auto& o) { return o.get() == &object; };
        std::erase_if(updated_, same);
        std::erase_if(pendingOfEntity_[object.entity().index()], same);
    }
}

// The first failure is kept and later ones are dropped until save() hands it out or rollback()
// clears it.
void ObjectContext::keepReadFailure(Error error) {
    if (!readFailure_) {
        readFailure_ = std::move(error);
    }
}

// Takes over newer stored values while unsaved changes stay as they are. Names of values that
// really differ are collected and reported at the end. If the row cannot be read, the object is
// left untouched and the failure is kept for save().
void ObjectContext::mergeStored(ManagedObject& object) {
    detail::ObjectState& state = object.state_;
    detail::SqlStore* s = store();
    std::vector<std::string> changedKeys;
    // A fault has no values to refresh: it reads the row when it is next used. A partly loaded
    // object refreshes the values it holds and takes the others silently (nobody read them).
    std::optional<detail::StoredRow> row;
    if (state.loaded || state.partial) {
        auto read = s->readRow(object.entity(), object.id_.rowID());
        if (!read.ok()) {
            keepReadFailure(read.error());
            return;  // what the object holds stays as it was
        }
        row = std::move(read).value();
    }
    const bool partly = row && state.partial;
    // Without a row, because the object is a fault or its row is gone, the attributes stay as they
    // are. Transient values already held are left alone too, since they are not stored and the row
    // has nothing to compare them with.
    for (const AttributeDescription& a : object.entity().attributes()) {
        if (!row || state.changed[a.index]) {
            continue;
        }
        if (partly && !state.known[a.index]) {
            state.attributes[a.index] = std::move(row->attributes[a.index]);
        } else if (!a.transient && !(row->attributes[a.index] == state.attributes[a.index])) {
            state.attributes[a.index] = std::move(row->attributes[a.index]);
            changedKeys.push_back(a.name);
        }
    }
    for (const RelationshipDescription& r : object.entity().relationships()) {
        if (!r.toMany) {
            const std::size_t flag = state.toOneFlag(r.slot);
            if (row && !state.changed[flag] && row->toOne[r.slot] != state.toOne[r.slot]) {
                state.toOne[r.slot] = row->toOne[r.slot];
                changedKeys.push_back(r.name);
            }
            continue;
        }
        detail::ToManySlot& slot = state.toMany[r.slot];
        // A list that was not loaded is read when needed, and one with unsaved changes keeps them.
        // A failed read leaves the old list in place, and the other relationships are still
        // merged.
        if (slot.loaded && !state.changed[state.toManyFlag(r.slot)]) {
            auto rows = s->readToMany(object.entity(), r, object.id_.rowID());
            if (!rows.ok()) {
                keepReadFailure(rows.error());
            } else if (*rows != slot.rows) {
                slot.rows = std::move(rows).value();
                changedKeys.push_back(r.name);
            }
        }
    }
    // The complete row has filled every gap above, so the object no longer counts as partly loaded
    // and needs no further read.
    if (partly) {
        state.partial = false;
        state.loaded = true;
    }
    // New values can change what an object with unsaved changes is found by, so it is noted again.
    // Objects without such changes are found by the store and do not belong in the index.
    if ((partly || !changedKeys.empty()) && (state.life == Life::Inserted || state.updated)) {
        pendingIndex_.note(object);
    }
    // Reported after all values are in place, so that code reacting to one key does not see a half
    // merged object.
    for (const std::string& key : changedKeys) {
        object.didChange(key);
    }
}

}  // namespace orvo::store
