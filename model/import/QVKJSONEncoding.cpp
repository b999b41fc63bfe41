/*
 * Builds the stored object graph of projects, forms, responses and their parts from portal JSON.
 * Each builder resolves its object by "id" through objectFor(), copies the plain values, then
 * builds nested lists with the builders of their elements and links the results. A null from a
 * builder means that the object was refused or could not be made, and lists leave it out. The
 * managed object context must be set first, and it has to stay alive and in place for the whole
 * build. Parents are linked before children, because answers find their question through the
 * response's form.
 */
#include "model/import/QVKJSONEncoding.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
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
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"
#include "model/import/QVKResponseCategories.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/rules/QVKFilePredicateCondition.h"
#include "model/support/QVKLog.h"
#include "model/support/QVKProgrammingFault.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/RegularExpression.h"
#include "platform/dispatch/MutexLock.h"

namespace {

// The object without the given members, for an importer that is to leave them alone.
orvo::Value without(const orvo::Value& object, std::initializer_list<std::string_view> keys) {
    orvo::Dictionary kept;
    // A value that is not an object has no members to copy, so the result is then an empty object.
    if (const orvo::Dictionary* members = object.dictionary()) {
        for (const auto& [key, value] : *members) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                kept.emplace(key, value);
            }
        }
    }
    return orvo::Value(std::move(kept));
}

// The list under `key`, or null when the key is missing or holds no list.
const orvo::Value* listOf(const orvo::Value& object, std::string_view key) {
    // Lets a caller tell "no list sent", where the stored relationship is left alone, from an
    // empty list, which clears it.
    const orvo::Value* list = object.find(key);
    return list != nullptr && list->isArray() ? list : nullptr;
}

// Each JSON object of the list built in order; what a builder could not make is left out.
template <class Built, class Builder>
std::vector<std::shared_ptr<Built>> buildEach(const orvo::Value* list, Builder build) {
    std::vector<std::shared_ptr<Built>> built;
    for (const orvo::Value* element : QVKJSONObjectsOf(list)) {
        // One refused element costs only itself; the rest of the list is still built.
        if (auto object = build(*element)) {
            built.push_back(std::move(object));
        }
    }
    return built;
}

// For relationships held as sets. Question groups and questions are passed on as vectors instead,
// which keeps the order of the JSON list.
template <class T>
QVKObjectSet<T> setOf(const std::vector<std::shared_ptr<T>>& list) {
    return QVKObjectSet<T>(list.begin(), list.end());
}

}  // namespace

// Hands out a shared pointer copied under the lock, so the holder keeps its context alive even if
// another one is set meanwhile.
std::shared_ptr<orvo::store::ObjectContext> QVKJSONEncoding::managedObjectContext() {
    orvo::MutexLock lock(contextMutex_);
    return managedObjectContext_;
}

void QVKJSONEncoding::setManagedObjectContext(std::shared_ptr<orvo::store::ObjectContext> context) {
    orvo::MutexLock lock(contextMutex_);
    managedObjectContext_ = std::move(context);
}

// Reads the pointer anew on each call. Setting another context in the middle of a build would
// therefore put the remaining objects into that one, apart from the objects already made.
orvo::store::ObjectContext& QVKJSONEncoding::context() {
    const auto context = managedObjectContext();
    if (context == nullptr) {
        QVKProgrammingFault("QVKJSONEncoding used before its managedObjectContext was set");
    }
    return *context;  // the caller's context outlives the builder call
}

// The single way by which the builders here find or create their object. An "id" of 12 and one of
// "12" lead to the same object, and an absent "id" counts as 0. Null is returned when the
// identifier is out of range, when the fetch or the insertion failed, or when the object found is
// not of the class Entity, so callers must check before use.
template <class Entity>
std::shared_ptr<Entity> QVKJSONEncoding::objectFor(std::string_view entityName,
                                                   const orvo::Value& object) {
    const std::optional<std::int64_t> remoteID = QVKJSONIdentifierValue(object.find("id"));
    if (!remoteID) {
        return nullptr;  // refused: no two objects may share a clipped identifier
    }
    return std::dynamic_pointer_cast<Entity>(
        feedbackObjectWithEntityName(entityName, *remoteID, true));
}

