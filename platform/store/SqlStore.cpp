/*
 * Keeps a model's entities in one SQLite database: creates or checks the schema when the store
 * opens, hands out row ids, runs prepared queries and turns their rows into StoredRow values, and
 * writes change sets. open() returns a store once prepareSchema() has succeeded, so later calls
 * can count on the tables, the row counters and the origin. Entry points take the connection's
 * mutex and then call helpers that take no lock. Per-entity state (id blocks, row ranges,
 * statement texts) sits in vectors indexed by the entity's index. save() is one transaction, and
 * what memory knows of the row ranges changes after its COMMIT.
 */
#include "platform/store/SqlStore.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Uuid.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/store/AttributeCodec.h"
#include "platform/store/StoreError.h"

namespace orvo::store::detail {

namespace {

// A block of ids costs one UPDATE of the row counter, so blocks start small and double: 256, 512,
// and so on up to 65536. Ids left in a block when the store closes are skipped, because the
// counter in the file has already moved past them.
constexpr std::int64_t kFirstRowBlock = 256;
constexpr std::int64_t kLargestRowBlock = 65536;
// Distinct column sets whose statement texts are kept per entity, for inserts and for updates.
constexpr std::size_t kStatementTextsKept = 64;
// These strings are row keys in orvo_metadata. prepareSchema() refuses a file in which either key
// is missing, so changing one of them shuts out existing stores.
constexpr const char* kModelHashKey = "model_hash";
constexpr const char* kStoreUUIDKey = "store_uuid";

Error storeError(std::int64_t code, std::string text) {
    return Error{kStoreErrorDomain, code, {{kLocalizedDescriptionKey, Value(std::move(text))}}};
}

}  // namespace

// If prepareSchema() fails, the half-open store is destroyed here together with its connection,
// and the caller gets the error alone.
Result<std::unique_ptr<SqlStore>> SqlStore::open(const std::filesystem::path& file,
                                                 std::shared_ptr<const Model> model) {
    auto connection = SqliteConnection::open(file.string());
    if (!connection.ok()) {
        return connection.error();
    }
    std::unique_ptr<SqlStore> store(new SqlStore(std::move(connection).value(), std::move(model)));
    if (Status prepared = store->prepareSchema(); !prepared.ok()) {
        return prepared.error();
    }
    return store;
}

// The four resized vectors run parallel to tables_, and the methods index them with
// entity.index(), which must therefore stay below the number of entities. tables_ is filled here;
// writeStatement() later compares the addresses of its elements, so they must not move while
// statements are cached. The body reads model_ because the parameter has been moved from.
SqlStore::SqlStore(std::unique_ptr<SqliteConnection> connection, std::shared_ptr<const Model> model)
    : connection_(std::move(connection)), model_(std::move(model)) {
    tables_.reserve(model_->entities().size());
    for (const auto& entity : model_->entities()) {
        tables_.emplace_back(*entity);
    }
    sequences_.resize(tables_.size());
    rowRanges_.resize(tables_.size());
    insertTexts_.resize(tables_.size());
    updateTexts_.resize(tables_.size());
}

// A new file is created first and then takes the same path as an existing one: its metadata is
// read back, the hash checked, the row ranges read and the origin set. The model check comes
// before the index statements so that a store of another model is not altered.
Status SqlStore::prepareSchema() {
    MutexLock lock(connection_->mutex());
    // SQLite may leave a file unread until a statement needs it, so a file that is no database can
    // pass the connection's open and fail here. The error keeps its text but gets the code for a
    // failed open.
    auto objects = queryValue("SELECT count(*) FROM sqlite_master", {});
    if (!objects.ok()) {
        Error error = objects.error();
        error.code = kStoreOpenError;
        return error;
    }
    // Zero objects means a new or empty file. A file that already holds some other schema is not
    // written to: creation is skipped and the metadata look-up below refuses it. count(*) gives
    // one integer row, so the integer can be read without a test.
    if (*objects->asInteger() == 0) {
        if (Status created = createSchema(); !created.ok()) {
            return created;
        }
    }
    const std::string sql = "SELECT value FROM orvo_metadata WHERE key = ?1";
    auto hash = queryValue(sql, {Value(kModelHashKey)});
    auto uuid = queryValue(sql, {Value(kStoreUUIDKey)});
    // One test covers three cases: the metadata table does not exist (the query fails), the key
    // has no row (a null value), and the value is not text.
    if (!hash.ok() || !uuid.ok() || !hash->isText() || !uuid->isText()) {
        return storeError(kIncompatibleModelError, "The file is not a store of this model.");
    }
    if (Status compatible = checkModel(*hash->text()); !compatible.ok()) {
        return compatible;
    }
    // Indexes speed look-ups only: a store whose index cannot be made (read-only) still opens.
    for (const EntityTable& table : tables_) {
        for (const std::string& statement : table.attributeIndexSql()) {
            (void)connection_->execute(statement);
        }
    }
    for (const EntityTable& table : tables_) {
        readRowRange(table);
    }
    // The UUID is the one read from the file, not a fresh one, so opening the same file again
    // gives an origin with the same UUID.
    origin_ = std::make_shared<ObjectID::Origin>(ObjectID::Origin{*uuid->text(), model_});
    return Status::success();
}

// On an empty table max() and min() give NULL, which has no integer, so the range stays as the
// constructor made it. A failed query has the same effect and does not stop the store from
// opening.
void SqlStore::readRowRange(const EntityTable& table) {
    // Each of max() and min() alone is one step down the table's tree.
    const std::string name = EntityTable::tableName(table.entity());
    // Without a range, queries are planned as for a large table.
    const auto last = queryValue("SELECT max(pk) FROM " + name, {});
    const auto first = queryValue("SELECT min(pk) FROM " + name, {});
    if (first.ok() && last.ok() && first->asInteger() && last->asInteger()) {
        rowRanges_[table.entity().index()] = RowRange{*first->asInteger(), *last->asInteger()};
    }
}

// The tables, both metadata rows and the row counters are made in one transaction. If a step
// fails, the rollback leaves the file without objects, and the next open takes it for a new file
// and tries again.
Status SqlStore::createSchema() {
    std::vector<std::string> sql{
        "CREATE TABLE orvo_metadata (key TEXT PRIMARY KEY, value)",
        "CREATE TABLE orvo_sequence (entity TEXT PRIMARY KEY, next_row INTEGER NOT NULL)"};
    for (const EntityTable& table : tables_) {
        for (std::string& statement : table.createSql()) {
            sql.push_back(std::move(statement));
        }
    }
    // IMMEDIATE takes the write lock at the start, so a second writer is met here rather than
    // halfway through the statements. When this fails no transaction is open and there is nothing
    // to roll back.
    if (Status begun = connection_->execute("BEGIN IMMEDIATE"); !begun.ok()) {
        return begun.error();
    }
    std::optional<Error> failure;
    for (const std::string& statement : sql) {
        // Once failure is set the conditional does not evaluate the call, so the remaining
        // statements are not run and the first error is the one reported.
        failure = failure ? failure : connection_->execute(statement).errorIfAny();
    }
    const std::string meta = "INSERT INTO orvo_metadata (key, value) VALUES (?1, ?2)";
    if (!failure) {
        failure = run(meta, {Value(kModelHashKey), Value(model_->versionHash())}).errorIfAny();
    }
    if (!failure) {
        failure = run(meta, {Value(kStoreUUIDKey), Value(Uuid::make().string())}).errorIfAny();
    }
    // Counters start at 1, which keeps row id 0 free: reading and writing a to-one treat 0 as no
    // target.
    for (const EntityTable& table : tables_) {
        failure = failure ? failure
                          : run("INSERT INTO orvo_sequence (entity, next_row) VALUES (?1, 1)",
                                {Value(table.entity().name())})
                                .errorIfAny();
    }
    failure = failure ? failure : connection_->execute("COMMIT").errorIfAny();
    // A failed COMMIT also ends up here and can leave the transaction open, so it is rolled back
    // too. The rollback's own status is dropped in favour of the error that caused it.
    if (failure) {
        (void)connection_->execute("ROLLBACK");
        failure->code = kStoreOpenError;
        return *failure;
    }
    return Status::success();
}

// The hashes must be equal as text; there is no partial match. Both go into the error's userInfo
// so that the caller can report which models met.
Status SqlStore::checkModel(const std::string& storedHash) const {
    const std::string current = model_->versionHash();
    if (storedHash == current) {
        return Status::success();
    }
    Error error = storeError(kIncompatibleModelError,
                             "The model used to open the store is incompatible with the one used "
                             "to create the store.");
    error.userInfo["storeModelHash"] = Value(storedHash);
    error.userInfo["modelHash"] = Value(current);
    return error;
}

// Gives ids from a block held in memory, where next is the id to give and end is one past the
// last. For a new entity the counter goes from 1 to 257 and the statement returns 257 - 256 = 1,
// so the block is 1 to 256. The 257th call reserves 512 more, the counter becomes 769, and the ids
// run from 257 to 768.
Result<std::int64_t> SqlStore::allocateRowID(const EntityDescription& entity) {
    MutexLock lock(connection_->mutex());
    Sequence& sequence = sequences_[entity.index()];
    if (sequence.next == sequence.end) {
        const std::int64_t block =
            sequence.block == 0 ? kFirstRowBlock : std::min(sequence.block * 2, kLargestRowBlock);
        // SQLite makes the whole change of an UPDATE with RETURNING before it gives the first row,
        // so the single step in queryValue() is enough. Adding and returning in one statement
        // keeps two connections from reserving the same block.
        auto first = queryValue(
            "UPDATE orvo_sequence SET next_row = next_row + ?1 WHERE entity = ?2 "
            "RETURNING next_row - ?1",
            {Value(block), Value(entity.name())});
        // The sequence is still untouched here, so after a failure the next call asks again for a
        // block of the same size.
        if (!first.ok()) {
            return first.error();
        }
        // An UPDATE that matches no entity returns no row, which queryValue() reports as a null
        // value rather than as an error.
        if (!first->asInteger()) {
            return storeError(kStoreIOError,
                              "The store has no row counter for " + entity.name() + ".");
        }
        sequence.next = *first->asInteger();
        sequence.end = sequence.next + block;
        sequence.block = block;
    }
    return sequence.next++;
}

// A row that does not exist is a success with an empty optional; an error means that the read
// itself failed. Callers have to tell the two apart.
Result<std::optional<StoredRow>> SqlStore::readRow(const EntityDescription& entity,
                                                   std::int64_t rowID) {
    MutexLock lock(connection_->mutex());
    if (Status injected = injectedReadFailure(); !injected.ok()) {
        return injected.error();
    }
    const EntityTable& t = table(entity);
    auto prepared = connection_->prepare(t.selectRowSql());
    if (!prepared.ok()) {
        return prepared.error();
    }
    StatementLease statement = std::move(prepared).value();
    statement->bindInteger(1, rowID);
    switch (statement->step()) {
        case SqliteStatement::Step::Row:
            return std::optional<StoredRow>(readColumns(t, *statement, true));
        case SqliteStatement::Step::Done:
            return std::optional<StoredRow>();
        case SqliteStatement::Step::Failed:
            break;
    }
    return connection_->lastError(kStoreIOError);
}

// Returns the row ids in the order the statement gives them. An owner without members gives an
// empty list. If a step fails after some rows, those rows are dropped, so a partial list is not
// mistaken for the full one.
Result<std::vector<std::int64_t>> SqlStore::readToMany(const EntityDescription& entity,
                                                       const RelationshipDescription& relationship,
                                                       std::int64_t owner) {
    MutexLock lock(connection_->mutex());
    if (Status injected = injectedReadFailure(); !injected.ok()) {
        return injected.error();
    }
    auto prepared = connection_->prepare(table(entity).toManySql(relationship));
    if (!prepared.ok()) {
        return prepared.error();
    }
    StatementLease statement = std::move(prepared).value();
    statement->bindInteger(1, owner);
    std::vector<std::int64_t> rows;
    SqliteStatement::Step step;
    while ((step = statement->step()) == SqliteStatement::Step::Row) {
        rows.push_back(statement->integerColumn(0));
    }
    if (step == SqliteStatement::Step::Failed) {
        return connection_->lastError(kStoreIOError);
    }
    return rows;
}

// Compares as SQL would across integer and real columns: a stored 3.0 matches 3, while 3.5, NULL,
// text and blobs match nothing. The binary search needs values in ascending order.
bool IntegerListTest::matches(const SqliteStatement& statement) const {
    std::int64_t value = 0;
    switch (statement.columnType(column)) {
        case SqliteStatement::ColumnType::Integer:
            value = statement.integerColumn(column);
            break;
        case SqliteStatement::ColumnType::Real: {
            // Only an integral real within the integers' range can equal one of them.
            const double real = statement.column(column).asReal().value_or(0.5);
            // The upper bound is exclusive because 2^63 is one more than the largest 64-bit
            // integer, while -2^63 itself fits.
            constexpr double kLimit = 9223372036854775808.0;  // 2^63
            // The range test is written as a negation so that NaN, which fails both comparisons,
            // is rejected as well. It has to come before the cast, since converting a double
            // outside the integer's range is undefined. The fallback 0.5 is not integral and so
            // matches nothing.
            if (!(real >= -kLimit && real < kLimit) || std::trunc(real) != real) {
                return false;
            }
            value = static_cast<std::int64_t>(real);
            break;
        }
        default:
            return false;
    }
    return std::binary_search(values.begin(), values.end(), value);
}

// The statement's columns must be laid out as the chosen reader expects them: readSomeColumns()
// when values are wanted and attributes are given, else readColumns(). The test runs on rows
// SQLite has already returned, so a LIMIT in the statement counts rows before the test drops some.
// bindings[0] goes to ?1, as SQLite numbers parameters from 1.
Result<std::vector<StoredRow>> SqlStore::select(
    const EntityDescription& entity, const std::string& sql, const std::vector<Value>& bindings,
    bool withValues, const std::vector<const AttributeDescription*>* attributes,
    const IntegerListTest* test) {
    MutexLock lock(connection_->mutex());
    if (Status injected = injectedFetchFailure(); !injected.ok()) {
        return injected.error();
    }
    auto prepared = connection_->prepare(sql);
    if (!prepared.ok()) {
        return prepared.error();
    }
    StatementLease statement = std::move(prepared).value();
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        statement->bind(static_cast<int>(i + 1), bindings[i]);
    }
    std::vector<StoredRow> rows;
    SqliteStatement::Step step;
    while ((step = statement->step()) == SqliteStatement::Step::Row) {
        if (test != nullptr && !test->matches(*statement)) {
            continue;
        }
        rows.push_back(withValues && attributes != nullptr
                           ? readSomeColumns(table(entity), *statement, *attributes)
                           : readColumns(table(entity), *statement, withValues));
    }
    if (step == SqliteStatement::Step::Failed) {
        return connection_->lastError(kStoreIOError);
    }
    return rows;
}

