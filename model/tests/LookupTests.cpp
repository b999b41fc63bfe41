/*
 * Covers the look-ups from a form to its groups and questions, and from a project to its issue
 * areas. The fixture inserts small object graphs into a store and the tests compare the pointers
 * that come back, so two objects with equal ids can be told apart. What is checked is mainly which
 * of several candidates wins, and that misses give null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/tests/FeedbackStoreFixture.h"

namespace {

class Lookups : public ::testing::Test {
protected:
    // Leaving out the role gives a question without one, which a look-up by role has to pass over.
    std::shared_ptr<QVKQuestion> question(std::int64_t id, std::optional<std::string> role = {}) {
        auto made = store.insert<QVKQuestion>("Question");
        made->setID(id);
        made->setRole(std::move(role));
        return made;
    }
    std::shared_ptr<QVKQuestionGroup> group(std::vector<std::shared_ptr<QVKQuestion>> questions) {
        auto made = store.insert<QVKQuestionGroup>("QuestionGroup");
        made->setQuestions(questions);
        return made;
    }
    std::shared_ptr<QVKIssueArea> area(std::string keyword) {
        auto made = store.insert<QVKIssueArea>("IssueArea");
        made->setKeywordString(std::move(keyword));
        return made;
    }

    FeedbackStore store;
    // The initialiser inserts into the store, so this member must stay declared after it.
    std::shared_ptr<QVKBugForm> form = store.insert<QVKBugForm>("BugForm");
};

TEST_F(Lookups, QuestionGroupsKeepTheirOrderAndDropRepeats) {
    auto first = group({});
    auto second = group({});
    // The repeat of second is dropped and its first position kept, so the order is second, first,
    // and not the order in which the groups were made.
    form->setQuestionGroups({second, first, second});
    EXPECT_EQ(form->questionGroups(), (std::vector{second, first}));
    // Saving has to come before reopening, since the rest of the test reads the order back from
    // the store.
    store.save();
    store.reopen();
    // The reopened store needs an id of its own for the form. The URI is the part that carries
    // over, which is also why the groups are compared by URI below and not by pointer.
    auto id = store.coordinator().objectIDForURI(form->objectID().uriRepresentation());
    ASSERT_TRUE(id);
    auto reread =
        std::dynamic_pointer_cast<QVKBugForm>(store.context().existingObject(*id).value());
    ASSERT_NE(reread, nullptr);
    ASSERT_EQ(reread->questionGroups().size(), 2u);
    EXPECT_EQ(reread->questionGroups()[0]->objectID().uriRepresentation(),
              second->objectID().uriRepresentation());
}

TEST_F(Lookups, QuestionByIdentifierIsFoundInTheFirstGroupThatHasIt) {
    // One identifier in two groups (two objects of the portal's question) and one in one group.
    auto early = question(5);
    auto late = question(5);
    auto single = question(9);
    auto firstGroup = group({question(1), early});
    auto secondGroup = group({late, single});
    form->setQuestionGroups({firstGroup, secondGroup});

    // The first group that has the identifier wins, even though the second holds one too. Question
    // 9 is only in the second, so the search must go on past a group without a match.
    EXPECT_EQ(form->questionGroupForQuestionID(5), firstGroup);
    EXPECT_EQ(form->questionForQuestionID(5), early);
    EXPECT_EQ(form->questionGroupForQuestionID(9), secondGroup);
    EXPECT_EQ(form->questionForQuestionID(9), single);
    EXPECT_EQ(form->questionGroupForQuestionID(77), nullptr);
    EXPECT_EQ(form->questionForQuestionID(77), nullptr);
}

TEST_F(Lookups, QuestionWithRoleIsTheFirstInFormOrder) {
    // Checked before any groups are set, as the form is filled just below.
    EXPECT_EQ(form->questionWithRole(":title"), nullptr) << "a form without groups";

    auto untitled = group({question(1, ":description"), question(2)});
    auto titled = question(3, ":title");
    auto alsoTitled = question(4, ":title");
    // The wanted question is second in the second group, behind a group with no title, and a later
    // group has another title. A search that stops too early or takes the last match would fail.
    form->setQuestionGroups({untitled, group({question(5, ":area"), titled}), group({alsoTitled})});

    EXPECT_EQ(form->questionWithRole(":title"), titled);
    // A group searches only its own questions, so the title in a neighbouring group is not found.
    EXPECT_EQ(untitled->questionWithRole(":title"), nullptr);
    EXPECT_EQ(form->questionWithRole(":Title"), nullptr) << "roles compare exactly";
    EXPECT_EQ(form->questionWithRole(":type"), nullptr);
}

TEST_F(Lookups, IssueAreaIsFoundByItsExactKeyword) {
    auto project = store.insert<QVKProject>("Project");
    auto graphics = area("Graphics");
    project->setIssueAreas({area("Audio"), graphics});
    // It exists in the same store, so finding it through the project would mean the search ignored
    // the relationship.
    area("Network");  // not the project's

    EXPECT_EQ(project->issueAreaWithKeywordString("Graphics"), graphics);
    EXPECT_EQ(project->issueAreaWithKeywordString("graphics"), nullptr);
    EXPECT_EQ(project->issueAreaWithKeywordString("Network"), nullptr);
    EXPECT_EQ(project->issueAreaWithKeywordString(""), nullptr);
}

}  // namespace
