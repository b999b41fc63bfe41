// A key path resolved against an entity (internal to platform/store).
//
// `hops` are the relationships walked from the entity, in order. A plain key path walks to-one
// relationships only; an ANY key path walks exactly one to-many (at `manyAt`) and to-ones after
// it; a count walks to-ones and ends on the counted to-many. The path ends on `attribute`, or,
// when that is null, on the last hop itself (a to-one compares by the related row id, the ANY
// to-many by its elements' row ids). Transformable attributes cannot be compared. A path that
// breaks these rules is a programming fault.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/store/EntityDescription.h"
#include "platform/store/Expression.h"

namespace orvo::store::detail {

struct KeyPath {
    static constexpr std::size_t kNoMany = static_cast<std::size_t>(-1);

    std::vector<const RelationshipDescription*> hops;
    std::size_t manyAt = kNoMany;
    const AttributeDescription* attribute = nullptr;
    bool count = false;

    // `kind` is KeyPath, AnyKeyPath or Count.
    static KeyPath resolve(const EntityDescription& entity, std::string_view path,
                           Expression::Kind kind);
};

}  // namespace orvo::store::detail