// Adds the lock and the fetch fault to queryValue(). A NULL or a missing row is an error here, not
// 0.
Result<std::int64_t> SqlStore::selectInteger(const std::string& sql,
                                             const std::vector<Value>& bindings) {
    MutexLock lock(connection_->mutex());
    if (Status injected = injectedFetchFailure(); !injected.ok()) {
        return injected.error();
    }
    auto value = queryValue(sql, bindings);
    if (!value.ok()) {
        return value.error();
    }
    if (!value->asInteger()) {
        return storeError(kStoreIOError, "The store's query gave no number.");
    }
    return *value->asInteger();
}

// Writes the change set in one transaction: a failure in a row, a join table, a removal or the
// COMMIT rolls back the whole set.
Status SqlStore::save(const ChangeSet& changes) {
    MutexLock lock(connection_->mutex());
    if (Status begun = connection_->execute("BEGIN IMMEDIATE"); !begun.ok()) {
        return begun.error();
    }
    std::optional<Error> failure = writeAll(changes).errorIfAny();
    // Tested after the rows are written, so an injected failure has real work to roll back. A save
    // that has already failed does not reach the fault and does not use it up.
    if (!failure && takeInjectedFailure()) {
        failure = storeError(kStoreIOError, "The save failed by injection.");
    }
    failure = failure ? failure : connection_->execute("COMMIT").errorIfAny();
    if (failure) {
        (void)connection_->execute("ROLLBACK");
        return *failure;
    }
    // Ranges follow the COMMIT so that a failed save leaves them alone. Inserts widen a range, 5
    // to 9 becoming 5 to 12 with row 12; removals do not narrow it, so it may be wider than the
    // rows that are left.
    for (const ChangeSet::Write& write : changes.writes) {
        RowRange& range = rowRanges_[write.entity->index()];
        if (write.inserted) {
            // A range whose last lies below its first is empty. Its first is then no real row id
            // and must not take part in the minimum.
            range.first =
                range.last >= range.first ? std::min(range.first, write.rowID) : write.rowID;
            range.last = std::max(range.last, write.rowID);
        }
    }
    return Status::success();
}