// The lookup helper only refers to the context, so these three forwarding methods make a new one
// for each call instead of keeping one that could outlast it.
std::shared_ptr<QVKManagedFeedbackObject> QVKJSONEncoding::findFeedbackObjectWithEntityName(
    std::string_view entityName, std::int64_t remoteID) {
    return QVKConvenience(context()).findFeedbackObjectWithEntityName(entityName, remoteID);
}

std::shared_ptr<QVKManagedFeedbackObject> QVKJSONEncoding::createFeedbackObjectWithEntityName(
    std::string_view entityName, std::int64_t remoteID) {
    return QVKConvenience(context()).createFeedbackObjectWithEntityName(entityName, remoteID);
}

std::shared_ptr<QVKManagedFeedbackObject> QVKJSONEncoding::feedbackObjectWithEntityName(
    std::string_view entityName, std::int64_t remoteID, bool creatingIfNeeded) {
    return QVKConvenience(context()).feedbackObjectWithEntityName(entityName, remoteID,
                                                                  creatingIfNeeded);
}

// Builds a project with its forms, their responses and its announcements. The three set pointers
// are optional outputs. They are written only after everything is built, and stay untouched when
// the project itself gives null.
std::shared_ptr<QVKProject> QVKJSONEncoding::projectAndBugForms(
    QVKObjectSet<QVKBugForm>* bugForms, QVKObjectSet<QVKFormResponse>* responses,
    QVKObjectSet<QVKAnnouncement>* announcements, const orvo::Value& object) {
    // The project comes first because each form and announcement is linked to it as it is built.
    auto project = projectWithJSONObject(object);
    if (project == nullptr) {
        return nullptr;
    }
    QVKObjectSet<QVKBugForm> forms;
    QVKObjectSet<QVKFormResponse> formResponses;
    for (const orvo::Value* element : QVKJSONObjectsOf(object.find("forms"))) {
        QVKObjectSet<QVKFormResponse> ofForm;
        // Responses are collected per form and merged only when the form was made, so the result
        // holds no response of a refused form.
        if (auto form = bugFormAndResponses(&ofForm, project, *element)) {
            forms.insert(std::move(form));
            formResponses.insert(ofForm.begin(), ofForm.end());
        }
    }
    const auto built = buildEach<QVKAnnouncement>(
        object.find("announcements"),
        [&](const orvo::Value& json) { return announcementWithProject(project, json); });
    if (bugForms != nullptr) {
        *bugForms = std::move(forms);
    }
    if (responses != nullptr) {
        *responses = std::move(formResponses);
    }
    if (announcements != nullptr) {
        *announcements = setOf(built);
    }
    // Refreshed last, once the forms and announcements built above have been given their project.
    context().refresh(project, true);
    return project;
}

// Builds a form and the responses listed under it by category. The form is returned even if it has
// no responses; the output set is then empty.
std::shared_ptr<QVKBugForm> QVKJSONEncoding::bugFormAndResponses(
    QVKObjectSet<QVKFormResponse>* responses, const std::shared_ptr<QVKProject>& project,
    const orvo::Value& object) {
    auto form = bugFormWithJSONObject(object, project);
    if (form == nullptr) {
        return nullptr;
    }
    QVKObjectSet<QVKFormResponse> built;
    if (const orvo::Value* categories = object.find("form_responses")) {
        // The JSON groups the responses under one key per category, and the table gives the flags
        // that each key stands for.
        for (const auto& category : kQVKResponseCategories) {
            for (const orvo::Value* element : QVKJSONObjectsOf(categories->find(category.key))) {
                auto response = formResponseWithBugForm(form, *element);
                if (response == nullptr) {
                    continue;
                }
                // Must follow formResponseWithBugForm(), which ends by marking the response as
                // complete with setIsStub(false). In this listing the response counts as a stub
                // again.
                response->setIsStub(true);
                // Both flags come from the category under which the response is listed and replace
                // what the import of the element itself may have set.
                response->setCompleted(category.completed);
                response->setRequiresAction(category.requiresAction);
                built.insert(std::move(response));
            }
        }
    }
    if (responses != nullptr) {
        *responses = std::move(built);
    }
    return form;
}

