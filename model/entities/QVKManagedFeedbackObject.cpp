#include "model/entities/QVKManagedFeedbackObject.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "model/entities/QVKObjectDescription.h"
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/support/QVKLog.h"
#include "model/support/QVKProgrammingFault.h"
#include "platform/core/StringFormat.h"
#include "platform/store/EntityDescription.h"

void QVKManagedFeedbackObject::setPropertiesFromJSONObject(const orvo::Value&) {
    QVKProgrammingFault(orvo::formatString("setPropertiesFromJSONObject not implemented in %@",
                                           QVKClassName(typeid(*this))));
}

std::int64_t QVKManagedFeedbackObject::remoteID() {
    // Where the entity read last on this thread keeps the attribute (imports read many objects
    // of one entity); checked by name, since another model's entity may take the same address.
    constexpr std::string_view kName = "remoteID";
    thread_local std::size_t lastIndex = 0;
    const auto& attributes = entity().attributes();
    if (lastIndex >= attributes.size() || attributes[lastIndex].name != kName) {
        const orvo::store::AttributeDescription* attribute = entity().attribute(kName);
        if (attribute == nullptr) {
            return integerValue(kName).value_or(0);  // an entity without one: a fault
        }
        lastIndex = attribute->index;
    }
    return valueOf(attributes[lastIndex]).asInteger().value_or(0);
}

void QVKManagedFeedbackObject::setRemoteID(std::int64_t remoteID) {
    setIntegerValue("remoteID", remoteID);
}

bool QVKManagedFeedbackObject::isEqualToQVKObject(
    const std::shared_ptr<QVKManagedFeedbackObject>& other) {
    // The entity classes are leaves of one base, so being of the other's class (or a subclass of
    // it) is having the same dynamic class.
    if (other == nullptr) {
        return false;
    }
    QVKManagedFeedbackObject& that = *other;
    return typeid(*this) == typeid(that) && ID() == that.ID();
}

std::shared_ptr<QVKManagedFeedbackObject> QVKManagedFeedbackObject::importObject(
    std::string_view entityName, const orvo::Value& object, orvo::store::ObjectContext& context) {
    const std::optional<std::int64_t> remoteID = QVKJSONIdentifierValue(object.find("id"));
    if (!remoteID) {
        QVK_LOG_ERROR("Refused a %@ whose identifier is out of range", std::string(entityName));
        return nullptr;
    }
    auto found = QVKConvenience(context).feedbackObjectWithEntityName(entityName, *remoteID, true);
    if (found != nullptr) {
        found->setPropertiesFromJSONObject(object);
    }
    return found;
}

std::vector<std::shared_ptr<QVKManagedFeedbackObject>> QVKManagedFeedbackObject::importObjects(
    std::string_view entityName, const orvo::Array& array, orvo::store::ObjectContext& context,
    bool onlyWrites) {
    const QVKJSONObjectsByID byID = QVKJSONDictionaryByID(array);
    std::vector<std::int64_t> remoteIDs;
    remoteIDs.reserve(byID.size());
    for (const auto& entry : byID) {
        remoteIDs.push_back(entry.first);
    }
    QVKConvenience convenience(context);
    auto found =
        convenience.findFeedbackObjectListWithEntityName(entityName, remoteIDs, onlyWrites);
    if (!found) {
        return {};
    }
    std::vector<std::shared_ptr<QVKManagedFeedbackObject>> objects = std::move(*found);
    // Every identifier that no found object has gets a new object first (the store may hold two
    // objects of one identifier); then each object takes its JSON, so that an import which
    // reaches for others of the entity finds them all made.
    std::vector<std::int64_t> ids;  // of objects, in step
    ids.reserve(byID.size());
    for (const auto& object : objects) {
        ids.push_back(object->ID());
    }
    std::vector<std::int64_t> foundIDs = ids;
    std::sort(foundIDs.begin(), foundIDs.end());
    for (const std::int64_t remoteID : remoteIDs) {
        if (std::binary_search(foundIDs.begin(), foundIDs.end(), remoteID)) {
            continue;
        }
        if (auto created = convenience.createFeedbackObjectWithEntityName(entityName, remoteID)) {
            objects.push_back(std::move(created));
            ids.push_back(remoteID);
        }
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        objects[i]->setPropertiesFromJSONObject(*byID.at(ids[i]));
    }
    return objects;
}
