// orvo::store::ManagedObject: one object of a store entity, owned by its context.
//
// Objects are made only by their context (ObjectContext::insertObject, fetch, relationship reads),
// through the entity's factory, so an entity may be served by a subclass that adds typed
// accessors on top of the keyed ones:
//   class Book : public ManagedObject {
//   public:
//       std::string title() { const Value v = value("title"); return v.text() ? *v.text() : ""; }
//       void setTitle(std::string t) { setValue("title", std::move(t)); }
//       std::shared_ptr<Author> author() {
//           return std::dynamic_pointer_cast<Author>(object("author"));
//       }
//   };
// Keyed access: value()/setValue() for attributes (kinds as AttributeDescription says),
// object()/setObject() for to-one relationships, objects()/setObjects() for to-many ones as an
// unordered set, orderedObjects()/setOrderedObjects() as an array (written arrays drop repeated
// objects, keeping the first), fetchedObjects() for fetched properties (a fetch run on each read).
// Writing one side of a relationship with an inverse updates the other side in memory. An unknown
// key, a value of the wrong kind, or an object of another entity or another context is a
// programming fault.
//
// A fault is an object whose values are not loaded; the first access loads them from the store.
// Key-value observers of a key are told after every write of it (also when the value written
// equals the old one), after every write that changes it as the inverse of a relationship, and
// when a merge (or a refresh that merges) changes it; observers of a dependent key
// (EntityDescription::addDependentKey) are told when any key it depends on is. Observers run
// synchronously on the context's queue. An object's values stay readable after its context is
// gone, but it can no longer be written or follow relationships.
//
// Threads: an object is touched only on its context's queue (ObjectContext::perform); with queue
// checking on (ObjectContext::setQueueChecking), a keyed read or write from elsewhere is a
// programming fault. It holds its context weakly; context() is null once the context is gone or
// the object has left it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/core/Value.h"
#include "platform/store/ObjectID.h"
#include "platform/store/ObjectState.h"

namespace orvo::store {

class EntityDescription;
class ObjectContext;
class ManagedObject;
struct AttributeDescription;
struct RelationshipDescription;
namespace detail {
class PendingIndex;
class PredicateEvaluator;
}  // namespace detail

using ObjectList = std::vector<std::shared_ptr<ManagedObject>>;
using ObjectSet = std::unordered_set<std::shared_ptr<ManagedObject>>;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    using Observer = std::function<void(ManagedObject& object, const std::string& key)>;

    virtual ~ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const ObjectID& objectID() const { return id_; }
    const EntityDescription& entity() const { return id_.entity(); }
    std::shared_ptr<ObjectContext> context() const { return context_.lock(); }

    Value value(std::string_view key);
    void setValue(std::string_view key, Value value);
    std::shared_ptr<ManagedObject> object(std::string_view key);
    void setObject(std::string_view key, const std::shared_ptr<ManagedObject>& object);
    ObjectSet objects(std::string_view key);
    void setObjects(std::string_view key, const ObjectSet& objects);
    ObjectList orderedObjects(std::string_view key);
    void setOrderedObjects(std::string_view key, const ObjectList& objects);
    ObjectList fetchedObjects(std::string_view key);

    bool isInserted() const { return state_.life == detail::ObjectState::Life::Inserted; }
    bool isUpdated() const { return state_.updated; }
    // True once the object is deleted, whether or not the deletion is saved yet.
    bool isDeleted() const;
    bool isFault() const { return !state_.loaded; }

    // Returns a token for removeObserver().
    std::uint64_t addObserver(std::string key, Observer observer);
    void removeObserver(std::uint64_t token);

protected:
    ManagedObject() = default;

    // Called after the observers of a written or merged key (and of its dependent keys) were
    // told, on the context's queue; lets a subclass tell other objects whose values rest on it.
    virtual void valueDidChange(const std::string& key) { (void)key; }
    // Tells the observers of `key` (and of the keys that depend on it) that it changed.
    void didChangeValueForKey(const std::string& key) { didChange(key); }
    // The value of an attribute of this object's entity that the caller has looked up once
    // (entity().attribute(name)), for reads too frequent to name the key each time.
    const Value& valueOf(const AttributeDescription& attribute);

private:
    friend class ObjectContext;
    friend class detail::PredicateEvaluator;
    friend class detail::PendingIndex;

    struct KeyObserver {
        std::uint64_t token;
        std::string key;
        Observer block;
    };
    struct Observers {
        std::uint64_t nextToken = 1;
        std::vector<KeyObserver> list;
    };

    const AttributeDescription& requireAttribute(std::string_view key) const;
    const RelationshipDescription& requireRelationship(std::string_view key, bool toMany) const;
    std::shared_ptr<ObjectContext> requireContext() const;
    // With queue checking on (ObjectContext::setQueueChecking), a fault off the context's queue.
    void requireQueue() const;
    void fireFault();
    const Value& attributeValue(const AttributeDescription& attribute);
    std::int64_t relatedRow(const RelationshipDescription& relationship);
    std::shared_ptr<ManagedObject> relatedObject(const RelationshipDescription& relationship);
    ObjectList relatedObjects(const RelationshipDescription& relationship);
    // Tells the observers of `key` and of the keys that depend on it.
    void didChange(const std::string& key);
    void didChange(const AttributeDescription& attribute);
    void tell(const std::string& key);

    std::weak_ptr<ObjectContext> context_;
    ObjectID id_;
    detail::ObjectState state_;
    std::unique_ptr<Observers> observers_;  // most objects have none
};

}  // namespace orvo::store
