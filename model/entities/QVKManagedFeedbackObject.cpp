#include "model/entities/QVKManagedFeedbackObject.h"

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
    if (remoteIDAttribute_ == nullptr) {
        remoteIDAttribute_ = entity().attribute("remoteID");
        if (remoteIDAttribute_ == nullptr) {
            return integerValue("remoteID").value_or(0);  // an entity without one: a fault
        }
    }
    return valueOf(*remoteIDAttribute_).asInteger().value_or(0);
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

QVKObjectSet<QVKManagedFeedbackObject> QVKManagedFeedbackObject::importObjects(
    std::string_view entityName, const orvo::Array& array, orvo::store::ObjectContext& context) {
    const QVKJSONObjectsByID byID = QVKJSONDictionaryByID(array);
    std::vector<std::int64_t> remoteIDs;
    remoteIDs.reserve(byID.size());
    for (const auto& entry : byID) {
        remoteIDs.push_back(entry.first);
    }
    auto objects =
        QVKConvenience(context).feedbackObjectsWithEntityName(entityName, remoteIDs, true);
    for (const auto& object : objects) {
        object->setPropertiesFromJSONObject(*byID.at(object->ID()));
    }
    return objects;
}
