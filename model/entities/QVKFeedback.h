// QVKFeedback: the portal's feedback record of a submitted response (entity "Feedback") with its
// follow-ups in order. Made by entity name, never through the class-level imports, so the class
// keeps the base's empty entityName.
//
// feedbackWithJSONObject() builds one from the "feedback" member of a form response's JSON:
// "id" (read as an integer; the object is found by it or made), "created_at" and
// "feedback_followups", whose elements are built as follow-ups in order and replace the previous
// list (an absent key leaves it empty). Used on its context's queue only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "model/entities/QVKFeedbackFollowup.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "platform/store/ObjectContext.h"

class QVKFormResponse;

class QVKFeedback : public QVKManagedFeedbackObject {
public:
    std::optional<orvo::Date> createdAt();
    void setCreatedAt(std::optional<orvo::Date> createdAt);
    std::shared_ptr<QVKFormResponse> formResponse();
    void setFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse);
    std::vector<std::shared_ptr<QVKFeedbackFollowup>> feedbackFollowups();
    void setFeedbackFollowups(
        const std::vector<std::shared_ptr<QVKFeedbackFollowup>>& feedbackFollowups);

    // The feedback of `formResponse`, with its follow-ups; null when its fetch failed. The
    // follow-ups' file matchers are made by `fileRequirement`.
    static std::shared_ptr<QVKFeedback> feedbackWithJSONObject(
        const orvo::Value& object, const std::shared_ptr<QVKFormResponse>& formResponse,
        orvo::store::ObjectContext& context, const QVKFileRequirementBuilder& fileRequirement);

protected:
    // A change of the follow-ups is a change of the response's follow-up count.
    void valueDidChange(const std::string& key) override;
};
