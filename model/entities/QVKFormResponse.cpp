/*
 * Holds one form response through its life: it is filled from portal JSON or created as a local
 * draft with one answer per question, then read by question, role or mailbox. Role values come
 * from the fetched answer lists, with the extracted texts as fallback when no answer exists, so a
 * stub can still show its title and area. Conditional questions and file requirements are decided
 * from the current answers each time they are asked for. The item title reads the stored extracted
 * text directly, so updateExtractedValuesFromAnswers() has to run after edits for it to follow the
 * answers.
 */
#include "model/entities/QVKFormResponse.h"

#include <array>
#include <string>
#include <utility>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFeedback.h"
#include "model/entities/QVKFeedbackFollowup.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/entities/QVKUploadTask.h"
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"
#include "model/rules/QVKConditionEvaluator.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/StoreError.h"

namespace {

// A localised text of the app, the key itself when the tables have no entry for it.
std::string localized(const char* key) {
    const auto bundle = orvo::Bundle::main();
    return bundle != nullptr ? bundle->localizedString(key) : std::string(key);
}

std::optional<std::string> textOf(const orvo::Value& value) {
    return QVKJSONText(&value);
}

// An existing answer wins even when its value yields no text; the extracted text is used only when
// there is no answer at all. A field the user has emptied therefore does not show the older portal
// text again.
std::optional<std::string> valueOrExtracted(const std::shared_ptr<QVKAnswer>& answer,
                                            std::optional<std::string> extracted) {
    return answer != nullptr ? textOf(answer->value()) : std::move(extracted);
}

// Where several answers share a role, the last one in the fetched order counts; an empty list
// gives null instead of reading back() of nothing.
template <class T>
std::shared_ptr<T> lastOf(const std::vector<std::shared_ptr<T>>& list) {
    return list.empty() ? nullptr : list.back();
}

// The present or JSON-null member of the key as an extracted text: the JSON null gives the
// empty text.
std::optional<std::string> textOrEmpty(const orvo::Value& member) {
    const orvo::Value text = QVKJSONStringOrEmpty(&member);
    return QVKJSONText(&text);
}

// The identifier of an answer, nothing for no answer or an answer without one.
std::optional<std::int64_t> identifierOf(const std::shared_ptr<QVKAnswer>& answer) {
    // The raw attribute is asked first, so an answer without an identifier gives nothing rather
    // than whatever number ID() would return for it.
    if (answer == nullptr || answer->value("remoteID").isNull()) {
        return std::nullopt;
    }
    return answer->ID();
}

// The bug form's localised feedback type name and short name, the last two parts of the
// search text; both missing without a bug form.
std::array<std::optional<std::string>, 2> feedbackTypeNames(
    const std::shared_ptr<QVKBugForm>& bugForm) {
    if (bugForm == nullptr) {
        return {};
    }
    return {bugForm->localizedFeedbackTypeName(), bugForm->localizedFeedbackTypeShortName()};
}

}  // namespace

bool QVKFormResponse::isCompleted() {
    return boolValue("completed");
}

void QVKFormResponse::setCompleted(bool completed) {
    setBoolValue("completed", completed);
}

bool QVKFormResponse::requiresAction() {
    return boolValue("requiresAction");
}

void QVKFormResponse::setRequiresAction(bool requiresAction) {
    setBoolValue("requiresAction", requiresAction);
}

std::optional<orvo::Date> QVKFormResponse::createdAt() {
    return dateValue("createdAt");
}

void QVKFormResponse::setCreatedAt(std::optional<orvo::Date> createdAt) {
    setDateValue("createdAt", createdAt);
}

std::optional<orvo::Date> QVKFormResponse::updatedAt() {
    return dateValue("updatedAt");
}

void QVKFormResponse::setUpdatedAt(std::optional<orvo::Date> updatedAt) {
    setDateValue("updatedAt", updatedAt);
}

