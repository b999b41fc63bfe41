// QVKFeedbackFollowup: one follow-up the portal attached to a feedback (entity
// "FeedbackFollowup"): its type (unsigned; an unknown type is the largest value), whether it is
// complete, its text, its responses in order and the files it asks for. Made by entity name, so
// the class keeps the base's empty entityName. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"

class QVKFeedbackFollowupResponse;
class QVKFileRequirement;

class QVKFeedbackFollowup : public QVKManagedFeedbackObject {
public:
    std::uint64_t type();
    void setType(std::uint64_t type);
    bool isComplete();
    void setComplete(bool complete);
    std::optional<std::string> displayText();
    void setDisplayText(std::optional<std::string> displayText);
    std::optional<orvo::Date> createdAt();
    void setCreatedAt(std::optional<orvo::Date> createdAt);
    std::vector<std::shared_ptr<QVKFeedbackFollowupResponse>> feedbackFollowupResponses();
    void setFeedbackFollowupResponses(
        const std::vector<std::shared_ptr<QVKFeedbackFollowupResponse>>& feedbackFollowupResponses);
    QVKObjectSet<QVKFileRequirement> fileMatchers();
    void setFileMatchers(const QVKObjectSet<QVKFileRequirement>& fileMatchers);
};
