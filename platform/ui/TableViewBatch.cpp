/*
 * Checks a batch of row and section changes against the counts before and after it, and follows a
 * surviving row to its new place. Both rest on sectionMap(), which pairs old section indices with
 * new ones. newPlaceOf() does not run check() itself, so its answers fit the table only for a
 * batch that passed.
 */
#include "platform/ui/TableViewBatch.h"

#include <string>

namespace orvo {

namespace {

Status inconsistent(std::string what) {
    return Error{kTableViewErrorDomain, 1, {{kLocalizedDescriptionKey, std::move(what)}}};
}

std::size_t countIn(const std::set<IndexPath>& rows, std::size_t section) {
    std::size_t count = 0;
    for (const auto& path : rows) {
        count += path.section == section;
    }
    return count;
}

}  // namespace

// Hands the kept sections, in order, the new indices that no inserted section takes. With three
// old sections, 0 deleted and 1 inserted, the result is none, 0, 2.
std::vector<std::optional<std::size_t>> TableViewBatch::sectionMap(
    std::size_t oldSectionCount) const {
    std::vector<std::optional<std::size_t>> map(oldSectionCount);
    std::size_t next = 0;
    for (std::size_t old = 0; old < oldSectionCount; ++old) {
        if (deletedSections.count(old)) {
            continue;
        }
        while (insertedSections.count(next)) {
            ++next;
        }
        map[old] = next++;
    }
    return map;
}

Status TableViewBatch::check(const std::vector<std::size_t>& oldCounts,
                             const std::vector<std::size_t>& newCounts) const {
    // Adding on both sides avoids an unsigned subtraction that could wrap.
    if (newCounts.size() + deletedSections.size() != oldCounts.size() + insertedSections.size()) {
        return inconsistent("the table has " + std::to_string(newCounts.size()) +
                            " sections after the update, but the update does not account for "
                            "that from " +
                            std::to_string(oldCounts.size()));
    }
    // Must come before the counts below: it keeps a section's deletions within its old count, so
    // the subtraction there cannot wrap.
    for (const auto& path : deletedRows) {
        if (path.section >= oldCounts.size() || path.row >= oldCounts[path.section]) {
            return inconsistent("a deleted row was not in the table");
        }
    }
    const auto map = sectionMap(oldCounts.size());
    for (std::size_t old = 0; old < oldCounts.size(); ++old) {
        if (!map[old]) {
            continue;
        }
        const std::size_t section = *map[old];
        // The totals can agree although a deleted section did not exist: going from two sections
        // to one with section 7 deleted, old section 1 maps to 1, past the end.
        if (section >= newCounts.size()) {
            return inconsistent("the sections after the update do not match");
        }
        const std::size_t expected =
            oldCounts[old] - countIn(deletedRows, old) + countIn(insertedRows, section);
        if (newCounts[section] != expected) {
            return inconsistent("section " + std::to_string(section) + " has " +
                                std::to_string(newCounts[section]) +
                                " rows after the update, but the update leaves " +
                                std::to_string(expected));
        }
    }
    return {};
}

std::optional<IndexPath> TableViewBatch::newPlaceOf(IndexPath old,
                                                    std::size_t oldSectionCount) const {
    const auto map = sectionMap(oldSectionCount);
    if (old.section >= map.size() || !map[old.section] || reloadedSections.count(old.section) ||
        deletedRows.count(old) || reloadedRows.count(old)) {
        return std::nullopt;
    }
    std::size_t row = old.row;
    // Compares with the old row, as deletions are named by old places. Row 4 with rows 1 and 3
    // deleted becomes 2; insertions at 0 and 3 then move it to 3 and to 4.
    for (const auto& path : deletedRows) {
        row -= path.section == old.section && path.row < old.row;
    }
    const std::size_t section = *map[old.section];
    for (const auto& path : insertedRows) {  // ascending, so each shift is seen by the next
        row += path.section == section && path.row <= row;
    }
    return IndexPath{section, row};
}

}  // namespace orvo
