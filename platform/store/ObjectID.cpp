/*
 * Builds the text form and the hash of an object identifier from its origin, entity and row id.
 */
#include "platform/store/ObjectID.h"

#include "platform/store/EntityDescription.h"

namespace orvo::store {

ObjectID::ObjectID(std::shared_ptr<const Origin> origin, const EntityDescription* entity,
                   std::int64_t rowID)
    : origin_(std::move(origin)), entity_(entity), rowID_(rowID) {}

std::string ObjectID::uriRepresentation() const {
    if (isNull()) {
        return {};
    }
    return std::string(kObjectURIScheme) + "://" + origin_->storeUUID + "/" + entity_->name() +
           "/p" + std::to_string(rowID_);
}

std::size_t ObjectID::hash() const {
    std::size_t h = std::hash<std::int64_t>()(rowID_);
    // The origin is left out: identifiers that differ only in origin collide, while equal ones
    // still hash alike.
    h ^= std::hash<const void*>()(entity_) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace orvo::store
