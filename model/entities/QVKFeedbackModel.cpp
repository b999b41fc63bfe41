/*
 * Describes the object graph of the store in code: entities, attributes, relationships with their
 * inverses and delete rules, dependent keys and fetched properties. makeModel() creates the model
 * and hands it to one helper per group of entities, then registers a fetch template for answers by
 * question role. The role-based properties of a form response are a separate step that needs that
 * template, so addAnswerRoleFetchedProperties() has to run on a model makeModel() has filled.
 * Names are plain strings: they must match the keys the entity classes pass to their accessors and
 * the inverse named on the other side.
 */
#include "model/entities/QVKFeedbackModel.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKBuild.h"
#include "model/entities/QVKFeedback.h"
#include "model/entities/QVKFeedbackFollowup.h"
#include "model/entities/QVKFeedbackFollowupResponse.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKIssueDefinition.h"
#include "model/entities/QVKIssueType.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/entities/QVKUploadTask.h"
#include "model/entities/QVKUser.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/rules/QVKFilePredicateCondition.h"
#include "model/support/QVKProgrammingFault.h"

namespace {

using orvo::store::AttributeType;
using orvo::store::DeleteRule;
using orvo::store::EntityDescription;
using orvo::store::FetchRequest;
using orvo::store::key;
using orvo::store::Model;
using orvo::store::var;

// Shared by the code that registers the template and the code that looks it up, so the two names
// cannot drift apart.
constexpr const char* kAnswersWithRole = "AnswersWithRole";

void text(EntityDescription& entity, std::string name) {
    entity.addAttribute(std::move(name), AttributeType::String);
}

// Without a default the attribute starts as an empty value rather than 0, so readers such as
// QVKFeedbackFollowup::type() supply their own fallback.
void integer(EntityDescription& entity, std::string name, orvo::Value defaultValue = {}) {
    entity.addAttribute(std::move(name), AttributeType::Integer64, std::move(defaultValue));
}

// Flags start as false, so an object that was never filled reads as false rather than as having no
// value.
void flag(EntityDescription& entity, std::string name) {
    entity.addAttribute(std::move(name), AttributeType::Boolean, false);
}

void date(EntityDescription& entity, std::string name) {
    entity.addAttribute(std::move(name), AttributeType::Date);
}

// A list or any JSON value, archived in one attribute.
void archived(EntityDescription& entity, std::string name) {
    entity.addAttribute(std::move(name), AttributeType::Transformable);
}

// An entity whose objects are made as T.
template <class T>
EntityDescription& entity(Model& model, std::string name) {
    // The factory decides the C++ class behind the entity name; the imports, which look objects up
    // by name and cast to their class, get null if the two disagree.
    return model.addEntity(std::move(name), [] { return std::make_shared<T>(); });
}

// An entity of a QVKManagedFeedbackObject class: it carries the portal identifier, and "ID"
// observers hear of every write of it.
template <class T>
EntityDescription& identifiedEntity(Model& model, std::string name) {
    return entity<T>(model, std::move(name))
        .addAttribute("remoteID", AttributeType::Integer64)
        .indexAttribute("remoteID")  // every import looks objects up by it
        .addDependentKey("ID", {"remoteID"});
}

// The project's bug forms of one role that match `extra`, as a list fetched on each read.
FetchRequest projectForms(std::int64_t role, std::vector<orvo::store::SortDescriptor> order,
                          std::optional<orvo::store::Predicate> extra = std::nullopt) {
    // The source variable stands for the object whose property is being read, so one request
    // serves any project.
    auto predicate =
        key("project") == var(orvo::store::kFetchSourceVariable) && key("role") == role;
    // With `extra` both conditions must hold; without it the project and role tests stand alone.
    return FetchRequest("BugForm", extra ? predicate && *extra : predicate, std::move(order));
}

void addProject(Model& model) {
    auto& project = identifiedEntity<QVKProject>(model, "Project");
    text(project, "name");
    text(project, "status");
    flag(project, "is_public");
    text(project, "buildPrefix");
    text(project, "thumbnailURL");
    project.addToOne("user", "User", "projects");
    // Cascade marks what goes with the project when it is deleted: forms, announcements, builds
    // and the issue catalogue. The form responses, the user and the file predicates are linked
    // without it.
    project.addToMany("bugForms", "BugForm", "project", DeleteRule::Cascade);
    project.addToMany("formResponses", "FormResponse", "project");
    project.addToMany("announcements", "Announcement", "project", DeleteRule::Cascade);
    project.addToMany("builds", "Build", "project", DeleteRule::Cascade);
    project.addToMany("issueTypes", "IssueType", "project", DeleteRule::Cascade);
    project.addToMany("issueAreas", "IssueArea", "project", DeleteRule::Cascade);
    project.addToMany("issueDefinitions", "IssueDefinition", "project", DeleteRule::Cascade);
    project.addToMany("filePredicates", "FilePredicate", "project");
    // The forms a participant may start as a new report: the active issue forms.
    project.addFetchedProperty(
        "activeBugForms", projectForms(0, {{"feedbackType"}, {"name"}}, key("active") == true));
    // Role 1 without the "active" condition, so inactive surveys are listed too, ordered by name
    // alone.
    project.addFetchedProperty("surveys", projectForms(1, {{"name"}}));
}

void addBugForm(Model& model) {
    auto& form = identifiedEntity<QVKBugForm>(model, "BugForm");
    text(form, "name");
    flag(form, "active");
    integer(form, "feedbackType");
    integer(form, "role");
    text(form, "text");
    text(form, "repeatPer");
    flag(form, "shouldRepeat");
    date(form, "updatedAt");
    flag(form, "isStub");
    form.addToOne("project", "Project", "bugForms");
    // Ordered, so the groups keep the sequence in which they are set, and owned: deleting a form
    // deletes its groups, and through addQuestionGroup() their questions.
    form.addOrderedToMany("questionGroups", "QuestionGroup", "bugForm", DeleteRule::Cascade);
    form.addToMany("formResponses", "FormResponse", "bugForm");
}

void addQuestionGroup(Model& model) {
    auto& group = identifiedEntity<QVKQuestionGroup>(model, "QuestionGroup");
    text(group, "title");
    text(group, "textAsHTML");
    integer(group, "sortOrder");
    group.addToOne("bugForm", "BugForm", "questionGroups");
    group.addOrderedToMany("questions", "Question", "questionGroup", DeleteRule::Cascade);
}

void addQuestion(Model& model) {
    auto& question = identifiedEntity<QVKQuestion>(model, "Question");
    text(question, "text");
    text(question, "role");
    text(question, "placeholder");
    integer(question, "sortOrder");
    text(question, "resolver");
    integer(question, "answerType");
    flag(question, "required");
    flag(question, "visible");
    flag(question, "conditional");
    archived(question, "conditions");
    // Held as a plain number, not as a relationship, so the model itself does not ensure that a
    // question with this identifier exists.
    integer(question, "conditionQuestionID");
    archived(question, "conditionValue");
    archived(question, "choices");
    text(question, "targetUserAgent");
    text(question, "userAgentPopulate");
    question.addToOne("questionGroup", "QuestionGroup", "questions");
    // Not cascaded: answers belong to their form response, whose delete rule in addFormResponse()
    // removes them.
    question.addToMany("answers", "Answer", "question");
}

void addAnswer(Model& model) {
    auto& answer = identifiedEntity<QVKAnswer>(model, "Answer");
    // Stored next to the "question" relationship, so the number stays available when no question
    // object is linked.
    integer(answer, "questionID");
    archived(answer, "values");
    flag(answer, "optedOut");
    flag(answer, "resolved");
    answer.addToOne("formResponse", "FormResponse", "answers");
    answer.addToOne("question", "Question", "answers");
    // Observers of "value" are told when "values" is written; "value" itself is no stored
    // attribute.
    answer.addDependentKey("value", {"values"});
}

void addFormResponse(Model& model) {
    auto& response = identifiedEntity<QVKFormResponse>(model, "FormResponse");
    flag(response, "completed");
    flag(response, "requiresAction");
    date(response, "createdAt");
    date(response, "updatedAt");
    text(response, "largeFilePrefix");
    flag(response, "remote");
    text(response, "buildString");
    flag(response, "isStub");
    // The one integer here with an explicit default, so a new response starts at stage 0 instead
    // of with no value.
    integer(response, "localSubmissionStage", 0);
    integer(response, "feedbackID");
    text(response, "extractedTitle");
    text(response, "extractedProblemDescription");
    text(response, "extractedIssueType");
    text(response, "extractedIssueArea");
    integer(response, "extractedFollowupCount");
    // Transient, so it lives with the object in memory and is not saved; a response loaded again
    // starts at false.
    response.addTransientAttribute("pendingDeletion", AttributeType::Boolean, false);
    // Answers, upload task and feedback are removed together with the response, whereas its form
    // and project are linked without Cascade.
    response.addToMany("answers", "Answer", "formResponse", DeleteRule::Cascade);
    response.addToOne("bugForm", "BugForm", "formResponses");
    response.addToOne("project", "Project", "formResponses");
    response.addToOne("uploadTask", "UploadTask", "formResponse", DeleteRule::Cascade);
    response.addToOne("feedback", "Feedback", "formResponse", DeleteRule::Cascade);
    // The derived values of a response, told whenever a stored key they are made of is written
    // (dependent keys are followed one level, so each lists the stored keys themselves).
    response.addDependentKey("title", {"extractedTitle", "answers"})
        .addDependentKey("problemDescription", {"extractedProblemDescription", "answers"})
        .addDependentKey("issueType", {"extractedIssueType", "answers"})
        .addDependentKey("issueArea", {"extractedIssueArea", "answers"})
        .addDependentKey("issueAreaDisplay", {"extractedIssueArea"})
        .addDependentKey("followupCount", {"feedback", "extractedFollowupCount"})
        .addDependentKey("mailboxSortDate", {"updatedAt", "createdAt"})
        .addDependentKey("shouldAppearInInbox", {"completed", "requiresAction"})
        .addDependentKey("shouldAppearInDrafts", {"completed"})
        .addDependentKey("shouldAppearInSent", {"completed", "requiresAction"})
        .addDependentKey("unread", {"completed", "requiresAction"})
        .addDependentKey("searchText",
                         {"feedbackID", "extractedTitle", "extractedProblemDescription",
                          "extractedIssueType", "extractedIssueArea", "bugForm"});
}

void addFileRequirements(Model& model) {
    auto& requirement = identifiedEntity<QVKFileRequirement>(model, "FileRequirement");
    text(requirement, "name");
    text(requirement, "instructionsAsHTML");
    text(requirement, "operationName");
    text(requirement, "OrvoOperationName");
    text(requirement, "regularExpressionPattern");
    // The pattern of the compiled expression that setRegularExpression() gave the object; its
    // observers are also told of every change of the pattern, which the compiled form follows.
    requirement.addTransientAttribute("regularExpression", AttributeType::String)
        .addDependentKey("regularExpression", {"regularExpressionPattern"});
    // A requirement can be shared by several predicates, issue definitions and follow-ups, so none
    // of these links cascades.
    requirement.addToMany("filePredicates", "FilePredicate", "matchers");
    requirement.addToMany("issueDefinitions", "IssueDefinition", "fileRequirements");
    requirement.addToMany("feedbackFollowups", "FeedbackFollowup", "fileMatchers");

    auto& predicate = identifiedEntity<QVKFilePredicate>(model, "FilePredicate");
    flag(predicate, "alwaysRequired");
    predicate.addToMany("conditions", "FilePredicateCondition", "filePredicate",
                        DeleteRule::Cascade);
    predicate.addToMany("matchers", "FileRequirement", "filePredicates");
    // To-many in spite of the singular key: one predicate can belong to several projects, so both
    // ends are collections.
    predicate.addToMany("project", "Project", "filePredicates");

    auto& condition = identifiedEntity<QVKFilePredicateCondition>(model, "FilePredicateCondition");
    text(condition, "questiontat");
    text(condition, "questionvalue");
    condition.addToOne("filePredicate", "FilePredicate", "conditions");
}

void addCatalogue(Model& model) {
    auto& type = identifiedEntity<QVKIssueType>(model, "IssueType");
    text(type, "displayName");
    type.addToOne("project", "Project", "issueTypes");

    auto& area = identifiedEntity<QVKIssueArea>(model, "IssueArea");
    text(area, "keywordString");
    text(area, "displayName");
    area.addToOne("project", "Project", "issueAreas");

    auto& definition = identifiedEntity<QVKIssueDefinition>(model, "IssueDefinition");
    // Type and area are kept as identifiers, with no relationship to the IssueType and IssueArea
    // entities; matching them is left to the code that reads them.
    integer(definition, "issueTypeID");
    integer(definition, "issueAreaID");
    definition.addToMany("fileRequirements", "FileRequirement", "issueDefinitions");
    definition.addToOne("project", "Project", "issueDefinitions");

    auto& build = identifiedEntity<QVKBuild>(model, "Build");
    text(build, "name");
    date(build, "seedDate");
    build.addToOne("project", "Project", "builds");
}

void addAnnouncement(Model& model) {
    auto& announcement = identifiedEntity<QVKAnnouncement>(model, "Announcement");
    text(announcement, "title");
    text(announcement, "body");
    text(announcement, "type");
    date(announcement, "createdAt");
    flag(announcement, "unread");
    flag(announcement, "softDeleted");
    announcement.addToOne("project", "Project", "announcements");
    // Same key as on FormResponse, but made from one date: a write of "createdAt" reports it, as
    // announcements have no "updatedAt".
    announcement.addDependentKey("mailboxSortDate", {"createdAt"});
    announcement.addDependentKey("searchText", {"body"});
}

void addFollowups(Model& model) {
    auto& feedback = identifiedEntity<QVKFeedback>(model, "Feedback");
    date(feedback, "createdAt");
    feedback.addToOne("formResponse", "FormResponse", "feedback");
    // With the rule on FormResponse this makes a chain: deleting a form response deletes its
    // feedback, then the follow-ups, then their responses.
    feedback.addOrderedToMany("feedbackFollowups", "FeedbackFollowup", "feedback",
                              DeleteRule::Cascade);

    auto& followup = identifiedEntity<QVKFeedbackFollowup>(model, "FeedbackFollowup");
    integer(followup, "type");
    flag(followup, "complete");
    text(followup, "displayText");
    date(followup, "createdAt");
    followup.addToOne("feedback", "Feedback", "feedbackFollowups");
    followup.addOrderedToMany("feedbackFollowupResponses", "FeedbackFollowupResponse", "followup",
                              DeleteRule::Cascade);
    // No Cascade here, since the same requirements may also be linked to other follow-ups, issue
    // definitions and file predicates.
    followup.addToMany("fileMatchers", "FileRequirement", "feedbackFollowups");

    auto& response =
        identifiedEntity<QVKFeedbackFollowupResponse>(model, "FeedbackFollowupResponse");
    integer(response, "type");
    text(response, "text");
    date(response, "createdAt");
    text(response, "role");
    response.addToOne("followup", "FeedbackFollowup", "feedbackFollowupResponses");
}

void addUserAndUploads(Model& model) {
    auto& user = identifiedEntity<QVKUser>(model, "User");
    text(user, "username");
    user.addToMany("projects", "Project", "user");

    // Uses entity() and not identifiedEntity(): an upload task has no "remoteID" attribute, so it
    // cannot be looked up by portal identifier.
    auto& task = entity<QVKUploadTask>(model, "UploadTask");
    integer(task, "taskIdentifier");
    task.addAttribute("fileURL", AttributeType::Uri);
    integer(task, "bytesToUpload");
    integer(task, "bytesUploaded");
    integer(task, "taskState");
    task.addToOne("formResponse", "FormResponse", "uploadTask");
}

}  // namespace

