// The portal's projects of one participant (fixtures/portal_projects.json: two projects, forms of
// every type and role, question groups with conditional questions, file predicates, builds,
// the issue catalogue, announcements read and unread, surveys with and without responses),
// imported through the entity classes as the data manager does, listed by the mailboxes, and
// read back from a reopened store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKBuild.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKIssueDefinition.h"
#include "model/entities/QVKIssueType.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionChoice.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/entities/QVKSurvey.h"
#include "model/import/QVKConvenience.h"
#include "model/mailboxes/QVKCombinedInbox.h"
#include "model/mailboxes/QVKDraftsInbox.h"
#include "model/mailboxes/QVKOutbox.h"
#include "model/mailboxes/QVKSubmittedInbox.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/rules/QVKFilePredicateCondition.h"
#include "model/support/QVKSharedConstants.h"
#include "model/tests/AppBundle.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/ObjectIDs.h"
#include "model/tests/PortalFixture.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// Newest first; items with the same date go from the larger ID down.
const std::vector<orvo::store::SortDescriptor> kScreenOrder = {{"mailboxSortDate", false},
                                                               {"ID", false}};

// Holds a store, the parsed reply and the checks that the tests share. The graph checks are
// methods so that the same expectations can be applied after a first import, after a second one
// and after the store is reopened.
class PortalProjects : public ::testing::Test {
protected:
    // The build is stored before the shared constants are reset, so that whatever they read
    // afterwards finds it. It is one of the three builds that project 310 offers in its build
    // question. The members, including the parsed reply, already exist when this body runs.
    PortalProjects() {
        EXPECT_THAT(orvo::UserDefaults::standard()->set(kQVKBuildOverrideKey, "21A5294g"), IsOk());
        QVKSharedConstants::resetForTesting();
    }
    // Resets the constants again so that the next test does not start with values from this one.
    // The body runs before the members are destroyed, so the store and bundle still exist at this
    // point.
    ~PortalProjects() override { QVKSharedConstants::resetForTesting(); }

    // Imports the reply and saves, so that the result can be read from a reopened store. A reply
    // that is not an array fails the test and is imported as an empty list, which avoids following
    // a null pointer.
    QVKObjectSet<QVKProject> importProjects(const orvo::Value& reply) {
        const orvo::Array* projects = reply.array();
        EXPECT_NE(projects, nullptr);
        auto imported = QVKManagedFeedbackObject::importFromJSONArray<QVKProject>(
            projects != nullptr ? *projects : orvo::Array(), store.context());
        store.save();
        return imported;
    }

    // Gives null, and records a failure, both when no object has the id and when the object is not
    // a T. The failure does not stop the test, so a caller that must not go on with null has to
    // assert it.
    template <class T>
    std::shared_ptr<T> find(std::string_view entity, std::int64_t id) {
        auto found = std::dynamic_pointer_cast<T>(
            QVKConvenience(store.context()).findFeedbackObjectWithEntityName(entity, id));
        EXPECT_NE(found, nullptr) << entity << " " << id;
        return found;
    }

    // A count that fails reads as 0, so it shows up as a difference from the expected number.
    std::size_t count(const char* entity) {
        return store.context().count(orvo::store::FetchRequest(entity)).valueOr(0);
    }

    // Takes a snapshot keyed by entity name. Two snapshots can be compared as a whole, and a
    // mismatch names the entity whose number changed.
    std::map<std::string, std::size_t> entityCounts() {
        std::map<std::string, std::size_t> counts;
        for (const char* entity :
             {"Project", "Build", "IssueType", "IssueArea", "IssueDefinition", "FilePredicate",
              "FilePredicateCondition", "FileRequirement", "BugForm", "QuestionGroup", "Question",
              "FormResponse", "Answer", "Announcement"}) {
            counts[entity] = count(entity);
        }
        return counts;
    }

    // Every part of the graph that the fixture holds, read from the current context.
    void expectTheFixtureGraph() {
        // Both projects are looked up anew on each call, since pointers obtained before a reopen
        // belong to the earlier context. The assertion returns early if either is absent, because
        // the helpers below dereference them.
        auto orchard = find<QVKProject>("Project", 310);
        auto publicSeed = find<QVKProject>("Project", 320);
        ASSERT_TRUE(orchard && publicSeed);
        expectProjects(orchard, publicSeed);
        expectCatalogue(orchard);
        expectForms(orchard);
        expectResponses(orchard, publicSeed);
        expectAnnouncements(orchard);
    }

