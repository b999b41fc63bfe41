/*
 * Maps a form response's typed properties onto values that the base class looks up by key text.
 * Flags, texts, dates and numbers pass through the matching value accessors, relations through the
 * object accessors, and the four role lists through fetched properties that have no setter. The
 * setters are independent of each other: changing the answers, for example, updates neither the
 * extracted values nor the dates. Some keys differ from the method names, so the text in the call
 * is what counts.
 */
#include "model/QVKFormResponse.h"

#include <utility>

#include "model/QVKAnswer.h"
#include "model/QVKBugForm.h"
#include "model/QVKFeedback.h"
#include "model/QVKProject.h"
#include "model/QVKUploadTask.h"

// The key is "completed", without the "is" of the getter; isStub below keeps its prefix in the
// key.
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

// No other setter in this class sets this date, so changing an answer or a flag through them does
// not by itself record a new time here.
std::optional<orvo::Date> QVKFormResponse::updatedAt() {
    return dateValue("updatedAt");
}

void QVKFormResponse::setUpdatedAt(std::optional<orvo::Date> updatedAt) {
    setDateValue("updatedAt", updatedAt);
}

std::optional<std::string> QVKFormResponse::largeFilePrefix() {
    return textValue("largeFilePrefix");
}

// The text is taken by value and moved on, so a caller that passes a temporary pays for no extra
// copy. The other text setters do the same.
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

// Storage holds a signed number, and a missing one reads as stage 0, the same as a new response.
// The cast keeps 0 to 5 unchanged, but a stored -1 would read as 18446744073709551615, so
// comparisons such as "at least 3" rely on the stored number not being negative.
std::uint64_t QVKFormResponse::localSubmissionStage() {
    return static_cast<std::uint64_t>(integerValue("localSubmissionStage").value_or(0));
}

// Takes a plain number, so unlike setFeedbackID it cannot pass on "no value"; going back to the
// start means storing 0.
void QVKFormResponse::setLocalSubmissionStage(std::uint64_t localSubmissionStage) {
    setIntegerValue("localSubmissionStage", static_cast<std::int64_t>(localSubmissionStage));
}

// Stays optional instead of falling back to 0, so a response without an ID can be told from one
// whose ID is 0.
std::optional<std::int64_t> QVKFormResponse::feedbackID() {
    return integerValue("feedbackID");
}

void QVKFormResponse::setFeedbackID(std::optional<std::int64_t> feedbackID) {
    setIntegerValue("feedbackID", feedbackID);
}

// This and the other extracted values are stored copies for lists. They are not worked out from
// the answers on reading, so they can lag behind until someone sets them again.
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

// With no count stored the result is empty, not 0; a caller that shows a number has to choose its
// own default.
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

// Passes on a complete set, not one answer to add. To add an answer, start from the set that
// answers() returns.
void QVKFormResponse::setAnswers(const QVKObjectSet<QVKAnswer>& answers) {
    setTypedObjects("answers", answers);
}

// The template argument names the class the relation leads to and must agree with the key, as the
// key text alone tells the compiler nothing about the type.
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

// Read and written like the stored flags, but the mark does not survive a fetch, so it has to be
// set again on an object that was fetched anew.
bool QVKFormResponse::pendingDeletion() {
    return boolValue("pendingDeletion");
}

void QVKFormResponse::setPendingDeletion(bool pendingDeletion) {
    setBoolValue("pendingDeletion", pendingDeletion);
}

// The selection by role is made by the model's fetched property, not here. As each call fetches,
// keep the result in a local variable when it is needed more than once.
std::vector<std::shared_ptr<QVKAnswer>> QVKFormResponse::titleAnswers() {
    return typedFetchedObjects<QVKAnswer>("titleAnswers");
}

std::vector<std::shared_ptr<QVKAnswer>> QVKFormResponse::problemDescriptionAnswers() {
    return typedFetchedObjects<QVKAnswer>("problemDescriptionAnswers");
}

// Yields the answer objects themselves, while extractedIssueArea yields the text stored for lists;
// the two are read from separate properties.
std::vector<std::shared_ptr<QVKAnswer>> QVKFormResponse::issueAreaAnswers() {
    return typedFetchedObjects<QVKAnswer>("issueAreaAnswers");
}

std::vector<std::shared_ptr<QVKAnswer>> QVKFormResponse::issueTypeAnswers() {
    return typedFetchedObjects<QVKAnswer>("issueTypeAnswers");
}