std::optional<std::string> QVKFormResponse::largeFilePrefix() {
    return textValue("largeFilePrefix");
}

void QVKFormResponse::setLargeFilePrefix(std::optional<std::string> largeFilePrefix) {
    setTextValue("largeFilePrefix", std::move(largeFilePrefix));
}

bool QVKFormResponse::remote() {
    return boolValue("remote");
}

void QVKFormResponse::setRemote(bool remote) {
    setBoolValue("remote", remote);
}

std::optional<std::string> QVKFormResponse::buildString() {
    return textValue("buildString");
}

void QVKFormResponse::setBuildString(std::optional<std::string> buildString) {
    setTextValue("buildString", std::move(buildString));
}

bool QVKFormResponse::isStub() {
    return boolValue("isStub");
}

void QVKFormResponse::setIsStub(bool isStub) {
    setBoolValue("isStub", isStub);
}

// A missing stage reads as 0, which isHeldLocally() takes as no local submission under way.
std::uint64_t QVKFormResponse::localSubmissionStage() {
    return static_cast<std::uint64_t>(integerValue("localSubmissionStage").value_or(0));
}

void QVKFormResponse::setLocalSubmissionStage(std::uint64_t localSubmissionStage) {
    setIntegerValue("localSubmissionStage", static_cast<std::int64_t>(localSubmissionStage));
}

std::optional<std::int64_t> QVKFormResponse::feedbackID() {
    return integerValue("feedbackID");
}

void QVKFormResponse::setFeedbackID(std::optional<std::int64_t> feedbackID) {
    setIntegerValue("feedbackID", feedbackID);
}

std::optional<std::string> QVKFormResponse::extractedTitle() {
    return textValue("extractedTitle");
}

void QVKFormResponse::setExtractedTitle(std::optional<std::string> extractedTitle) {
    setTextValue("extractedTitle", std::move(extractedTitle));
}

std::optional<std::string> QVKFormResponse::extractedProblemDescription() {
    return textValue("extractedProblemDescription");
}

void QVKFormResponse::setExtractedProblemDescription(
    std::optional<std::string> extractedProblemDescription) {
    setTextValue("extractedProblemDescription", std::move(extractedProblemDescription));
}

std::optional<std::string> QVKFormResponse::extractedIssueType() {
    return textValue("extractedIssueType");
}

void QVKFormResponse::setExtractedIssueType(std::optional<std::string> extractedIssueType) {
    setTextValue("extractedIssueType", std::move(extractedIssueType));
}

std::optional<std::string> QVKFormResponse::extractedIssueArea() {
    return textValue("extractedIssueArea");
}

void QVKFormResponse::setExtractedIssueArea(std::optional<std::string> extractedIssueArea) {
    setTextValue("extractedIssueArea", std::move(extractedIssueArea));
}

std::optional<std::int64_t> QVKFormResponse::extractedFollowupCount() {
    return integerValue("extractedFollowupCount");
}

void QVKFormResponse::setExtractedFollowupCount(
    std::optional<std::int64_t> extractedFollowupCount) {
    setIntegerValue("extractedFollowupCount", extractedFollowupCount);
}

QVKObjectSet<QVKAnswer> QVKFormResponse::answers() {
    return typedObjects<QVKAnswer>("answers");
}

void QVKFormResponse::setAnswers(const QVKObjectSet<QVKAnswer>& answers) {
    setTypedObjects("answers", answers);
}

std::shared_ptr<QVKBugForm> QVKFormResponse::bugForm() {
    return typedObject<QVKBugForm>("bugForm");
}

void QVKFormResponse::setBugForm(const std::shared_ptr<QVKBugForm>& bugForm) {
    setObject("bugForm", bugForm);
}

std::shared_ptr<QVKProject> QVKFormResponse::project() {
    return typedObject<QVKProject>("project");
}

void QVKFormResponse::setProject(const std::shared_ptr<QVKProject>& project) {
    setObject("project", project);
}