// Counts the ids from first to last, gaps included: a range of 5 to 12 gives 8 even if only two
// rows exist. An empty range gives 0.
std::int64_t SqlStore::rowIDSpan(const EntityDescription& entity) {
    MutexLock lock(connection_->mutex());
    const RowRange& range = rowRanges_[entity.index()];
    return range.last >= range.first ? range.last - range.first + 1 : 0;
}

void SqlStore::setStatementObserver(std::function<void(std::string_view sql)> observer) {
    MutexLock lock(connection_->mutex());
    connection_->setObserver(std::move(observer));
}

void SqlStore::failNthSave(unsigned n) {
    MutexLock lock(connection_->mutex());
    saveFault_.arm(static_cast<int>(n));
}

void SqlStore::failNthFetch(unsigned n) {
    MutexLock lock(connection_->mutex());
    fetchFault_.arm(static_cast<int>(n));
}

// readRow() and readToMany() share this fault, while select() and selectInteger() share the one of
// failNthFetch(). Both are tested before a statement is prepared.
void SqlStore::failNthRead(unsigned n) {
    MutexLock lock(connection_->mutex());
    readFault_.arm(static_cast<int>(n));
}

// Column 0 is the row id, then come the stored attributes in entity order, then the to-ones. A
// transient attribute takes its default and uses up no column: with a, b (transient), c and one
// to-one, the columns are 0 id, 1 a, 2 c, 3 to-one.
StoredRow SqlStore::readColumns(const EntityTable& table, const SqliteStatement& statement,
                                bool withValues) const {
    StoredRow row;
    row.rowID = statement.integerColumn(0);
    if (!withValues) {
        return row;
    }
    // The stored attributes are the entity's attributes in order, less the transient ones.
    const auto& attributes = table.entity().attributes();
    row.attributes.reserve(attributes.size());
    int column = 1;
    for (const AttributeDescription& a : attributes) {
        if (a.transient) {
            row.attributes.push_back(a.defaultValue);
        } else {
            row.attributes.push_back(storedValue(a, statement, column++));
        }
    }
    row.toOne.reserve(table.toOnes().size());
    for (std::size_t i = 0; i < table.toOnes().size(); ++i) {
        row.toOne.push_back(statement.integerColumn(column++));  // NULL reads as 0
    }
    return row;
}

