// orvo::store::PersistentStoreCoordinator: a model and the one SQLite store file it is used with.
//
// The coordinator resolves and freezes its model when made. addStore() opens the file, creating
// it with the model's schema when it is new; a file written with a model of another version hash
// gives the error kIncompatibleModelError (134100, domain kStoreErrorDomain) and leaves the file
// alone, so the caller may removeStoreFile() and add the store again. Contexts made over the
// coordinator share its one SQLite connection (WAL mode), guarded by a mutex.
//
// Threads: every member may be called from any thread. The statement observer is called on the
// thread that runs a statement, under the connection's mutex, with the statement's text; it must
// not use the store. failNthSave() makes the n-th save from now (1: the next one) fail after
// writing its rows and roll back, for tests that show a failed save loses nothing; failNthFetch()
// likewise makes the n-th fetch or count from now fail with kStoreIOError, changing nothing.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/dispatch/Mutex.h"
#include "platform/store/Model.h"
#include "platform/store/ObjectID.h"

namespace orvo::store {

namespace detail {
class SqlStore;
}

class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<Model> model);
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;
    ~PersistentStoreCoordinator();

    const Model& model() const { return *model_; }

    // Adding a second store once one is added is a programming fault.
    Status addStore(const std::filesystem::path& file);
    bool hasStore() const { return store_.load() != nullptr; }
    // Removes the store file with its SQLite side files (-wal, -shm, -journal); files that do not
    // exist are not an error. Errors are in the POSIX domain.
    static Status removeStoreFile(const std::filesystem::path& file);

    // The identifier of a URI made by ObjectID::uriRepresentation() for this coordinator's store;
    // nothing for a URI of another store, an unknown entity or a malformed text.
    std::optional<ObjectID> objectIDForURI(std::string_view uri) const;

    void setStatementObserver(std::function<void(std::string_view sql)> observer);
    void failNthSave(unsigned n);
    void failNthFetch(unsigned n);
    // The n-th row or to-many read from now (a fault being filled, a relationship read, a
    // refresh) fails; 0: none.
    void failNthRead(unsigned n);

private:
    friend class ObjectContext;
    detail::SqlStore* store() const { return store_.load(); }
    detail::SqlStore& requireStore() const;

    const std::shared_ptr<const Model> model_;
    Mutex addMutex_;  // serialises addStore()
    std::unique_ptr<detail::SqlStore> owned_ ORVO_GUARDED_BY(addMutex_);
    std::atomic<detail::SqlStore*> store_{nullptr};
};

}  // namespace orvo::store
