/*
 * Holds a form's stored values and finds questions inside it. The accessors pass through to the
 * base class's keyed storage, while the look-ups keep no index and walk the question groups anew
 * on each call. Finding a question by ID first settles the group and then searches within it, so
 * both ID look-ups agree on which group wins when an ID occurs twice.
 */
#include "model/QVKBugForm.h"

#include <utility>

#include "model/QVKFormResponse.h"
#include "model/QVKProject.h"
#include "model/QVKQuestion.h"
#include "model/QVKQuestionGroup.h"

std::optional<std::string> QVKBugForm::name() {
    return textValue("name");
}

void QVKBugForm::setName(std::optional<std::string> name) {
    setTextValue("name", std::move(name));
}

bool QVKBugForm::active() {
    return boolValue("active");
}

void QVKBugForm::setActive(bool active) {
    setBoolValue("active", active);
}

// A form with no stored number reads as 0, so callers cannot tell a missing type from a stored 0.
std::int64_t QVKBugForm::feedbackType() {
    return integerValue("feedbackType").value_or(0);
}

void QVKBugForm::setFeedbackType(std::int64_t feedbackType) {
    setIntegerValue("feedbackType", feedbackType);
}

// A missing role also reads as 0, the same value as an issue form.
std::int64_t QVKBugForm::role() {
    return integerValue("role").value_or(0);
}

void QVKBugForm::setRole(std::int64_t role) {
    setIntegerValue("role", role);
}

std::optional<std::string> QVKBugForm::text() {
    return textValue("text");
}

void QVKBugForm::setText(std::optional<std::string> text) {
    setTextValue("text", std::move(text));
}

std::optional<std::string> QVKBugForm::repeatPer() {
    return textValue("repeatPer");
}

void QVKBugForm::setRepeatPer(std::optional<std::string> repeatPer) {
    setTextValue("repeatPer", std::move(repeatPer));
}

bool QVKBugForm::shouldRepeat() {
    return boolValue("shouldRepeat");
}

void QVKBugForm::setShouldRepeat(bool shouldRepeat) {
    setBoolValue("shouldRepeat", shouldRepeat);
}

std::optional<orvo::Date> QVKBugForm::updatedAt() {
    return dateValue("updatedAt");
}

void QVKBugForm::setUpdatedAt(std::optional<orvo::Date> updatedAt) {
    setDateValue("updatedAt", updatedAt);
}

// The key here does include the "is", unlike the other flags of this class.
bool QVKBugForm::isStub() {
    return boolValue("isStub");
}

void QVKBugForm::setIsStub(bool isStub) {
    setBoolValue("isStub", isStub);
}

std::shared_ptr<QVKProject> QVKBugForm::project() {
    return typedObject<QVKProject>("project");
}

void QVKBugForm::setProject(const std::shared_ptr<QVKProject>& project) {
    setObject("project", project);
}

std::vector<std::shared_ptr<QVKQuestionGroup>> QVKBugForm::questionGroups() {
    return typedOrderedObjects<QVKQuestionGroup>("questionGroups");
}

void QVKBugForm::setQuestionGroups(
    const std::vector<std::shared_ptr<QVKQuestionGroup>>& questionGroups) {
    setTypedOrderedObjects("questionGroups", questionGroups);
}

QVKObjectSet<QVKFormResponse> QVKBugForm::formResponses() {
    return typedObjects<QVKFormResponse>("formResponses");
}

void QVKBugForm::setFormResponses(const QVKObjectSet<QVKFormResponse>& formResponses) {
    setTypedObjects("formResponses", formResponses);
}

// With groups holding IDs {3, 5} and {5, 7}, looking up 5 gives the first group, 7 the second and
// 9 null. The returned pointer shares ownership, so it outlives the list being walked.
std::shared_ptr<QVKQuestionGroup> QVKBugForm::questionGroupForQuestionID(std::int64_t questionID) {
    for (const auto& group : questionGroups()) {
        for (const auto& question : group->questions()) {
            if (question->ID() == questionID) {
                return group;
            }
        }
    }
    return nullptr;
}

std::shared_ptr<QVKQuestion> QVKBugForm::questionForQuestionID(std::int64_t questionID) {
    const auto group = questionGroupForQuestionID(questionID);
    if (group == nullptr) {
        return nullptr;
    }
    // The group is searched a second time because the first look-up returns only the group, not
    // the question that matched.
    for (const auto& question : group->questions()) {
        if (question->ID() == questionID) {
            return question;
        }
    }
    return nullptr;
}

// The match within a group is left to the group's own look-up; a null from it moves the search on
// to the next group.
std::shared_ptr<QVKQuestion> QVKBugForm::questionWithRole(std::string_view role) {
    for (const auto& group : questionGroups()) {
        if (auto question = group->questionWithRole(role)) {
            return question;
        }
    }
    return nullptr;
}