// The columns follow the order of the list given, but the values go to the attributes' own slots:
// a list with indexes 4 and 1 reads columns 1 and 2 into slots 4 and 1. Slots not asked for stay
// null, which looks the same as a stored NULL, so the caller must remember what it asked for.
StoredRow SqlStore::readSomeColumns(
    const EntityTable& table, const SqliteStatement& statement,
    const std::vector<const AttributeDescription*>& attributes) const {
    StoredRow row;
    row.rowID = statement.integerColumn(0);
    row.attributes.resize(table.entity().attributes().size());
    int column = 1;
    for (const AttributeDescription* a : attributes) {
        row.attributes[a->index] =
            a->transient ? a->defaultValue : storedValue(*a, statement, column++);
    }
    row.toOne.reserve(table.toOnes().size());
    for (std::size_t i = 0; i < table.toOnes().size(); ++i) {
        row.toOne.push_back(statement.integerColumn(column++));  // NULL reads as 0
    }
    return row;
}

// A shortcut applies when the declared type and the type SQLite stored agree. A mismatch, such as
// a real in an Integer64 column, leaves the switch and is converted by the codec.
Value SqlStore::storedValue(const AttributeDescription& attribute, const SqliteStatement& statement,
                            int column) {
    // The common kinds straight from their columns; the others through the codec.
    using ColumnType = SqliteStatement::ColumnType;
    const ColumnType stored = statement.columnType(column);
    if (stored == ColumnType::Null) {
        return Value();
    }
    switch (attribute.type) {
        case AttributeType::String:
        case AttributeType::Uri:
            if (stored == ColumnType::Text) {
                return Value(std::string(statement.textColumn(column)));
            }
            break;
        case AttributeType::Integer64:
            if (stored == ColumnType::Integer) {
                return Value(statement.integerColumn(column));
            }
            break;
        case AttributeType::Boolean:
            if (stored == ColumnType::Integer) {
                return Value(statement.integerColumn(column) != 0);
            }
            break;
        default:
            break;
    }
    return AttributeCodec::fromStorage(attribute.type, statement.column(column));
}