// One of the three reasons is enough. A fresh draft is held because remote is false; an imported
// response, which import marks remote, is held only while it has a nonzero stage or an upload
// task.
bool QVKFormResponse::isHeldLocally() {
    return localSubmissionStage() != 0 || uploadTask() != nullptr || !remote();
}

std::shared_ptr<QVKUploadTask> QVKFormResponse::uploadTask() {
    return typedObject<QVKUploadTask>("uploadTask");
}

void QVKFormResponse::setUploadTask(const std::shared_ptr<QVKUploadTask>& uploadTask) {
    setObject("uploadTask", uploadTask);
}

std::shared_ptr<QVKFeedback> QVKFormResponse::feedback() {
    return typedObject<QVKFeedback>("feedback");
}

void QVKFormResponse::setFeedback(const std::shared_ptr<QVKFeedback>& feedback) {
    setObject("feedback", feedback);
}

bool QVKFormResponse::pendingDeletion() {
    return boolValue("pendingDeletion");
}

void QVKFormResponse::setPendingDeletion(bool pendingDeletion) {
    setBoolValue("pendingDeletion", pendingDeletion);
}

std::vector<std::shared_ptr<QVKAnswer>> QVKFormResponse::titleAnswers() {
    return typedFetchedObjects<QVKAnswer>("titleAnswers");
}

std::vector<std::shared_ptr<QVKAnswer>> QVKFormResponse::problemDescriptionAnswers() {
    return typedFetchedObjects<QVKAnswer>("problemDescriptionAnswers");
}

std::vector<std::shared_ptr<QVKAnswer>> QVKFormResponse::issueAreaAnswers() {
    return typedFetchedObjects<QVKAnswer>("issueAreaAnswers");
}

std::vector<std::shared_ptr<QVKAnswer>> QVKFormResponse::issueTypeAnswers() {
    return typedFetchedObjects<QVKAnswer>("issueTypeAnswers");
}

// ---- Import and creation -----------------------------------------------------------------

void QVKFormResponse::setPropertiesFromJSONObject(const orvo::Value& object) {
    // The object may be a full response with an "answers" array or a summary without one; the
    // branch on that array below decides whether this object ends up as a stub.
    setRemote(true);
    setCreatedAt(QVKJSONDateFromString(object.find("created_at")));
    // Parsed here but stored only after the answers branch, because the stub test has to compare
    // it with the date of the previous import.
    const std::optional<orvo::Date> updated = QVKJSONDateFromString(object.find("updated_at"));
    // An absent or null build keeps the stored one, whereas the two dates are overwritten by every
    // import.
    if (const orvo::Value* build = QVKJSONValueOrNil(object.find("build"))) {
        setBuildString(QVKJSONText(build));
    }
    const orvo::Value* answers = object.find("answers");
    if (answers != nullptr && answers->isArray()) {
        importAnswers(*answers->array(), object.find("form_id"));
    } else {
        const std::optional<orvo::Date> stored = updatedAt();
        // A summary leaves the response complete only if it has answers, is no stub already, and
        // both dates exist with the portal's not newer. Stored 10:00 and received 10:00 keeps it
        // complete; received 10:05 makes it a stub, as its answers may be out of date. A stub
        // stays one until importAnswers() runs. The "this->" is needed because the local variable
        // hides the method.
        setIsStub(!stored || !updated || this->answers().empty() || isStub() || *updated > *stored);
    }
    setUpdatedAt(updated);
    // Only an absent member keeps the stored text here; a JSON null is present and overwrites it
    // with the empty text. The title follows the same rule.
    if (const orvo::Value* description = object.find("short_description")) {
        setExtractedProblemDescription(textOrEmpty(*description));
    }
    if (const orvo::Value* title = object.find("title")) {
        setExtractedTitle(textOrEmpty(*title));
    }
    // Unlike the texts above, a null number counts as absent, so a feedback number once known is
    // not lost to a later null. The follow-up count is handled likewise.
    if (const orvo::Value* number = QVKJSONValueOrNil(object.find("feedback_ident"))) {
        setFeedbackID(QVKJSONIntegerValue(number));
    }
    if (const orvo::Value* area = object.find("area")) {
        setExtractedIssueArea(QVKJSONText(area));
    }
    if (const orvo::Value* type = object.find("area_type")) {
        setExtractedIssueType(QVKJSONText(type));
    }
    if (const orvo::Value* count = QVKJSONValueOrNil(object.find("followup_count"))) {
        setExtractedFollowupCount(QVKJSONIntegerValue(count));
    }
    const orvo::Value* prefix = QVKJSONValueOrNil(object.find("large_file_prefix"));
    // A prefix of another JSON type is ignored and the stored one stays.
    if (prefix != nullptr && prefix->text() != nullptr) {
        setLargeFilePrefix(*prefix->text());
    }
}