    void expectProjects(const std::shared_ptr<QVKProject>& orchard,
                        const std::shared_ptr<QVKProject>& publicSeed) {
        EXPECT_EQ(orchard->name(), "Orchard Beta");
        EXPECT_FALSE(orchard->is_public());
        EXPECT_TRUE(orchard->usesBuildPrefix());
        EXPECT_EQ(orchard->thumbnailURL()->absoluteString(),
                  "https://marlowen.tolvane.com/images/projects/310.png");
        // Identifiers are compared through sortedIDs where the order is not part of the
        // expectation, and through orderedIDs where it is, as for the active forms, surveys and
        // questions.
        EXPECT_EQ(sortedIDs(orchard->builds()), (std::vector<std::int64_t>{911, 912, 913}));
        EXPECT_EQ(find<QVKBuild>("Build", 913)->name(), "21A5100a");
        EXPECT_TRUE(publicSeed->is_public());
        EXPECT_FALSE(publicSeed->usesBuildPrefix());
        EXPECT_EQ(publicSeed->thumbnailURL(), std::nullopt);
        EXPECT_TRUE(publicSeed->issueAreas().empty()) << "a null keyword list keeps none";
        // The project list starts feedback in the project that is not public when the two
        // projects share their greatest build.
        EXPECT_EQ(orchard->maxBuild(), "21A5304g");
        EXPECT_EQ(publicSeed->maxBuild(), orchard->maxBuild());
        EXPECT_TRUE(orchard->canStartBugforms());
        EXPECT_TRUE(publicSeed->canStartBugforms());
    }

    void expectCatalogue(const std::shared_ptr<QVKProject>& orchard) {
        EXPECT_EQ(sortedIDs(orchard->issueAreas()), (std::vector<std::int64_t>{71, 72, 73}));
        EXPECT_EQ(orchard->issueAreaWithKeywordString("safari")->displayName(), "Web Browsing");
        EXPECT_EQ(sortedIDs(orchard->issueTypes()), (std::vector<std::int64_t>{81, 82, 83}));
        EXPECT_EQ(find<QVKIssueType>("IssueType", 83)->displayName(), "");
        EXPECT_EQ(orchard->issueTypeWithDisplayName("Hang")->ID(), 82);
        // The two definitions cover both ways of being keyed: 851 by an issue type with no area,
        // and 852 by an area with no file requirements.
        auto byType = find<QVKIssueDefinition>("IssueDefinition", 851);
        auto byArea = find<QVKIssueDefinition>("IssueDefinition", 852);
        EXPECT_EQ(byType->issueTypeID(), 81);
        EXPECT_EQ(byType->issueAreaID(), std::nullopt);
        EXPECT_EQ(byArea->issueAreaID(), 73);
        EXPECT_TRUE(byArea->fileRequirements().empty());
        auto sysdiagnose = find<QVKFileRequirement>("FileRequirement", 601);
        // The set is compared with the object found in the store, not by id. A second requirement
        // object with id 601 made for the predicate would pass an id check but fail one of these
        // two.
        EXPECT_EQ(byType->fileRequirements(), QVKObjectSet<QVKFileRequirement>{sysdiagnose})
            << "one requirement object, shared by the definition and the predicate";
        EXPECT_EQ(sortedIDs(orchard->filePredicates()), (std::vector<std::int64_t>{501, 502}));
        EXPECT_EQ(find<QVKFilePredicate>("FilePredicate", 501)->matchers(),
                  QVKObjectSet<QVKFileRequirement>{sysdiagnose});
        EXPECT_TRUE(sysdiagnose->matchesFilename("sysdiagnose_2021.06.22_08-00-00.tar.gz"));
        EXPECT_EQ(sortedIDs(find<QVKFilePredicate>("FilePredicate", 502)->conditions()),
                  (std::vector<std::int64_t>{701, 702}));
    }

    void expectForms(const std::shared_ptr<QVKProject>& orchard) {
        EXPECT_EQ(sortedIDs(orchard->bugForms()),
                  (std::vector<std::int64_t>{410, 411, 412, 413, 414}));
        // Of the five forms, 410 and 411 are active and not surveys, and 412 and 413 are surveys.
        // Form 414 is in neither list.
        EXPECT_EQ(orderedIDs(orchard->activeBugForms()), (std::vector<std::int64_t>{410, 411}));
        // The surveys' own order puts 413 first, so the list does not simply follow the ids.
        EXPECT_EQ(orderedIDs(orchard->surveys()), (std::vector<std::int64_t>{413, 412}));
        EXPECT_EQ(orchard->activeBugFormWithType(1)->ID(), 411);
        EXPECT_EQ(orchard->activeBugFormWithType(2), nullptr) << "the Loc form is inactive";

        auto bug = find<QVKBugForm>("BugForm", 410);
        EXPECT_FALSE(bug->isStub());
        EXPECT_EQ(orderedIDs(bug->questionGroups()), (std::vector<std::int64_t>{1201, 1202}));
        EXPECT_EQ(orderedIDs(bug->questionGroups()[0]->questions()),
                  (std::vector<std::int64_t>{2001, 2002, 2003, 2004, 2005}));
        EXPECT_EQ(orderedIDs(bug->questionGroups()[1]->questions()),
                  (std::vector<std::int64_t>{2006, 2008, 2009}));
        EXPECT_TRUE(bug->questionForQuestionID(2006)->isConditional());
        // The condition reaches across groups: question 2008 is in group 1202 and depends on 2004,
        // which is in group 1201.
        EXPECT_EQ(bug->questionForQuestionID(2008)->conditionQuestionID(), 2004);
        EXPECT_EQ(bug->issueAreaDisplayNameForKeyword(orvo::Value("networking")), "Networking");
        EXPECT_EQ(bug->questionWithRole(":build_name")->resolver(), kQVKBuildsForProjectResolver);
        // A form is a stub as long as its questions have not been imported, which is why 411 can
        // be listed and still be one, while 410 and 413 are not.
        EXPECT_TRUE(find<QVKBugForm>("BugForm", 411)->isStub()) << "listed without its questions";
        EXPECT_EQ(find<QVKBugForm>("BugForm", 412)->feedbackTypeRank(), 4);
        EXPECT_FALSE(find<QVKBugForm>("BugForm", 413)->isStub());
    }

