// orvo::store::EntityDescription: one entity of a store model: its name, the class its objects
// are made of, its attributes, relationships and fetched properties, and the dependent keys that
// key-value observers are told about.
//
// Entities are made by Model::addEntity() and declared before the model is given to a
// coordinator; adding to an entity after that, or adding a name twice, is a programming fault.
// The factory makes the entity's objects, so that an entity is served by a subclass of
// ManagedObject:
//   model.addEntity("Book", [] { return std::make_shared<Book>(); })
//       .addAttribute("title", AttributeType::String, "")
//       .addTransientAttribute("selected", AttributeType::Boolean, false)
//       .addToOne("author", "Author", "books")
//       .addOrderedToMany("chapters", "Chapter", "book", DeleteRule::Cascade)
//       .addDependentKey("displayTitle", {"title", "author"});
// Without a factory the objects are plain ManagedObjects. Relationships name their destination
// entity and, when they have one, their inverse (a relationship of the destination that names
// them back); see RelationshipDescription for the delete rules. Once the model is in use an entity
// is immutable and may be read from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/store/AttributeDescription.h"
#include "platform/store/FetchedPropertyDescription.h"
#include "platform/store/RelationshipDescription.h"

namespace orvo::store {

class ManagedObject;
class Model;

class EntityDescription {
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;

    EntityDescription(std::string name, std::size_t index, Factory factory);
    EntityDescription(const EntityDescription&) = delete;
    EntityDescription& operator=(const EntityDescription&) = delete;

    const std::string& name() const { return name_; }
    std::size_t index() const { return index_; }  // the entity's position in its model

    EntityDescription& addAttribute(std::string name, AttributeType type, Value defaultValue = {});
    EntityDescription& addTransientAttribute(std::string name, AttributeType type,
                                             Value defaultValue = {});
    // Gives a stored attribute added before an index in the store (made also in a store file
    // written without it; the index does not change the model's version hash).
    EntityDescription& indexAttribute(std::string_view name);
    EntityDescription& addToOne(std::string name, std::string destination, std::string inverse = {},
                                DeleteRule rule = DeleteRule::Nullify);
    EntityDescription& addToMany(std::string name, std::string destination,
                                 std::string inverse = {}, DeleteRule rule = DeleteRule::Nullify);
    EntityDescription& addOrderedToMany(std::string name, std::string destination,
                                        std::string inverse = {},
                                        DeleteRule rule = DeleteRule::Nullify);
    // See FetchedPropertyDescription for how the request's variables are filled in.
    EntityDescription& addFetchedProperty(std::string name, FetchRequest request,
                                          Dictionary userInfo = {});
    // Observers of `key` are also told whenever one of `dependsOn` is written.
    EntityDescription& addDependentKey(const std::string& key,
                                       const std::vector<std::string>& dependsOn);

    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
    const std::vector<FetchedPropertyDescription>& fetchedProperties() const {
        return fetchedProperties_;
    }
    std::size_t toOneCount() const { return toOneCount_; }
    std::size_t toManyCount() const { return toManyCount_; }

    // Null when the entity has no property of that name and kind.
    const AttributeDescription* attribute(std::string_view name) const;
    const RelationshipDescription* relationship(std::string_view name) const;
    const FetchedPropertyDescription* fetchedProperty(std::string_view name) const;
    // The dependent keys whose observers a write of `key` also tells.
    const std::vector<std::string>& keysAffectedBy(std::string_view key) const;
    // The same for one of the entity's attributes, without a look-up by name (once in use).
    const std::vector<std::string>& keysAffectedBy(const AttributeDescription& attribute) const {
        return *affectedByAttribute_[attribute.index];
    }

    std::shared_ptr<ManagedObject> makeObject() const;

private:
    friend class Model;
    enum class PropertyKind { Attribute, Relationship, FetchedProperty };
    struct PropertyRef {
        PropertyKind kind;
        std::size_t index;
    };

    EntityDescription& add(AttributeDescription attribute);
    EntityDescription& add(RelationshipDescription relationship);
    EntityDescription& addRelationship(std::string name, std::string destination,
                                       std::string inverse, DeleteRule rule, bool toMany,
                                       bool ordered);
    void addName(const std::string& name, PropertyKind kind, std::size_t index);
    const PropertyRef* find(std::string_view name, PropertyKind kind) const;
    void requireOpen() const;
    // Called by Model::resolve(): no more changes, and the attributes' dependent keys resolved.
    void freeze();

    const std::string name_;
    const std::size_t index_;
    const Factory factory_;
    std::vector<AttributeDescription> attributes_;
    std::vector<RelationshipDescription> relationships_;
    std::vector<FetchedPropertyDescription> fetchedProperties_;
    // Hashed, with lookups by string_view: every attribute read and write names its key.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>{}(name);
        }
    };
    template <typename T>
    using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

    NameMap<PropertyRef> properties_;
    NameMap<std::vector<std::string>> affectedKeys_;
    std::vector<const std::vector<std::string>*> affectedByAttribute_;  // by attribute index
    std::size_t toOneCount_ = 0;
    std::size_t toManyCount_ = 0;
    bool frozen_ = false;  // set by freeze()
};

}  // namespace orvo::store
