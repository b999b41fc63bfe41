// QVKConvenience: find-or-create of feedback objects by entity name and portal identifier
// ("remoteID") in one store context.
//
//   QVKConvenience(context).feedbackObjectWithEntityName("User", participantID, true);
//
// The finds fetch with the predicates "remoteID = %@" and "remoteID IN %@"; a batch costs one
// fetch for all identifiers plus one insertion per identifier not found. A fetch that fails is
// logged at the error level and then counts as nothing found for the finds, while the
// find-or-create operations create nothing after it (they give null or the empty set), so that
// an entity never holds two objects with one identifier.
//
// The entity must be served by a subclass of QVKManagedFeedbackObject (a programming fault
// otherwise). A QVKConvenience only refers to its context: make one where it is needed, on the
// context's queue, and use it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/Predicate.h"

class QVKConvenience {
public:
    explicit QVKConvenience(orvo::store::ObjectContext& context) : context_(context) {}

    // The first object of the entity with the identifier; null when none or the fetch failed.
    std::shared_ptr<QVKManagedFeedbackObject> findFeedbackObjectWithEntityName(
        std::string_view entityName, std::int64_t remoteID);
    // A new object of the entity with only its identifier set; null when the context cannot
    // insert (no store).
    std::shared_ptr<QVKManagedFeedbackObject> createFeedbackObjectWithEntityName(
        std::string_view entityName, std::int64_t remoteID);
    // The found object, else (when asked and the fetch succeeded) a new one, else null.
    std::shared_ptr<QVKManagedFeedbackObject> feedbackObjectWithEntityName(
        std::string_view entityName, std::int64_t remoteID, bool creatingIfNeeded);

    // The entity's objects whose identifier is among the given ones; empty when the fetch failed.
    QVKObjectSet<QVKManagedFeedbackObject> findFeedbackObjectsWithEntityName(
        std::string_view entityName, const std::vector<std::int64_t>& remoteIDs);
    // The found objects plus, when asked and the fetch succeeded, a new object for every
    // identifier not found. The identifiers are expected to be distinct.
    QVKObjectSet<QVKManagedFeedbackObject> feedbackObjectsWithEntityName(
        std::string_view entityName, const std::vector<std::int64_t>& remoteIDs,
        bool creatingIfNeeded);
    // The objects findFeedbackObjectsWithEntityName() finds, as a list (each once), or nothing
    // (logged) when the fetch failed. With identifiersOnly, objects not loaded yet come with
    // their identifier and to-ones only (the other values load when first read): for callers
    // that write the objects' fields without reading them.
    using FeedbackObjects = std::vector<std::shared_ptr<QVKManagedFeedbackObject>>;
    std::optional<FeedbackObjects> findFeedbackObjectListWithEntityName(
        std::string_view entityName, const std::vector<std::int64_t>& remoteIDs,
        bool identifiersOnly = false);

private:
    // The matching objects, or nothing (logged) when the fetch failed.
    std::optional<orvo::store::ObjectList> fetchOne(std::string_view entityName,
                                                    std::int64_t remoteID);
    std::optional<orvo::store::ObjectList> fetch(std::string_view entityName,
                                                 orvo::store::Predicate predicate,
                                                 std::size_t limit, bool identifiersOnly = false);
    FeedbackObjects createMissing(std::string_view entityName,
                                  const std::vector<std::int64_t>& remoteIDs,
                                  FeedbackObjects found);

    orvo::store::ObjectContext& context_;
};
