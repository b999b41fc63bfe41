// orvo::TableViewBatch: the row and section changes of one batch of table updates, gathered
// between TableView::beginUpdates() and endUpdates(). Deleted and reloaded rows and sections are
// named by their places before the batch, inserted ones by their places after it, as the data
// source answers once the batch ends.
//
// check() compares the data source's new counts with the old ones and the changes: a batch that
// does not account for every row is refused (domain kTableViewErrorDomain) with the section whose
// count is wrong. newPlaceOf() follows a row of before the batch to its place after it (none when
// it or its section was deleted or reloaded). A plain value; threads: any, one at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/Geometry.h"

namespace orvo {

inline constexpr const char* kTableViewErrorDomain = "OrvoTableViewErrorDomain";

struct TableViewBatch {
    std::set<IndexPath> insertedRows;
    std::set<IndexPath> deletedRows;
    std::set<IndexPath> reloadedRows;
    std::set<std::size_t> insertedSections;
    std::set<std::size_t> deletedSections;
    std::set<std::size_t> reloadedSections;

    [[nodiscard]] Status check(const std::vector<std::size_t>& oldCounts,
                               const std::vector<std::size_t>& newCounts) const;
    std::optional<IndexPath> newPlaceOf(IndexPath old, std::size_t oldSectionCount) const;

private:
    // The new index of each old section, none for a deleted one.
    std::vector<std::optional<std::size_t>> sectionMap(std::size_t oldSectionCount) const;
};

}  // namespace orvo