// Imports the project's own values and the lists that belong to it. Forms and announcements are
// left to projectAndBugForms(), which needs the finished project for them.
std::shared_ptr<QVKProject> QVKJSONEncoding::projectWithJSONObject(const orvo::Value& object) {
    auto project = objectFor<QVKProject>(QVKProject::entityName(), object);
    if (project == nullptr) {
        return nullptr;
    }
    // The members named here hold nested objects that need their own builders or are handled
    // elsewhere, so the generic importer must not see them.
    project->setPropertiesFromJSONObject(without(
        object, {"seeded_builds", "forms", "announcements", "technology", "area_vantry_keywords"}));
    // Without a list the stored builds stay as they are; an empty list removes them from the
    // project.
    if (const orvo::Value* builds = listOf(object, "seeded_builds")) {
        project->setBuilds(setOf(buildEach<QVKBuild>(
            builds, [this](const orvo::Value& json) { return buildWithJSONObject(json); })));
    }
    // The technology object is taken as a whole. When it is present, a list missing from it
    // empties that relationship through value_or(), and when the key is absent all three
    // relationships are kept.
    if (const orvo::Value* technology = object.find("technology")) {
        project->setIssueTypes(
            issueTypesWithTechnologyJSONObject(*technology).value_or(QVKObjectSet<QVKIssueType>()));
        project->setIssueDefinitions(issueDefinitionsWithTechnologyJSONObject(*technology)
                                         .value_or(QVKObjectSet<QVKIssueDefinition>()));
        project->setFilePredicates(filePredicatesWithTechnologyJSONObject(*technology)
                                       .value_or(QVKObjectSet<QVKFilePredicate>()));
    }
    // The project's areas come from this list and not from the keywords inside the technology's
    // definitions, which issueAreasWithTechnologyJSONObject() reads.
    if (const orvo::Value* areas = listOf(object, "area_vantry_keywords")) {
        project->setIssueAreas(setOf(buildEach<QVKIssueArea>(
            areas, [this](const orvo::Value& json) { return issueAreaWithJSONObject(json); })));
    }
    return project;
}

std::shared_ptr<QVKBuild> QVKJSONEncoding::buildWithJSONObject(const orvo::Value& object) {
    auto build = objectFor<QVKBuild>(QVKBuild::entityName(), object);
    if (build != nullptr) {
        build->setPropertiesFromJSONObject(object);
    }
    return build;
}

// Takes only the display name from the JSON; the generic importer is not run, so the type's other
// values stay as they were.
std::shared_ptr<QVKIssueType> QVKJSONEncoding::issueTypeWithJSONObject(const orvo::Value& object) {
    auto type = objectFor<QVKIssueType>(QVKIssueType::entityName(), object);
    if (type != nullptr) {
        type->setDisplayName(QVKJSONText(object.find("display_name")));
    }
    return type;
}

// Unwraps an entry such as {"issue_type": {"id": 4}}. The identifier used is the inner 4, and an
// "id" on the wrapper itself is ignored.
std::shared_ptr<QVKIssueType> QVKJSONEncoding::issueTypeWithTechnologyIssueTypeJSONObject(
    const orvo::Value& object) {
    const orvo::Value* type = object.find("issue_type");
    return type != nullptr && type->isDictionary() ? issueTypeWithJSONObject(*type) : nullptr;
}

