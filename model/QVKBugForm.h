// QVKBugForm: a questionnaire of a project (entity "BugForm"): an issue form or a survey, its
// ordered question groups and the responses filed with it. `feedbackType` and `role` are the
// integer views of the stored numbers (role 0 issue, 1 survey). The question look-ups walk the
// groups in order. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"

class QVKFormResponse;
class QVKProject;
class QVKQuestion;
class QVKQuestionGroup;

class QVKBugForm : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "BugForm"; }

    std::optional<std::string> name();
    void setName(std::optional<std::string> name);
    bool active();
    void setActive(bool active);
    std::int64_t feedbackType();
    void setFeedbackType(std::int64_t feedbackType);
    std::int64_t role();
    void setRole(std::int64_t role);
    std::optional<std::string> text();
    void setText(std::optional<std::string> text);
    std::optional<std::string> repeatPer();
    void setRepeatPer(std::optional<std::string> repeatPer);
    bool shouldRepeat();
    void setShouldRepeat(bool shouldRepeat);
    std::optional<orvo::Date> updatedAt();
    void setUpdatedAt(std::optional<orvo::Date> updatedAt);
    bool isStub();
    void setIsStub(bool isStub);
    std::shared_ptr<QVKProject> project();
    void setProject(const std::shared_ptr<QVKProject>& project);
    // In order; a group given twice is kept once, at its first position.
    std::vector<std::shared_ptr<QVKQuestionGroup>> questionGroups();
    void setQuestionGroups(const std::vector<std::shared_ptr<QVKQuestionGroup>>& questionGroups);
    QVKObjectSet<QVKFormResponse> formResponses();
    void setFormResponses(const QVKObjectSet<QVKFormResponse>& formResponses);

    // The first group, in order, among whose questions' IDs `questionID` occurs; null when none.
    std::shared_ptr<QVKQuestionGroup> questionGroupForQuestionID(std::int64_t questionID);
    // Within that group, the question whose ID equals `questionID`; null when none.
    std::shared_ptr<QVKQuestion> questionForQuestionID(std::int64_t questionID);
    // The first question with the role, searching group after group in order; null when none.
    std::shared_ptr<QVKQuestion> questionWithRole(std::string_view role);
};
