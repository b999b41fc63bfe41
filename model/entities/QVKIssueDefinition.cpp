/*
 * Stores the type and area identifiers of a definition as optional integers and its file
 * requirements as a set of related objects. An import rewrites all three, making or updating the
 * requirement objects on the way.
 */
#include "model/entities/QVKIssueDefinition.h"

#include "model/entities/QVKFileRequirement.h"
#include "model/import/QVKJSONReading.h"

std::optional<std::int64_t> QVKIssueDefinition::issueTypeID() {
    return integerValue("issueTypeID");
}

void QVKIssueDefinition::setIssueTypeID(std::optional<std::int64_t> issueTypeID) {
    setIntegerValue("issueTypeID", issueTypeID);
}

std::optional<std::int64_t> QVKIssueDefinition::issueAreaID() {
    return integerValue("issueAreaID");
}

void QVKIssueDefinition::setIssueAreaID(std::optional<std::int64_t> issueAreaID) {
    setIntegerValue("issueAreaID", issueAreaID);
}

QVKObjectSet<QVKFileRequirement> QVKIssueDefinition::fileRequirements() {
    return typedObjects<QVKFileRequirement>("fileRequirements");
}

void QVKIssueDefinition::setFileRequirements(
    const QVKObjectSet<QVKFileRequirement>& fileRequirements) {
    setTypedObjects("fileRequirements", fileRequirements);
}

void QVKIssueDefinition::setPropertiesFromJSONObject(const orvo::Value& object) {
    setIssueTypeID(QVKJSONIntegerOrNil(object.find("issue_type_id")));
    setIssueAreaID(QVKJSONIntegerOrNil(object.find("vantry_keyword_id")));
    const orvo::Value* matchers = object.find("issue_file_matchers");
    // Stays null both when the key is absent and when its value is not an array, so either case
    // imports an empty list below.
    const orvo::Array* list = matchers != nullptr ? matchers->array() : nullptr;
    // The requirements are imported into this object's own context, so the definition must already
    // belong to one.
    setFileRequirements(QVKManagedFeedbackObject::importFromJSONArray<QVKFileRequirement>(
        list != nullptr ? *list : orvo::Array(), *context()));
}