// The form found by formID serves only to link the answers to their questions; the response's own
// bugForm relationship is not set here.
void QVKFormResponse::importAnswers(const orvo::Array& answers, const orvo::Value* formID) {
    orvo::store::ObjectContext& context = *this->context();
    std::shared_ptr<QVKBugForm> form;
    if (formID != nullptr) {
        form = std::dynamic_pointer_cast<QVKBugForm>(
            QVKConvenience(context).findFeedbackObjectWithEntityName(QVKBugForm::entityName(),
                                                                     QVKJSONIntegerValue(formID)));
    }
    setAnswers(QVKManagedFeedbackObject::importFromJSONArray<QVKAnswer>(answers, context));
    // Imported answers name their question by number, so the relationship is set in this pass.
    // Without a form, or when the form does not know the number, the question is cleared, and the
    // role lists, which select by the question's role, then miss that answer.
    for (const auto& answer : this->answers()) {
        answer->setQuestion(form != nullptr
                                ? form->questionForQuestionID(answer->questionID().value_or(0))
                                : nullptr);
    }
    setIsStub(false);
}

// Creates a draft and its empty answers under identifiers counted down from two persisted
// counters. bugForm must not be null. The counters are stored before anything is inserted, so an
// error there leaves the context untouched, and a later failure leaves unused numbers rather than
// handing them out twice.
orvo::Result<std::shared_ptr<QVKFormResponse>> QVKFormResponse::emptyResponseWithBugForm(
    const std::shared_ptr<QVKBugForm>& bugForm, orvo::store::ObjectContext& context) {
    QVKSharedConstants::initialize();
    const auto defaults = orvo::UserDefaults::standard();
    const std::int64_t draftID = defaults->integer(kQVKLastDraftIDKey) - 1;
    if (orvo::Status stored = defaults->set(kQVKLastDraftIDKey, draftID); !stored.ok()) {
        return stored.error();
    }
    // Counted beforehand so that the whole block of answer identifiers is reserved with one write;
    // this must walk the same groups and questions as the inserting loop below.
    std::size_t questionCount = 0;
    for (const auto& group : bugForm->questionGroups()) {
        questionCount += group->questions().size();
    }
    // With -10 stored and three questions, the answers get -11, -12 and -13, and -11 - 3 + 1 = -13
    // is stored as the last one used. Without questions the sum gives -10 again and the counter
    // stays put.
    std::int64_t nextAnswerID = defaults->integer(kQVKLastLocalAnswerIDKey) - 1;
    if (orvo::Status stored = defaults->set(
            kQVKLastLocalAnswerIDKey, nextAnswerID - static_cast<std::int64_t>(questionCount) + 1);
        !stored.ok()) {
        return stored.error();
    }
    std::vector<std::shared_ptr<orvo::store::ManagedObject>> inserted;
    // Remembers each inserted object before its class is checked, so that notInserted() can also
    // remove one that turns out to have the wrong class.
    const auto insert = [&](std::string_view entity) {
        auto object = context.insertObject(std::string(entity));
        if (object) {
            inserted.push_back(object);
        }
        return object;
    };
    // Undoes the partial draft: every object inserted so far is deleted again before the error is
    // returned, so no answers without a response stay in the context.
    const auto notInserted = [&] {
        for (const auto& object : inserted) {
            context.deleteObject(object);
        }
        return orvo::Error{orvo::store::kStoreErrorDomain,
                           orvo::store::kNoStoreError,
                           {{orvo::kLocalizedDescriptionKey, "The context cannot insert"}}};
    };
    QVKObjectSet<QVKAnswer> answers;
    for (const auto& group : bugForm->questionGroups()) {
        for (const auto& question : group->questions()) {
            auto answer = std::dynamic_pointer_cast<QVKAnswer>(insert(QVKAnswer::entityName()));
            if (answer == nullptr) {
                return notInserted();
            }
            answer->setID(nextAnswerID--);
            // Number and relationship are both needed: answerForQuestionID() compares the number,
            // while the fetched role lists follow the relationship to the question's role.
            answer->setQuestionID(question->ID());
            answer->setQuestion(question);
            answer->setValues(orvo::Array());
            answer->setOptedOut(false);
            answer->setResolved(false);
            answers.insert(answer);
        }
    }
    auto response = std::dynamic_pointer_cast<QVKFormResponse>(insert(entityName()));
    if (response == nullptr) {
        return notInserted();
    }
    response->setID(draftID);
    response->setAnswers(answers);
    response->setBugForm(bugForm);
    response->setProject(bugForm->project());
    response->setRemote(false);
    // One instant serves both dates, so a new draft has equal creation and update times.
    const orvo::Date now = orvo::Date::now();
    response->setCreatedAt(now);
    response->setUpdatedAt(now);
    response->setIsStub(false);
    context.refresh(response, true);
    return response;
}

