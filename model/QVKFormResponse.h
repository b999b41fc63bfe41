// QVKFormResponse: one participant's filling-in of a bug form (entity "FormResponse"): its
// answers, flags, submission stage (0 to 5, 0 for a new response), the values extracted for
// lists, its upload task and follow-up feedback. `pendingDeletion` lives on the object only
// (false after every fetch). The four role lists (`titleAnswers` and its siblings) are the
// response's answers whose question has the role ":title", ":description", ":area" or ":type",
// fetched on each read once QVKFeedbackModel::addAnswerRoleFetchedProperties has added them to
// the model. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"

class QVKAnswer;
class QVKBugForm;
class QVKFeedback;
class QVKProject;
class QVKUploadTask;

class QVKFormResponse : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "FormResponse"; }

    bool isCompleted();
    void setCompleted(bool completed);
    bool requiresAction();
    void setRequiresAction(bool requiresAction);
    std::optional<orvo::Date> createdAt();
    void setCreatedAt(std::optional<orvo::Date> createdAt);
    std::optional<orvo::Date> updatedAt();
    void setUpdatedAt(std::optional<orvo::Date> updatedAt);
    std::optional<std::string> largeFilePrefix();
    void setLargeFilePrefix(std::optional<std::string> largeFilePrefix);
    bool remote();
    void setRemote(bool remote);
    std::optional<std::string> buildString();
    void setBuildString(std::optional<std::string> buildString);
    bool isStub();
    void setIsStub(bool isStub);
    std::uint64_t localSubmissionStage();
    void setLocalSubmissionStage(std::uint64_t localSubmissionStage);
    std::optional<std::int64_t> feedbackID();
    void setFeedbackID(std::optional<std::int64_t> feedbackID);
    std::optional<std::string> extractedTitle();
    void setExtractedTitle(std::optional<std::string> extractedTitle);
    std::optional<std::string> extractedProblemDescription();
    void setExtractedProblemDescription(std::optional<std::string> extractedProblemDescription);
    std::optional<std::string> extractedIssueType();
    void setExtractedIssueType(std::optional<std::string> extractedIssueType);
    std::optional<std::string> extractedIssueArea();
    void setExtractedIssueArea(std::optional<std::string> extractedIssueArea);
    std::optional<std::int64_t> extractedFollowupCount();
    void setExtractedFollowupCount(std::optional<std::int64_t> extractedFollowupCount);
    QVKObjectSet<QVKAnswer> answers();
    void setAnswers(const QVKObjectSet<QVKAnswer>& answers);
    std::shared_ptr<QVKBugForm> bugForm();
    void setBugForm(const std::shared_ptr<QVKBugForm>& bugForm);
    std::shared_ptr<QVKProject> project();
    void setProject(const std::shared_ptr<QVKProject>& project);
    std::shared_ptr<QVKUploadTask> uploadTask();
    void setUploadTask(const std::shared_ptr<QVKUploadTask>& uploadTask);
    std::shared_ptr<QVKFeedback> feedback();
    void setFeedback(const std::shared_ptr<QVKFeedback>& feedback);
    bool pendingDeletion();
    void setPendingDeletion(bool pendingDeletion);
    std::vector<std::shared_ptr<QVKAnswer>> titleAnswers();
    std::vector<std::shared_ptr<QVKAnswer>> problemDescriptionAnswers();
    std::vector<std::shared_ptr<QVKAnswer>> issueAreaAnswers();
    std::vector<std::shared_ptr<QVKAnswer>> issueTypeAnswers();
};
