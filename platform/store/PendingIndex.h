// The unsaved objects of a context by the values of their indexed integer attributes (internal to
// platform/store), so that a fetch by identifier finds the unsaved objects it must add without
// looking at every one of them.
//
// The context notes an object whenever it becomes unsaved (inserted, or changed for the first time
// since its last save) and whenever an indexed attribute of an unsaved object is written or
// merged. A noted object's values are read when the index is next asked (most imports are saved
// without asking it anything); a written attribute's value is recorded at once. Entries are never
// removed one by one, so a list may hold objects whose value has changed since or that are saved
// or gone: callers check each candidate. clear() empties the index when the context has no
// unsaved objects left. Touched only on the context's queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/Predicate.h"

namespace orvo::store::detail {

class PendingIndex {
public:
    // Records the object's values of its entity's indexed integer attributes, as they are when
    // candidates() is next called.
    void note(ManagedObject& object);
    // Records its value of one attribute, when that attribute is an indexed integer one.
    void note(ManagedObject& object, const AttributeDescription& attribute);
    // The objects noted with a value that the predicate asks for, when it is "attribute == n" or
    // "attribute IN {n, ...}" on an indexed integer attribute of the entity, or an AND with such
    // a comparison among its operands (at any depth of ANDs); nothing otherwise.
    std::optional<ObjectList> candidates(const Predicate& predicate,
                                         const EntityDescription& entity);
    void clear() {
        byValue_.clear();
        unread_.clear();
    }

private:
    std::optional<ObjectList> comparisonCandidates(const Predicate& comparison,
                                                   const EntityDescription& entity) const;
    // Records the values of the objects noted since the last call.
    void readNoted();

    struct Key {
        std::size_t entity;
        std::size_t attribute;
        std::int64_t value;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::int64_t>()(key.value) ^ (key.entity * 131 + key.attribute);
        }
    };
    static bool isIndexedInteger(const AttributeDescription& attribute) {
        return attribute.indexed && attribute.type == AttributeType::Integer64 &&
               !attribute.transient;
    }

    // One entry per noting (a node each, no list per value).
    std::unordered_multimap<Key, std::shared_ptr<ManagedObject>, KeyHash> byValue_;
    // Objects noted whose values are not recorded yet.
    ObjectList unread_;
};

}  // namespace orvo::store::detail
