// The SQLite store file behind a coordinator (internal to platform/store).
//
// open() opens or creates the file. A new (empty) database gets the schema of the model, a fresh
// store UUID and the model's version hash in the table orvo_metadata; an existing one must carry
// the same hash, otherwise open() fails with kIncompatibleModelError (a database that is not a
// store at all counts as incompatible too). Row ids are allocated per entity from counters kept
// in orvo_sequence, a block at a time, so ids are never reused even across runs; each block an
// entity takes is twice its last (from 256 up to 65536 ids), so a large import costs few counter
// updates and a small one wastes few ids.
//
// Threads: every member may be called from any thread; one mutex guards the connection, and a
// save holds it for its whole transaction. The statement observer and the injected failures are
// test seams. An insert writes the columns that hold a value, an update only the columns whose
// values changed since the object was read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/FaultCountdown.h"
#include "platform/core/Result.h"
#include "platform/store/EntityTable.h"
#include "platform/store/Model.h"
#include "platform/store/ObjectID.h"
#include "platform/store/ObjectState.h"
#include "platform/store/SqliteConnection.h"

namespace orvo::store::detail {

// One object's values as read from its row: attributes by attribute index (transient ones at
// their default), to-ones by slot. A row read with some attributes only holds those (the others
// null) and its to-ones.
struct StoredRow {
    std::int64_t rowID = 0;
    std::vector<Value> attributes;
    std::vector<std::int64_t> toOne;
};

// A test of each row a query reads, made on one of its columns in place of an IN list in the
// SQL: the column holds one of the integers, compared as SQLite compares numbers (7.0 is 7, the
// text "7" is not).
struct IntegerListTest {
    int column = 0;
    std::vector<std::int64_t> values;  // sorted

    bool matches(const SqliteStatement& statement) const;
};

// What one save writes.
struct ChangeSet {
    struct Write {
        const EntityDescription* entity;
        std::int64_t rowID;
        const ObjectState* state;
        bool inserted;
    };
    struct Removal {
        const EntityDescription* entity;
        std::int64_t rowID;
    };
    std::vector<Write> writes;
    std::vector<Removal> removals;
};

class SqlStore {
public:
    // The opened store, or the error of the open (see above).
    static Result<std::unique_ptr<SqlStore>> open(const std::filesystem::path& file,
                                                  std::shared_ptr<const Model> model);

    const std::shared_ptr<const ObjectID::Origin>& origin() const { return origin_; }
    const EntityTable& table(const EntityDescription& entity) const {
        return tables_[entity.index()];
    }

    Result<std::int64_t> allocateRowID(const EntityDescription& entity);
    // The object's row, nothing when the row is gone, or the error of a read that failed.
    Result<std::optional<StoredRow>> readRow(const EntityDescription& entity, std::int64_t rowID);
    Result<std::vector<std::int64_t>> readToMany(const EntityDescription& entity,
                                                 const RelationshipDescription& relationship,
                                                 std::int64_t owner);
    // Runs a query whose columns are the entity's rowColumns() (or only t0.pk without values, or
    // those of SqlQuery::select() with `attributes` when given), keeping the rows that pass the
    // test when one is given.
    Result<std::vector<StoredRow>> select(
        const EntityDescription& entity, const std::string& sql, const std::vector<Value>& bindings,
        bool withValues, const std::vector<const AttributeDescription*>* attributes = nullptr,
        const IntegerListTest* test = nullptr);
    // The integer of a query's first column and row (a count).
    Result<std::int64_t> selectInteger(const std::string& sql, const std::vector<Value>& bindings);
    // How many row ids the entity's rows span (0 when it has none), as this store has seen them
    // since it was opened: a bound of their number for planning queries, without a query.
    std::int64_t rowIDSpan(const EntityDescription& entity);
    // Writes all changes in one transaction; on failure nothing is written.
    Status save(const ChangeSet& changes);

    void setStatementObserver(std::function<void(std::string_view sql)> observer);
    // The n-th save from now (1: the next one) fails after writing and rolls back; 0: none.
    void failNthSave(unsigned n);
    void failNthFetch(unsigned n);
    // The n-th row or to-many read from now fails; 0: none.
    void failNthRead(unsigned n);

private:
    // The first and last row ids of an entity's rows (none when last < first).
    struct RowRange {
        std::int64_t first = 1;
        std::int64_t last = 0;
    };
    struct Sequence {
        std::int64_t next = 0;
        std::int64_t end = 0;
        std::int64_t block = 0;  // the size of the last block taken
    };
    // An insert or update made for one set of columns; its statement, once prepared, stays in
    // the connection's cache (and valid) for as long as the connection.
    struct WriteStatement {
        std::string sql;
        SqliteStatement* prepared = nullptr;
    };
    // The write statements made so far for one entity, by the columns they write.
    using StatementTexts = std::unordered_map<std::vector<bool>, WriteStatement>;

