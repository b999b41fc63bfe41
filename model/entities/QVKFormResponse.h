// QVKFormResponse: one participant's filling-in of a bug form (entity "FormResponse"): its
// answers, flags, submission stage (0 to 5, 0 for a new response), the values extracted for
// lists, its upload task and follow-up feedback. `pendingDeletion` lives on the object only
// (false after every fetch). The four role lists (`titleAnswers` and its siblings) are the
// response's answers whose question has the role ":title", ":description", ":area" or ":type",
// fetched on each read once QVKFeedbackModel::addAnswerRoleFetchedProperties has added them to
// the model.
//
// Import (setPropertiesFromJSONObject) reads the portal's form-response object. It always sets
// `remote`, `createdAt` and `updatedAt` (an absent or unparsable date clears them); "answers",
// when given, replaces the answers (tied to the questions of the bug form named by "form_id")
// and clears `isStub`; without "answers" the response becomes a stub when its answers are
// missing or older than the portal's copy, and a stub stays one. "build", "short_description",
// "title", "feedback_ident", "area", "area_type", "followup_count" and "large_file_prefix" change
// their attribute only when given. The import never sets `completed`, `requiresAction`,
// `localSubmissionStage`, `bugForm` or `project`.
//
// Reading a question's value through an answer identifier that is missing (an unanswered
// question) logs the warning "Invalid answer ID" each time. The response is a mailbox item
// ("FormResponse") of the drafts, the outbox, the submitted items or the inbox by its flags.
// Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/mailboxes/QVKDetailMailboxContent.h"
#include "platform/core/Date.h"
#include "platform/core/Result.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/store/ObjectContext.h"

class QVKAnswer;
class QVKBugForm;
class QVKFeedback;
class QVKFileRequirement;
class QVKProject;
class QVKQuestion;
class QVKUploadTask;

class QVKFormResponse : public QVKManagedFeedbackObject, public QVKDetailMailboxContent {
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
    std::shared_ptr<QVKProject> project() override;
    void setProject(const std::shared_ptr<QVKProject>& project);
    std::shared_ptr<QVKUploadTask> uploadTask();
    void setUploadTask(const std::shared_ptr<QVKUploadTask>& uploadTask);
    std::shared_ptr<QVKFeedback> feedback();
    void setFeedback(const std::shared_ptr<QVKFeedback>& feedback);
    bool pendingDeletion();
    void setPendingDeletion(bool pendingDeletion);
    // True while the device holds what the portal lacks: a submission under way (stages 1 to
    // 5), an upload record, or a response the portal has never seen. Such a response keeps its
    // bug form and project when a portal reply no longer lists it, and is never purged.
    bool isHeldLocally();
    std::vector<std::shared_ptr<QVKAnswer>> titleAnswers();
    std::vector<std::shared_ptr<QVKAnswer>> problemDescriptionAnswers();
    std::vector<std::shared_ptr<QVKAnswer>> issueAreaAnswers();
    std::vector<std::shared_ptr<QVKAnswer>> issueTypeAnswers();

    void setPropertiesFromJSONObject(const orvo::Value& object) override;
    // A new local draft of `bugForm` in `context`, with one empty answer per question, in form
    // order, whose identifiers continue the count of the "LastLocalAnswerID" default (-1, -2, ...
    // across every local response), and the identifier that the "LastDraftID" default gives
    // (-2, -3, ... from one response to the next). Both defaults are written before their
    // identifiers are used: when one cannot be written (or the context cannot insert) nothing is
    // inserted and the error is returned, so that no identifier is handed out twice.
    static orvo::Result<std::shared_ptr<QVKFormResponse>> emptyResponseWithBugForm(
        const std::shared_ptr<QVKBugForm>& bugForm, orvo::store::ObjectContext& context);