// Takes no lock, so the caller must hold the connection's mutex. Steps once and returns the first
// column of the first row; no row and a NULL both give a null value. The statement's lease ends
// before the caller's bindings do.
Result<Value> SqlStore::queryValue(const std::string& sql, const std::vector<Value>& bindings) {
    auto prepared = connection_->prepare(sql);
    if (!prepared.ok()) {
        return prepared.error();
    }
    StatementLease statement = std::move(prepared).value();
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        statement->bind(static_cast<int>(i + 1), bindings[i]);
    }
    switch (statement->step()) {
        case SqliteStatement::Step::Row:
            return statement->column(0);
        case SqliteStatement::Step::Done:
            return Value();
        case SqliteStatement::Step::Failed:
            break;
    }
    return connection_->lastError(kStoreIOError);
}

// Discards the value and keeps the status, so a DELETE that matches nothing is a success.
Status SqlStore::run(const std::string& sql, const std::vector<Value>& bindings) {
    return queryValue(sql, bindings).status();
}

// Stops at the first error and leaves the rows already written for save() to roll back. Removals
// come after the writes.
Status SqlStore::writeAll(const ChangeSet& changes) {
    // The objects' values are spread over the heap: while SQLite writes one row, the values of
    // the rows after it are brought into the cache (their state three rows ahead, their values
    // two rows ahead, the texts these hold one row ahead).
    const std::vector<ChangeSet::Write>& writes = changes.writes;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const ChangeSet::Write& write = writes[i];
        // The distances form a chain in which one fetch supplies the address the next one needs.
        // Row 5 has its state fetched while row 2 is written, its values during row 3 and its
        // texts during row 4. Changing the distances affects speed, not results.
        if (i + 3 < writes.size()) {
            prefetchState(*writes[i + 3].state);
        }
        if (i + 2 < writes.size()) {
            prefetchValues(*writes[i + 2].state);
        }
        if (i + 1 < writes.size()) {
            prefetchTexts(*writes[i + 1].state);
        }
        if (Status written = writeRow(write); !written.ok()) {
            return written;
        }
        if (Status joined = writeJoinTables(write); !joined.ok()) {
            return joined;
        }
    }
    for (const ChangeSet::Removal& removal : changes.removals) {
        if (Status removed = remove(removal); !removed.ok()) {
            return removed;
        }
    }
    return Status::success();
}

