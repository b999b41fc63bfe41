// QVKFeedbackFollowupResponse: one response within a follow-up (entity
// "FeedbackFollowupResponse"): its type (unsigned; an unknown type is the largest value), text,
// date and role tag. Made by entity name, so the class keeps the base's empty entityName.
//
// responseWithJSONObject() builds one from a response object of the portal: "id" (an integer;
// found or made by it), "created_at", "ffr_type", "tat" (the role) and "text". Used on its
// context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "platform/store/ObjectContext.h"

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

    // The type of a portal "ffr_type" text: "file_name" 0, "text" 1 (exact); the largest value
    // for anything else or nothing.
    static std::uint64_t followupResponseTypeFromString(const orvo::Value* text);

    // True when the role is ":is_validated".
    bool isValidationResponse();
    // True when it is a validation response whose text is exactly "true".
    bool isValidated();

    // Null when the response's fetch failed.
    static std::shared_ptr<QVKFeedbackFollowupResponse> responseWithJSONObject(
        const orvo::Value& object, orvo::store::ObjectContext& context);
};