// ---- Answers ------------------------------------------------------------------------------

std::shared_ptr<QVKAnswer> QVKFormResponse::answerWithID(std::optional<std::int64_t> answerID) {
    // Returning early also matters for the loop: a missing identifier would compare equal to that
    // of an answer without one and pick it by accident.
    if (!answerID) {
        QVK_LOG_WARN("Invalid answer ID");
        return nullptr;
    }
    for (const auto& answer : answers()) {
        if (identifierOf(answer) == answerID) {
            return answer;
        }
    }
    return nullptr;
}

std::shared_ptr<QVKAnswer> QVKFormResponse::answerForQuestionID(
    std::optional<std::int64_t> questionID) {
    // As in answerWithID(), a missing number must not match an answer that has no question number.
    if (!questionID) {
        return nullptr;
    }
    for (const auto& answer : answers()) {
        if (answer->questionID() == questionID) {
            return answer;
        }
    }
    return nullptr;
}

orvo::Value QVKFormResponse::valueForAnswerID(std::optional<std::int64_t> answerID) {
    const auto answer = answerWithID(answerID);
    return answer != nullptr ? answer->value() : orvo::Value();
}

std::optional<orvo::Array> QVKFormResponse::valuesForAnswerID(
    std::optional<std::int64_t> answerID) {
    const auto answer = answerWithID(answerID);
    return answer != nullptr ? answer->values() : std::nullopt;
}

// Writes only to an existing answer; for an unknown identifier the value is dropped and no answer
// is created.
void QVKFormResponse::setValueForAnswerID(const orvo::Value& value,
                                          std::optional<std::int64_t> answerID) {
    if (const auto answer = answerWithID(answerID)) {
        answer->setValue(value);
    }
}

// Goes from the question to its answer, then by that answer's identifier through the lookup above.
// An answer without an identifier therefore counts as unanswered here and causes the invalid-ID
// warning, as does a question with no answer.
orvo::Value QVKFormResponse::valueForQuestionID(std::optional<std::int64_t> questionID) {
    return valueForAnswerID(identifierOf(answerForQuestionID(questionID)));
}