    void expectResponses(const std::shared_ptr<QVKProject>& orchard,
                         const std::shared_ptr<QVKProject>& publicSeed) {
        EXPECT_EQ(sortedIDs(orchard->formResponses()),
                  (std::vector<std::int64_t>{8101, 8102, 8103, 8104}));
        EXPECT_EQ(sortedIDs(publicSeed->formResponses()), (std::vector<std::int64_t>{8201}));
        // Completed and still requiring action is the combination that neither the drafts nor the
        // submitted list takes, which MailboxesListTheProjectsItems relies on.
        auto pending = find<QVKFormResponse>("FormResponse", 8101);
        EXPECT_TRUE(pending->isCompleted());
        EXPECT_TRUE(pending->requiresAction());
        auto draft = find<QVKFormResponse>("FormResponse", 8103);
        EXPECT_FALSE(draft->isCompleted());
        EXPECT_FALSE(draft->isStub());
        EXPECT_EQ(draft->bugForm()->ID(), 410);
        EXPECT_EQ(draft->title(), "Pages flicker while scrolling");
        EXPECT_EQ(draft->issueAreaDisplay(), "Graphics");
        // Requirement 601 hangs on both definition 851 and predicate 501, yet it is expected once
        // here, as the same object.
        EXPECT_EQ(
            draft->fileRequirements(),
            QVKObjectSet<QVKFileRequirement>{find<QVKFileRequirement>("FileRequirement", 601)})
            << "graphics is not among the network capture's areas";
        EXPECT_TRUE(find<QVKFormResponse>("FormResponse", 8102)->isStub()) << "no answers yet";
    }

    void expectAnnouncements(const std::shared_ptr<QVKProject>& orchard) {
        EXPECT_EQ(sortedIDs(orchard->announcements()),
                  (std::vector<std::int64_t>{1301, 1302, 1303}));
        // The three cover each state of the flag: unread, read, and absent, which counts as read.
        // The import turns an "acknowledged?" of true into unread being false, as
        // ASecondImportUpdatesInPlace shows.
        EXPECT_TRUE(find<QVKAnnouncement>("Announcement", 1301)->unread());
        EXPECT_FALSE(find<QVKAnnouncement>("Announcement", 1302)->unread());
        EXPECT_FALSE(find<QVKAnnouncement>("Announcement", 1303)->unread()) << "no flag: read";
    }

    FeedbackStore store;
    AppBundle bundle;
    // Const, so a test that needs a changed reply edits a copy. It is parsed afresh for each test,
    // since each one gets its own fixture.
    const orvo::Value reply = PortalFixture::load("portal_projects.json");
};

TEST_F(PortalProjects, ImportBuildsTheWholeGraph) {
    EXPECT_EQ(importProjects(reply).size(), 2u);
    expectTheFixtureGraph();
}

