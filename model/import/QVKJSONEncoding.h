// QVKJSONEncoding: a second road from portal JSON into the feedback store, beside the entity
// classes' importers. Bound to one store context, it builds in one pass over a project's JSON the
// project with its builds and catalogue, every bug form with its question groups, questions and
// form responses with their answers, and the announcements, and gives back what it built; it also
// builds a submitted report's feedback and follow-ups.
//
// Every builder reads the keys of its entity's importer with the importer's rules, except:
// - each object is found with a fetch of its own ("remoteID" equal to the JSON "id" read as an
//   integer, for every entity) and made when missing; lists are built element by element, in
//   array order, and assigned whole;
// - a missing list leaves the bug form's question groups, the response's answers and the
//   project's builds and issue areas as they were; it empties the group's questions, the
//   definition's file requirements and the predicate's conditions and matchers; each catalogue
//   list missing from a given "technology" is nil, which the store keeps as empty;
// - the project builder reads neither "forms" nor "announcements" (the one pass does), and its
//   "technology_issue_types" elements wrap the issue type in "issue_type"; the definition's
//   "issue_file_matchers" elements wrap the file requirement in "file_matcher";
// - a null "display_name" (issue type), "title" (group), "text" (question) or "qvk_plugin" (file
//   requirement) gives nothing rather than the empty text;
// - a file requirement leaves "orvo_qvk_plugin" unread; its pattern is stored and compiled at
//   once, a pattern that does not compile being logged ("Error parsing incoming regex /%@/: %@")
//   and leaving no expression;
// - a bug form takes the given project, keeps its question groups in JSON order and its stub flag
//   as it was; groups keep their questions in JSON order and questions their sort order and
//   resolver; a response takes the given bug form and its project, finds each answer's question
//   in that form, is never a stub by its own builder, and is refreshed (merging) once built;
// - the one pass marks every listed response a stub, with the flags of its category and its
//   submission stage untouched, and assigns none of the project's lists: they fill through the
//   inverses of the objects' own relationships.
//
// Nothing is saved; saving (and discarding on failure) is the caller's. A fetch that fails makes
// nothing (QVKConvenience), so the builder gives null and the lists skip it.
//
// Threads: every builder runs on the queue of managedObjectContext(), which the caller assigns
// before the first call (a builder without a context is a programming fault); the context
// accessors themselves are atomic. The mapper's date formatter is made once, thread-safely.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/store/ObjectContext.h"

class QVKAnnouncement;
class QVKAnswer;
class QVKBugForm;
class QVKBuild;
class QVKFeedback;
class QVKFeedbackFollowup;
class QVKFeedbackFollowupResponse;
class QVKFilePredicate;
class QVKFilePredicateCondition;
class QVKFileRequirement;
class QVKFormResponse;
class QVKIssueArea;
class QVKIssueDefinition;
class QVKIssueType;
class QVKProject;
class QVKQuestion;
class QVKQuestionGroup;

class QVKJSONEncoding {
public:
    std::shared_ptr<orvo::store::ObjectContext> managedObjectContext();
    void setManagedObjectContext(std::shared_ptr<orvo::store::ObjectContext> context);

    std::shared_ptr<QVKManagedFeedbackObject> findFeedbackObjectWithEntityName(
        std::string_view entityName, std::int64_t remoteID);
    std::shared_ptr<QVKManagedFeedbackObject> createFeedbackObjectWithEntityName(
        std::string_view entityName, std::int64_t remoteID);
    std::shared_ptr<QVKManagedFeedbackObject> feedbackObjectWithEntityName(
        std::string_view entityName, std::int64_t remoteID, bool creatingIfNeeded);

    // The project of a project's JSON with all its forms, responses and announcements; the sets
    // built are stored through the pointers that are not null.
    std::shared_ptr<QVKProject> projectAndBugForms(QVKObjectSet<QVKBugForm>* bugForms,
                                                   QVKObjectSet<QVKFormResponse>* responses,
                                                   QVKObjectSet<QVKAnnouncement>* announcements,
                                                   const orvo::Value& object);
    // The bug form of a form's JSON with the responses of its "form_responses" ("pending_info",
    // "complete", "draft", in this order, so a response listed twice keeps the later flags).
    std::shared_ptr<QVKBugForm> bugFormAndResponses(QVKObjectSet<QVKFormResponse>* responses,
                                                    const std::shared_ptr<QVKProject>& project,
                                                    const orvo::Value& object);

