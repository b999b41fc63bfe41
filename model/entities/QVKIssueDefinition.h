// QVKIssueDefinition: ties an issue type or area of a project to required files (entity
// "IssueDefinition").
//
// setPropertiesFromJSONObject() reads "issue_type_id" and "vantry_keyword_id" (the area's id; null:
// nothing) and imports "issue_file_matchers" as the file requirements on every import, so a
// missing list leaves none. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Value.h"

class QVKFileRequirement;

class QVKIssueDefinition : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "IssueDefinition"; }

    std::optional<std::int64_t> issueTypeID();
    void setIssueTypeID(std::optional<std::int64_t> issueTypeID);
    std::optional<std::int64_t> issueAreaID();
    void setIssueAreaID(std::optional<std::int64_t> issueAreaID);
    QVKObjectSet<QVKFileRequirement> fileRequirements();
    void setFileRequirements(const QVKObjectSet<QVKFileRequirement>& fileRequirements);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;
};
