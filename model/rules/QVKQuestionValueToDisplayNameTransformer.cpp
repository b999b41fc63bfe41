/*
 * Looks up each answer value in a list of value and title pairs and joins the results when the
 * answer is an array.
 */
#include "model/rules/QVKQuestionValueToDisplayNameTransformer.h"

#include <cstddef>
#include <utility>

#include "model/import/QVKJSONReading.h"

QVKQuestionValueToDisplayNameTransformer::QVKQuestionValueToDisplayNameTransformer(
    Dictionary dictionary)
    : dictionary_(std::move(dictionary)) {}

void QVKQuestionValueToDisplayNameTransformer::setDictionary(Dictionary dictionary) {
    dictionary_ = std::move(dictionary);
}

orvo::Value QVKQuestionValueToDisplayNameTransformer::transformedValue(
    const orvo::Value& value) const {
    const orvo::Array* elements = value.array();
    if (elements == nullptr) {
        return displayName(value);
    }
    // With titles "Low" for 1 and "High" for 2, the array [2, 1] gives "High, Low"; an empty array
    // gives the empty text.
    std::string joined;
    for (std::size_t index = 0; index < elements->size(); ++index) {
        joined += (index == 0 ? "" : ", ") + displayName((*elements)[index]).description();
    }
    return joined;
}

orvo::Value QVKQuestionValueToDisplayNameTransformer::displayName(const orvo::Value& value) const {
    for (const Entry& entry : dictionary_) {
        if (QVKJSONValuesEqual(entry.value, value)) {
            return entry.title;
        }
    }
    // An entry for the JSON null would have matched above, so the empty text stands only for a
    // null without a title.
    return value.isNull() ? orvo::Value("") : value;
}
