/*
 * Opens the one store of a resolved model, hands it to other threads, and turns URI texts back
 * into identifiers. addStore() does its work under addMutex_ and then publishes a raw pointer in
 * store_; the other members read that atomic pointer without the mutex. The observer and failure
 * settings go through requireStore() and so need a store added first.
 */
#include "platform/store/PersistentStoreCoordinator.h"

#include <charconv>
#include <string>
#include <system_error>

#include "platform/dispatch/MutexLock.h"
#include "platform/store/SqlStore.h"
#include "platform/store/StoreFault.h"

namespace orvo::store {

namespace {

// Runs in the member initializer because model_ points to a const Model, through which resolve()
// could no longer be called.
std::shared_ptr<Model> resolved(std::shared_ptr<Model> model) {
    if (!model) {
        detail::fault("a coordinator needs a model");
    }
    model->resolve();
    return model;
}

}  // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<Model> model)
    : model_(resolved(std::move(model))) {}

// Defined here because destroying owned_ needs the complete SqlStore, which the header only
// declares.
PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

Status PersistentStoreCoordinator::addStore(const std::filesystem::path& file) {
    MutexLock lock(addMutex_);
    if (owned_) {
        detail::fault("the coordinator already has a store");
    }
    // A failed open leaves owned_ and store_ unset, so the caller may call addStore() again.
    auto opened = detail::SqlStore::open(file, model_);
    if (!opened.ok()) {
        return opened.error();
    }
    owned_ = std::move(opened).value();
    // Published last, so a thread that sees a non-null pointer sees a fully opened store.
    store_ = owned_.get();
    return Status::success();
}

Status PersistentStoreCoordinator::removeStoreFile(const std::filesystem::path& file) {
    // Stops at the first failure: files earlier in the list are already gone, later ones stay.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code code;
        std::filesystem::remove(file.string() + suffix, code);
        if (code) {
            return Error{kPosixErrorDomain,
                         code.value(),
                         {{kLocalizedDescriptionKey, Value(code.message())}}};
        }
    }
    return Status::success();
}

std::optional<ObjectID> PersistentStoreCoordinator::objectIDForURI(std::string_view uri) const {
    const detail::SqlStore* s = store();
    if (s == nullptr) {
        return std::nullopt;
    }
    const std::string prefix = std::string(kObjectURIScheme) + "://" + s->origin()->storeUUID + "/";
    if (!uri.starts_with(prefix)) {
        return std::nullopt;
    }
    uri.remove_prefix(prefix.size());
    // For "Book/p12" the slash is at 4, so the entity is "Book" and the digits start at 6.
    const std::size_t slash = uri.find("/p");
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const EntityDescription* entity = model_->entity(uri.substr(0, slash));
    const std::string_view digits = uri.substr(slash + 2);
    std::int64_t row = 0;
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    // from_chars reports empty or overflowing digits, the end check rejects "12x", and the last
    // test rejects "0" and "-3". Whether such a row exists is not looked up.
    if (entity == nullptr || failure != std::errc() || end != digits.data() + digits.size() ||
        row <= 0) {
        return std::nullopt;
    }
    return ObjectID(s->origin(), entity, row);
}

void PersistentStoreCoordinator::setStatementObserver(
    std::function<void(std::string_view sql)> observer) {
    requireStore().setStatementObserver(std::move(observer));
}

void PersistentStoreCoordinator::failNthSave(unsigned n) {
    requireStore().failNthSave(n);
}

void PersistentStoreCoordinator::failNthFetch(unsigned n) {
    requireStore().failNthFetch(n);
}

void PersistentStoreCoordinator::failNthRead(unsigned n) {
    requireStore().failNthRead(n);
}

detail::SqlStore& PersistentStoreCoordinator::requireStore() const {
    detail::SqlStore* s = store();
    if (s == nullptr) {
        detail::fault("the coordinator has no store");
    }
    return *s;
}

}  // namespace orvo::store
