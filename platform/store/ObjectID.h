// orvo::store::ObjectID: the identity of one stored object, the only thing that crosses contexts.
//
// An identifier names an entity and a row of one store. It is final from the moment the object
// is inserted (the row id is allocated then), so its URI, "x-orvo-store://<store
// uuid>/<Entity>/p<row id>", is the same before the first save, after it, and after the store is
// reopened. Two identifiers are equal when they come from the same opened store (one coordinator)
// and name the same entity and row; PersistentStoreCoordinator::objectIDForURI() turns a URI back
// into an identifier of that coordinator. The null identifier (default-constructed) names nothing.
//
// A plain value, copied freely between threads; it keeps the model it refers to alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvo::store {

class EntityDescription;
class Model;

class ObjectID {
public:
    // What the identifiers of one opened store share.
    struct Origin {
        std::string storeUUID;
        std::shared_ptr<const Model> model;
    };

    ObjectID() = default;
    ObjectID(std::shared_ptr<const Origin> origin, const EntityDescription* entity,
             std::int64_t rowID);

    bool isNull() const { return entity_ == nullptr; }
    const EntityDescription& entity() const { return *entity_; }
    std::int64_t rowID() const { return rowID_; }
    const std::string& storeUUID() const { return origin_->storeUUID; }
    std::string uriRepresentation() const;

    friend bool operator==(const ObjectID& a, const ObjectID& b) {
        return a.rowID_ == b.rowID_ && a.entity_ == b.entity_ && a.origin_ == b.origin_;
    }
    std::size_t hash() const;

private:
    std::shared_ptr<const Origin> origin_;
    const EntityDescription* entity_ = nullptr;
    std::int64_t rowID_ = 0;
};

inline constexpr const char* kObjectURIScheme = "x-orvo-store";

}  // namespace orvo::store

template <>
struct std::hash<orvo::store::ObjectID> {
    std::size_t operator()(const orvo::store::ObjectID& id) const { return id.hash(); }
};