std::shared_ptr<QVKIssueArea> QVKJSONEncoding::issueAreaWithJSONObject(const orvo::Value& object) {
    auto area = objectFor<QVKIssueArea>(QVKIssueArea::entityName(), object);
    if (area != nullptr) {
        area->setPropertiesFromJSONObject(object);
    }
    return area;
}

// Stores the type and area as identifiers rather than as linked objects, so neither has to be
// built before the definition.
std::shared_ptr<QVKIssueDefinition> QVKJSONEncoding::issueDefinitionWithJSONObject(
    const orvo::Value& object) {
    auto definition = objectFor<QVKIssueDefinition>(QVKIssueDefinition::entityName(), object);
    if (definition == nullptr) {
        return nullptr;
    }
    definition->setIssueTypeID(QVKJSONIntegerOrNil(object.find("issue_type_id")));
    definition->setIssueAreaID(QVKJSONIntegerOrNil(object.find("vantry_keyword_id")));
    // Assigned without a listOf() check, so each import replaces the requirements, unlike the
    // project's builds, which survive a missing list.
    definition->setFileRequirements(setOf(buildEach<QVKFileRequirement>(
        object.find("issue_file_matchers"), [this](const orvo::Value& wrapper) {
            // Entries wrap the actual matcher; one without a matcher object gives null and is
            // dropped by buildEach().
            const orvo::Value* matcher = wrapper.find("file_matcher");
            return matcher != nullptr && matcher->isDictionary()
                       ? fileRequirementWithJSONObject(*matcher)
                       : nullptr;
        })));
    return definition;
}

// Imports the predicate's plain values, then builds its conditions and its matchers, replacing
// both sets on each import.
std::shared_ptr<QVKFilePredicate> QVKJSONEncoding::filePredicateWithJSONObject(
    const orvo::Value& object) {
    auto predicate = objectFor<QVKFilePredicate>(QVKFilePredicate::entityName(), object);
    if (predicate == nullptr) {
        return nullptr;
    }
    predicate->setPropertiesFromJSONObject(
        without(object, {"file_predicate_conditions", "file_predicate_file_matchers"}));
    predicate->setConditions(setOf(buildEach<QVKFilePredicateCondition>(
        object.find("file_predicate_conditions"),
        [this](const orvo::Value& json) { return filePredicateConditionWithJSONObject(json); })));
    // Matchers come in the same wrapper as those of issue definitions and go through the same
    // builder, so a matcher with one identifier leads to one requirement object in both places.
    predicate->setMatchers(setOf(buildEach<QVKFileRequirement>(
        object.find("file_predicate_file_matchers"), [this](const orvo::Value& wrapper) {
            const orvo::Value* matcher = wrapper.find("file_matcher");
            return matcher != nullptr && matcher->isDictionary()
                       ? fileRequirementWithJSONObject(*matcher)
                       : nullptr;
        })));
    return predicate;
}

std::shared_ptr<QVKFilePredicateCondition> QVKJSONEncoding::filePredicateConditionWithJSONObject(
    const orvo::Value& object) {
    auto condition =
        objectFor<QVKFilePredicateCondition>(QVKFilePredicateCondition::entityName(), object);
    if (condition != nullptr) {
        condition->setPropertiesFromJSONObject(object);
    }
    return condition;
}