    std::shared_ptr<QVKProject> projectWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKBuild> buildWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKIssueType> issueTypeWithJSONObject(const orvo::Value& object);
    // The issue type of a "technology_issue_types" element's "issue_type".
    std::shared_ptr<QVKIssueType> issueTypeWithTechnologyIssueTypeJSONObject(
        const orvo::Value& object);
    std::shared_ptr<QVKIssueArea> issueAreaWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKIssueDefinition> issueDefinitionWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKFilePredicate> filePredicateWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKFilePredicateCondition> filePredicateConditionWithJSONObject(
        const orvo::Value& object);
    std::shared_ptr<QVKFileRequirement> fileRequirementWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKBugForm> bugFormWithJSONObject(const orvo::Value& object,
                                                      const std::shared_ptr<QVKProject>& project);
    std::shared_ptr<QVKQuestionGroup> questionGroupWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKQuestion> questionWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKFormResponse> formResponseWithBugForm(
        const std::shared_ptr<QVKBugForm>& bugForm, const orvo::Value& object);
    std::shared_ptr<QVKAnswer> answerWithFormResponse(
        const std::shared_ptr<QVKFormResponse>& formResponse, const orvo::Value& object);
    std::shared_ptr<QVKAnnouncement> announcementWithProject(
        const std::shared_ptr<QVKProject>& project, const orvo::Value& object);
    std::shared_ptr<QVKFeedback> feedbackWithJSONObject(
        const orvo::Value& object, const std::shared_ptr<QVKFormResponse>& formResponse);
    std::shared_ptr<QVKFeedbackFollowup> feedbackFollowupWithJSONObject(const orvo::Value& object);
    std::shared_ptr<QVKFeedbackFollowupResponse> feedbackFollowupResponseWithJSONObject(
        const orvo::Value& object);

    // Builders of a project's "technology" object: nothing when their key is missing from it.
    std::optional<QVKObjectSet<QVKIssueType>> issueTypesWithTechnologyJSONObject(
        const orvo::Value& technology);
    std::optional<QVKObjectSet<QVKIssueDefinition>> issueDefinitionsWithTechnologyJSONObject(
        const orvo::Value& technology);
    std::optional<QVKObjectSet<QVKFilePredicate>> filePredicatesWithTechnologyJSONObject(
        const orvo::Value& technology);
    // The issue areas of the "vantry_keyword" members of the "issue_definitions" (null ones
    // skipped); nothing without "issue_definitions".
    std::optional<QVKObjectSet<QVKIssueArea>> issueAreasWithTechnologyJSONObject(
        const orvo::Value& technology);

    // "form_id" read as an integer; 0 when missing.
    std::int64_t bugFormIDFromFormResponseJSONObject(const orvo::Value& object);
    // "project_id" when given and not null, else "owner_id" when "owner_type" is "Project", read
    // as integers; nothing otherwise.
    std::optional<std::int64_t> projectIDFromBugFormJSONObject(const orvo::Value& object);
    // The "feedback" member, unchanged; null when missing. It points into `object`.
    const orvo::Value* feedbackJSONObjectFromFormResponseJSONObject(const orvo::Value& object);
    // The portal date of a text ("yyyy-MM-dd'T'HH:mm:ss'Z'", en_US_POSIX, GMT); nothing for
    // nothing, a value that is not a text, or a text of another form.
    std::optional<orvo::Date> dateFromServerString(const orvo::Value* text);

private:
    orvo::store::ObjectContext& context();
    // The entity's object with the JSON's "id", found or made.
    template <class Entity>
    std::shared_ptr<Entity> objectFor(std::string_view entityName, const orvo::Value& object);

    orvo::Mutex contextMutex_;
    std::shared_ptr<orvo::store::ObjectContext> managedObjectContext_
        ORVO_GUARDED_BY(contextMutex_);
};
