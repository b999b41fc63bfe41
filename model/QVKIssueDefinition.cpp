/*
 * Ties a pair of issue type and issue area numbers to the files they call for. The two IDs are
 * plain optional numbers, not relations, so finding the matching type or area object is up to the
 * caller.
 */
#include "model/QVKIssueDefinition.h"

#include "model/QVKFileRequirement.h"

// Empty when no number is stored, which keeps "no type" apart from an ID of 0.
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
