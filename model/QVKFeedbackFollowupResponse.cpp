/*
 * Exposes one response to a follow-up: its type, text, date and role, plus a link back to the
 * follow-up it belongs to. All of it sits in the base class's keyed storage, so a getter and
 * setter must share a key.
 */
#include "model/QVKFeedbackFollowupResponse.h"

#include <utility>

#include "model/QVKFeedbackFollowup.h"

// Reverses the signed cast of setType, so a stored -1 reads as the largest unsigned value; a
// missing number reads as 0.
std::uint64_t QVKFeedbackFollowupResponse::type() {
    return static_cast<std::uint64_t>(integerValue("type").value_or(0));
}

void QVKFeedbackFollowupResponse::setType(std::uint64_t type) {
    setIntegerValue("type", static_cast<std::int64_t>(type));
}

std::optional<std::string> QVKFeedbackFollowupResponse::text() {
    return textValue("text");
}

void QVKFeedbackFollowupResponse::setText(std::optional<std::string> text) {
    setTextValue("text", std::move(text));
}

std::optional<orvo::Date> QVKFeedbackFollowupResponse::createdAt() {
    return dateValue("createdAt");
}

void QVKFeedbackFollowupResponse::setCreatedAt(std::optional<orvo::Date> createdAt) {
    setDateValue("createdAt", createdAt);
}

std::optional<std::string> QVKFeedbackFollowupResponse::role() {
    return textValue("role");
}

void QVKFeedbackFollowupResponse::setRole(std::optional<std::string> role) {
    setTextValue("role", std::move(role));
}

std::shared_ptr<QVKFeedbackFollowup> QVKFeedbackFollowupResponse::followup() {
    return typedObject<QVKFeedbackFollowup>("followup");
}

// Sets the link from this side only; the follow-up's own response list is not touched by this
// method.
void QVKFeedbackFollowupResponse::setFollowup(
    const std::shared_ptr<QVKFeedbackFollowup>& followup) {
    setObject("followup", followup);
}