namespace {

constexpr std::size_t kCacheLine = 64;

void prefetchBytes(const void* data, std::size_t bytes) {
    const auto* first = static_cast<const char*>(data);
    for (std::size_t offset = 0; offset < bytes; offset += kCacheLine) {
        __builtin_prefetch(first + offset);
    }
}

}  // namespace

void SqlStore::prefetchState(const ObjectState& state) {
    prefetchBytes(&state, sizeof state);
}

void SqlStore::prefetchValues(const ObjectState& state) {
    prefetchBytes(state.attributes.data(), state.attributes.size() * sizeof(Value));
}

// Fetches the first cache line of each text. It has to read the values themselves to find the
// texts, which is why prefetchValues() runs one row earlier.
void SqlStore::prefetchTexts(const ObjectState& state) {
    for (const Value& value : state.attributes) {
        if (const std::string* text = value.text()) {
            __builtin_prefetch(text->data());
        }
    }
}

// Writes the entity's own row: stored attributes and to-ones. To-many members kept in join tables
// are left to writeJoinTables(), which runs next because the rows there refer to this one.
Status SqlStore::writeRow(const ChangeSet::Write& write) {
    const EntityTable& t = table(*write.entity);
    const ObjectState& state = *write.state;
    // An insert writes the columns that hold a value (the others are NULL); an update only those
    // that changed, so that values this context never read are never written back.
    std::vector<bool>& written = written_;
    // One flag per stored attribute, then one per to-one. The binding loops below walk the same
    // order, and the flags are also the key of the statement text. With flags 1, 0, 1 for the
    // attributes and 1 for a to-one, the row id is bound to ?1 and the values to ?2, ?3 and ?4.
    written.clear();
    for (const AttributeDescription* a : t.storedAttributes()) {
        written.push_back(write.inserted ? !state.attributes[a->index].isNull()
                                         : state.changed[a->index]);
    }
    for (const RelationshipDescription* r : t.toOnes()) {
        written.push_back(write.inserted ? state.toOne[r->slot] != 0
                                         : state.changed[state.toOneFlag(r->slot)]);
    }
    // An update without a changed column has nothing to set. An insert goes on even when its
    // values are all null, since the row itself must exist.
    if (!write.inserted && std::find(written.begin(), written.end(), true) == written.end()) {
        return Status::success();
    }
    auto prepared = writeStatement(t, written, write.inserted);
    if (!prepared.ok()) {
        return prepared.error();
    }
    StatementLease statement = std::move(prepared).value();
    statement->bindInteger(1, write.rowID);
    // Keeps encoded values alive until the statement has run. The reserved size is an upper bound,
    // as a stored attribute adds at most one element.
    archived_.clear();
    archived_.reserve(t.storedAttributes().size());  // no reallocation below: bound by reference
    int index = 2;
    std::size_t column = 0;
    for (const AttributeDescription* a : t.storedAttributes()) {
        if (!written[column++]) {
            continue;
        }
        const Value& value = state.attributes[a->index];
        if (a->type == AttributeType::Transformable) {
            archived_.push_back(AttributeCodec::toStorage(a->type, value));
            statement->bind(index++, archived_.back());
        } else {
            statement->bind(index++, value);
        }
    }
    for (const RelationshipDescription* r : t.toOnes()) {
        if (!written[column++]) {
            continue;
        }
        const std::int64_t target = state.toOne[r->slot];
        statement->bind(index++, target != 0 ? Value(target) : Value());
    }
    // Done says that the statement ran, not that a row changed: an UPDATE that matches no row ends
    // in Done too.
    if (statement->step() != SqliteStatement::Step::Done) {
        return connection_->lastError(kStoreIOError);
    }
    return Status::success();
}

