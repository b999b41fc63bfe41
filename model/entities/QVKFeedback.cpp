/*
 * Builds a feedback and its follow-ups from portal JSON and keeps the owning response informed
 * when the list of follow-ups changes. The import checks the identifier, finds or makes the
 * object, then writes the date, the list and the link to the response, in that order. A change
 * reported under the list's key goes through valueDidChange() to the linked response.
 */
#include "model/entities/QVKFeedback.h"

#include "model/entities/QVKFeedbackFollowup.h"
#include "model/entities/QVKFormResponse.h"
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"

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

void QVKFeedback::setFeedbackFollowups(
    const std::vector<std::shared_ptr<QVKFeedbackFollowup>>& feedbackFollowups) {
    setTypedOrderedObjects("feedbackFollowups", feedbackFollowups);
}

std::shared_ptr<QVKFeedback> QVKFeedback::feedbackWithJSONObject(
    const orvo::Value& object, const std::shared_ptr<QVKFormResponse>& formResponse,
    orvo::store::ObjectContext& context, const QVKFileRequirementBuilder& fileRequirement) {
    const std::optional<std::int64_t> remoteID = QVKJSONIdentifierValue(object.find("id"));
    if (!remoteID) {
        return nullptr;  // refused: no two objects may share a clipped identifier
    }
    // Null covers both a lookup that gave nothing and an object of another class, so the check
    // below handles the two alike.
    auto feedback = std::dynamic_pointer_cast<QVKFeedback>(
        QVKConvenience(context).feedbackObjectWithEntityName("Feedback", *remoteID, true));
    if (feedback == nullptr) {
        return nullptr;
    }
    feedback->setCreatedAt(QVKJSONDateFromString(object.find("created_at")));
    std::vector<std::shared_ptr<QVKFeedbackFollowup>> followups;
    for (const orvo::Value* element : QVKJSONObjectsOf(object.find("feedback_followups"))) {
        if (auto followup =
                QVKFeedbackFollowup::followupWithJSONObject(*element, context, fileRequirement)) {
            // Refused elements are skipped: of three with the middle one refused, the list holds
            // the first and third, in that order.
            followups.push_back(std::move(followup));
        }
    }
    feedback->setFeedbackFollowups(followups);
    feedback->setFormResponse(formResponse);
    return feedback;
}

void QVKFeedback::valueDidChange(const std::string& key) {
    // In the model the response's "followupCount" depends on keys of the response itself, which a
    // new list here does not write, so this hook has to forward it.
    if (key != "feedbackFollowups") {
        return;
    }
    if (const auto response = formResponse()) {
        response->followupsDidChange();
    }
}
