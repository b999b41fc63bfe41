// The values and change state of one store object (internal to platform/store).
//
// Slots are indexed by number, not by name: attributes by AttributeDescription::index, to-one and
// to-many relationships by RelationshipDescription::slot. Related objects are held by row id
// (the destination entity is fixed by the relationship; 0 is "none"). `changed` has one flag per
// attribute, then per to-one, then per to-many slot, set by writes since the last save or load.
// An object fetched with some of its attributes only is partly loaded: it holds its to-ones, and
// `known` flags the attributes that hold its values (fetched or written); the others are read
// from the store on first use. Touched only on the owning context's queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/Value.h"
#include "platform/store/ChangeFlags.h"

namespace orvo::store::detail {

struct ToManySlot {
    std::vector<std::int64_t> rows;
    bool loaded = false;
};

struct ObjectState {
    enum class Life : std::uint8_t {
        Persisted,  // in the store (possibly with unsaved changes)
        Inserted,   // made in the context, not saved yet
        Deleted,    // deleted in the context, not saved yet
        Gone        // no longer in the context: its deletion was saved or merged
    };

    std::vector<Value> attributes;
    std::vector<std::int64_t> toOne;
    std::vector<ToManySlot> toMany;
    ChangeFlags changed;
    ChangeFlags known;  // by attribute index, while partial
    Life life = Life::Persisted;
    bool loaded = false;   // attributes and to-ones hold the object's values (not a fault)
    bool partial = false;  // not loaded, but the attributes flagged in `known` hold values
    bool updated = false;  // listed among the context's updated objects

    // Whether the attribute's slot holds the object's value without a read of its row.
    bool holds(std::size_t attribute) const { return loaded || (partial && known[attribute]); }

    std::size_t toOneFlag(std::size_t slot) const { return attributes.size() + slot; }
    std::size_t toManyFlag(std::size_t slot) const {
        return attributes.size() + toOne.size() + slot;
    }
};

}  // namespace orvo::store::detail
