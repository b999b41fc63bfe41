// orvo::store::Model: the entities of a store and its named fetch request templates.
//
// A model is declared in C++ (addEntity() and the entity's add* calls), then handed to a
// PersistentStoreCoordinator, which resolves it: every relationship is linked to its destination
// entity and its inverse, and from then on the model is immutable and may be shared by several
// coordinators and read from any thread. A relationship whose destination or inverse is missing,
// or whose inverse does not name it back, is a programming fault at that point.
//
// versionHash() identifies the stored shape of the model: it is the same in every run for the
// same entities, stored attributes (names and types) and relationships (names, destinations,
// inverses, to-many and ordered flags), and changes when any of these changes. Default values,
// transient attributes, delete rules, dependent keys, fetched properties and templates are not
// stored and do not change it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"

namespace orvo::store {

class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    EntityDescription& addEntity(std::string name, EntityDescription::Factory factory = {});
    EntityDescription* entity(std::string_view name);
    const EntityDescription* entity(std::string_view name) const;
    const std::vector<std::unique_ptr<EntityDescription>>& entities() const { return entities_; }

    void setFetchRequestTemplate(std::string name, FetchRequest request);
    // Null when there is no template of that name.
    const FetchRequest* fetchRequestTemplate(std::string_view name) const;

    std::string versionHash() const;

    // Links and freezes the model; called by the coordinator, harmless when repeated.
    void resolve();

private:
    void requireOpen() const;
    void link(EntityDescription& entity, RelationshipDescription& relationship) const;
    void checkFetchRequest(const FetchRequest& request) const;

    std::vector<std::unique_ptr<EntityDescription>> entities_;
    std::map<std::string, EntityDescription*, std::less<>> byName_;
    std::map<std::string, FetchRequest, std::less<>> templates_;
    Mutex resolveMutex_;  // serialises resolve(); resolved_ publishes what it linked
    std::atomic<bool> resolved_{false};
};

}  // namespace orvo::store