std::shared_ptr<Model> QVKFeedbackModel::makeModel() {
    auto model = std::make_shared<Model>();
    // Relationships refer to entities by name, so one may point at an entity added later: Project
    // already names "User", which addUserAndUploads() adds at the end.
    addProject(*model);
    addBugForm(*model);
    addQuestionGroup(*model);
    addQuestion(*model);
    addAnswer(*model);
    addFormResponse(*model);
    addFileRequirements(*model);
    addCatalogue(*model);
    addAnnouncement(*model);
    addFollowups(*model);
    addUserAndUploads(*model);
    // Two variables stay open: the source is the form response being read, and "role" is filled in
    // by addFetchedFormResponseProperty(). The key path "question.role" goes from the answer
    // through its question.
    model->setFetchRequestTemplate(
        kAnswersWithRole,
        FetchRequest("Answer", key("formResponse") == var(orvo::store::kFetchSourceVariable) &&
                                   key("question.role") == var("role")));
    return model;
}

void QVKFeedbackModel::addFetchedFormResponseProperty(const std::string& name,
                                                      const std::string& role, Model& model) {
    EntityDescription* response = model.entity("FormResponse");
    const FetchRequest* answersWithRole = model.fetchRequestTemplate(kAnswersWithRole);
    // Both are looked up by name, so a model that did not come through makeModel() is reported
    // here, before either pointer is used.
    if (response == nullptr || answersWithRole == nullptr) {
        QVKProgrammingFault("the model has no FormResponse entity or no AnswersWithRole template");
    }
    // Works on a copy, as the template is shared by all the role properties and must stay
    // unchanged for the next call.
    FetchRequest request = *answersWithRole;
    request.fetchOffset = 0;
    // Fixes "role" for this property; the source variable is still resolved for the response on
    // which it is read.
    response->addFetchedProperty(name, std::move(request), {{"role", role}});
}

// With these, "titleAnswers" on a response gives its answers whose question has the role ":title";
// the other three differ only in name and role. makeModel() does not add them, so a model without
// this call has none of the four.
void QVKFeedbackModel::addAnswerRoleFetchedProperties(Model& model) {
    addFetchedFormResponseProperty("titleAnswers", ":title", model);
    addFetchedFormResponseProperty("problemDescriptionAnswers", ":description", model);
    addFetchedFormResponseProperty("issueAreaAnswers", ":area", model);
    addFetchedFormResponseProperty("issueTypeAnswers", ":type", model);
}