    // Answers. An answer or question identifier that is nothing finds nothing; answerWithID()
    // then logs "Invalid answer ID".
    std::shared_ptr<QVKAnswer> answerWithID(std::optional<std::int64_t> answerID);
    std::shared_ptr<QVKAnswer> answerForQuestionID(std::optional<std::int64_t> questionID);
    orvo::Value valueForAnswerID(std::optional<std::int64_t> answerID);
    std::optional<orvo::Array> valuesForAnswerID(std::optional<std::int64_t> answerID);
    void setValueForAnswerID(const orvo::Value& value, std::optional<std::int64_t> answerID);
    orvo::Value valueForQuestionID(std::optional<std::int64_t> questionID);
    std::optional<orvo::Array> valuesForQuestionID(std::optional<std::int64_t> questionID);
    void setValueForQuestionID(const orvo::Value& value, std::optional<std::int64_t> questionID);
    // Question role to a copy of its answer's values (an empty array when unanswered), over the
    // bug form's questions in form order, a later question of a role replacing an earlier one.
    // Questions without role are left out.
    orvo::Dictionary answersDictionary();
    // Copies the values of the ":title", ":description", ":area" and ":type" answers into the
    // extracted attributes; a missing question or answer clears its attribute.
    void updateExtractedValuesFromAnswers();

    // Derived values: the last answer of each role list, and its value when there is such an
    // answer, else the extracted attribute.
    std::shared_ptr<QVKAnswer> titleAnswer();
    std::shared_ptr<QVKAnswer> problemDescriptionAnswer();
    std::shared_ptr<QVKAnswer> issueTypeAnswer();
    std::shared_ptr<QVKAnswer> issueAreaAnswer();
    std::optional<std::string> title();
    std::optional<std::string> problemDescription();
    std::optional<std::string> issueType();
    std::optional<std::string> issueArea();
    // The number of the feedback's follow-ups when there is a feedback, else the portal's count.
    std::optional<std::int64_t> followupCount();
    // requiresAction := whether some follow-up of the feedback is not complete.
    void updateRequiresActionFromFollowups();
    // False for a public project's response; otherwise true unless the form is a survey.
    bool allowUnsolicitedFollowup();
    // With an issue area: the display name of the project's area of that keyword (nothing when
    // there is none); without: the empty text.
    std::optional<std::string> issueAreaDisplay();

    // Conditional questions. Whether `question` applies to the response as its answers stand:
    // true for an unconditional question; else the truth of its condition expression when it
    // has one (QVKConditionEvaluator); else, with a simple condition, whether the value of the
    // answer to question `conditionQuestionID` equals `conditionValue` (nothing equals nothing;
    // reading an unanswered question logs "Invalid answer ID"); else true.
    bool isAnswerExpectedForQuestion(const std::shared_ptr<QVKQuestion>& question);
    bool evaluateConditional(const orvo::Value& expression);
    // The first value of the answer to the bug form's question with the role; null when the
    // form has no such question or it is unanswered.
    orvo::Value findAnswerForRole(const std::string& role);

    // Required files: the matchers of every file predicate of the project that the response
    // satisfies, each once; none for a form of type ER (1), Quality (3) or Profile (4). A
    // response without bug form counts as a bug report (0).
    QVKObjectSet<QVKFileRequirement> fileRequirements();
    // True when some file predicate of the project is always required and has a matcher whose
    // operationName is "Heskel".
    bool mandatoryHeskel();

    // Mailbox item values.
    std::int64_t ID() override { return remoteID(); }
    std::optional<orvo::Date> mailboxSortDate() override;
    std::string mailboxKind() override { return "FormResponse"; }
    bool shouldAppearInInbox() override;
    bool shouldAppearInDrafts() override;
    bool shouldAppearInSent() override;
    // The feedback number, then title, description, type, area display name, area and the bug
    // form's two type names, separated by blanks; a missing part is written as nothing.
    std::string searchText() override;
    bool unread() override { return shouldAppearInInbox(); }
    // Made on first request and kept with the object.
    orvo::Url searchURL() override;
    std::string itemTitle() override;
    std::string itemSubtitle() override;
    std::optional<std::string> htmlToRender() override { return std::nullopt; }
    std::shared_ptr<QVKBugForm> detailItemBugForm() override { return bugForm(); }
    std::shared_ptr<QVKFormResponse> detailItemFormResponse() override;

    // Tell the observers of the values derived from the answers (title, problemDescription,
    // issueType, issueArea) and from the follow-ups (followupCount); called by the answers and
    // the feedback when what those values rest on changes.
    void answerValuesDidChange();
    void followupsDidChange();

private:
    // Replaces the answers by the imported ones, each tied to its question of the bug form that
    // "form_id" names (to none without one), and clears the stub flag.
    void importAnswers(const orvo::Array& answers, const orvo::Value* formID);

    std::optional<orvo::Url> searchURL_;
};
