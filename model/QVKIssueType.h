// QVKIssueType: one issue type of a project's catalogue (entity "IssueType"). Used on its
// context's queue only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/QVKManagedFeedbackObject.h"

class QVKIssueType : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "IssueType"; }

    std::optional<std::string> displayName();
    void setDisplayName(std::optional<std::string> displayName);
};
