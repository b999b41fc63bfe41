// QVKProject: one beta programme track of the participant (entity "Project"): its bug forms,
// seeded builds, announcements, issue catalogue and file predicates, and the responses filed
// against it. `thumbnailURL` is kept as its absolute text. `activeBugForms` (the active issue
// forms, by type and name) and `surveys` (the survey forms, by name) are defined by the model as
// fetched lists and are never written. Used on its context's queue only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Url.h"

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
};
