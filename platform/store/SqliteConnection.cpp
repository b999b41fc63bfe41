#include "platform/store/SqliteConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/dispatch/MutexLock.h"
#include "platform/store/StoreError.h"
#include "platform/store/ValueOrder.h"

namespace orvo::store::detail {

namespace {

Value argument(sqlite3_value* value) {
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        return Value();  // only texts matter to the text functions
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return Value(std::string(text, sqlite3_value_bytes(value)));
}

// orvo_fold(x): x with its letters folded when it is a text, else x unchanged.
void foldFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, args[0]);
        return;
    }
    const std::string folded = ValueOrder::fold(*argument(args[0]).text());
    sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

void beginsFunction(sqlite3_context* context, int, sqlite3_value** args) {
    sqlite3_result_int(context, ValueOrder::beginsWith(argument(args[0]), argument(args[1])));
}

void containsFunction(sqlite3_context* context, int, sqlite3_value** args) {
    sqlite3_result_int(context, ValueOrder::contains(argument(args[0]), argument(args[1])));
}

// Opens `file` (creating it 0600 when `create`) and, when it is the user's, takes away every bit
// but the owner's: 0 or an errno.
int restrictToOwner(const std::string& file, bool create) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    int code = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (code == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0 &&
        ::fchmod(fd, info.st_mode & 0700) != 0) {
        code = errno;
    }
    ::close(fd);
    return code;
}

// The store holds the user's data: its file is made 0600 before SQLite opens it, whatever the
// umask (SQLite gives the -wal, -shm and -journal files it creates the main file's bits), and the
// side files of an older store that others could read lose their bits.
Status makePrivate(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const bool main = *suffix == '\0';
        const std::string file = path + suffix;
        const int code = restrictToOwner(file, main);
        if (code != 0 && (main || code != ENOENT)) {
            const std::string text = file + ": " + std::generic_category().message(code);
            return Error{
                kStoreErrorDomain, kStoreOpenError, {{kLocalizedDescriptionKey, Value(text)}}};
        }
    }
    return Status::success();
}

Error errorOf(sqlite3* db, std::int64_t code) {
    Dictionary info;
    info[kLocalizedDescriptionKey] = Value(db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    info[kSQLiteCodeKey] = Value(db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
    return Error{kStoreErrorDomain, code, std::move(info)};
}

}  // namespace

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const std::string& path) {
    if (Status made = makePrivate(path); !made.ok()) {
        return made.error();
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        Error error = errorOf(db, kStoreOpenError);
        sqlite3_close(db);
        return error;
    }
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
    MutexLock lock(connection->mutex());
    if (Status configured = connection->configure(); !configured.ok()) {
        return configured.error();
    }
    return connection;
}

SqliteConnection::SqliteConnection(sqlite3* db) : db_(db) {}

SqliteConnection::~SqliteConnection() {
    statements_.clear();  // statements are finalized before the connection closes
    sqlite3_close(db_);
}

Status SqliteConnection::configure() {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 10'000);
    const int textFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db_, "orvo_fold", 1, textFlags, nullptr, foldFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db_, "orvo_begins", 2, textFlags, nullptr, beginsFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db_, "orvo_contains", 2, textFlags, nullptr, containsFunction, nullptr,
                            nullptr);
    // The journal mode returns a row; execute() runs it like any other statement.
    if (Status journal = execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
        !journal.ok()) {
        Error error = journal.error();
        error.code = kStoreOpenError;
        return error;
    }
    return Status::success();
}

Result<StatementLease> SqliteConnection::prepare(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            return lastError(kStoreIOError);
        }
        auto made = std::make_unique<SqliteStatement>(statement, sql, &observer_);
        found = statements_.emplace(sql, std::move(made)).first;
    }
    return StatementLease(found->second.get());
}

Status SqliteConnection::execute(const std::string& sql) {
    if (observer_) {
        observer_(sql);
    }
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
        return lastError(kStoreIOError);
    }
    return Status::success();
}

Error SqliteConnection::lastError(std::int64_t code) const {
    return errorOf(db_, code);
}

}  // namespace orvo::store::detail
