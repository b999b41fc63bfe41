// QVKFeedbackFollowupResponse: one response within a follow-up (entity
// "FeedbackFollowupResponse"): its type (unsigned; an unknown type is the largest value), text,
// date and role tag. Made by entity name, so the class keeps the base's empty entityName. Used on
// its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"

class QVKFeedbackFollowup;

class QVKFeedbackFollowupResponse : public QVKManagedFeedbackObject {
public:
    std::uint64_t type();
    void setType(std::uint64_t type);
    std::optional<std::string> text();
    void setText(std::optional<std::string> text);
    std::optional<orvo::Date> createdAt();
    void setCreatedAt(std::optional<orvo::Date> createdAt);
    std::optional<std::string> role();
    void setRole(std::optional<std::string> role);
    std::shared_ptr<QVKFeedbackFollowup> followup();
    void setFollowup(const std::shared_ptr<QVKFeedbackFollowup>& followup);
};
