/*
 * Imports a questionnaire with its groups and responses, answers look-ups over its questions, and
 * fills in the choices that depend on the project's builds. One table of feedback types drives
 * word parsing, ranking and localised names, so these stay in step. An import settles whether the
 * form is a stub before the new date is stored, then merges the portal's responses with those held
 * locally and hands them the form's project. The plain accessors are keyed reads and writes of the
 * stored attributes.
 */
#include "model/entities/QVKBugForm.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/entities/QVKBuild.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKObjectDescription.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionChoice.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"
#include "model/import/QVKResponseCategories.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"

namespace {

// One row per portal word, plus one for other words. Two words may share a rank and names, as
// "Quality" and "Profile" do, while each keeps its own type number.
struct FeedbackType {
    const char* word;  // null for the row of every other word
    std::int64_t type;
    std::int64_t rank;
    const char* nameKey;
    const char* shortNameKey;
};

// The row without a word must stay last, because otherFeedbackType() takes the back of the table.
constexpr std::array<FeedbackType, 6> kFeedbackTypes{{
    {"Bug", 0, 0, "Bug Report", "Bug"},
    {"ER", 1, 1, "Enhancement Request", "ER"},
    {"Loc", 2, 2, "Localization Feedback", "Loc"},
    {"Quality", 3, 4, "Survey", "Survey"},
    {"Profile", 4, 4, "Survey", "Survey"},
    {nullptr, -1, 3, "Other", "Other"},
}};

const FeedbackType& otherFeedbackType() {
    return kFeedbackTypes.back();
}

// -1 finds the "Other" row through its type number; null comes back just for a number in no row,
// such as 7.
const FeedbackType* feedbackTypeRow(std::int64_t type) {
    for (const auto& row : kFeedbackTypes) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

std::optional<std::string> localized(const char* key) {
    return orvo::Bundle::main()->localizedString(key);
}

}  // namespace

std::int64_t QVKBugForm::bugFormTypeFromString(const orvo::Value* word) {
    const std::string* text = word != nullptr ? word->text() : nullptr;
    if (text != nullptr) {
        for (const auto& row : kFeedbackTypes) {
            // The null test guards the last row, whose word cannot be compared with a string.
            if (row.word != nullptr && *text == row.word) {
                return row.type;
            }
        }
    }
    return otherFeedbackType().type;
}

std::int64_t QVKBugForm::bugFormRoleFromString(const orvo::Value* word) {
    const std::string* text = word != nullptr ? word->text() : nullptr;
    return text != nullptr && *text == "Survey" ? 1 : 0;
}

void QVKBugForm::setPropertiesFromJSONObject(const orvo::Value& object) {
    setName(QVKJSONText(object.find("name")));
    setActive(QVKJSONIntegerValue(object.find("is_active")) != 0);
    setText(QVKJSONText(object.find("text")));
    setFeedbackType(bugFormTypeFromString(object.find("form_type")));
    setRole(bugFormRoleFromString(QVKJSONValueOrNil(object.find("form_role"))));
    setRepeatPer(QVKJSONText(object.find("repeat_per")));
    setShouldRepeat(QVKJSONTruthValue(QVKJSONValueOrNil(object.find("should_repeat"))));
    const std::optional<orvo::Date> newDate =
        QVKJSONDateFromString(QVKJSONValueOrNil(object.find("updated_at")));
    // Must run before setUpdatedAt(), since it compares the new date with the one still stored;
    // the other way round the two would be equal and a newer form would not be noticed.
    importQuestionGroups(object, newDate);
    setUpdatedAt(newDate);
    // Without this key the stored responses stay as they are; an empty object still runs the
    // merge, which leaves just those held locally.
    if (const orvo::Value* responses = object.find("form_responses")) {
        importFormResponses(*responses);
    }
}

void QVKBugForm::importQuestionGroups(const orvo::Value& object,
                                      std::optional<orvo::Date> newDate) {
    const orvo::Value* groupsJSON = object.find("question_groups");
    if (groupsJSON == nullptr) {
        const std::optional<orvo::Date> stored = updatedAt();
        // A stub stays a stub until groups arrive. For a full form stored with 1 May, an import of
        // 3 May makes it a stub and one of 1 May leaves it full; if either date is missing it
        // becomes a stub.
        setIsStub(newDate && stored ? isStub() || *newDate > *stored : true);
        return;
    }
    // context() is dereferenced, so the form must already belong to one.
    const auto imported = QVKManagedFeedbackObject::importFromJSONArray<QVKQuestionGroup>(
        QVKJSONArrayOrEmpty(*groupsJSON), *context());
    std::vector<std::shared_ptr<QVKQuestionGroup>> groups(imported.begin(), imported.end());
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return a->sortOrder() < b->sortOrder();  // a group without sortOrder first
    });
    setQuestionGroups(groups);
    setIsStub(false);
}

