// QVKFeedback: the portal's feedback record of a submitted response (entity "Feedback") with its
// follow-ups in order. Made by entity name, never through the class-level imports, so the class
// keeps the base's empty entityName. Used on its context's queue only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"

class QVKFeedbackFollowup;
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
};
