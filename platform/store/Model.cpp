/*
 * Collects the entities and fetch request templates of a model, then closes it for use. Changes go
 * through requireOpen() and are accepted until resolve() has linked the relationships by name,
 * checked the fetch requests and frozen the entities. versionHash() reduces the stored shape of
 * the entities to a text that does not depend on the order in which they were declared.
 */
#include "platform/store/Model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/dispatch/MutexLock.h"
#include "platform/store/StoreFault.h"

namespace orvo::store {

namespace {

// These texts go into the version hash, so altering one changes the hash of every model that
// stores an attribute of that type.
const char* typeName(AttributeType type) {
    switch (type) {
        case AttributeType::Integer64:
            return "integer64";
        case AttributeType::Boolean:
            return "boolean";
        case AttributeType::Double:
            return "double";
        case AttributeType::String:
            return "string";
        case AttributeType::Date:
            return "date";
        case AttributeType::Binary:
            return "binary";
        case AttributeType::Transformable:
            return "transformable";
        case AttributeType::Uri:
            return "uri";
    }
    return "?";
}

// The stored shape of one entity as canonical text, members sorted by name.
std::string shapeOf(const EntityDescription& entity) {
    std::vector<std::string> members;
    for (const AttributeDescription& a : entity.attributes()) {
        // Transient attributes are not stored, so adding or removing one leaves the hash as it
        // was.
        if (!a.transient) {
            members.push_back("a:" + a.name + ":" + typeName(a.type));
        }
    }
    for (const RelationshipDescription& r : entity.relationships()) {
        members.push_back("r:" + r.name + ":" + r.destination + ":" + r.inverse + ":" +
                          (r.toMany ? "many" : "one") + (r.ordered ? ":ordered" : ""));
    }
    std::sort(members.begin(), members.end());
    // A Book with a string title and a to-one author whose inverse is books gives
    // "entity:Book{a:title:string;r:author:Author:books:one;}".
    std::string text = "entity:" + entity.name() + "{";
    for (const std::string& m : members) {
        text += m + ";";
    }
    return text + "}";
}

// The 64-bit FNV-1a hash, relying on unsigned arithmetic to wrap. Bytes are read as unsigned char,
// since a negative char would be sign-extended and give other results on platforms where char is
// signed.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

EntityDescription& Model::addEntity(std::string name, EntityDescription::Factory factory) {
    requireOpen();
    detail::requireIdentifier(name, "the entity name");
    if (byName_.count(name) != 0) {
        detail::fault("the model has the entity \"" + name + "\" twice");
    }
    // The entity's index is the count before it is added, so the first gets 0. Entities are held
    // by pointer, which keeps returned references valid as the list grows.
    entities_.push_back(
        std::make_unique<EntityDescription>(name, entities_.size(), std::move(factory)));
    // The name is moved only here, after the description has been made from it.
    byName_.emplace(std::move(name), entities_.back().get());
    return *entities_.back();
}

EntityDescription* Model::entity(std::string_view name) {
    auto found = byName_.find(name);
    return found != byName_.end() ? found->second : nullptr;
}

const EntityDescription* Model::entity(std::string_view name) const {
    auto found = byName_.find(name);
    return found != byName_.end() ? found->second : nullptr;
}

// A template of the same name is replaced. Its entity is not looked up until resolve(), so a
// template may be set before the entity it names.
void Model::setFetchRequestTemplate(std::string name, FetchRequest request) {
    requireOpen();
    templates_.insert_or_assign(std::move(name), std::move(request));
}

const FetchRequest* Model::fetchRequestTemplate(std::string_view name) const {
    auto found = templates_.find(name);
    return found != templates_.end() ? &found->second : nullptr;
}

std::string Model::versionHash() const {
    std::vector<std::string> shapes;
    for (const auto& entity : entities_) {
        shapes.push_back(shapeOf(*entity));
    }
    std::sort(shapes.begin(), shapes.end());
    std::string text = "orvo.store.model.1\n";
    for (const std::string& shape : shapes) {
        text += shape + "\n";
    }
    // Two differently seeded 64-bit hashes make accidental equality of two models negligible.
    char hex[33];
    // Each half is padded to 16 digits, so the result has 32 whatever the values, and with the
    // terminator it fills the 33 characters.
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(fnv1a(text)),
                  static_cast<unsigned long long>(fnv1a(text + "#")));
    return hex;
}

void Model::resolve() {
    MutexLock lock(resolveMutex_);
    if (resolved_) {
        return;
    }
    // A pass of its own, so that the relationships of all entities are linked before the first
    // entity is frozen.
    for (auto& entity : entities_) {
        for (RelationshipDescription& relationship : entity->relationships_) {
            link(*entity, relationship);
        }
    }
    for (auto& entity : entities_) {
        for (const FetchedPropertyDescription& property : entity->fetchedProperties()) {
            checkFetchRequest(property.fetchRequest);
        }
        entity->freeze();
    }
    for (const auto& [name, request] : templates_) {
        checkFetchRequest(request);
    }
    // Set last, so only a model that passed every check counts as resolved; later calls return at
    // the top.
    resolved_ = true;
}

void Model::requireOpen() const {
    if (resolved_) {
        detail::fault("the model is in use by a coordinator and cannot change");
    }
}

void Model::link(EntityDescription& entity, RelationshipDescription& relationship) const {
    const std::string where = entity.name() + "." + relationship.name;
    const EntityDescription* destination = this->entity(relationship.destination);
    if (destination == nullptr) {
        detail::fault(where + " names the unknown entity \"" + relationship.destination + "\"");
    }
    relationship.destinationEntity = destination;
    // A relationship without an inverse is allowed and leaves inverseRelationship unset.
    if (relationship.inverse.empty()) {
        return;
    }
    const RelationshipDescription* inverse = destination->relationship(relationship.inverse);
    // Both sides must name each other: if Book.author has the inverse books, then Author.books
    // must have the inverse author and the destination Book. Only names are compared, so the other
    // side need not be linked yet, and a relationship may be its own inverse.
    if (inverse == nullptr || inverse->inverse != relationship.name ||
        inverse->destination != entity.name()) {
        detail::fault(where + " has an inverse that does not name it back");
    }
    relationship.inverseRelationship = inverse;
}

// Checks the entity name only; the key paths in the predicate and the sort descriptors are not
// looked at here.
void Model::checkFetchRequest(const FetchRequest& request) const {
    if (entity(request.entityName) == nullptr) {
        detail::fault("a fetch request of the model names the unknown entity \"" +
                      request.entityName + "\"");
    }
}

}  // namespace orvo::store
