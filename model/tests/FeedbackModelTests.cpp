/*
 * Checks the feedback object model against a file-backed store: which class serves an entity,
 * which values survive saving, how deletes spread, how relationships keep their order, and how
 * fetched lists and equality behave. Many tests build objects in a FeedbackStore, call save and
 * then reopen, and look the objects up again, so that the later checks read stored data and not
 * objects left in memory. Graph supplies a linked set of objects for the delete and ordering
 * tests. The same kEntities list drives the survivor counts after a delete and the completeness
 * check on the class table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
#include "model/import/QVKConvenience.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/rules/QVKFilePredicateCondition.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "platform/store/StoreError.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using orvo::store::FetchRequest;
using orvo::store::key;

// A new entity must be added here, to the class table below and to Graph. DeleteRules expects
// exactly one object of each name listed, unless the delete removes it.
const std::vector<std::string> kEntities = {"Project",
                                            "BugForm",
                                            "QuestionGroup",
                                            "Question",
                                            "Answer",
                                            "FormResponse",
                                            "FileRequirement",
                                            "FilePredicate",
                                            "FilePredicateCondition",
                                            "IssueType",
                                            "IssueArea",
                                            "IssueDefinition",
                                            "Build",
                                            "Announcement",
                                            "Feedback",
                                            "FeedbackFollowup",
                                            "FeedbackFollowupResponse",
                                            "User",
                                            "UploadTask"};

// Gives null when the object is of another class or is itself null, so callers that go on to
// dereference must know the class or check first.
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<orvo::store::ManagedObject>& object) {
    return std::dynamic_pointer_cast<T>(object);
}

// Each instantiation has the same plain function signature, which lets the case table store the
// class check as a function pointer.
template <class T>
bool isA(const std::shared_ptr<orvo::store::ManagedObject>& object) {
    return as<T>(object) != nullptr;
}

TEST(FeedbackModel, EachEntityIsServedByItsClass) {
    struct Case {
        std::string entity;
        std::string_view classEntityName;  // what the class answers for entityName()
        bool (*isOfClass)(const std::shared_ptr<orvo::store::ManagedObject>&);
    };
    const std::vector<Case> cases = {
        {"Project", QVKProject::entityName(), isA<QVKProject>},
        {"BugForm", QVKBugForm::entityName(), isA<QVKBugForm>},
        {"QuestionGroup", QVKQuestionGroup::entityName(), isA<QVKQuestionGroup>},
        {"Question", QVKQuestion::entityName(), isA<QVKQuestion>},
        {"Answer", QVKAnswer::entityName(), isA<QVKAnswer>},
        {"FormResponse", QVKFormResponse::entityName(), isA<QVKFormResponse>},
        {"FileRequirement", QVKFileRequirement::entityName(), isA<QVKFileRequirement>},
        {"FilePredicate", QVKFilePredicate::entityName(), isA<QVKFilePredicate>},
        {"FilePredicateCondition", QVKFilePredicateCondition::entityName(),
         isA<QVKFilePredicateCondition>},
        {"IssueType", QVKIssueType::entityName(), isA<QVKIssueType>},
        {"IssueArea", QVKIssueArea::entityName(), isA<QVKIssueArea>},
        {"IssueDefinition", QVKIssueDefinition::entityName(), isA<QVKIssueDefinition>},
        {"Build", QVKBuild::entityName(), isA<QVKBuild>},
        {"Announcement", QVKAnnouncement::entityName(), isA<QVKAnnouncement>},
        // Made by entity name only: their classes keep the base's empty name.
        {"Feedback", "", isA<QVKFeedback>},
        {"FeedbackFollowup", "", isA<QVKFeedbackFollowup>},
        {"FeedbackFollowupResponse", "", isA<QVKFeedbackFollowupResponse>},
        {"User", "", isA<QVKUser>},
        {"UploadTask", "", isA<QVKUploadTask>},
    };
    // These pin the empty name that the loop uses as its signal to skip the name comparison. For a
    // class that does have a name, such as QVKBuild, the name must match the string its entity is
    // inserted under.
    EXPECT_EQ(QVKFeedback::entityName(), "");
    EXPECT_EQ(QVKUser::entityName(), "");
    FeedbackStore store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity);
        if (!c.classEntityName.empty()) {
            EXPECT_EQ(c.classEntityName, c.entity);
        }
        auto object = store.context().insertObject(c.entity);
        // The test stops here on a null object, because the checks after it are about the class of
        // an object that exists.
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(c.isOfClass(object));
        // UploadTask must fail this cast and every other entity must pass it, so the comparison
        // tests both directions at once.
        EXPECT_EQ(as<QVKManagedFeedbackObject>(object) != nullptr, c.entity != "UploadTask")
            << "every entity but UploadTask carries the portal identifier";
    }
    // Catches an entity added to one list but not to the other. Only the sizes are compared, not
    // the names.
    EXPECT_EQ(cases.size(), kEntities.size());
}

TEST(FeedbackModel, NewResponsesHaveTheDefaultsTheMailboxesSelectOn) {
    FeedbackStore store;
    auto response = store.insert<QVKFormResponse>("FormResponse");
    EXPECT_EQ(response->localSubmissionStage(), 0u);
    EXPECT_FALSE(response->isCompleted());
    EXPECT_FALSE(response->requiresAction());
    EXPECT_FALSE(response->pendingDeletion());

    // The predicate names attributes by key, while the checks above use typed getters. Both routes
    // must see false and 0 on a response that nobody has filled in.
    const FetchRequest drafts("FormResponse",
                              key("completed") == false && key("localSubmissionStage") == 0);
    // The first count runs before any save, so it must include objects that are only pending in
    // the context. The second runs after reopening and must find the same response in the file.
    EXPECT_EQ(store.context().count(drafts), 1u) << "unsaved";
    store.save();
    store.reopen();
    EXPECT_EQ(store.context().count(drafts), 1u) << "saved";
    // The fresh response meets the requiresAction half of this predicate but not the completed
    // half, so the count stays 0.
    const FetchRequest submitted("FormResponse",
                                 key("completed") == true && key("requiresAction") == false);
    EXPECT_EQ(store.context().count(submitted), 0u);
}

TEST(FeedbackModel, PendingDeletionIsNotStored) {
    FeedbackStore store;
    auto response = as<QVKFormResponse>(
        QVKConvenience(store.context()).createFeedbackObjectWithEntityName("FormResponse", 8));
    // The flag is raised before the save, so finding it false after reopening shows that it was
    // dropped and not merely never set.
    response->setPendingDeletion(true);
    EXPECT_TRUE(response->pendingDeletion());
    store.save();
    store.reopen();
    auto reread = as<QVKFormResponse>(
        QVKConvenience(store.context()).findFeedbackObjectWithEntityName("FormResponse", 8));
    ASSERT_NE(reread, nullptr);
    EXPECT_FALSE(reread->pendingDeletion());
}

TEST(FeedbackModel, TypedAccessorsKeepTheirValues) {
    FeedbackStore store;
    auto question = store.insert<QVKQuestion>("Question");
    // The cast wraps -1 to 18446744073709551615, the largest unsigned 64-bit value. The store
    // holds it as signed -1, and the getter must turn it back into the unsigned form without loss.
    question->setAnswerType(static_cast<std::uint64_t>(-1));
    question->setRequired(true);
    question->setConditions(orvo::Array{":area", ":==", "K"});
    question->setChoices(std::vector{QVKQuestionChoice("A", 1)});
    auto project = store.insert<QVKProject>("Project");
    project->setThumbnailURL(orvo::Url::parse("https://example.com/p.png"));
    auto task = store.insert<QVKUploadTask>("UploadTask");
    // The space in the path is deliberate: the file URL has to come back equal after being stored.
    task->setFileURL(orvo::Url::fileUrl("/tmp/a b.tar.gz"));
    store.save();
    store.reopen();

    // Fetches the single object of an entity. It uses EXPECT because ASSERT returns without a
    // value and cannot be used in a lambda that returns one. On failure it may return null, which
    // the callers below dereference without a check.
    auto one = [&](const char* entity) {
        auto objects = store.context().fetch(FetchRequest(entity));
        EXPECT_TRUE(objects.ok() && objects->size() == 1u) << entity;
        return objects.ok() && !objects->empty() ? objects->front() : nullptr;
    };
    auto rereadQuestion = as<QVKQuestion>(one("Question"));
    EXPECT_EQ(rereadQuestion->answerType(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(rereadQuestion->value("answerType"), orvo::Value(-1)) << "stored as -1";
    EXPECT_TRUE(rereadQuestion->isRequired());
    EXPECT_EQ(rereadQuestion->conditions(), orvo::Value(orvo::Array{":area", ":==", "K"}));
    // The choices are optional, so their presence is asserted before the size is read through
    // them.
    ASSERT_TRUE(rereadQuestion->choices());
    EXPECT_EQ(rereadQuestion->choices()->size(), 1u);
    // The placeholder was not set, and after a round trip it must still be absent, not an empty
    // string.
    EXPECT_EQ(rereadQuestion->placeholder(), std::nullopt);
    auto rereadProject = as<QVKProject>(one("Project"));
    EXPECT_EQ(rereadProject->thumbnailURL(), orvo::Url::parse("https://example.com/p.png"));
    // Writing by key goes around the typed setter and leaves text that is not a URL. The typed
    // getter must then answer with no value.
    rereadProject->setValue("thumbnailURL", "not a url");
    EXPECT_EQ(rereadProject->thumbnailURL(), std::nullopt);
    EXPECT_EQ(as<QVKUploadTask>(one("UploadTask"))->fileURL(),
              orvo::Url::fileUrl("/tmp/a b.tar.gz"));
}

// A project with one object of every entity, each tied to the others as the app ties them.
struct Graph {
    // Builds and links the objects but does not save them, so a test that needs them in the file
    // must call save itself. Identifiers differ between objects, which lets tests find one by
    // entity and number after reopening.
    explicit Graph(FeedbackStore& store) {
        QVKConvenience make(store.context());
        auto create = [&](const char* entity, std::int64_t id) {
            return make.createFeedbackObjectWithEntityName(entity, id);
        };
        // The helper returns a base pointer, and the cast gives null if an entity is served by the
        // wrong class. The linking calls below would then dereference null, so this constructor
        // relies on the entity-to-class mapping being right.
        user = as<QVKUser>(create("User", 1));
        project = as<QVKProject>(create("Project", 10));
        form = as<QVKBugForm>(create("BugForm", 20));
        group = as<QVKQuestionGroup>(create("QuestionGroup", 30));
        question = as<QVKQuestion>(create("Question", 40));
        response = as<QVKFormResponse>(create("FormResponse", 50));
        answer = as<QVKAnswer>(create("Answer", 60));
        feedback = as<QVKFeedback>(create("Feedback", 70));
        followup = as<QVKFeedbackFollowup>(create("FeedbackFollowup", 71));
        followupResponse = as<QVKFeedbackFollowupResponse>(create("FeedbackFollowupResponse", 72));
        requirement = as<QVKFileRequirement>(create("FileRequirement", 80));
        predicate = as<QVKFilePredicate>(create("FilePredicate", 81));
        condition = as<QVKFilePredicateCondition>(create("FilePredicateCondition", 82));
        definition = as<QVKIssueDefinition>(create("IssueDefinition", 90));
        // These four have no field in Graph. After the constructor ends, tests reach them through
        // the store, for example when DeleteRules counts them.
        auto type = as<QVKIssueType>(create("IssueType", 91));
        auto area = as<QVKIssueArea>(create("IssueArea", 92));
        auto build = as<QVKBuild>(create("Build", 93));
        auto announcement = as<QVKAnnouncement>(create("Announcement", 94));
        // An upload task carries no portal identifier, so it is inserted directly and not through
        // the helper that takes one.
        task = store.insert<QVKUploadTask>("UploadTask");

        // Each link is set from one side only. Tests also read the opposite side, such as
        // user->projects() or project->formResponses(), and so depend on the model filling in the
        // inverse.
        project->setUser(user);
        form->setProject(project);
        form->setQuestionGroups({group});
        group->setQuestions({question});
        response->setBugForm(form);
        response->setProject(project);
        response->setAnswers({answer});
        response->setUploadTask(task);
        response->setFeedback(feedback);
        answer->setQuestion(question);
        feedback->setFeedbackFollowups({followup});
        followup->setFeedbackFollowupResponses({followupResponse});
        // The same requirement is shared by the followup, the predicate and the definition. None
        // of them owns it: deleting any one must leave it in place.
        followup->setFileMatchers({requirement});
        predicate->setProject({project});
        predicate->setMatchers({requirement});
        predicate->setConditions({condition});
        definition->setFileRequirements({requirement});
        project->setIssueDefinitions({definition});
        project->setIssueTypes({type});
        project->setIssueAreas({area});
        project->setBuilds({build});
        project->setAnnouncements({announcement});
    }

    std::shared_ptr<QVKUser> user;
    std::shared_ptr<QVKProject> project;
    std::shared_ptr<QVKBugForm> form;
    std::shared_ptr<QVKQuestionGroup> group;
    std::shared_ptr<QVKQuestion> question;
    std::shared_ptr<QVKFormResponse> response;
    std::shared_ptr<QVKAnswer> answer;
    std::shared_ptr<QVKFeedback> feedback;
    std::shared_ptr<QVKFeedbackFollowup> followup;
    std::shared_ptr<QVKFeedbackFollowupResponse> followupResponse;
    std::shared_ptr<QVKFileRequirement> requirement;
    std::shared_ptr<QVKFilePredicate> predicate;
    std::shared_ptr<QVKFilePredicateCondition> condition;
    std::shared_ptr<QVKIssueDefinition> definition;
    std::shared_ptr<QVKUploadTask> task;
};

TEST(FeedbackModel, DeleteRules) {
    // Names the entities whose single object must disappear, including the deleted one. Whatever
    // is not named must survive.
    struct Case {
        const char* deleted;
        std::set<std::string> gone;
    };
    // Cascades run down several levels: deleting the response removes its feedback, then the
    // followup, then the followup's response. Other links only let go. Deleting the project leaves
    // its user, form response and file predicate, and deleting an answer leaves its question.
    const std::vector<Case> cases = {
        {"FormResponse",
         {"FormResponse", "Answer", "UploadTask", "Feedback", "FeedbackFollowup",
          "FeedbackFollowupResponse"}},
        {"BugForm", {"BugForm", "QuestionGroup", "Question"}},
        {"QuestionGroup", {"QuestionGroup", "Question"}},
        {"Project",
         {"Project", "BugForm", "QuestionGroup", "Question", "Announcement", "Build", "IssueType",
          "IssueArea", "IssueDefinition"}},
        {"FilePredicate", {"FilePredicate", "FilePredicateCondition"}},
        {"Feedback", {"Feedback", "FeedbackFollowup", "FeedbackFollowupResponse"}},
        {"FeedbackFollowup", {"FeedbackFollowup", "FeedbackFollowupResponse"}},
        {"FileRequirement", {"FileRequirement"}},
        {"User", {"User"}},
        {"Answer", {"Answer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        // Each row gets its own store and graph, since a delete would otherwise leave the next row
        // with objects already missing.
        FeedbackStore store;
        Graph graph(store);
        // Saving first makes the delete act on stored objects, so the second save has to remove
        // them from the file.
        store.save();
        auto victims = store.context().fetch(FetchRequest(c.deleted));
        // Confirms the starting count of one and also guards the front() call that follows.
        ASSERT_TRUE(victims.ok() && victims->size() == 1u);
        store.context().deleteObject(victims->front());
        store.save();
        store.reopen();
        for (const std::string& entity : kEntities) {
            // Since the graph starts with one object per entity, the expected count is 0 or 1.
            // Deleting QuestionGroup, for instance, must give 0 for it and for Question, and 1 for
            // the other 17 names.
            EXPECT_EQ(store.context().count(FetchRequest(entity)), c.gone.count(entity) ? 0u : 1u)
                << entity;
        }
    }
}

TEST(FeedbackModel, NullifiedSidesLoseTheDeletedObject) {
    FeedbackStore store;
    Graph graph(store);
    // The next checks run before any save, so links to the project must be cleared as soon as it
    // is deleted in the context.
    store.context().deleteObject(graph.project);
    EXPECT_EQ(graph.response->project(), nullptr);
    EXPECT_TRUE(graph.predicate->project().empty());
    EXPECT_TRUE(graph.user->projects().empty());
    // The issue definition already went with the project, which leaves the predicate and the
    // followup as the remaining holders of this requirement.
    store.context().deleteObject(graph.requirement);
    EXPECT_TRUE(graph.predicate->matchers().empty());
    EXPECT_TRUE(graph.followup->fileMatchers().empty());
    store.save();
    store.reopen();
    auto response = as<QVKFormResponse>(
        QVKConvenience(store.context()).findFeedbackObjectWithEntityName("FormResponse", 50));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->project(), nullptr);
    EXPECT_EQ(response->bugForm(), nullptr) << "its bug form went with the project";
    // The answer belongs to the response and stays, even though its question was removed along
    // with the form and its group.
    EXPECT_EQ(response->answers().size(), 1u);
}

TEST(FeedbackModel, SavedGraphReopensWithItsOrder) {
    FeedbackStore store;
    Graph graph(store);
    QVKConvenience make(store.context());
    auto group = [&](std::int64_t id) {
        return as<QVKQuestionGroup>(make.createFeedbackObjectWithEntityName("QuestionGroup", id));
    };
    auto question = [&](std::int64_t id) {
        return as<QVKQuestion>(make.createFeedbackObjectWithEntityName("Question", id));
    };
    auto last = group(33);
    auto middle = group(32);
    // The order 33, 30, 32 matches neither the identifiers (30, 32, 33) nor the creation order
    // (30, 33, 32), so only a stored position can reproduce it.
    graph.form->setQuestionGroups({last, graph.group, middle});
    // Replaces the group's earlier one-question list. Question 40 was created first but is placed
    // second, so creation order cannot pass for list order.
    graph.group->setQuestions({question(43), graph.question, question(41)});
    auto second =
        as<QVKFeedbackFollowup>(make.createFeedbackObjectWithEntityName("FeedbackFollowup", 75));
    // The newer followup goes first, so both creation order and identifier order would give 71, 75
    // and fail the check below.
    graph.feedback->setFeedbackFollowups({second, graph.followup});
    store.save();
    store.reopen();

    QVKConvenience find(store.context());
    auto project = as<QVKProject>(find.findFeedbackObjectWithEntityName("Project", 10));
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->user(), nullptr);
    EXPECT_EQ(project->user()->ID(), 1);
    // The size is asserted before begin() is dereferenced, as an empty collection would make that
    // invalid.
    ASSERT_EQ(project->bugForms().size(), 1u);
    auto form = *project->bugForms().begin();
    std::vector<std::int64_t> groups;
    for (const auto& g : form->questionGroups()) {
        groups.push_back(g->ID());
    }
    EXPECT_EQ(groups, (std::vector<std::int64_t>{33, 30, 32}));
    std::vector<std::int64_t> questions;
    // Index 1 is where group 30 sits in the checked order, and it is the only group that was given
    // questions. If the group order were wrong, this would read another group's list.
    for (const auto& q : form->questionGroups()[1]->questions()) {
        questions.push_back(q->ID());
    }
    EXPECT_EQ(questions, (std::vector<std::int64_t>{43, 40, 41}));
    ASSERT_EQ(project->formResponses().size(), 1u);
    auto response = *project->formResponses().begin();
    // The form is reached by two routes, from the project and from the response. Equal pointers
    // show that one context hands out one object for one record.
    EXPECT_EQ(response->bugForm(), form);
    ASSERT_NE(response->feedback(), nullptr);
    std::vector<std::int64_t> followups;
    for (const auto& f : response->feedback()->feedbackFollowups()) {
        followups.push_back(f->ID());
    }
    EXPECT_EQ(followups, (std::vector<std::int64_t>{75, 71}));
    ASSERT_NE(response->uploadTask(), nullptr);
    // Only the response's side of this link was set, so the way back from the task tests the
    // inverse after storage.
    EXPECT_EQ(response->uploadTask()->formResponse(), response);
    // This link was set from the predicate, which holds a collection of projects, and is read here
    // from the project's end.
    EXPECT_EQ(project->filePredicates().size(), 1u);
    EXPECT_EQ(project->issueDefinitions().size(), 1u);
    EXPECT_EQ((*project->issueDefinitions().begin())->fileRequirements().size(), 1u);
}

TEST(FeedbackModel, ChangedModelIsIncompatibleButRoleListsAreNot) {
    // The store is given a factory for the bare model, so its file is written without the role
    // lists in the model.
    FeedbackStore store([] { return QVKFeedbackModel::makeModel(); });
    QVKConvenience(store.context()).createFeedbackObjectWithEntityName("Build", 1);
    store.save();

    {
        // The role lists are fetched, not stored: adding them keeps the file usable.
        orvo::store::PersistentStoreCoordinator withLists(FeedbackStore::feedbackModel());
        // The same file must open under the model with the lists. The enclosing scope ends this
        // coordinator before the next one tries the file.
        EXPECT_THAT(withLists.addStore(store.file()), IsOk());
    }

    auto changed = QVKFeedbackModel::makeModel();
    // A single extra stored attribute on Build is enough to make the model differ from the one the
    // file was written with.
    changed->entity("Build")->addAttribute("codeName", orvo::store::AttributeType::String);
    orvo::store::PersistentStoreCoordinator coordinator(changed);
    const orvo::Status added = coordinator.addStore(store.file());
    // The failure is asserted before the error is read, since a successful status has no error to
    // inspect.
    ASSERT_THAT(added, testing::Not(IsOk()));
    EXPECT_EQ(added.error().domain, orvo::store::kStoreErrorDomain);
    EXPECT_EQ(added.error().code, orvo::store::kIncompatibleModelError);
    // Repeats the check with the literal number, so the test also fails if the named constant is
    // given a different value.
    EXPECT_EQ(added.error().code, 134100);
}

TEST(FeedbackModel, RoleListsHoldTheAnswersOfTheirRole) {
    FeedbackStore store;
    QVKConvenience make(store.context());
    auto response = as<QVKFormResponse>(make.createFeedbackObjectWithEntityName("FormResponse", 1));
    auto other = as<QVKFormResponse>(make.createFeedbackObjectWithEntityName("FormResponse", 2));
    // Questions and answers draw from one counter. The first call below makes question 100 and
    // answer 101, the second 102 and 103, so no identifier repeats within an entity.
    std::int64_t nextID = 100;
    auto answer = [&](const std::shared_ptr<QVKFormResponse>& owner, const char* role) {
        auto question =
            as<QVKQuestion>(make.createFeedbackObjectWithEntityName("Question", nextID++));
        // The role is stored on the question, not on the answer. An answer enters a role list
        // through the question it is linked to, which is why both are created here.
        question->setRole(role);
        auto made = as<QVKAnswer>(make.createFeedbackObjectWithEntityName("Answer", nextID++));
        made->setQuestion(question);
        made->setFormResponse(owner);
        return made;
    };
    auto title = answer(response, ":title");
    auto description = answer(response, ":description");
    auto area = answer(response, ":area");
    auto type = answer(response, ":type");
    // This answer has a role that none of the four lists covers, and the next belongs to another
    // response. Neither may show up when the first response's lists are checked, so its title list
    // still holds one answer.
    answer(response, ":required_file_zone");
    answer(other, ":title");

    using Answers = std::vector<std::shared_ptr<QVKAnswer>>;
    // Compares whole vectors of pointers, so an extra, missing or different answer object fails
    // the check.
    auto check = [&](const std::shared_ptr<QVKFormResponse>& r, const Answers& titles,
                     const Answers& descriptions, const Answers& areas, const Answers& types) {
        EXPECT_EQ(r->titleAnswers(), titles);
        EXPECT_EQ(r->problemDescriptionAnswers(), descriptions);
        EXPECT_EQ(r->issueAreaAnswers(), areas);
        EXPECT_EQ(r->issueTypeAnswers(), types);
    };
    {
        // The lists must already include answers that are pending in the context, before anything
        // reaches the file.
        SCOPED_TRACE("unsaved");
        check(response, {title}, {description}, {area}, {type});
    }
    store.save();
    store.reopen();
    {
        SCOPED_TRACE("saved");
        QVKConvenience find(store.context());
        auto reread = as<QVKFormResponse>(find.findFeedbackObjectWithEntityName("FormResponse", 1));
        // Pointers from before the reopening are not the objects the new context returns, so each
        // expected answer is looked up again by its identifier in that context.
        auto byID = [&](const std::shared_ptr<QVKAnswer>& a) {
            return as<QVKAnswer>(find.findFeedbackObjectWithEntityName("Answer", a->ID()));
        };
        check(reread, {byID(title)}, {byID(description)}, {byID(area)}, {byID(type)});
    }
}

TEST(FeedbackModel, ProjectListsItsActiveIssueFormsAndItsSurveys) {
    FeedbackStore store;
    QVKConvenience make(store.context());
    auto project = as<QVKProject>(make.createFeedbackObjectWithEntityName("Project", 1));
    auto elsewhere = as<QVKProject>(make.createFeedbackObjectWithEntityName("Project", 2));
    std::int64_t nextID = 10;
    auto form = [&](const std::shared_ptr<QVKProject>& owner, const char* name, std::int64_t role,
                    std::int64_t type, bool active) {
        auto made = as<QVKBugForm>(make.createFeedbackObjectWithEntityName("BugForm", nextID++));
        made->setName(name);
        made->setRole(role);
        made->setFeedbackType(type);
        made->setActive(active);
        made->setProject(owner);
        return made;
    };
    // Forms are created out of the expected order, and the inactive issue form and the other
    // project's form are there to be left out. Creation order would give Enhancement, Bug B, Bug
    // A.
    auto enhancement = form(project, "Enhancement", 0, 1, true);
    auto bugB = form(project, "Bug B", 0, 0, true);
    auto bugA = form(project, "Bug A", 0, 0, true);
    form(project, "Retired", 0, 0, false);
    auto laterSurvey = form(project, "Survey 2", 1, 3, true);
    auto closedSurvey = form(project, "Survey 1", 1, 4, false);
    form(elsewhere, "Other project", 0, 0, true);

    using Forms = std::vector<std::shared_ptr<QVKBugForm>>;
    // Only this project's active forms with role 0 qualify. Bug A and Bug B come before
    // Enhancement, which fits both their names and their feedback types, so this check does not
    // tell those two orders apart.
    EXPECT_EQ(project->activeBugForms(), (Forms{bugA, bugB, enhancement}));
    // Surveys are the role 1 forms and include the inactive one. "Survey 1" comes first although
    // its feedback type, 4, is higher than the 3 of "Survey 2", so the type does not decide the
    // order.
    EXPECT_EQ(project->surveys(), (Forms{closedSurvey, laterSurvey}));
}

TEST(FeedbackModel, EqualityIsByClassAndIdentifier) {
    FeedbackStore store;
    QVKConvenience make(store.context());
    auto group = make.createFeedbackObjectWithEntityName("QuestionGroup", 5);
    auto question = make.createFeedbackObjectWithEntityName("Question", 5);
    auto otherQuestion = make.createFeedbackObjectWithEntityName("Question", 6);
    // The save must come before the lookup in the second context, which shares only the
    // coordinator and cannot see changes still pending in the first.
    store.save();
    auto elsewhere = orvo::store::ObjectContext::make(
        orvo::store::ObjectContext::ConcurrencyType::MainQueue,
        std::shared_ptr<orvo::store::PersistentStoreCoordinator>(store.context().coordinator()));
    auto sameQuestion = QVKConvenience(*elsewhere).findFeedbackObjectWithEntityName("Question", 5);
    ASSERT_NE(sameQuestion, nullptr);
    // Requires two distinct objects for the same record. Otherwise the equality check below would
    // pass by comparing an object with itself.
    ASSERT_NE(sameQuestion, question);

    EXPECT_TRUE(question->isEqualToQVKObject(sameQuestion));
    // Group and question share identifier 5, so only the class can tell them apart. The check runs
    // in both directions because each object applies its own comparison.
    EXPECT_FALSE(question->isEqualToQVKObject(group));
    EXPECT_FALSE(group->isEqualToQVKObject(question));
    EXPECT_FALSE(question->isEqualToQVKObject(otherQuestion));
    // Comparing with null must answer false and not fail.
    EXPECT_FALSE(question->isEqualToQVKObject(nullptr));
}

}  // namespace