// Looks in three places, cheapest first: the statement of the previous write, the entity's texts
// by column set, and then a fresh text and prepare. Inserts and updates have separate maps because
// the same flags give different SQL.
Result<StatementLease> SqlStore::writeStatement(const EntityTable& table,
                                                const std::vector<bool>& written, bool insert) {
    // Rows in a row mostly write the same columns of one entity.
    if (last_.prepared != nullptr && last_.table == &table && last_.insert == insert &&
        last_.written == written) {
        return StatementLease(last_.prepared);
    }
    StatementTexts& texts = (insert ? insertTexts_ : updateTexts_)[table.entity().index()];
    auto found = texts.find(written);
    if (found == texts.end()) {
        if (texts.size() >= kStatementTextsKept) {
            // last_ holds its own copy of the flags and the statement pointer, so it stays usable
            // after the clear. The 65th column set empties the map and becomes its single entry.
            texts.clear();  // an odd mix of column sets: start over rather than grow
        }
        WriteStatement made{insert ? table.insertSql(written) : table.updateSql(written)};
        found = texts.emplace(written, std::move(made)).first;
    }
    if (found->second.prepared == nullptr) {
        auto statement = connection_->prepare(found->second.sql);
        if (!statement.ok()) {
            return statement;
        }
        // This raw pointer is used after the lease from prepare() has ended, so it relies on the
        // connection keeping the prepared statement alive.
        found->second.prepared = statement->get();
    }
    last_ = LastWrite{&table, insert, written, found->second.prepared};
    return StatementLease(found->second.prepared);
}