// Imports a file requirement and prepares its compiled expression. Issue definitions, file
// predicates, feedback and followups all use this builder, so a change here affects each of them.
std::shared_ptr<QVKFileRequirement> QVKJSONEncoding::fileRequirementWithJSONObject(
    const orvo::Value& object) {
    auto requirement = objectFor<QVKFileRequirement>(QVKFileRequirement::entityName(), object);
    if (requirement == nullptr) {
        return nullptr;
    }
    // Saved and put back around the generic import, so the value already stored wins over whatever
    // the JSON carries for it.
    const std::optional<std::string> orvoOperationName = requirement->OrvoOperationName();
    requirement->setPropertiesFromJSONObject(object);
    requirement->setOrvoOperationName(orvoOperationName);
    // The operation name has a JSON key of its own, so it is set by hand after the generic import.
    requirement->setOperationName(QVKJSONText(object.find("qvk_plugin")));
    // Starts out empty and is assigned in the end whatever happens, so an expression compiled from
    // an earlier pattern does not survive when the new pattern is absent or does not compile.
    std::optional<orvo::RegularExpression> expression;
    // Read back from the requirement rather than from the JSON, so it must come after
    // setPropertiesFromJSONObject(). A pattern that does not compile is logged, and the
    // requirement is still returned.
    if (const std::optional<std::string> pattern = requirement->regularExpressionPattern()) {
        orvo::Result<orvo::RegularExpression> compiled = orvo::RegularExpression::make(*pattern);
        if (compiled) {
            expression = std::move(*compiled);
        } else {
            QVK_LOG_ERROR("Error parsing incoming regex /%@/: %@", *pattern, compiled.error());
        }
    }
    requirement->setRegularExpression(std::move(expression));
    return requirement;
}

std::shared_ptr<QVKBugForm> QVKJSONEncoding::bugFormWithJSONObject(
    const orvo::Value& object, const std::shared_ptr<QVKProject>& project) {
    auto form = objectFor<QVKBugForm>(QVKBugForm::entityName(), object);
    if (form == nullptr) {
        return nullptr;
    }
    // Whether the form is a stub is not for the JSON to decide: the stored flag is kept across the
    // import, and callers change it themselves.
    const bool isStub = form->isStub();
    form->setPropertiesFromJSONObject(without(object, {"question_groups", "form_responses"}));
    form->setIsStub(isStub);
    form->setProject(project);
    // A form sent without its question groups, as in a short listing, keeps the groups loaded
    // before. When the list is present, its order becomes the order of the groups.
    if (const orvo::Value* groups = listOf(object, "question_groups")) {
        form->setQuestionGroups(buildEach<QVKQuestionGroup>(
            groups, [this](const orvo::Value& json) { return questionGroupWithJSONObject(json); }));
    }
    return form;
}

// Reads title, text and questions by name. The JSON "text" goes to the HTML property, which is why
// it is set by hand.
std::shared_ptr<QVKQuestionGroup> QVKJSONEncoding::questionGroupWithJSONObject(
    const orvo::Value& object) {
    auto group = objectFor<QVKQuestionGroup>(QVKQuestionGroup::entityName(), object);
    if (group == nullptr) {
        return nullptr;
    }
    group->setTitle(QVKJSONText(object.find("title")));
    group->setTextAsHTML(QVKJSONText(object.find("text")));
    // The questions are replaced on each import, in list order, even if the group's JSON has no
    // such list.
    group->setQuestions(buildEach<QVKQuestion>(
        object.find("questions"),
        [this](const orvo::Value& json) { return questionWithJSONObject(json); }));
    return group;
}

std::shared_ptr<QVKQuestion> QVKJSONEncoding::questionWithJSONObject(const orvo::Value& object) {
    auto question = objectFor<QVKQuestion>(QVKQuestion::entityName(), object);
    if (question == nullptr) {
        return nullptr;
    }
    // Both values are taken before the import and restored after it, so what the app has stored
    // for them outlives a repeated import of the question.
    const std::optional<std::int64_t> sortOrder = question->sortOrder();
    const std::optional<std::string> resolver = question->resolver();
    question->setPropertiesFromJSONObject(object);
    question->setSortOrder(sortOrder);
    question->setResolver(resolver);
    // Set explicitly from "text" after the generic import, so this reading has the last word.
    question->setText(QVKJSONText(object.find("text")));
    return question;
}

