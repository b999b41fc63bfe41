// One SQLite connection with its cache of prepared statements (internal to platform/store).
//
// The connection runs in WAL mode with normal synchronisation and registers the text functions
// that predicates compile to (orvo_fold, orvo_begins, orvo_contains; see ValueOrder). It is not
// thread-safe by itself: every call but open() is made with mutex() held, and statements
// borrowed with prepare() are used and released under that same hold. The observer, when set, is
// called (under the mutex) with the text of every statement executed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/dispatch/Mutex.h"
#include "platform/store/SqliteStatement.h"

struct sqlite3;

namespace orvo::store::detail {

class SqliteConnection {
public:
    // Opens (creating when missing) the database file, which with its side files is made 0600
    // whatever the umask; errors have the code kStoreOpenError.
    static Result<std::unique_ptr<SqliteConnection>> open(const std::string& path);

    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    Mutex& mutex() ORVO_RETURN_CAPABILITY(mutex_) { return mutex_; }
    void setObserver(SqliteStatement::Observer observer) ORVO_REQUIRES(mutex_) {
        observer_ = std::move(observer);
    }

    // A cached statement for `sql`, or the error of its preparation (code kStoreIOError).
    Result<StatementLease> prepare(const std::string& sql) ORVO_REQUIRES(mutex_);
    // Runs statements that return no rows (one or several, separated by semicolons).
    Status execute(const std::string& sql) ORVO_REQUIRES(mutex_);
    // The connection's last failure as an Error with the given store error code.
    Error lastError(std::int64_t code) const;

private:
    explicit SqliteConnection(sqlite3* db);
    Status configure() ORVO_REQUIRES(mutex_);

    sqlite3* const db_;
    Mutex mutex_;
    SqliteStatement::Observer observer_ ORVO_GUARDED_BY(mutex_);
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_
        ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo::store::detail