// A changed list is rewritten as a whole: its old rows are deleted and the members inserted with
// positions from 0. Members 7, 3, 9 become (owner, 7, 0), (owner, 3, 1) and (owner, 9, 2). A new
// object has no old rows, so the delete is left out and an empty list is skipped; an update to an
// empty list still deletes.
Status SqlStore::writeJoinTables(const ChangeSet::Write& write) {
    const EntityTable& t = table(*write.entity);
    const ObjectState& state = *write.state;
    for (const RelationshipDescription* r : t.joinTables()) {
        const ToManySlot& slot = state.toMany[r->slot];
        const bool dirty = state.changed[state.toManyFlag(r->slot)];
        if (write.inserted ? slot.rows.empty() : !dirty) {
            continue;
        }
        if (!write.inserted) {
            if (Status cleared = run(t.joinDeleteSql(*r), {Value(write.rowID)}); !cleared.ok()) {
                return cleared;
            }
        }
        auto prepared = connection_->prepare(t.joinInsertSql(*r));
        if (!prepared.ok()) {
            return prepared.error();
        }
        StatementLease insert = std::move(prepared).value();
        for (std::size_t position = 0; position < slot.rows.size(); ++position) {
            // SQLite does not accept new bindings on a statement that has been stepped until it is
            // reset.
            insert->reset();
            insert->bindInteger(1, write.rowID);
            insert->bindInteger(2, slot.rows[position]);
            insert->bindInteger(3, static_cast<std::int64_t>(position));
            if (insert->step() != SqliteStatement::Step::Done) {
                return connection_->lastError(kStoreIOError);
            }
        }
    }
    return Status::success();
}

// Deletes the entity's row and then its rows in the join tables of this entity. A row that is
// already gone is no error, since run() accepts a statement that matches nothing.
Status SqlStore::remove(const ChangeSet::Removal& removal) {
    const EntityTable& t = table(*removal.entity);
    if (Status deleted = run(t.deleteSql(), {Value(removal.rowID)}); !deleted.ok()) {
        return deleted;
    }
    for (const RelationshipDescription* r : t.joinTables()) {
        if (Status cleared = run(t.joinDeleteSql(*r), {Value(removal.rowID)}); !cleared.ok()) {
            return cleared;
        }
    }
    return Status::success();
}

bool SqlStore::takeInjectedFailure() {
    return saveFault_.take();
}

// Injected errors carry the same code as real I/O failures, so callers take the same path for
// both.
Status SqlStore::injectedReadFailure() {
    return readFault_.take() ? Status(storeError(kStoreIOError, "The read failed by injection."))
                             : Status::success();
}

Status SqlStore::injectedFetchFailure() {
    return fetchFault_.take() ? Status(storeError(kStoreIOError, "The fetch failed by injection."))
                              : Status::success();
}

}  // namespace orvo::store::detail
