// SummaryObjects: feedback objects for the summary's and the mailboxes' tests, made in a given
// main-queue context: a project with a bug form of question groups, responses with answers, file
// requirements always required by the project. Identifiers are chosen by the caller.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFeedbackModel.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/rules/QVKFilePredicate.h"
#include "platform/core/Value.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

// A store of the feedback model in a fresh device sandbox, with a main-queue context on it.
class SummaryStore {
public:
    // The fetched properties go into the model before the coordinator is made from it, so the
    // store opens on the complete model. Failing to add the store is recorded with EXPECT, since
    // ASSERT cannot be used in a constructor.
    SummaryStore() {
        auto model = QVKFeedbackModel::makeModel();
        QVKFeedbackModel::addAnswerRoleFetchedProperties(*model);
        coordinator_ = std::make_shared<orvo::store::PersistentStoreCoordinator>(model);
        EXPECT_THAT(coordinator_->addStore(sandbox_.root() / "feedback.sqlite"),
                    orvo::testing::IsOk());
        context_ = orvo::store::ObjectContext::make(
            orvo::store::ObjectContext::ConcurrencyType::MainQueue, coordinator_);
    }
    // The reference is good for as long as this object lives; whatever keeps it must be destroyed
    // earlier.
    orvo::store::ObjectContext& context() { return *context_; }

private:
    // Declared first and so destroyed last: the context and the coordinator go before the sandbox
    // that holds their file.
    DeviceSandbox sandbox_;
    std::shared_ptr<orvo::store::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<orvo::store::ObjectContext> context_;
};

// Starts with a project and its form and grows them by calls: group adds to the form, question to
// a group, response to both project and form, answer to a response. Objects are inserted and
// linked but not saved here, so a test that needs them on disk must save the context itself.
class SummaryObjects {
public:
    // The defaults suit a store of one's own. In a context shared with other data, pass ids that
    // are not in use there.
    explicit SummaryObjects(orvo::store::ObjectContext& context, std::int64_t projectID = 7,
                            std::int64_t formID = 3)
        : context_(context) {
        project = insert<QVKProject>(projectID);
        project->setName("Orchard");
        form = insert<QVKBugForm>(formID);
        form->setName("Bug Report");
        form->setProject(project);
    }

    // T names its entity through entityName(), and the cast checks that the model makes that class
    // for it. Ids are not checked for duplicates; keeping them apart is up to the caller.
    template <class T>
    std::shared_ptr<T> insert(std::int64_t id) {
        auto object = std::dynamic_pointer_cast<T>(context_.insertObject(T::entityName()));
        EXPECT_NE(object, nullptr) << T::entityName();
        object->setRemoteID(id);
        return object;
    }

    // Appended at the end, so the groups keep the order of the calls, which the tests rely on when
    // they address sections by number.
    std::shared_ptr<QVKQuestionGroup> group(std::int64_t id, const std::string& title) {
        auto made = insert<QVKQuestionGroup>(id);
        made->setTitle(title);
        auto groups = form->questionGroups();
        groups.push_back(made);
        form->setQuestionGroups(groups);
        return made;
    }

    // Appended like the groups. The role is stored as given, leading colon included, and is left
    // unset by default.
    std::shared_ptr<QVKQuestion> question(const std::shared_ptr<QVKQuestionGroup>& in,
                                          std::int64_t id, const std::string& text,
                                          std::optional<std::string> role = std::nullopt,
                                          std::uint64_t answerType = 0) {
        auto made = insert<QVKQuestion>(id);
        made->setText(text);
        made->setRole(std::move(role));
        made->setAnswerType(answerType);
        auto questions = in->questions();
        questions.push_back(made);
        in->setQuestions(questions);
        return made;
    }

    std::shared_ptr<QVKFormResponse> response(std::int64_t id, std::uint64_t stage = 0,
                                              bool completed = false) {
        auto made = insert<QVKFormResponse>(id);
        made->setBugForm(form);
        made->setProject(project);
        made->setLocalSubmissionStage(stage);
        made->setCompleted(completed);
        // Each id is a day later than the one before, so dates sort as ids do: response 11 is
        // dated 1700000000 + 11 * 86400 = 1700950400.
        made->setCreatedAt(orvo::Date(1700000000.0 + static_cast<double>(id) * 86400));
        return made;
    }

    std::shared_ptr<QVKAnswer> answer(const std::shared_ptr<QVKFormResponse>& to,
                                      std::int64_t questionID, orvo::Array values,
                                      bool resolved = false) {
        // Built from question and response so that the same question can be answered in several
        // responses: question 21 in response 11 gives 1000 + 2100 + 11 = 3111. This stays unique
        // while the response ids lie less than 100 apart.
        auto made = insert<QVKAnswer>(1000 + questionID * 100 + to->remoteID());
        made->setQuestionID(questionID);
        made->setValues(std::move(values));
        made->setResolved(resolved);
        auto answers = to->answers();
        answers.insert(made);
        to->setAnswers(answers);
        // Both ends are set: the response lists the answer, and the answer points back to its
        // response.
        made->setFormResponse(to);
        return made;
    }

    // A requirement that the project always asks for.
    std::shared_ptr<QVKFileRequirement> requirement(std::int64_t id, const std::string& name,
                                                    const std::string& pattern) {
        auto made = insert<QVKFileRequirement>(id);
        made->setName(name);
        made->setRegularExpressionPattern(pattern);
        // The first requirement makes the predicate and gives it to the project, replacing any it
        // had; later ones join the same predicate. A project without requirements therefore has
        // none.
        if (!predicate_) {
            predicate_ = insert<QVKFilePredicate>(90);
            predicate_->setAlwaysRequired(true);
            project->setFilePredicates({predicate_});
        }
        auto matchers = predicate_->matchers();
        matchers.insert(made);
        predicate_->setMatchers(matchers);
        return made;
    }

    std::shared_ptr<QVKProject> project;
    std::shared_ptr<QVKBugForm> form;

private:
    // Not owned; the context must outlive this object.
    orvo::store::ObjectContext& context_;
    std::shared_ptr<QVKFilePredicate> predicate_;
};
