/*
 * Exposes a follow-up's stored values and its two collections. Responses use the ordered calls and
 * file matchers the set calls, so only the responses have a sequence callers may rely on.
 */
#include "model/QVKFeedbackFollowup.h"

#include <utility>

#include "model/QVKFeedbackFollowupResponse.h"
#include "model/QVKFileRequirement.h"

// The store holds signed numbers, so the cast undoes the one in setType. A missing number reads as
// 0.
std::uint64_t QVKFeedbackFollowup::type() {
    return static_cast<std::uint64_t>(integerValue("type").value_or(0));
}

// Values above the signed range wrap to negative and come back intact: the largest unsigned value
// is stored as -1, and type() turns -1 into that same largest value.
void QVKFeedbackFollowup::setType(std::uint64_t type) {
    setIntegerValue("type", static_cast<std::int64_t>(type));
}

// The stored key is "complete", not the getter's name.
bool QVKFeedbackFollowup::isComplete() {
    return boolValue("complete");
}

void QVKFeedbackFollowup::setComplete(bool complete) {
    setBoolValue("complete", complete);
}

std::optional<std::string> QVKFeedbackFollowup::displayText() {
    return textValue("displayText");
}

void QVKFeedbackFollowup::setDisplayText(std::optional<std::string> displayText) {
    setTextValue("displayText", std::move(displayText));
}

std::optional<orvo::Date> QVKFeedbackFollowup::createdAt() {
    return dateValue("createdAt");
}

void QVKFeedbackFollowup::setCreatedAt(std::optional<orvo::Date> createdAt) {
    setDateValue("createdAt", createdAt);
}

std::vector<std::shared_ptr<QVKFeedbackFollowupResponse>>
QVKFeedbackFollowup::feedbackFollowupResponses() {
    return typedOrderedObjects<QVKFeedbackFollowupResponse>("feedbackFollowupResponses");
}

void QVKFeedbackFollowup::setFeedbackFollowupResponses(
    const std::vector<std::shared_ptr<QVKFeedbackFollowupResponse>>& feedbackFollowupResponses) {
    setTypedOrderedObjects("feedbackFollowupResponses", feedbackFollowupResponses);
}

QVKObjectSet<QVKFileRequirement> QVKFeedbackFollowup::fileMatchers() {
    return typedObjects<QVKFileRequirement>("fileMatchers");
}

void QVKFeedbackFollowup::setFileMatchers(const QVKObjectSet<QVKFileRequirement>& fileMatchers) {
    setTypedObjects("fileMatchers", fileMatchers);
}