std::optional<orvo::Array> QVKFormResponse::valuesForQuestionID(
    std::optional<std::int64_t> questionID) {
    return valuesForAnswerID(identifierOf(answerForQuestionID(questionID)));
}

void QVKFormResponse::setValueForQuestionID(const orvo::Value& value,
                                            std::optional<std::int64_t> questionID) {
    setValueForAnswerID(value, identifierOf(answerForQuestionID(questionID)));
}

// Each role of the bug form gets an entry, an empty array when its question has no answer or no
// values, so a caller can tell an unanswered role from one the form lacks. Without a form the
// result is empty.
orvo::Dictionary QVKFormResponse::answersDictionary() {
    orvo::Dictionary byRole;
    const auto form = bugForm();
    if (form == nullptr) {
        return byRole;
    }
    for (const auto& group : form->questionGroups()) {
        for (const auto& question : group->questions()) {
            const std::optional<std::string> role = question->role();
            if (!role) {
                continue;
            }
            const auto answer = answerForQuestionID(question->ID());
            // If two questions share a role, the later one in form order replaces the earlier
            // one's values.
            byRole.insert_or_assign(*role, answer != nullptr
                                               ? answer->values().value_or(orvo::Array())
                                               : orvo::Array());
        }
    }
    return byRole;
}

// Copies the current answers into the stored extracted texts, for readers such as itemTitle() that
// do not look at answers.
void QVKFormResponse::updateExtractedValuesFromAnswers() {
    const auto form = bugForm();
    auto valueOfRole = [&](const char* role) -> std::optional<std::string> {
        const auto question = form != nullptr ? form->questionWithRole(role) : nullptr;
        // A missing form, question or answer leads to a null value, and the text made from it is
        // still written: all four extracted texts are replaced on every call, none is kept.
        return textOf(
            valueForQuestionID(question != nullptr ? std::optional(question->ID()) : std::nullopt));
    };
    setExtractedTitle(valueOfRole(":title"));
    setExtractedProblemDescription(valueOfRole(":description"));
    setExtractedIssueArea(valueOfRole(":area"));
    setExtractedIssueType(valueOfRole(":type"));
}

// ---- Derived values -----------------------------------------------------------------------

std::shared_ptr<QVKAnswer> QVKFormResponse::titleAnswer() {
    return lastOf(titleAnswers());
}

std::shared_ptr<QVKAnswer> QVKFormResponse::problemDescriptionAnswer() {
    return lastOf(problemDescriptionAnswers());
}

std::shared_ptr<QVKAnswer> QVKFormResponse::issueTypeAnswer() {
    return lastOf(issueTypeAnswers());
}

std::shared_ptr<QVKAnswer> QVKFormResponse::issueAreaAnswer() {
    return lastOf(issueAreaAnswers());
}

std::optional<std::string> QVKFormResponse::title() {
    return valueOrExtracted(titleAnswer(), extractedTitle());
}

std::optional<std::string> QVKFormResponse::problemDescription() {
    return valueOrExtracted(problemDescriptionAnswer(), extractedProblemDescription());
}

std::optional<std::string> QVKFormResponse::issueType() {
    return valueOrExtracted(issueTypeAnswer(), extractedIssueType());
}

std::optional<std::string> QVKFormResponse::issueArea() {
    return valueOrExtracted(issueAreaAnswer(), extractedIssueArea());
}

// Once a feedback record exists, its own follow-ups are counted, even if there are none; the
// portal's number serves only until then. Two follow-ups with an extracted count of 5 give 2.
std::optional<std::int64_t> QVKFormResponse::followupCount() {
    if (const auto record = feedback()) {
        return static_cast<std::int64_t>(record->feedbackFollowups().size());
    }
    return extractedFollowupCount();
}

