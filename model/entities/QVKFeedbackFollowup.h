// QVKFeedbackFollowup: one follow-up the portal attached to a feedback (entity
// "FeedbackFollowup"): its type (unsigned; an unknown type is the largest value), whether it is
// complete, its text, its responses in order and the files it asks for. Made by entity name, so
// the class keeps the base's empty entityName.
//
// followupWithJSONObject() builds one from a follow-up object of the portal: first its
// responses ("feedback_followup_responses", in order) and file matchers ("file_matchers", each
// element a file requirement object made by the given builder), then the follow-up itself,
// found or made by "id" read as an integer like every other identifier, with "ff_type",
// "is_complete" (absent or null: false), "display_text" and "created_at". Absent lists leave
// the relationships empty. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "platform/store/ObjectContext.h"

class QVKFeedbackFollowupResponse;
class QVKFileRequirement;

// Makes (finds or creates and fills) the file requirement of one JSON object; null for none.
using QVKFileRequirementBuilder =
    std::function<std::shared_ptr<QVKFileRequirement>(const orvo::Value& object)>;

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

    // The type of a portal "ff_type" text: "unsolicited" 0, "ping" 1, "required_files" 2,
    // "info" 3, "validate" 4, "FYI" 5 (exact); the largest value for anything else or nothing.
    static std::uint64_t followupTypeFromString(const orvo::Value* text);

    // The createdAt of the first response, in order, that has one; nothing when none has.
    std::optional<orvo::Date> respondedToAt();

    // "<QVKFeedbackFollowup:0x...> ID:<ID>>".
    std::string description();

    // Null when the follow-up's fetch failed.
    static std::shared_ptr<QVKFeedbackFollowup> followupWithJSONObject(
        const orvo::Value& object, orvo::store::ObjectContext& context,
        const QVKFileRequirementBuilder& fileRequirement);
};
