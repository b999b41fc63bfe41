/*
 * Converts a choice to and from its archived dictionary, where an absent key is the only sign of a
 * missing title or value, and tells whether the choice is a prompt row.
 */
#include "model/entities/QVKQuestionChoice.h"

#include <utility>

#include "model/import/QVKJSONReading.h"

namespace {

constexpr const char* kTitleKey = "title";
constexpr const char* kValueKey = "value";

}  // namespace

QVKQuestionChoice::QVKQuestionChoice(std::optional<std::string> title, orvo::Value value)
    : title_(std::move(title)), value_(std::move(value)) {}

bool QVKQuestionChoice::isPrompt() const {
    // A text is judged by its exact spelling, so "-1" is a prompt but "-1.0" is not.
    if (const std::string* text = value_.text()) {
        return *text == "-1";
    }
    return value_.isNumber() && QVKJSONValuesEqual(value_, orvo::Value(-1));
}

orvo::Value QVKQuestionChoice::encodeWithCoder() const {
    orvo::Dictionary archived;
    if (title_) {
        archived.emplace(kTitleKey, *title_);
    }
    // A null value is left out, and initWithCoder() turns the absent key back into null, so both
    // directions agree.
    if (!value_.isNull()) {
        archived.emplace(kValueKey, value_);
    }
    return archived;
}

std::optional<QVKQuestionChoice> QVKQuestionChoice::initWithCoder(const orvo::Value& archived) {
    if (!archived.isDictionary()) {
        return std::nullopt;
    }
    const orvo::Value* title = archived.find(kTitleKey);
    const orvo::Value* value = archived.find(kValueKey);
    return QVKQuestionChoice(
        title != nullptr && title->text() != nullptr ? std::optional(*title->text()) : std::nullopt,
        value != nullptr ? *value : orvo::Value());
}
