// A fetch of one entity compiled to SQL (internal to platform/store).
//
// The entity's table has the alias t0; to-one hops of key paths become LEFT JOINs (one per
// distinct path, shared by the predicate and the sort), ANY becomes an EXISTS sub-query over the
// relationship's members and @count a COUNT sub-query. Every constant is bound as a parameter
// (?1, ?2, ...); an IN array is bound as one JSON text read back with json_each. Comparisons are
// written so that SQL's three-valued logic gives the same answer as the in-memory evaluation:
// equality uses IS / IS NOT, and NOT tests its operand with IS TRUE. Rows tie-break on t0.pk.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/store/EntityTable.h"
#include "platform/store/KeyPath.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

namespace orvo::store::detail {

class SqlQuery {
public:
    struct Text {
        std::string sql;
        std::vector<Value> bindings;
        int testedColumn = -1;  // the column of select()'s `tested` attribute
    };

    explicit SqlQuery(const EntityTable& table);

    // IN lists of at least `length` elements on the entity's own attributes are tested row by
    // row instead of being looked up element by element through the column's index: cheaper
    // when a list covers much of the table. Call before where().
    void testListsByRowFrom(std::size_t length) { listsByRowFrom_ = length; }
    // The number of elements of the longest such IN list in the predicate (0 when none).
    static std::size_t longestList(const Predicate& predicate);
    // The attribute of a predicate that is one case-sensitive "attribute IN {integers}" on a
    // stored attribute of the entity itself, with the integers in `values`; null otherwise.
    static const AttributeDescription* integerListTested(const Predicate& predicate,
                                                         const EntityDescription& entity,
                                                         std::vector<std::int64_t>& values);
    void where(const Predicate& predicate);
    // The order of the rows: by the sorts, then by row id. Without it SQLite may give the rows
    // in any order.
    void orderBy(const std::vector<SortDescriptor>& sorts);
    // Columns: the table's rowColumns() with values, else t0.pk; with `attributes`, t0.pk, the
    // columns of those of them that are stored, in their order, and the to-ones; then the column
    // of the `tested` attribute when given (Text::testedColumn). Limit and offset 0: none.
    Text select(bool withValues, std::size_t limit, std::size_t offset,
                const std::vector<const AttributeDescription*>* attributes = nullptr,
                const AttributeDescription* tested = nullptr) const;
    Text count() const;

private:
    struct Scope {
        std::string alias;
        std::map<std::string, std::string> joins;  // hop path -> alias
        std::string joinText;
    };

    std::string compile(const Predicate& predicate);
    std::string comparison(const Predicate& predicate);
    std::string anyComparison(const Predicate& predicate);
    std::string combine(const Predicate& predicate, const std::string& lhs);
    std::string operand(const Expression& expression);
    std::string collectionOperand(const Expression& expression);
    std::string column(const KeyPath& path, std::size_t from, Scope& scope);
    std::string joinChain(const KeyPath& path, std::size_t from, std::size_t to, Scope& scope);
    std::string countOf(const KeyPath& path);
    const EntityDescription& ownerOf(const KeyPath& path, std::size_t hop) const;
    std::string bind(const Value& value);
    std::string newAlias(const char* prefix);

    const EntityTable& table_;
    Scope root_;
    std::string where_;
    std::string order_;  // " ORDER BY ...", once orderBy() is called
    std::vector<Value> bindings_;
    int aliases_ = 0;
    std::size_t listsByRowFrom_ = static_cast<std::size_t>(-1);
};

}  // namespace orvo::store::detail
