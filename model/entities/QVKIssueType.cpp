/*
 * Keeps an issue type's label as one text attribute, rewritten by each import.
 */
#include "model/entities/QVKIssueType.h"

#include <utility>

#include "model/import/QVKJSONReading.h"

std::optional<std::string> QVKIssueType::displayName() {
    return textValue("displayName");
}

void QVKIssueType::setDisplayName(std::optional<std::string> displayName) {
    setTextValue("displayName", std::move(displayName));
}

void QVKIssueType::setPropertiesFromJSONObject(const orvo::Value& object) {
    // Unlike an area's label, a missing name is stored as empty text.
    setDisplayName(QVKJSONText(object.find("display_name")).value_or(""));
}