void QVKBugForm::importFormResponses(const orvo::Value& responses) {
    // Collects the complete new set, because setFormResponses() replaces the relationship. With A
    // and B stored, B held locally and C listed by the portal, the result is B and C.
    QVKObjectSet<QVKFormResponse> all;
    for (const auto& category : kQVKResponseCategories) {
        const orvo::Value* list = responses.find(category.key);
        if (list == nullptr) {
            continue;
        }
        for (const auto& response : QVKManagedFeedbackObject::importFromJSONArray<QVKFormResponse>(
                 QVKJSONArrayOrEmpty(*list), *context())) {
            response->setCompleted(category.completed);
            response->setRequiresAction(category.requiresAction);
            if (response->isCompleted()) {
                response->setLocalSubmissionStage(0);
            }
            all.insert(response);
        }
    }
    // Read while the old relationship is still in place; a local response the portal does not list
    // would otherwise drop out here.
    for (const auto& kept : formResponses()) {
        if (kept->isHeldLocally()) {
            all.insert(kept);
        }
    }
    setFormResponses(all);
    // Comes after the store, as it walks the form's stored responses.
    tieFormResponsesToProject();
}

void QVKBugForm::tieFormResponsesToProject() {
    const auto owner = project();
    // With no project there is nothing to pass on; below, a response that already has a project
    // keeps it.
    if (!owner) {
        return;
    }
    for (const auto& response : formResponses()) {
        if (!response->project()) {
            response->setProject(owner);
        }
    }
}

std::string QVKBugForm::description() {
    return orvo::formatString("%@ name=%@; active=%i; text=%@; %lu question groups",
                              QVKObjectDescription(*this), name().value_or("(null)"), active(),
                              text().value_or("(null)"), questionGroups().size());
}

std::int64_t QVKBugForm::feedbackTypeRank() {
    const FeedbackType* row = feedbackTypeRow(feedbackType());
    // A number in no row ranks as "Other" with 3, whereas the two name methods below give nothing
    // for it.
    return (row != nullptr ? *row : otherFeedbackType()).rank;
}

std::optional<std::string> QVKBugForm::localizedFeedbackTypeName() {
    const FeedbackType* row = feedbackTypeRow(feedbackType());
    return row != nullptr ? localized(row->nameKey) : std::nullopt;
}

std::optional<std::string> QVKBugForm::localizedFeedbackTypeShortName() {
    const FeedbackType* row = feedbackTypeRow(feedbackType());
    return row != nullptr ? localized(row->shortNameKey) : std::nullopt;
}

std::optional<std::string> QVKBugForm::issueAreaDisplayNameForKeyword(const orvo::Value& keyword) {
    const auto question = questionWithRole(":area");
    if (question == nullptr) {
        return std::nullopt;
    }
    // value_or() returns the vector by value, so the loop keeps it alive after the optional from
    // choices() is gone.
    for (const auto& choice : question->choices().value_or(std::vector<QVKQuestionChoice>())) {
        if (QVKJSONValuesEqual(choice.value(), keyword)) {
            return choice.title();
        }
    }
    return std::nullopt;
}

void QVKBugForm::updateResolvableQuestions() {
    const auto project = this->project();
    // A form without a project ends up with the prompt as the sole choice.
    const auto projectBuilds = project != nullptr ? project->builds() : QVKObjectSet<QVKBuild>();
    std::vector<std::shared_ptr<QVKBuild>> builds(projectBuilds.begin(), projectBuilds.end());
    std::stable_sort(builds.begin(), builds.end(), [](const auto& a, const auto& b) {
        return a->seedDate() < b->seedDate();  // a build without seed date first
    });
    std::vector<QVKQuestionChoice> choices{
        QVKQuestionChoice(localized("BUILD_QUESTION_PLACEHOLDER"), orvo::Value(-1))};
    for (const auto& build : builds) {
        const std::optional<std::string> name = build->name();
        // A build without a name still gets an entry, with no title and a null value. With B1 of
        // March, B2 of May and an undated B0, the list is prompt, B0, B1, B2.
        choices.emplace_back(name, name ? orvo::Value(*name) : orvo::Value());
    }
    for (const auto& group : questionGroups()) {
        for (const auto& question : group->questions()) {
            if (question->resolver() == kQVKBuildsForProjectResolver) {
                question->setChoices(choices);
            }
        }
    }
}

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

std::int64_t QVKBugForm::feedbackType() {
    // An unset number reads as 0, the type of "Bug", not as the -1 an unknown word is stored with.
    return integerValue("feedbackType").value_or(0);
}

void QVKBugForm::setFeedbackType(std::int64_t feedbackType) {
    setIntegerValue("feedbackType", feedbackType);
}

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
    // Does not give the project to the responses; tieFormResponsesToProject() does that.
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
    // The group is known to hold the ID, so this walk picks out the question itself; with a
    // repeated ID the first one wins.
    for (const auto& question : group->questions()) {
        if (question->ID() == questionID) {
            return question;
        }
    }
    return nullptr;
}

std::shared_ptr<QVKQuestion> QVKBugForm::questionWithRole(std::string_view role) {
    for (const auto& group : questionGroups()) {
        // Groups count before questions: a match at the end of the first group wins over one at
        // the start of the second.
        if (auto question = group->questionWithRole(role)) {
            return question;
        }
    }
    return nullptr;
}
