/*
 * Connects a feedback record to its form response and its follow-ups, all held in the base class's
 * keyed storage. The response is a single object, while the follow-ups go through the ordered-list
 * calls, so their sequence is part of the data.
 */
#include "model/QVKFeedback.h"

#include "model/QVKFeedbackFollowup.h"
#include "model/QVKFormResponse.h"

std::optional<orvo::Date> QVKFeedback::createdAt() {
    return dateValue("createdAt");
}

void QVKFeedback::setCreatedAt(std::optional<orvo::Date> createdAt) {
    setDateValue("createdAt", createdAt);
}

std::shared_ptr<QVKFormResponse> QVKFeedback::formResponse() {
    return typedObject<QVKFormResponse>("formResponse");
}

void QVKFeedback::setFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse) {
    setObject("formResponse", formResponse);
}

std::vector<std::shared_ptr<QVKFeedbackFollowup>> QVKFeedback::feedbackFollowups() {
    return typedOrderedObjects<QVKFeedbackFollowup>("feedbackFollowups");
}

// Pass the follow-ups in the order they should be read back.
void QVKFeedback::setFeedbackFollowups(
    const std::vector<std::shared_ptr<QVKFeedbackFollowup>>& feedbackFollowups) {
    setTypedOrderedObjects("feedbackFollowups", feedbackFollowups);
}
