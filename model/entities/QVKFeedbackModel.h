// QVKFeedbackModel: the store model "Feedback" of the app's feedback entities.
//
// makeModel() declares every entity (served by its QVK class), its attributes with their types
// and defaults (completed, requiresAction and every other flag false, localSubmissionStage 0, the
// transient pendingDeletion false), its relationships with their inverses, order and delete
// rules, Project's fetched lists activeBugForms and surveys, and the fetch request template
// "AnswersWithRole" (the answers of $FETCH_SOURCE whose question has the role $role). The
// four role lists of FormResponse are added afterwards with addAnswerRoleFetchedProperties(),
// before the model is given to a coordinator; they do not change the model's version hash.
//
// Deleting a form response deletes its answers, upload task and feedback; a bug form its question
// groups and they their questions; a project its bug forms, announcements, builds and issue
// catalogue (its form responses and file predicates only lose the project); a file predicate its
// conditions; a feedback its follow-ups and they their responses. Every other relationship is
// nullified.
//
// The functions make or change a model that no coordinator uses yet; call them from one thread.
#pragma once

#include <memory>
#include <string>

#include "platform/store/Model.h"

class QVKFeedbackModel {
public:
    QVKFeedbackModel() = delete;

    static std::shared_ptr<orvo::store::Model> makeModel();

    // Adds to FormResponse the fetched property `name`: the template "AnswersWithRole" with
    // offset 0 and the user info {"role": role}.
    static void addFetchedFormResponseProperty(const std::string& name, const std::string& role,
                                               orvo::store::Model& model);
    // titleAnswers, problemDescriptionAnswers, issueAreaAnswers and issueTypeAnswers, in this
    // order, for the roles ":title", ":description", ":area" and ":type".
    static void addAnswerRoleFetchedProperties(orvo::store::Model& model);
};
