/*
 * Gives typed access to a question's wording, widget, flags and condition data, all kept by the
 * base class under key texts. Condition data is only carried, never evaluated: the parsed
 * expression and the simple pair of question ID and expected value are separate properties, and
 * setting one leaves the others alone. Flags are plain booleans, while most texts and numbers stay
 * optional.
 */
#include "model/QVKQuestion.h"

#include <utility>

#include "model/QVKQuestionGroup.h"

std::optional<std::string> QVKQuestion::text() {
    return textValue("text");
}

void QVKQuestion::setText(std::optional<std::string> text) {
    setTextValue("text", std::move(text));
}

std::optional<std::string> QVKQuestion::role() {
    return textValue("role");
}

void QVKQuestion::setRole(std::optional<std::string> role) {
    setTextValue("role", std::move(role));
}

std::optional<std::string> QVKQuestion::placeholder() {
    return textValue("placeholder");
}

void QVKQuestion::setPlaceholder(std::optional<std::string> placeholder) {
    setTextValue("placeholder", std::move(placeholder));
}

// Empty when no position is stored, so code that sorts questions has to decide where those go.
std::optional<std::int64_t> QVKQuestion::sortOrder() {
    return integerValue("sortOrder");
}

void QVKQuestion::setSortOrder(std::optional<std::int64_t> sortOrder) {
    setIntegerValue("sortOrder", sortOrder);
}

std::optional<std::string> QVKQuestion::resolver() {
    return textValue("resolver");
}

void QVKQuestion::setResolver(std::optional<std::string> resolver) {
    setTextValue("resolver", std::move(resolver));
}

// A missing widget number reads as 0, while a stored -1 reads as 18446744073709551615, so "not
// stored" and "unknown" remain different results.
std::uint64_t QVKQuestion::answerType() {
    return static_cast<std::uint64_t>(integerValue("answerType").value_or(0));
}

// The cast back to signed undoes the one in the getter: 18446744073709551615 is stored as -1
// again, so an unknown widget survives being read and written.
void QVKQuestion::setAnswerType(std::uint64_t answerType) {
    setIntegerValue("answerType", static_cast<std::int64_t>(answerType));
}

// The keys of this flag and of isConditional lack the "is" prefix of their getters.
bool QVKQuestion::isRequired() {
    return boolValue("required");
}

void QVKQuestion::setRequired(bool required) {
    setBoolValue("required", required);
}

// Gives the stored flag only. It does not take the condition into account, so a conditional
// question needs its condition checked as well.
bool QVKQuestion::visible() {
    return boolValue("visible");
}

void QVKQuestion::setVisible(bool visible) {
    setBoolValue("visible", visible);
}

bool QVKQuestion::isConditional() {
    return boolValue("conditional");
}

void QVKQuestion::setConditional(bool conditional) {
    setBoolValue("conditional", conditional);
}

// Returned as a generic value, since the expression has no fixed type; test it for null before
// looking inside.
orvo::Value QVKQuestion::conditions() {
    return value("conditions");
}

void QVKQuestion::setConditions(orvo::Value conditions) {
    setValue("conditions", std::move(conditions));
}

// Names the other question by number, not by relation, so the caller has to look that question up.
// An empty result differs from an ID of 0.
std::optional<std::int64_t> QVKQuestion::conditionQuestionID() {
    return integerValue("conditionQuestionID");
}

void QVKQuestion::setConditionQuestionID(std::optional<std::int64_t> conditionQuestionID) {
    setIntegerValue("conditionQuestionID", conditionQuestionID);
}

// Generic like the expression above, because the expected answer need not be a text.
orvo::Value QVKQuestion::conditionValue() {
    return value("conditionValue");
}

void QVKQuestion::setConditionValue(orvo::Value conditionValue) {
    setValue("conditionValue", std::move(conditionValue));
}

// An empty optional means no choices are stored, which is not the same as a stored array without
// elements; callers should handle both.
std::optional<orvo::Array> QVKQuestion::choices() {
    return arrayValue("choices");
}

void QVKQuestion::setChoices(std::optional<orvo::Array> choices) {
    setArrayValue("choices", std::move(choices));
}

std::optional<std::string> QVKQuestion::targetUserAgent() {
    return textValue("targetUserAgent");
}

void QVKQuestion::setTargetUserAgent(std::optional<std::string> targetUserAgent) {
    setTextValue("targetUserAgent", std::move(targetUserAgent));
}

std::optional<std::string> QVKQuestion::userAgentPopulate() {
    return textValue("userAgentPopulate");
}

void QVKQuestion::setUserAgentPopulate(std::optional<std::string> userAgentPopulate) {
    setTextValue("userAgentPopulate", std::move(userAgentPopulate));
}

// Leads from the question back to its group as a single object, so a question is in at most one
// group at a time.
std::shared_ptr<QVKQuestionGroup> QVKQuestion::questionGroup() {
    return typedObject<QVKQuestionGroup>("questionGroup");
}

void QVKQuestion::setQuestionGroup(const std::shared_ptr<QVKQuestionGroup>& questionGroup) {
    setObject("questionGroup", questionGroup);
}