// One incomplete follow-up is enough to require action. Without a feedback record or follow-ups
// the flag is cleared, so this also takes a response out of the inbox once everything is complete.
void QVKFormResponse::updateRequiresActionFromFollowups() {
    bool open = false;
    if (const auto record = feedback()) {
        for (const auto& followup : record->feedbackFollowups()) {
            open = open || !followup->isComplete();
        }
    }
    setRequiresAction(open);
}

// A public project refuses whatever the form says. A missing project or form does not refuse;
// otherwise only a form whose role() is 1 does.
bool QVKFormResponse::allowUnsolicitedFollowup() {
    const auto owner = project();
    if (owner != nullptr && owner->is_public()) {
        return false;
    }
    const auto form = bugForm();
    return form == nullptr || form->role() != 1;
}

// Three outcomes: no keyword gives the empty text, a keyword that the project cannot resolve (or
// no project) gives nothing, and a known area gives its display name. itemSubtitle() treats the
// first two alike.
std::optional<std::string> QVKFormResponse::issueAreaDisplay() {
    const std::optional<std::string> keyword = issueArea();
    if (!keyword) {
        return std::string();
    }
    const auto owner = project();
    const auto area = owner != nullptr ? owner->issueAreaWithKeywordString(*keyword) : nullptr;
    return area != nullptr ? area->displayName() : std::nullopt;
}

// ---- Conditional questions ---------------------------------------------------------------

bool QVKFormResponse::isAnswerExpectedForQuestion(const std::shared_ptr<QVKQuestion>& question) {
    // The checks run in order of precedence: an unconditional question is always expected, a
    // condition expression outranks the single question-and-value pair, and a conditional question
    // with neither is expected as well.
    if (!question->isConditional()) {
        return true;
    }
    const orvo::Value expression = question->conditions();
    if (!expression.isNull()) {
        return evaluateConditional(expression);
    }
    if (const std::optional<std::int64_t> conditionID = question->conditionQuestionID()) {
        // If the question depended on has no answer, a null value is compared, so the outcome
        // rests on the stored condition value.
        return QVKJSONValuesEqual(valueForQuestionID(conditionID), question->conditionValue());
    }
    return true;
}

// The evaluator asks for answers by role through the callback, so it sees the values at the time
// of the call. The callback captures this, which holds because the evaluator is a temporary that
// ends with the statement.
bool QVKFormResponse::evaluateConditional(const orvo::Value& expression) {
    return QVKConditionEvaluator(
               [this](const std::string& role) { return findAnswerForRole(role); })
        .evaluate(expression);
}

// Any missing link, be it form, question or answer, gives a null value. Whether the question found
// is itself expected is not checked, so conditions do not chain through one another.
orvo::Value QVKFormResponse::findAnswerForRole(const std::string& role) {
    const auto form = bugForm();
    const auto question = form != nullptr ? form->questionWithRole(role) : nullptr;
    const auto answer = question != nullptr ? answerForQuestionID(question->ID()) : nullptr;
    return answer != nullptr ? answer->value() : orvo::Value();
}

// ---- Required files ----------------------------------------------------------------------

QVKObjectSet<QVKFileRequirement> QVKFormResponse::fileRequirements() {
    QVKObjectSet<QVKFileRequirement> required;
    const auto form = bugForm();
    // A response without a bug form counts as type 0 and so is not excluded by the type test
    // below; only its project's predicates decide.
    const std::int64_t type = form != nullptr ? form->feedbackType() : 0;
    const auto owner = project();
    if (type == 1 || type == 3 || type == 4 || owner == nullptr) {
        return required;
    }
    for (const auto& predicate : owner->filePredicates()) {
        if (predicate->satisfiedBy(*this)) {
            // Held in a local so that begin() and end() belong to the same container. As the
            // result is a set, a requirement shared by two satisfied predicates appears once.
            const auto matchers = predicate->matchers();
            required.insert(matchers.begin(), matchers.end());
        }
    }
    return required;
}

