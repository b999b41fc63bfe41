/*
 * Prepares the SQL text for one entity's table and its join tables, without running it. The
 * constructor fixes the column order, stored attributes first and then to-ones by slot, and builds
 * the statements that do not vary; updateSql() and insertSql() build theirs from flags in that
 * same order. It keeps a reference to the entity and pointers to its descriptions, so the entity
 * must outlive it, be complete and have its relationships' destinations resolved.
 */
#include "platform/store/EntityTable.h"

namespace orvo::store::detail {

EntityTable::EntityTable(const EntityDescription& entity) : entity_(entity) {
    for (const AttributeDescription& a : entity.attributes()) {
        if (!a.transient) {
            stored_.push_back(&a);
        }
    }
    toOnes_.resize(entity.toOneCount());
    toManySql_.resize(entity.toManyCount());
    joinInsertSql_.resize(entity.toManyCount());
    joinDeleteSql_.resize(entity.toManyCount());
    for (const RelationshipDescription& r : entity.relationships()) {
        if (r.toMany) {
            addToMany(r);
        } else {
            toOnes_[r.slot] = &r;
        }
    }
    std::vector<std::string>& columns = columns_;
    for (const AttributeDescription* a : stored_) {
        columns.push_back(attributeColumn(*a));
    }
    for (const RelationshipDescription* r : toOnes_) {
        columns.push_back(toOneColumn(*r));
    }
    const std::string table = tableName(entity);
    // The key comes first, so columns_[i] is result column i + 1. An entity with title, a
    // transient selected and a to-one author reads t0.pk, t0."a_title", t0."r_author".
    rowColumns_ = "t0.pk";
    for (const std::string& column : columns) {
        rowColumns_ += ", t0." + column;
    }
    selectRowSql_ = "SELECT " + rowColumns_ + " FROM " + table + " AS t0 WHERE t0.pk = ?1";
    deleteSql_ = "DELETE FROM " + table + " WHERE pk = ?1";
}

// At least one flag must be set, as SQL has no empty SET list. ?1 is the key and the values follow
// without gaps: for columns a_title, a_pages, r_author, the flags true, false, true give ?2 to
// a_title and ?3 to r_author.
std::string EntityTable::updateSql(const std::vector<bool>& written) const {
    std::string sets;
    int mark = 2;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (written[i]) {
            sets += (sets.empty() ? "" : ", ") + columns_[i] + " = ?" + std::to_string(mark++);
        }
    }
    return "UPDATE " + tableName(entity_) + " SET " + sets + " WHERE pk = ?1";
}

// Values are numbered as in updateSql(). Columns left out become NULL, as createSql() declares no
// defaults; with no flag set the row gets its key alone.
std::string EntityTable::insertSql(const std::vector<bool>& written) const {
    std::string names = "pk";
    std::string marks = "?1";
    int mark = 2;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (written[i]) {
            names += ", " + columns_[i];
            marks += ", ?" + std::to_string(mark++);
        }
    }
    return "INSERT INTO " + tableName(entity_) + " (" + names + ") VALUES (" + marks + ")";
}

// The quotes allow a dot in a name, as join tables have. The text goes in as it stands, so it must
// hold no double quote.
std::string EntityTable::quoted(std::string_view identifier) {
    return "\"" + std::string(identifier) + "\"";
}

std::string EntityTable::tableName(const EntityDescription& entity) {
    return quoted("e_" + entity.name());
}

// The prefix keeps an attribute named pk apart from the key column.
std::string EntityTable::attributeColumn(const AttributeDescription& attribute) {
    return quoted("a_" + attribute.name);
}

std::string EntityTable::toOneColumn(const RelationshipDescription& relationship) {
    return quoted("r_" + relationship.name);
}

std::string EntityTable::joinTableName(const EntityDescription& entity,
                                       const RelationshipDescription& relationship) {
    return quoted("j_" + entity.name() + "." + relationship.name);
}

void EntityTable::addToMany(const RelationshipDescription& r) {
    const std::string destination = tableName(*r.destinationEntity);
    // Without a join table the members are the destination rows whose to-one column holds the
    // owner's key, so the inverse must be resolved. With no position stored, they come in key
    // order.
    if (!r.usesJoinTable()) {
        toManySql_[r.slot] = "SELECT pk FROM " + destination + " WHERE " +
                             toOneColumn(*r.inverseRelationship) + " = ?1 ORDER BY pk";
        return;
    }
    joined_.push_back(&r);
    const std::string join = joinTableName(entity_, r);
    // The inner join drops members whose rows are gone.
    toManySql_[r.slot] = "SELECT j.target FROM " + join + " AS j JOIN " + destination +
                         " AS d ON d.pk = j.target WHERE j.owner = ?1 ORDER BY j.position";
    joinInsertSql_[r.slot] =
        "INSERT INTO " + join + " (owner, target, position) VALUES (?1, ?2, ?3)";
    joinDeleteSql_[r.slot] = "DELETE FROM " + join + " WHERE owner = ?1";
}

std::vector<std::string> EntityTable::attributeIndexSql() const {
    std::vector<std::string> sql;
    for (const AttributeDescription* a : stored_) {
        if (a->indexed) {
            // IF NOT EXISTS lets this run on a store that already has the index. createSql()
            // leaves these indexes out, so a new store needs both lists.
            sql.push_back("CREATE INDEX IF NOT EXISTS " +
                          quoted("i_" + entity_.name() + ".a_" + a->name) + " ON " +
                          tableName(entity_) + " (" + attributeColumn(*a) + ")");
        }
    }
    return sql;
}

std::vector<std::string> EntityTable::createSql() const {
    const std::string table = tableName(entity_);
    // The other columns declare no type, so SQLite keeps each value in the form it was bound.
    std::string columns = "pk INTEGER PRIMARY KEY";
    for (const AttributeDescription* a : stored_) {
        columns += ", " + attributeColumn(*a);
    }
    for (const RelationshipDescription* r : toOnes_) {
        columns += ", " + toOneColumn(*r);
    }
    std::vector<std::string> sql{"CREATE TABLE " + table + " (" + columns + ")"};
    for (const RelationshipDescription* r : toOnes_) {
        // Serves the look-up of a to-many without a join table, which filters on this column.
        sql.push_back("CREATE INDEX " + quoted("i_" + entity_.name() + "." + r->name) + " ON " +
                      table + " (" + toOneColumn(*r) + ")");
    }
    for (const RelationshipDescription* r : joined_) {
        const std::string join = joinTableName(entity_, *r);
        sql.push_back("CREATE TABLE " + join +
                      " (owner INTEGER NOT NULL, target INTEGER NOT NULL, position INTEGER NOT "
                      "NULL)");
        // With owner first and position second, one index both finds an owner's rows and gives
        // them in order.
        sql.push_back("CREATE INDEX " + quoted("i_j_" + entity_.name() + "." + r->name) + " ON " +
                      join + " (owner, position)");
    }
    return sql;
}

}  // namespace orvo::store::detail
