/*
 * Looks objects up by entity name and remoteID in the context it was given, and inserts the ones
 * not found when asked to. Single lookups and batches both end in fetch(), which logs a failure
 * and returns nothing, while an empty list means that the store was read and held no match. The
 * find-or-create methods depend on that difference: they insert only after a successful fetch.
 * Results pass through feedbackObject(), which checks that the entity's class is the expected one.
 */
#include "model/import/QVKConvenience.h"

#include <algorithm>
#include <string>
#include <utility>

#include "model/support/QVKLog.h"
#include "model/support/QVKProgrammingFault.h"
#include "platform/store/EntityDescription.h"

namespace {

// Narrows a stored object to the feedback base class. A null argument gives null without a fault,
// so a failed insertion passes through; only an existing object of another class is a programming
// fault.
std::shared_ptr<QVKManagedFeedbackObject> feedbackObject(
    const std::shared_ptr<orvo::store::ManagedObject>& object) {
    auto feedback = std::dynamic_pointer_cast<QVKManagedFeedbackObject>(object);
    if (object != nullptr && feedback == nullptr) {
        QVKProgrammingFault("entity " + object->entity().name() +
                            " is not served by a QVKManagedFeedbackObject class");
    }
    return feedback;
}

}  // namespace

std::shared_ptr<QVKManagedFeedbackObject> QVKConvenience::findFeedbackObjectWithEntityName(
    std::string_view entityName, std::int64_t remoteID) {
    // A failed fetch and an empty one both end as null here, so a caller that means to create on
    // null should use feedbackObjectWithEntityName() instead.
    auto found = fetchOne(entityName, remoteID);
    return found && !found->empty() ? feedbackObject(found->front()) : nullptr;
}

std::shared_ptr<QVKManagedFeedbackObject> QVKConvenience::createFeedbackObjectWithEntityName(
    std::string_view entityName, std::int64_t remoteID) {
    auto created = feedbackObject(context_.insertObject(entityName));
    if (created != nullptr) {
        // The identifier is set at once, because later lookups match on remoteID alone.
        created->setRemoteID(remoteID);
    }
    return created;
}

std::shared_ptr<QVKManagedFeedbackObject> QVKConvenience::feedbackObjectWithEntityName(
    std::string_view entityName, std::int64_t remoteID, bool creatingIfNeeded) {
    auto found = fetchOne(entityName, remoteID);
    // A failed fetch says nothing about whether the object exists. Inserting here could give the
    // entity a second object with the same identifier.
    if (!found) {
        return nullptr;
    }
    if (!found->empty()) {
        return feedbackObject(found->front());
    }
    return creatingIfNeeded ? createFeedbackObjectWithEntityName(entityName, remoteID) : nullptr;
}

QVKObjectSet<QVKManagedFeedbackObject> QVKConvenience::findFeedbackObjectsWithEntityName(
    std::string_view entityName, const std::vector<std::int64_t>& remoteIDs) {
    auto found = findFeedbackObjectListWithEntityName(entityName, remoteIDs);
    return found ? QVKObjectSet<QVKManagedFeedbackObject>(found->begin(), found->end())
                 : QVKObjectSet<QVKManagedFeedbackObject>();
}

QVKObjectSet<QVKManagedFeedbackObject> QVKConvenience::feedbackObjectsWithEntityName(
    std::string_view entityName, const std::vector<std::int64_t>& remoteIDs,
    bool creatingIfNeeded) {
    auto found = findFeedbackObjectListWithEntityName(entityName, remoteIDs);
    // As for a single object, nothing is created when it is unknown what the store already holds.
    if (!found) {
        return {};
    }
    // The identifiers found decide what is missing, not their count: the store may hold two
    // objects of one identifier and none of another.
    const FeedbackObjects all =
        creatingIfNeeded ? createMissing(entityName, remoteIDs, std::move(*found)) : *found;
    return QVKObjectSet<QVKManagedFeedbackObject>(all.begin(), all.end());
}

// The limit of 1 means that when several objects share the identifier, just one of them comes
// back; the request sets no sort order to decide which.
std::optional<orvo::store::ObjectList> QVKConvenience::fetchOne(std::string_view entityName,
                                                                std::int64_t remoteID) {
    return fetch(entityName, orvo::store::key("remoteID") == remoteID, 1);
}

std::optional<QVKConvenience::FeedbackObjects> QVKConvenience::findFeedbackObjectListWithEntityName(
    std::string_view entityName, const std::vector<std::int64_t>& remoteIDs, bool identifiersOnly) {
    auto objects =
        fetch(entityName,
              orvo::store::key("remoteID").in(orvo::Array(remoteIDs.begin(), remoteIDs.end())), 0,
              identifiersOnly);
    if (!objects) {
        return std::nullopt;
    }
    FeedbackObjects found;
    found.reserve(objects->size() + remoteIDs.size());  // room for the ones created after
    for (const auto& object : *objects) {
        found.push_back(feedbackObject(object));  // a fetch gives each object once
    }
    return found;
}

std::optional<orvo::store::ObjectList> QVKConvenience::fetch(std::string_view entityName,
                                                             orvo::store::Predicate predicate,
                                                             std::size_t limit,
                                                             bool identifiersOnly) {
    orvo::store::FetchRequest request{std::string(entityName), std::move(predicate)};
    request.fetchLimit = limit;
    if (identifiersOnly) {
        // Restricts the request to the one attribute that createMissing() and other matching by
        // identifier need.
        request.propertiesToFetch = {"remoteID"};
    }
    auto objects = context_.fetch(request);
    if (!objects.ok()) {
        QVK_LOG_ERROR("Fetch of %@ by remoteID failed: %@", request.entityName, objects.error());
        return std::nullopt;
    }
    return std::move(objects).value();
}

// Takes the found objects by value and returns them with the new ones added at the end, in the
// order of the identifiers.
QVKConvenience::FeedbackObjects QVKConvenience::createMissing(
    std::string_view entityName, const std::vector<std::int64_t>& remoteIDs,
    FeedbackObjects found) {
    std::vector<std::int64_t> known;
    known.reserve(found.size());
    for (const auto& object : found) {
        known.push_back(object->ID());
    }
    // binary_search needs sorted input. Only the identifiers are sorted; the order of the objects
    // stays as fetched.
    std::sort(known.begin(), known.end());
    for (const std::int64_t remoteID : remoteIDs) {
        // If 3 is stored twice and {3, 5} is asked for, known is {3, 3}: 3 is skipped and 5 is
        // created, although both lists have two entries. Objects created here are not added to
        // known, so the identifiers passed in must be distinct.
        if (std::binary_search(known.begin(), known.end(), remoteID)) {
            continue;
        }
        // An insertion that gives null is left out, so the result can be shorter than the
        // identifiers asked for.
        if (auto created = createFeedbackObjectWithEntityName(entityName, remoteID)) {
            found.push_back(std::move(created));
        }
    }
    return found;
}