    SqlStore(std::unique_ptr<SqliteConnection> connection, std::shared_ptr<const Model> model);
    Status prepareSchema();
    // Reads the table's first and last row ids into rowRanges_.
    void readRowRange(const EntityTable& table) ORVO_REQUIRES(connection_->mutex());
    Status createSchema() ORVO_REQUIRES(connection_->mutex());
    Status checkModel(const std::string& storedHash) const ORVO_REQUIRES(connection_->mutex());
    StoredRow readColumns(const EntityTable& table, const SqliteStatement& statement,
                          bool withValues) const;
    StoredRow readSomeColumns(const EntityTable& table, const SqliteStatement& statement,
                              const std::vector<const AttributeDescription*>& attributes) const;
    // The first column of the first row (null when there is no row), without taking the mutex.
    Result<Value> queryValue(const std::string& sql, const std::vector<Value>& bindings)
        ORVO_REQUIRES(connection_->mutex());
    Status run(const std::string& sql, const std::vector<Value>& bindings)
        ORVO_REQUIRES(connection_->mutex());
    Status writeRow(const ChangeSet::Write& write) ORVO_REQUIRES(connection_->mutex());
    // Ask the processor to bring the object's state, its attribute values, or the characters of
    // its texts into its cache.
    static void prefetchState(const ObjectState& state);
    static void prefetchValues(const ObjectState& state);
    static void prefetchTexts(const ObjectState& state);
    // The insert or update of the columns flagged in `written`, made once per set of columns.
    Result<StatementLease> writeStatement(const EntityTable& table,
                                          const std::vector<bool>& written, bool insert)
        ORVO_REQUIRES(connection_->mutex());
    // One stored attribute's value from its column.
    static Value storedValue(const AttributeDescription& attribute,
                             const SqliteStatement& statement, int column);
    Status writeJoinTables(const ChangeSet::Write& write) ORVO_REQUIRES(connection_->mutex());
    Status remove(const ChangeSet::Removal& removal) ORVO_REQUIRES(connection_->mutex());
    Status writeAll(const ChangeSet& changes) ORVO_REQUIRES(connection_->mutex());
    bool takeInjectedFailure() ORVO_REQUIRES(connection_->mutex());
    // A failure when one is injected for this fetch (or read), else success.
    Status injectedFetchFailure() ORVO_REQUIRES(connection_->mutex());
    Status injectedReadFailure() ORVO_REQUIRES(connection_->mutex());

    std::unique_ptr<SqliteConnection> connection_;
    std::shared_ptr<const Model> model_;
    std::shared_ptr<const ObjectID::Origin> origin_;
    std::vector<EntityTable> tables_;
    // By entity index.
    std::vector<Sequence> sequences_ ORVO_GUARDED_BY(connection_->mutex());
    std::vector<StatementTexts> insertTexts_ ORVO_GUARDED_BY(connection_->mutex());
    std::vector<StatementTexts> updateTexts_ ORVO_GUARDED_BY(connection_->mutex());
    // Read when the store opens and widened by the saves' inserts (deletions are not taken
    // off: a bound).
    std::vector<RowRange> rowRanges_ ORVO_GUARDED_BY(connection_->mutex());
    // A row write's scratch: the columns it writes and its archived values (bound by reference,
    // so never reallocated between binding and stepping).
    std::vector<bool> written_ ORVO_GUARDED_BY(connection_->mutex());
    // The write statement used last, for rows that write the same columns as the row before.
    struct LastWrite {
        const EntityTable* table = nullptr;
        bool insert = false;
        std::vector<bool> written;
        SqliteStatement* prepared = nullptr;
    };
    LastWrite last_ ORVO_GUARDED_BY(connection_->mutex());
    std::vector<Value> archived_ ORVO_GUARDED_BY(connection_->mutex());
    FaultCountdown saveFault_ ORVO_GUARDED_BY(connection_->mutex());
    FaultCountdown fetchFault_ ORVO_GUARDED_BY(connection_->mutex());
    FaultCountdown readFault_ ORVO_GUARDED_BY(connection_->mutex());
};

}  // namespace orvo::store::detail
