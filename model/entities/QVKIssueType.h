// QVKIssueType: one issue type of a project's catalogue (entity "IssueType").
// setPropertiesFromJSONObject() reads "display_name" (absent or null: the empty text). Used on its
// context's queue only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Value.h"

class QVKIssueType : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "IssueType"; }

    std::optional<std::string> displayName();
    void setDisplayName(std::optional<std::string> displayName);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;
};
