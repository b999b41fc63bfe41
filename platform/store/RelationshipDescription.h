// orvo::store::RelationshipDescription: one relationship of an entity in a store model.
//
// Made by EntityDescription::addToOne(), addToMany() and addOrderedToMany(). `destination` names an
// entity of the same model and `inverse` (empty when there is none) a relationship of the
// destination that must name this one back. Setting either side of a pair keeps the other side
// consistent in memory. An ordered to-many keeps its elements in the order written, without
// duplicates, and the store keeps that order.
//
// Delete rules say what deleting an object does to the objects in the relationship: Nullify
// removes the deleted object from their inverse, Cascade deletes them too, Deny makes the next
// save fail while any of them remains, NoAction leaves them as they are (pointing at an object
// that is gone). Immutable once the model is in use.
#pragma once

#include <cstddef>
#include <string>

namespace orvo::store {

class EntityDescription;

enum class DeleteRule { Nullify, Cascade, Deny, NoAction };

struct RelationshipDescription {
    std::string name;
    std::string destination;
    std::string inverse;
    bool toMany = false;
    bool ordered = false;
    DeleteRule deleteRule = DeleteRule::Nullify;

    // Set by the entity when the relationship is added: its slot among the entity's to-one
    // relationships, or among its to-many relationships.
    std::size_t slot = 0;
    // Set when the model is resolved (PersistentStoreCoordinator does it).
    const EntityDescription* destinationEntity = nullptr;
    const RelationshipDescription* inverseRelationship = nullptr;

    // A to-many relationship is kept in a table of its own unless it is unordered and its inverse
    // is a to-one, in which case the inverse's column holds it.
    bool usesJoinTable() const {
        return toMany && (ordered || inverseRelationship == nullptr || inverseRelationship->toMany);
    }
};

}  // namespace orvo::store
