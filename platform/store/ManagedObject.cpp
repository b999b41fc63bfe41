/*
 * Serves keyed reads and writes of one object and tells its observers about changes. A public call
 * checks the queue and looks up the key's description; a read then loads missing values through
 * the context, while a write is handed to the context. The context is held weakly and locked for
 * each call: writes fault without it, while relationship reads come back empty. After a change,
 * didChange() tells the key's observers, then those of dependent keys, and last the subclass hook.
 */
#include "platform/store/ManagedObject.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/store/AttributeCodec.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/QueueCheck.h"
#include "platform/store/StoreFault.h"

namespace orvo::store {

Value ManagedObject::value(std::string_view key) {
    requireQueue();
    return attributeValue(requireAttribute(key));
}

void ManagedObject::setValue(std::string_view key, Value value) {
    requireQueue();
    const AttributeDescription& attribute = requireAttribute(key);
    // Checked before the context is asked for, so a value of the wrong kind is reported as such
    // even when the context is gone.
    if (!detail::AttributeCodec::coerce(attribute.type, value)) {
        detail::fault("a value of the wrong kind for " + entity().name() + "." + attribute.name +
                      ": " + value.description());
    }
    requireContext()->setAttribute(*this, attribute, std::move(value));
}

std::shared_ptr<ManagedObject> ManagedObject::object(std::string_view key) {
    requireQueue();
    return relatedObject(requireRelationship(key, false));
}

void ManagedObject::setObject(std::string_view key, const std::shared_ptr<ManagedObject>& object) {
    requireQueue();
    const RelationshipDescription& relationship = requireRelationship(key, false);
    requireContext()->setToOne(*this, relationship, object.get());
}

ObjectSet ManagedObject::objects(std::string_view key) {
    requireQueue();
    ObjectList list = relatedObjects(requireRelationship(key, true));
    return ObjectSet(list.begin(), list.end());
}

void ManagedObject::setObjects(std::string_view key, const ObjectSet& objects) {
    requireQueue();
    const RelationshipDescription& relationship = requireRelationship(key, true);
    // The list has the set's unspecified iteration order; where the order matters,
    // setOrderedObjects() keeps the caller's.
    requireContext()->setToMany(*this, relationship, ObjectList(objects.begin(), objects.end()));
}

ObjectList ManagedObject::orderedObjects(std::string_view key) {
    requireQueue();
    return relatedObjects(requireRelationship(key, true));
}

void ManagedObject::setOrderedObjects(std::string_view key, const ObjectList& objects) {
    requireQueue();
    const RelationshipDescription& relationship = requireRelationship(key, true);
    requireContext()->setToMany(*this, relationship, objects);
}

ObjectList ManagedObject::fetchedObjects(std::string_view key) {
    requireQueue();
    const FetchedPropertyDescription* property = entity().fetchedProperty(key);
    if (property == nullptr) {
        detail::fault("entity " + entity().name() + " has no fetched property \"" +
                      std::string(key) + "\"");
    }
    std::shared_ptr<ObjectContext> context = requireContext();
    // A copy, because the description is shared by the entity's objects and the substitution below
    // is for this one only.
    FetchRequest request = property->fetchRequest;
    if (request.predicate) {
        Predicate::Bindings variables;
        for (const auto& [name, value] : property->userInfo) {
            variables.emplace(name, Expression::constant(value));
        }
        // Assigned after the user info and replacing any entry of the same name, so $FETCH_SOURCE
        // is this object even if the user info has a FETCH_SOURCE key.
        variables.insert_or_assign(kFetchSourceVariable, Expression::object(id_));
        request.predicate = request.predicate->substituting(variables);
    }
    // A failed fetch reads as an empty list, so callers cannot tell it from a fetch that matched
    // nothing.
    return context->fetch(request).valueOr(ObjectList());
}

bool ManagedObject::isDeleted() const {
    return state_.life == detail::ObjectState::Life::Deleted ||
           state_.life == detail::ObjectState::Life::Gone;
}

// Tokens start at 1 and rise with each call on this object, so a removed observer's token is not
// given out again. Adding the same observer twice makes two entries, and both are called.
std::uint64_t ManagedObject::addObserver(std::string key, Observer observer) {
    if (!observers_) {
        observers_ = std::make_unique<Observers>();
    }
    const std::uint64_t token = observers_->nextToken++;
    observers_->list.push_back(KeyObserver{token, std::move(key), std::move(observer)});
    return token;
}

// An unknown token, or one already removed, changes nothing.
void ManagedObject::removeObserver(std::uint64_t token) {
    if (observers_) {
        std::erase_if(observers_->list,
                      [token](const KeyObserver& entry) { return entry.token == token; });
    }
}

const AttributeDescription& ManagedObject::requireAttribute(std::string_view key) const {
    // Keys are mostly the same few literals named again and again: a small cache per thread by
    // entity and key address saves the hashed look-up. A hit is checked by name, so an entity or
    // a key text that a later one took the address of is looked up afresh.
    struct Recent {
        const EntityDescription* entity = nullptr;
        const char* key = nullptr;
        std::size_t index = 0;
    };
    constexpr std::size_t kRecentKept = 64;
    thread_local std::array<Recent, kRecentKept> recent;
    const EntityDescription& described = entity();
    const auto address = reinterpret_cast<std::uintptr_t>(key.data());
    // The shifts drop low address bits that vary little. With the entity at 0x4000, a key at
    // 0x1000 gives 0x200 ^ 0x100 = 768, slot 0, and a key at 0x1008 gives 769, slot 1. Two pairs
    // that share a slot overwrite each other, which costs only a fresh look-up.
    Recent& slot = recent[((address >> 3) ^ (reinterpret_cast<std::uintptr_t>(&described) >> 6)) %
                          kRecentKept];
    const std::vector<AttributeDescription>& attributes = described.attributes();
    // The index is checked against the size first, since an entity now at this address may have
    // fewer attributes. The name comparison also covers views of different length that start at
    // one address, such as "ti" within "title".
    if (slot.entity == &described && slot.key == key.data() && slot.index < attributes.size() &&
        attributes[slot.index].name == key) {
        return attributes[slot.index];
    }
    const AttributeDescription* attribute = described.attribute(key);
    if (attribute == nullptr) {
        detail::fault("entity " + described.name() + " has no attribute \"" + std::string(key) +
                      "\"");
    }
    slot = Recent{&described, key.data(), attribute->index};
    return *attribute;
}

const RelationshipDescription& ManagedObject::requireRelationship(std::string_view key,
                                                                  bool toMany) const {
    const RelationshipDescription* relationship = entity().relationship(key);
    if (relationship == nullptr || relationship->toMany != toMany) {
        detail::fault("entity " + entity().name() + " has no " + (toMany ? "to-many" : "to-one") +
                      " relationship \"" + std::string(key) + "\"");
    }
    return *relationship;
}

const Value& ManagedObject::valueOf(const AttributeDescription& attribute) {
    requireQueue();
    return attributeValue(attribute);
}

// The switch is tested first, so the weak pointer is not locked while checking is off. An object
// without a context passes.
void ManagedObject::requireQueue() const {
    if (detail::QueueCheck::enabled()) {
        if (std::shared_ptr<ObjectContext> context = context_.lock()) {
            context->requireQueue();
        }
    }
}

std::shared_ptr<ObjectContext> ManagedObject::requireContext() const {
    std::shared_ptr<ObjectContext> context = context_.lock();
    if (!context) {
        detail::fault("an object of entity " + entity().name() + " is no longer in a context");
    }
    return context;
}

// Does nothing once the object is loaded or when its context is gone; the callers then read
// whatever state_ holds.
void ManagedObject::fireFault() {
    if (!state_.loaded) {
        if (std::shared_ptr<ObjectContext> context = context_.lock()) {
            context->fire(*this);
        }
    }
}

const Value& ManagedObject::attributeValue(const AttributeDescription& attribute) {
    // Asks for this one attribute and not for the loaded flag: an object fetched with
    // propertiesToFetch is still a fault, yet its fetched attributes are read without going to the
    // store.
    if (!state_.holds(attribute.index)) {
        fireFault();
    }
    return state_.attributes[attribute.index];
}

std::int64_t ManagedObject::relatedRow(const RelationshipDescription& relationship) {
    // A partly fetched object already has its to-one rows, so only one with nothing loaded must
    // fire here. For a fully loaded object fireFault() returns at once.
    if (!state_.partial) {
        fireFault();
    }
    return state_.toOne[relationship.slot];
}

std::shared_ptr<ManagedObject> ManagedObject::relatedObject(
    const RelationshipDescription& relationship) {
    // Locked before the row is read, so the same context stays alive from loading the row to
    // making the object.
    std::shared_ptr<ObjectContext> context = context_.lock();
    const std::int64_t row = relatedRow(relationship);
    if (!context || row == 0) {
        return nullptr;
    }
    return context->objectFor(*relationship.destinationEntity, row);
}

ObjectList ManagedObject::relatedObjects(const RelationshipDescription& relationship) {
    std::shared_ptr<ObjectContext> context = context_.lock();
    if (!context) {
        return {};
    }
    ObjectList objects;
    // The objects keep the order of the context's rows, on which orderedObjects() relies.
    for (std::int64_t row : context->toManyRows(*this, relationship)) {
        objects.push_back(context->objectFor(*relationship.destinationEntity, row));
    }
    return objects;
}

void ManagedObject::didChange(const std::string& key) {
    tell(key);
    // Dependents go through tell() and not didChange(), so they get no valueDidChange() call of
    // their own and their own dependents are not followed from here.
    for (const std::string& dependent : entity().keysAffectedBy(key)) {
        tell(dependent);
    }
    valueDidChange(key);
}

void ManagedObject::didChange(const AttributeDescription& attribute) {
    tell(attribute.name);
    for (const std::string& dependent : entity().keysAffectedBy(attribute)) {
        tell(dependent);
    }
    valueDidChange(attribute.name);
}

void ManagedObject::tell(const std::string& key) {
    if (!observers_) {
        return;
    }
    // Observers may add or remove observers while they run: call copies.
    std::vector<Observer> blocks;
    // Copies are taken in the order of adding. An observer removed by an earlier one in this round
    // is still called, and one added during it waits for the next change.
    for (const KeyObserver& entry : observers_->list) {
        if (entry.key == key) {
            blocks.push_back(entry.block);
        }
    }
    for (const Observer& block : blocks) {
        block(*this, key);
    }
}

}  // namespace orvo::store
