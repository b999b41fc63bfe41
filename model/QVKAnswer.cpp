/*
 * Reads and writes an answer's values and links through the base class's keyed storage. The
 * question is recorded twice, as a number under one key and as a relationship under another.
 * Neither setter updates the other, so a caller that needs both must set both.
 */
#include "model/QVKAnswer.h"

#include <utility>

#include "model/QVKFormResponse.h"
#include "model/QVKQuestion.h"

std::optional<std::int64_t> QVKAnswer::questionID() {
    return integerValue("questionID");
}

void QVKAnswer::setQuestionID(std::optional<std::int64_t> questionID) {
    setIntegerValue("questionID", questionID);
}

std::optional<orvo::Array> QVKAnswer::values() {
    return arrayValue("values");
}

void QVKAnswer::setValues(std::optional<orvo::Array> values) {
    setArrayValue("values", std::move(values));
}

// The stored key is "optedOut", without the "is" of the getter's name.
bool QVKAnswer::isOptedOut() {
    return boolValue("optedOut");
}

void QVKAnswer::setOptedOut(bool optedOut) {
    setBoolValue("optedOut", optedOut);
}

bool QVKAnswer::resolved() {
    return boolValue("resolved");
}

void QVKAnswer::setResolved(bool resolved) {
    setBoolValue("resolved", resolved);
}

std::shared_ptr<QVKFormResponse> QVKAnswer::formResponse() {
    return typedObject<QVKFormResponse>("formResponse");
}

void QVKAnswer::setFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse) {
    setObject("formResponse", formResponse);
}

// Leaves questionID as it was.
void QVKAnswer::setQuestion(const std::shared_ptr<QVKQuestion>& question) {
    setObject("question", question);
}
