// The identifiers of imported objects, for comparing what an import made with what a test expects
// (tests only).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The objects' identifiers in the order given.
template <class Objects>
std::vector<std::int64_t> orderedIDs(const Objects& objects) {
    std::vector<std::int64_t> ids;
    for (const auto& object : objects) {
        ids.push_back(object->ID());
    }
    return ids;
}

// The objects' identifiers from the smallest up, for sets that keep no order.
template <class Objects>
std::vector<std::int64_t> sortedIDs(const Objects& objects) {
    auto ids = orderedIDs(objects);
    std::sort(ids.begin(), ids.end());
    return ids;
}
