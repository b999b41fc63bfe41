/*
 * Builds up one entity of a store model and answers look-ups on it. The public add functions fill
 * in a description, which gets a position and has its name entered in properties_; find() later
 * turns the name back into that position. Changes are allowed until freeze(), which also works out
 * the dependent keys per attribute. From then on the vectors and maps stay fixed, so pointers into
 * them can be kept.
 */
#include "platform/store/EntityDescription.h"

#include <algorithm>

#include "platform/store/ManagedObject.h"
#include "platform/store/StoreFault.h"

namespace orvo::store {

namespace {

// The object class of entities declared without a factory.
class PlainObject final : public ManagedObject {};

}  // namespace

EntityDescription::EntityDescription(std::string name, std::size_t index, Factory factory)
    : name_(std::move(name)), index_(index), factory_(std::move(factory)) {}

EntityDescription& EntityDescription::addAttribute(std::string name, AttributeType type,
                                                   Value defaultValue) {
    AttributeDescription attribute;
    attribute.name = std::move(name);
    attribute.type = type;
    attribute.defaultValue = std::move(defaultValue);
    return add(std::move(attribute));
}

EntityDescription& EntityDescription::addTransientAttribute(std::string name, AttributeType type,
                                                            Value defaultValue) {
    AttributeDescription attribute;
    attribute.name = std::move(name);
    attribute.type = type;
    attribute.defaultValue = std::move(defaultValue);
    attribute.transient = true;
    return add(std::move(attribute));
}

EntityDescription& EntityDescription::addToOne(std::string name, std::string destination,
                                               std::string inverse, DeleteRule rule) {
    return addRelationship(std::move(name), std::move(destination), std::move(inverse), rule, false,
                           false);
}

EntityDescription& EntityDescription::addToMany(std::string name, std::string destination,
                                                std::string inverse, DeleteRule rule) {
    return addRelationship(std::move(name), std::move(destination), std::move(inverse), rule, true,
                           false);
}

EntityDescription& EntityDescription::addOrderedToMany(std::string name, std::string destination,
                                                       std::string inverse, DeleteRule rule) {
    return addRelationship(std::move(name), std::move(destination), std::move(inverse), rule, true,
                           true);
}

// The callers pass toMany and ordered as false, false for a to-one, true, false for a to-many and
// true, true for an ordered one. Destination and inverse are kept as names and not looked up here,
// so an entity may name one that is declared later.
EntityDescription& EntityDescription::addRelationship(std::string name, std::string destination,
                                                      std::string inverse, DeleteRule rule,
                                                      bool toMany, bool ordered) {
    RelationshipDescription relationship;
    relationship.name = std::move(name);
    relationship.destination = std::move(destination);
    relationship.inverse = std::move(inverse);
    relationship.toMany = toMany;
    relationship.ordered = ordered;
    relationship.deleteRule = rule;
    return add(std::move(relationship));
}

EntityDescription& EntityDescription::addFetchedProperty(std::string name, FetchRequest request,
                                                         Dictionary userInfo) {
    requireOpen();
    // The size before the push is the new item's position. The name is registered first because
    // the push moves it away.
    addName(name, PropertyKind::FetchedProperty, fetchedProperties_.size());
    fetchedProperties_.push_back(
        FetchedPropertyDescription{std::move(name), std::move(request), std::move(userInfo)});
    return *this;
}

EntityDescription& EntityDescription::add(AttributeDescription attribute) {
    requireOpen();
    // Transient attributes are counted too, so this index is not a column number in the entity's
    // table.
    attribute.index = attributes_.size();
    addName(attribute.name, PropertyKind::Attribute, attribute.index);
    attributes_.push_back(std::move(attribute));
    return *this;
}

EntityDescription& EntityDescription::add(RelationshipDescription relationship) {
    requireOpen();
    // To-one and to-many relationships are numbered apart, each from 0: a to-one, a to-many and
    // another to-one get slots 0, 0 and 1, while their positions in relationships_, which
    // properties_ holds, are 0, 1 and 2.
    relationship.slot = relationship.toMany ? toManyCount_++ : toOneCount_++;
    addName(relationship.name, PropertyKind::Relationship, relationships_.size());
    relationships_.push_back(std::move(relationship));
    return *this;
}

EntityDescription& EntityDescription::indexAttribute(std::string_view name) {
    requireOpen();
    const AttributeDescription* found = attribute(name);
    // A transient attribute has no column to index, so it is refused like an unknown name.
    if (found == nullptr || found->transient) {
        detail::fault("entity " + name_ + " has no stored attribute \"" + std::string(name) + "\"");
    }
    attributes_[found->index].indexed = true;
    return *this;
}

EntityDescription& EntityDescription::addDependentKey(const std::string& key,
                                                      const std::vector<std::string>& dependsOn) {
    requireOpen();
    // The map runs from the written key to the keys it affects: displayTitle depending on title
    // and author is entered under title and again under author. Repeats are dropped, and the names
    // are not checked against the entity's properties.
    for (const std::string& base : dependsOn) {
        std::vector<std::string>& affected = affectedKeys_[base];
        if (std::find(affected.begin(), affected.end(), key) == affected.end()) {
            affected.push_back(key);
        }
    }
    return *this;
}

// The pointer goes into attributes_, whose elements may move when another attribute is added, so
// keep it only once the entity is frozen.
const AttributeDescription* EntityDescription::attribute(std::string_view name) const {
    const PropertyRef* ref = find(name, PropertyKind::Attribute);
    return ref != nullptr ? &attributes_[ref->index] : nullptr;
}

const RelationshipDescription* EntityDescription::relationship(std::string_view name) const {
    const PropertyRef* ref = find(name, PropertyKind::Relationship);
    return ref != nullptr ? &relationships_[ref->index] : nullptr;
}

const FetchedPropertyDescription* EntityDescription::fetchedProperty(std::string_view name) const {
    const PropertyRef* ref = find(name, PropertyKind::FetchedProperty);
    return ref != nullptr ? &fetchedProperties_[ref->index] : nullptr;
}

const std::vector<std::string>& EntityDescription::keysAffectedBy(std::string_view key) const {
    // Static because the list is returned by reference and freeze() keeps its address.
    static const std::vector<std::string> kNone;
    auto found = affectedKeys_.find(key);
    return found != affectedKeys_.end() ? found->second : kNone;
}

// The pointers stored here are right only while affectedKeys_ gains no entries: an attribute
// without dependent keys points at the shared empty list and would miss one added later. Clearing
// first keeps one pointer per attribute if this runs again.
void EntityDescription::freeze() {
    affectedByAttribute_.clear();
    for (const AttributeDescription& attribute : attributes_) {
        affectedByAttribute_.push_back(&keysAffectedBy(attribute.name));
    }
    frozen_ = true;
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    std::shared_ptr<ManagedObject> object = factory_ ? factory_() : std::make_shared<PlainObject>();
    if (!object) {
        detail::fault("the factory of entity " + name_ + " made no object");
    }
    return object;
}

void EntityDescription::addName(const std::string& name, PropertyKind kind, std::size_t index) {
    detail::requireIdentifier(name, "the property name");
    // One map serves the three kinds of property, so an attribute and a relationship of the same
    // entity cannot share a name.
    if (!properties_.emplace(name, PropertyRef{kind, index}).second) {
        detail::fault("entity " + name_ + " has the property \"" + name + "\" twice");
    }
}

const EntityDescription::PropertyRef* EntityDescription::find(std::string_view name,
                                                              PropertyKind kind) const {
    auto found = properties_.find(name);
    // A name of another kind counts as not found: attribute("author") is null when author is a
    // relationship.
    return found != properties_.end() && found->second.kind == kind ? &found->second : nullptr;
}

void EntityDescription::requireOpen() const {
    if (frozen_) {
        detail::fault("entity " + name_ + " is in use by a coordinator and cannot change");
    }
}

}  // namespace orvo::store
