/*
 * Wraps one prepared SQLite statement: values are bound to its parameters, step() runs it row by
 * row, and the column readers take values from the row it stands on. Texts and blobs are bound by
 * reference, so whatever they point to must stay alive and unchanged until reset() drops the
 * bindings. Parameters count from 1 and columns from 0, as in SQLite. After reset() the same
 * statement can be bound and run again without being prepared anew.
 */
#include "platform/store/SqliteStatement.h"

#include <sqlite3.h>

#include "platform/store/StoreFault.h"
#include "platform/store/ValueOrder.h"

namespace orvo::store::detail {

// Takes ownership of the statement; the observer stays the caller's and is looked up at run time,
// so one set later also sees statements made earlier.
SqliteStatement::SqliteStatement(sqlite3_stmt* statement, std::string sql, const Observer* observer)
    : statement_(statement), sql_(std::move(sql)), observer_(observer) {}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::bind(int index, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            sqlite3_bind_null(statement_, index);
            return;
        case Value::Kind::Bool:  // as ValueOrder::storageForm() stores it
            sqlite3_bind_int64(statement_, index, *value.asBool() ? 1 : 0);
            return;
        case Value::Kind::Integer:
            sqlite3_bind_int64(statement_, index, *value.asInteger());
            return;
        case Value::Kind::Text:
            sqlite3_bind_text(statement_, index, value.text()->data(),
                              static_cast<int>(value.text()->size()), SQLITE_STATIC);
            return;
        case Value::Kind::Data:
            if (value.data()->empty()) {  // a null pointer would bind NULL
                sqlite3_bind_zeroblob(statement_, index, 0);
                return;
            }
            sqlite3_bind_blob(statement_, index, value.data()->data(),
                              static_cast<int>(value.data()->size()), SQLITE_STATIC);
            return;
        case Value::Kind::Array:
        case Value::Kind::Dictionary:
            fault("a collection cannot be bound as one SQL value");
        default:
            break;
    }
    // Kinds without a case above are turned into their storage form first. A real is bound here
    // because it has no case of its own: passing it back to bind() would recurse without end.
    const Value stored = ValueOrder::storageForm(value);
    if (stored.kind() == Value::Kind::Real) {
        sqlite3_bind_double(statement_, index, *stored.asReal());
    } else {
        bind(index, stored);
    }
}

void SqliteStatement::bindInteger(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

// The observer hears of a run once, at its first step: a query stepped through three rows and then
// to its end reports its text once, not four times.
SqliteStatement::Step SqliteStatement::step() {
    if (!started_) {
        started_ = true;
        if (observer_ != nullptr && *observer_) {
            (*observer_)(sql_);
        }
    }
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) {
        return Step::Row;
    }
    return code == SQLITE_DONE ? Step::Done : Step::Failed;
}

SqliteStatement::ColumnType SqliteStatement::columnType(int index) const {
    switch (sqlite3_column_type(statement_, index)) {
        case SQLITE_INTEGER:
            return ColumnType::Integer;
        case SQLITE_FLOAT:
            return ColumnType::Real;
        case SQLITE_TEXT:
            return ColumnType::Text;
        case SQLITE_BLOB:
            return ColumnType::Blob;
        default:
            return ColumnType::Null;
    }
}

Value SqliteStatement::column(int index) const {
    switch (sqlite3_column_type(statement_, index)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(statement_, index)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(statement_, index));
        case SQLITE_TEXT: {
            // The text is fetched before its byte count, since fetching may convert the value and
            // change its length. The explicit count keeps embedded zero bytes.
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
            return Value(std::string(text, sqlite3_column_bytes(statement_, index)));
        }
        case SQLITE_BLOB: {
            const auto* bytes =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
            return Value(Data(bytes, bytes + sqlite3_column_bytes(statement_, index)));
        }
        default:
            return Value();
    }
}

// SQLite converts where the column holds no integer: NULL reads as 0 and 7.9 as 7.
std::int64_t SqliteStatement::integerColumn(int index) const {
    return sqlite3_column_int64(statement_, index);
}

// The view points into SQLite's own memory and ends with the next step() or reset(). NULL gives an
// empty view, just as an empty text does; columnType() tells them apart.
std::string_view SqliteStatement::textColumn(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    return text != nullptr ? std::string_view(text, sqlite3_column_bytes(statement_, index))
                           : std::string_view();
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // Resetting alone keeps the bindings, which would leave pointers to the last run's values and
    // let a parameter not bound again reuse its old value instead of NULL.
    sqlite3_clear_bindings(statement_);
    started_ = false;
}

}  // namespace orvo::store::detail
