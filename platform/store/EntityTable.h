// The SQLite layout of one entity (internal to platform/store).
//
// Each entity has a table "e_<Entity>" whose integer primary key `pk` is the object's row id,
// with one column "a_<name>" per stored attribute and one column "r_<name>" per to-one
// relationship (the destination's row id, NULL for none). A to-many relationship that needs a
// table of its own (RelationshipDescription::usesJoinTable) has "j_<Entity>.<name>" with the
// columns owner, target and position; any other to-many is read from its inverse's column.
// Columns carry no declared type, so SQLite keeps every value exactly as bound and never converts
// it in a comparison. The texts below are made once per entity; immutable and thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/store/EntityDescription.h"

namespace orvo::store::detail {

class EntityTable {
public:
    explicit EntityTable(const EntityDescription& entity);

    static std::string quoted(std::string_view identifier);
    static std::string tableName(const EntityDescription& entity);
    static std::string attributeColumn(const AttributeDescription& attribute);
    static std::string toOneColumn(const RelationshipDescription& relationship);
    static std::string joinTableName(const EntityDescription& entity,
                                     const RelationshipDescription& relationship);

    const EntityDescription& entity() const { return entity_; }
    // The columns after `pk` in every row read or written: stored attributes, then to-ones.
    const std::vector<const AttributeDescription*>& storedAttributes() const { return stored_; }
    const std::vector<const RelationshipDescription*>& toOnes() const { return toOnes_; }
    const std::vector<const RelationshipDescription*>& joinTables() const { return joined_; }

    // "t0.pk, t0.<column>, ..." for a query in which the entity's table has the alias t0.
    const std::string& rowColumns() const { return rowColumns_; }
    const std::string& selectRowSql() const { return selectRowSql_; }
    // The insertion of the row id (?1) and the columns flagged in `written` (as for updateSql);
    // the columns left out are NULL.
    std::string insertSql(const std::vector<bool>& written) const;
    // The update of the columns flagged in `written` (one flag per column after `pk`, in the
    // order of rowColumns()), values bound from ?2 on in that order; the row id is ?1.
    std::string updateSql(const std::vector<bool>& written) const;
    const std::string& deleteSql() const { return deleteSql_; }
    // By to-many slot: the member row ids for the owner bound as ?1, in order; for join tables
    // also the insertion of (owner, target, position) and the removal of an owner's rows.
    const std::string& toManySql(const RelationshipDescription& r) const {
        return toManySql_[r.slot];
    }
    const std::string& joinInsertSql(const RelationshipDescription& r) const {
        return joinInsertSql_[r.slot];
    }
    const std::string& joinDeleteSql(const RelationshipDescription& r) const {
        return joinDeleteSql_[r.slot];
    }
    std::vector<std::string> createSql() const;
    // "CREATE INDEX IF NOT EXISTS" for each indexed attribute; run on every open.
    std::vector<std::string> attributeIndexSql() const;

private:
    void addToMany(const RelationshipDescription& relationship);

    const EntityDescription& entity_;
    std::vector<const AttributeDescription*> stored_;
    std::vector<const RelationshipDescription*> toOnes_;
    std::vector<const RelationshipDescription*> joined_;
    std::string rowColumns_;
    std::string selectRowSql_;
    std::vector<std::string> columns_;
    std::string deleteSql_;
    std::vector<std::string> toManySql_;
    std::vector<std::string> joinInsertSql_;
    std::vector<std::string> joinDeleteSql_;
};

}  // namespace orvo::store::detail
