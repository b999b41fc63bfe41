// orvo::store::FetchRequest: what ObjectContext::fetch() and count() look for.
//
// The objects of one entity that match the predicate (all of them without one), in the order of
// the sort descriptors (objects that tie keep the order in which the store made them), skipping
// `fetchOffset` objects and returning at most `fetchLimit` (0: no limit). Without property values
// the objects come back as faults whose values load on first access. With `propertiesToFetch`
// (attribute names), objects not loaded yet get those attributes and their to-one relationships
// only: they stay faults (isFault()) whose other attributes load from the store on first access,
// while writes, and reads of what was fetched, need no read. A name that is not an attribute of
// the entity is a programming fault.
// A plain value, e.g.
//   FetchRequest request("Book", key("title").beginsWith("The"), {{"title"}, {"year", false}});
//   request.fetchLimit = 10;
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

namespace orvo::store {

struct FetchRequest {
    explicit FetchRequest(std::string entityName, std::optional<Predicate> predicate = {},
                          std::vector<SortDescriptor> sortDescriptors = {})
        : entityName(std::move(entityName)),
          predicate(std::move(predicate)),
          sortDescriptors(std::move(sortDescriptors)) {}

    std::string entityName;
    std::optional<Predicate> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    std::size_t fetchLimit = 0;
    std::size_t fetchOffset = 0;
    bool includesPropertyValues = true;
    std::vector<std::string> propertiesToFetch;  // empty: all
};

}  // namespace orvo::store
