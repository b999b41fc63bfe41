/*
 * Passes an issue type's optional display name to and from the inherited text storage.
 */
#include "model/QVKIssueType.h"

#include <utility>

std::optional<std::string> QVKIssueType::displayName() {
    return textValue("displayName");
}

void QVKIssueType::setDisplayName(std::optional<std::string> displayName) {
    setTextValue("displayName", std::move(displayName));
}