// Builds a full response with its answers. The form may be null, in which case the response has no
// project and its answers are linked to no question.
std::shared_ptr<QVKFormResponse> QVKJSONEncoding::formResponseWithBugForm(
    const std::shared_ptr<QVKBugForm>& bugForm, const orvo::Value& object) {
    auto response = objectFor<QVKFormResponse>(QVKFormResponse::entityName(), object);
    if (response == nullptr) {
        return nullptr;
    }
    response->setPropertiesFromJSONObject(without(object, {"answers"}));
    // Must come before the answers are built: answerWithFormResponse() asks the response for this
    // form to find each answer's question.
    response->setBugForm(bugForm);
    response->setProject(bugForm != nullptr ? bugForm->project() : nullptr);
    // A response sent without an answer list keeps the answers it has; an empty list removes them.
    if (const orvo::Value* answers = listOf(object, "answers")) {
        response->setAnswers(setOf(buildEach<QVKAnswer>(answers, [&](const orvo::Value& json) {
            return answerWithFormResponse(response, json);
        })));
    }
    // A response built here counts as fully loaded. bugFormAndResponses(), which sees only
    // listings, sets the flag back to true afterwards.
    response->setIsStub(false);
    context().refresh(response, true);
    return response;
}

std::shared_ptr<QVKAnswer> QVKJSONEncoding::answerWithFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, const orvo::Value& object) {
    auto answer = objectFor<QVKAnswer>(QVKAnswer::entityName(), object);
    if (answer == nullptr) {
        return nullptr;
    }
    // The question identifier read below is one of the imported values, so the import has to run
    // first.
    answer->setPropertiesFromJSONObject(object);
    const auto form = formResponse != nullptr ? formResponse->bugForm() : nullptr;
    // Links the answer to the question object of the response's form. An answer without a question
    // identifier is looked up as question 0, and without a form the link is cleared.
    answer->setQuestion(
        form != nullptr ? form->questionForQuestionID(answer->questionID().value_or(0)) : nullptr);
    return answer;
}

// Linking to the project follows the import of the plain values; a null project is passed on as it
// is.
std::shared_ptr<QVKAnnouncement> QVKJSONEncoding::announcementWithProject(
    const std::shared_ptr<QVKProject>& project, const orvo::Value& object) {
    auto announcement = objectFor<QVKAnnouncement>(QVKAnnouncement::entityName(), object);
    if (announcement == nullptr) {
        return nullptr;
    }
    announcement->setPropertiesFromJSONObject(object);
    announcement->setProject(project);
    return announcement;
}

// Building is left to the entity class, which gets the context and a callback for file
// requirements, so that those too get their expression compiled and their stored operation name
// kept.
std::shared_ptr<QVKFeedback> QVKJSONEncoding::feedbackWithJSONObject(
    const orvo::Value& object, const std::shared_ptr<QVKFormResponse>& formResponse) {
    return QVKFeedback::feedbackWithJSONObject(
        object, formResponse, context(),
        [this](const orvo::Value& json) { return fileRequirementWithJSONObject(json); });
}

std::shared_ptr<QVKFeedbackFollowup> QVKJSONEncoding::feedbackFollowupWithJSONObject(
    const orvo::Value& object) {
    return QVKFeedbackFollowup::followupWithJSONObject(
        object, context(),
        [this](const orvo::Value& json) { return fileRequirementWithJSONObject(json); });
}

// Needs no callback for file requirements, unlike the feedback and followup builders above.
std::shared_ptr<QVKFeedbackFollowupResponse>
QVKJSONEncoding::feedbackFollowupResponseWithJSONObject(const orvo::Value& object) {
    return QVKFeedbackFollowupResponse::responseWithJSONObject(object, context());
}

