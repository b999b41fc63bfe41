// orvo::store::SortDescriptor: one key of a fetch request's order.
//
// `keyPath` names an attribute or a to-one relationship, possibly through to-one relationships
// ("question.sortOrder"). Values order as SQLite orders them: no value first, then numbers (dates
// and truth values count as numbers), then texts by their bytes, then binary data. A plain value.
#pragma once

#include <string>

namespace orvo::store {

struct SortDescriptor {
    SortDescriptor(std::string keyPath, bool ascending = true)
        : keyPath(std::move(keyPath)), ascending(ascending) {}

    std::string keyPath;
    bool ascending;
};

}  // namespace orvo::store