TEST_F(PortalProjects, MailboxesListTheProjectsItems) {
    importProjects(reply);
    auto orchard = find<QVKProject>("Project", 310);
    EXPECT_EQ(orderedIDs(QVKDraftsInbox().inboxItemsForProject(orchard, kScreenOrder)),
              (std::vector<std::int64_t>{8103}));
    // Equal dates would put 8104 first by its larger ID, so 8102 in front means that it has the
    // later date.
    EXPECT_EQ(orderedIDs(QVKSubmittedInbox().inboxItemsForProject(orchard, kScreenOrder)),
              (std::vector<std::int64_t>{8102, 8104}))
        << "the response that requires action is in no list";
    // The outbox goes by the local submission stage, and none of the imported responses of this
    // project is expected to have one.
    EXPECT_TRUE(QVKOutbox().inboxItemsForProject(orchard, kScreenOrder).empty());

    QVKCombinedInbox combined;
    EXPECT_EQ(combined.unreadCountForProject(orchard), 2u)
        << "one unread announcement and the survey without responses";
    const auto items = combined.inboxItemsForProject(orchard, kScreenOrder);
    // The three announcements come first, then the surveys. A survey with a response is listed
    // under the response's id, so form 412 appears as 8104; one without is listed under its form's
    // id, here 413. The size and order are asserted because the lines below index the list.
    ASSERT_EQ(orderedIDs(items), (std::vector<std::int64_t>{1301, 1303, 1302, 8104, 413}));
    auto answered = std::dynamic_pointer_cast<QVKSurvey>(items[3]);
    auto untaken = std::dynamic_pointer_cast<QVKSurvey>(items[4]);
    ASSERT_TRUE(answered && untaken);
    EXPECT_EQ(answered->bugForm()->ID(), 412);
    EXPECT_FALSE(answered->canTake()) << "completed on the running build";
    EXPECT_EQ(answered->surveyActionText(), "Survey Completed");
    EXPECT_TRUE(untaken->canTake());
    EXPECT_EQ(untaken->surveyActionText(), "Take Survey");
    EXPECT_EQ(untaken->itemTitle(), "Survey");
    EXPECT_TRUE(untaken->unread());
}

TEST_F(PortalProjects, BuildQuestionsListTheProjectsBuildsBySeedDate) {
    importProjects(reply);
    auto bug = find<QVKBugForm>("BugForm", 410);
    // Has to run before the choices are read, since it fills in the questions whose choices come
    // from a resolver, such as the project's builds.
    bug->updateResolvableQuestions();
    std::vector<std::string> titles;
    // Without any choices this is an empty list, and the comparison below then fails with readable
    // output instead of dereferencing an empty optional.
    const auto choices =
        bug->questionForQuestionID(2005)->choices().value_or(std::vector<QVKQuestionChoice>());
    for (const auto& choice : choices) {
        titles.push_back(choice.title().value_or(""));
    }
    // A prompt comes before the builds. Build 913, named 21A5100a, is first among them although it
    // has the largest id, so the list does not follow the ids.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Choose a build", "21A5100a", "21A5294g", "21A5304g"}));
}

TEST_F(PortalProjects, ASecondImportUpdatesInPlace) {
    importProjects(reply);
    const auto counts = entityCounts();
    // These pointers are kept across the second import. The comparisons below are by pointer, so
    // they hold only if the import found the existing objects and updated them.
    auto orchard = find<QVKProject>("Project", 310);
    auto announcement = find<QVKAnnouncement>("Announcement", 1301);
    auto draft = find<QVKFormResponse>("FormResponse", 8103);
    auto question = find<QVKQuestion>("Question", 2003);

    orvo::Value changed = reply;
    // A reference into the copy, so that the edits below are part of what is imported. The first
    // project in the reply is 310, and its first announcement is 1301.
    orvo::Dictionary& first = *(*changed.array())[0].dictionary();
    first["project_name"] = "Orchard Beta 2";
    orvo::Value& seedFour = (*first["announcements"].array())[0];
    (*seedFour.dictionary())["acknowledged?"] = true;
    EXPECT_EQ(importProjects(changed).size(), 2u);

    // Equal counts show that the objects nested below the projects, such as questions and builds,
    // were matched to existing ones too.
    EXPECT_EQ(entityCounts(), counts) << "no object was made twice";
    EXPECT_EQ(find<QVKProject>("Project", 310), orchard);
    EXPECT_EQ(orchard->name(), "Orchard Beta 2");
    EXPECT_EQ(find<QVKAnnouncement>("Announcement", 1301), announcement);
    EXPECT_FALSE(announcement->unread());
    EXPECT_EQ(find<QVKFormResponse>("FormResponse", 8103), draft);
    EXPECT_EQ(find<QVKQuestion>("Question", 2003), question);
    // The two changed values are put back by hand, because expectTheFixtureGraph expects the
    // reply's original name and an unread 1301. It then shows that the second import left the rest
    // of the graph as it was.
    orchard->setName("Orchard Beta");
    announcement->setUnread(true);
    expectTheFixtureGraph();
}

TEST_F(PortalProjects, TheStoreReopensIntact) {
    importProjects(reply);
    // The second import makes the stored state the result of updates as well as of inserts. A
    // relation that an update left damaged or doubled would then show after the reopen.
    importProjects(reply);
    const auto counts = entityCounts();
    // Both imports have saved by now, so nothing is pending when the store closes. Objects fetched
    // earlier are not used after this; the checks find their own.
    store.reopen();
    EXPECT_EQ(entityCounts(), counts);
    expectTheFixtureGraph();
}

}  // namespace
