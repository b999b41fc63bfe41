// QVKIssueArea: one issue area of a project's catalogue (entity "IssueArea"), found by its
// keyword. setPropertiesFromJSONObject() reads "keyword" and "display_name" (null: nothing). Used
// on its context's queue only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Value.h"

class QVKIssueArea : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "IssueArea"; }

    std::optional<std::string> keywordString();
    void setKeywordString(std::optional<std::string> keywordString);
    std::optional<std::string> displayName();
    void setDisplayName(std::optional<std::string> displayName);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;
};