// Looks only at predicates that are always required and ignores both the feedback type and the
// answers, so it can be true while fileRequirements() is empty. The operation name must match
// exactly, including case.
bool QVKFormResponse::mandatoryHeskel() {
    const auto owner = project();
    if (owner == nullptr) {
        return false;
    }
    for (const auto& predicate : owner->filePredicates()) {
        if (!predicate->alwaysRequired()) {
            continue;
        }
        for (const auto& matcher : predicate->matchers()) {
            if (matcher->operationName() == "Heskel") {
                return true;
            }
        }
    }
    return false;
}

// ---- Mailbox item -------------------------------------------------------------------------

std::optional<orvo::Date> QVKFormResponse::mailboxSortDate() {
    // A response never updated sorts by its creation date; with neither date there is no sort
    // date.
    const std::optional<orvo::Date> updated = updatedAt();
    return updated ? updated : createdAt();
}

// Inbox, drafts and sent divide the responses between them: exactly one of the three tests is true
// for given flags. An incomplete response is a draft even when it requires action.
bool QVKFormResponse::shouldAppearInInbox() {
    return isCompleted() && requiresAction();
}

bool QVKFormResponse::shouldAppearInDrafts() {
    return !isCompleted();
}

bool QVKFormResponse::shouldAppearInSent() {
    return isCompleted() && !requiresAction();
}

std::string QVKFormResponse::searchText() {
    const auto [typeName, typeShortName] = feedbackTypeNames(bugForm());
    // The area goes in twice, as display name and as keyword, so a search for either finds the
    // response, and the keyword remains when the project cannot resolve it.
    const std::array<std::optional<std::string>, 7> parts = {
        title(),  problemDescription(), issueType(), issueAreaDisplay(), issueArea(),
        typeName, typeShortName,
    };
    const std::optional<std::int64_t> number = feedbackID();
    std::string text = number ? std::to_string(*number) : std::string();
    for (std::size_t index = 0; index < parts.size(); ++index) {
        text += (index == 0 ? "" : " ") + parts[index].value_or("");
    }
    return text;
}

// Built from the mailbox kind and object ID on the first call and kept, so later calls return the
// same URL.
orvo::Url QVKFormResponse::searchURL() {
    if (!searchURL_) {
        searchURL_ = searchURLForObjectID(mailboxKind(), objectID());
    }
    return *searchURL_;
}

std::string QVKFormResponse::itemTitle() {
    // Reads the stored text rather than title(), so no fetched list is evaluated for a mailbox
    // row. Missing and empty titles both get the localised placeholder.
    const std::optional<std::string> extracted = extractedTitle();
    return extracted && !extracted->empty() ? *extracted : localized("UNTITLED_FEEDBACK");
}

std::string QVKFormResponse::itemSubtitle() {
    const std::optional<std::string> display = issueAreaDisplay();
    const std::string area =
        display && !display->empty() ? *display : localized("FEEDBACK_DEFAULT_AREA");
    const std::optional<std::int64_t> number = feedbackID();
    if (!number || !isCompleted()) {
        return area;
    }
    return orvo::formatString("%@ \u2014 #%@", area, *number);
}

std::shared_ptr<QVKFormResponse> QVKFormResponse::detailItemFormResponse() {
    return std::dynamic_pointer_cast<QVKFormResponse>(shared_from_this());
}

// These four values are computed, not stored, so no setter announces them; whoever changes an
// answer's value has to call this for observers to read them again.
void QVKFormResponse::answerValuesDidChange() {
    for (const char* key : {"title", "problemDescription", "issueType", "issueArea"}) {
        didChangeValueForKey(key);
    }
}

// The count is derived from the feedback's follow-ups, so changes to that set must be announced
// here by hand.
void QVKFormResponse::followupsDidChange() {
    didChangeValueForKey("followupCount");
}
