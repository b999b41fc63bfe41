// One prepared SQLite statement (internal to platform/store).
//
// Statements are owned and cached by their SqliteConnection and used under its mutex. Values are
// bound in storage form (see ValueOrder; truth values, dates and unsigned integers are converted
// on the way) without being copied: a bound text or blob must stay alive until the statement is
// stepped. A statement reports itself to the connection's observer when it first steps after a
// reset, so every execution is seen once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Value.h"

struct sqlite3_stmt;

namespace orvo::store::detail {

class SqliteStatement {
public:
    using Observer = std::function<void(std::string_view sql)>;
    enum class Step { Row, Done, Failed };

    SqliteStatement(sqlite3_stmt* statement, std::string sql, const Observer* observer);
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Indexes count from 1, as in SQL.
    void bind(int index, const Value& value);
    void bindInteger(int index, std::int64_t value);
    Step step();
    // Columns count from 0.
    enum class ColumnType { Integer, Real, Text, Blob, Null };
    ColumnType columnType(int index) const;
    Value column(int index) const;
    std::int64_t integerColumn(int index) const;
    // A text column's bytes, valid until the next step or reset.
    std::string_view textColumn(int index) const;
    void reset();

private:
    sqlite3_stmt* const statement_;
    const std::string sql_;
    const Observer* const observer_;
    bool started_ = false;
};

// A statement borrowed from the connection's cache; it is reset when the lease ends.
struct StatementReset {
    void operator()(SqliteStatement* statement) const { statement->reset(); }
};
using StatementLease = std::unique_ptr<SqliteStatement, StatementReset>;

}  // namespace orvo::store::detail
