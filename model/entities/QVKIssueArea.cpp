/*
 * Keeps an area's keyword and label as optional text in the store object's attributes, which an
 * import overwrites together.
 */
#include "model/entities/QVKIssueArea.h"

#include <utility>

#include "model/import/QVKJSONReading.h"

std::optional<std::string> QVKIssueArea::keywordString() {
    return textValue("keywordString");
}

void QVKIssueArea::setKeywordString(std::optional<std::string> keywordString) {
    setTextValue("keywordString", std::move(keywordString));
}

std::optional<std::string> QVKIssueArea::displayName() {
    return textValue("displayName");
}

void QVKIssueArea::setDisplayName(std::optional<std::string> displayName) {
    setTextValue("displayName", std::move(displayName));
}

// Neither old value survives an import: an object without "display_name" clears the label saved
// before.
void QVKIssueArea::setPropertiesFromJSONObject(const orvo::Value& object) {
    setKeywordString(QVKJSONText(object.find("keyword")));
    setDisplayName(QVKJSONText(object.find("display_name")));
}
