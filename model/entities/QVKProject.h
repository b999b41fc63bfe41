// QVKProject: one beta programme track of the participant (entity "Project"): its bug forms,
// seeded builds, announcements, issue catalogue and file predicates, and the responses filed
// against it. `thumbnailURL` is kept as its absolute text. `activeBugForms` (the active issue
// forms, by type and name) and `surveys` (the survey forms, by name) are defined by the model as
// fetched lists and are never written.
//
// setPropertiesFromJSONObject() takes a project object of the projects list or of the project
// details. It always writes "project_name", "status", "is_public" and "build_prefix" (absent:
// nothing, NO); the thumbnail changes only when "thumbnail_url" is given and not null. The lists
// change only when their key is present: "seeded_builds", "forms" (then the responses are those
// of the imported forms), "announcements", "technology" (its "technology_issue_types",
// "issue_definitions" and "file_predicates", each emptied when missing from it) and
// "area_vantry_keywords" (also kept when null). So a list import keeps what a details import
// brought. Objects that leave a list stay in the store.
//
// The look-ups that give one member search an unordered list and give the first match met.
// Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"

class QVKAnnouncement;
class QVKBugForm;
class QVKBuild;
class QVKFilePredicate;
class QVKFormResponse;
class QVKIssueArea;
class QVKIssueDefinition;
class QVKIssueType;
class QVKUser;

class QVKProject : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Project"; }

    void setPropertiesFromJSONObject(const orvo::Value& object) override;
    // "<object> <ID>: <name>".
    std::string description();

    std::optional<std::string> name();
    void setName(std::optional<std::string> name);
    // The portal status; "Active" means active.
    std::optional<std::string> status();
    void setStatus(std::optional<std::string> status);
    bool is_public();
    void setIs_public(bool is_public);
    std::optional<std::string> buildPrefix();
    void setBuildPrefix(std::optional<std::string> buildPrefix);
    // Nothing when no text is stored or the text is not a URL.
    std::optional<orvo::Url> thumbnailURL();
    void setThumbnailURL(const std::optional<orvo::Url>& thumbnailURL);
    std::shared_ptr<QVKUser> user();
    void setUser(const std::shared_ptr<QVKUser>& user);
    QVKObjectSet<QVKBugForm> bugForms();
    void setBugForms(const QVKObjectSet<QVKBugForm>& bugForms);
    QVKObjectSet<QVKFormResponse> formResponses();
    void setFormResponses(const QVKObjectSet<QVKFormResponse>& formResponses);
    QVKObjectSet<QVKAnnouncement> announcements();
    void setAnnouncements(const QVKObjectSet<QVKAnnouncement>& announcements);
    QVKObjectSet<QVKBuild> builds();
    void setBuilds(const QVKObjectSet<QVKBuild>& builds);
    QVKObjectSet<QVKIssueType> issueTypes();
    void setIssueTypes(const QVKObjectSet<QVKIssueType>& issueTypes);
    QVKObjectSet<QVKIssueArea> issueAreas();
    void setIssueAreas(const QVKObjectSet<QVKIssueArea>& issueAreas);
    QVKObjectSet<QVKIssueDefinition> issueDefinitions();
    void setIssueDefinitions(const QVKObjectSet<QVKIssueDefinition>& issueDefinitions);
    QVKObjectSet<QVKFilePredicate> filePredicates();
    void setFilePredicates(const QVKObjectSet<QVKFilePredicate>& filePredicates);
    std::vector<std::shared_ptr<QVKBugForm>> activeBugForms();
    std::vector<std::shared_ptr<QVKBugForm>> surveys();

    // An issue area of the project whose keywordString equals `keyword` exactly; null when none.
    // Which of several matching areas is not defined.
    std::shared_ptr<QVKIssueArea> issueAreaWithKeywordString(std::string_view keyword);

    // True when the status is exactly "Active".
    bool isActive();
    // True when a form of the type 0, 1 or 2 can be started.
    bool canStartBugforms();
    // True when the project is active, has builds and an active form of the type; otherwise logs
    // at debug level why not.
    bool canStartBugFormWithType(std::int64_t feedbackType);
    // An active form of the type; null when none.
    std::shared_ptr<QVKBugForm> activeBugFormWithType(std::int64_t feedbackType);
    // The active form of the type with the ID; null when none.
    std::shared_ptr<QVKBugForm> activeBugFormWithType(std::int64_t feedbackType,
                                                      std::int64_t formID);
    // A form of the type, active or not; null when none.
    std::shared_ptr<QVKBugForm> bugFormWithType(std::int64_t feedbackType);
    // The name of the greatest build by plain code-point comparison of the names (so "12A99"
    // is greater than "12A123"); empty without builds.
    std::string maxBuild();
    bool usesBuildPrefix();
    bool hasBuildsAndIsActive();
    std::shared_ptr<QVKBuild> buildForName(std::string_view name);
    std::shared_ptr<QVKIssueType> issueTypeWithDisplayName(std::string_view displayName);

private:
    void importTechnology(const orvo::Value& technology);
};