// Nothing means that the key is absent; a key that is present gives a set, even an empty one.
// Callers can so choose between keeping and clearing what is stored. The three methods that follow
// keep the same rule.
std::optional<QVKObjectSet<QVKIssueType>> QVKJSONEncoding::issueTypesWithTechnologyJSONObject(
    const orvo::Value& technology) {
    const orvo::Value* list = technology.find("technology_issue_types");
    if (list == nullptr) {
        return std::nullopt;
    }
    return setOf(buildEach<QVKIssueType>(list, [this](const orvo::Value& wrapper) {
        return issueTypeWithTechnologyIssueTypeJSONObject(wrapper);
    }));
}

std::optional<QVKObjectSet<QVKIssueDefinition>>
QVKJSONEncoding::issueDefinitionsWithTechnologyJSONObject(const orvo::Value& technology) {
    const orvo::Value* list = technology.find("issue_definitions");
    if (list == nullptr) {
        return std::nullopt;
    }
    return setOf(buildEach<QVKIssueDefinition>(
        list, [this](const orvo::Value& json) { return issueDefinitionWithJSONObject(json); }));
}

std::optional<QVKObjectSet<QVKFilePredicate>>
QVKJSONEncoding::filePredicatesWithTechnologyJSONObject(const orvo::Value& technology) {
    const orvo::Value* list = technology.find("file_predicates");
    if (list == nullptr) {
        return std::nullopt;
    }
    return setOf(buildEach<QVKFilePredicate>(
        list, [this](const orvo::Value& json) { return filePredicateWithJSONObject(json); }));
}

// Goes over the same "issue_definitions" list as the definitions, but builds only the keyword
// object nested in each entry. Definitions without such an object add nothing.
std::optional<QVKObjectSet<QVKIssueArea>> QVKJSONEncoding::issueAreasWithTechnologyJSONObject(
    const orvo::Value& technology) {
    const orvo::Value* list = technology.find("issue_definitions");
    if (list == nullptr) {
        return std::nullopt;
    }
    return setOf(buildEach<QVKIssueArea>(list, [this](const orvo::Value& definition) {
        const orvo::Value* keyword = definition.find("vantry_keyword");
        return keyword != nullptr && keyword->isDictionary() ? issueAreaWithJSONObject(*keyword)
                                                             : nullptr;
    }));
}

// An absent "form_id" gives 0, so callers cannot tell it from a form numbered 0.
std::int64_t QVKJSONEncoding::bugFormIDFromFormResponseJSONObject(const orvo::Value& object) {
    return QVKJSONIntegerValue(object.find("form_id"));
}

// Prefers "project_id" and falls back to the owner. With no "project_id", an owner_type of
// "Project" and an owner_id of 12 give 12, while another owner type gives nothing. A project owner
// without an "owner_id" gives 0, not nothing.
std::optional<std::int64_t> QVKJSONEncoding::projectIDFromBugFormJSONObject(
    const orvo::Value& object) {
    if (auto projectID = QVKJSONIntegerOrNil(object.find("project_id"))) {
        return projectID;
    }
    const orvo::Value* ownerType = object.find("owner_type");
    if (ownerType != nullptr && ownerType->text() != nullptr && *ownerType->text() == "Project") {
        return QVKJSONIntegerValue(object.find("owner_id"));
    }
    return std::nullopt;
}

// Points into the object passed in, which must outlive the result. It is null only for an absent
// key, so a JSON null still has to be checked for.
const orvo::Value* QVKJSONEncoding::feedbackJSONObjectFromFormResponseJSONObject(
    const orvo::Value& object) {
    return object.find("feedback");
}

// Accepts the same text form as QVKJSONDateFromString(), through a formatter of its own. A null
// pointer or a value that is not a text gives nothing.
std::optional<orvo::Date> QVKJSONEncoding::dateFromServerString(const orvo::Value* text) {
    static const auto& formatter =  // immortal, like every table the queues read
        *new const orvo::DateFormatter("yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US_POSIX", "GMT");
    if (text == nullptr || text->text() == nullptr) {
        return std::nullopt;
    }
    return formatter.date(*text->text());
}
