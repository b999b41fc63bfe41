/*
 * Checks which of a project's responses, announcements and survey forms each mailbox lists and
 * counts, in what order, and what is left when a fetch fails or the project has gone. Every test
 * runs on a new fixture, whose helpers insert objects into its store and tie them to its project
 * unless told otherwise. The mailboxes are handed just a project and sort descriptors, so they
 * have to reach the store through the project. Lists are compared by orderedIDs, which makes the
 * order part of the check. Several tests read back without saving first and so rely on fetches
 * that see pending inserts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKSurvey.h"
#include "model/mailboxes/QVKCombinedInbox.h"
#include "model/mailboxes/QVKDraftsInbox.h"
#include "model/mailboxes/QVKInbox.h"
#include "model/mailboxes/QVKOutbox.h"
#include "model/mailboxes/QVKSubmittedInbox.h"
#include "model/tests/AppBundle.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/ObjectIDs.h"
#include "platform/defaults/UserDefaults.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// The mailbox list screen's order.
const std::vector<orvo::store::SortDescriptor> kScreenOrder = {{"mailboxSortDate", false},
                                                               {"ID", false}};

// Matches may overlap, since the search resumes one character after the start of the last match:
// "aa" is found twice in "aaa". A part that does not occur gives 0.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

class Mailboxes : public ::testing::Test {
protected:
    // Inserts a response without saving it. The date grows by one second per id, so response 6 is
    // newer than response 5 and a newest-first list runs from the largest id down. A null owner
    // means the fixture's own project.
    std::shared_ptr<QVKFormResponse> response(std::int64_t id, bool completed, bool requiresAction,
                                              std::uint64_t stage,
                                              const std::shared_ptr<QVKProject>& owner = nullptr) {
        auto made = store.insert<QVKFormResponse>("FormResponse");
        made->setID(id);
        made->setCompleted(completed);
        made->setRequiresAction(requiresAction);
        made->setLocalSubmissionStage(stage);
        made->setProject(owner != nullptr ? owner : project);
        made->setUpdatedAt(orvo::Date(1'600'000'000.0 + static_cast<double>(id)));
        return made;
    }
    // The date comes from the caller, so that a test can give two announcements the same one and
    // see the tie broken by ID.
    std::shared_ptr<QVKAnnouncement> announcement(std::int64_t id, double createdAt, bool unread) {
        auto made = store.insert<QVKAnnouncement>("Announcement");
        made->setID(id);
        made->setCreatedAt(orvo::Date(createdAt));
        made->setUnread(unread);
        made->setProject(project);
        return made;
    }
    // The role of 1 sets these forms apart as surveys. A form inserted without a role adds nothing
    // to the combined count, as CombinedCountsUnreadAnnouncementsAndUntakenSurveys shows.
    std::shared_ptr<QVKBugForm> survey(std::int64_t id, double updatedAt) {
        auto made = store.insert<QVKBugForm>("BugForm");
        made->setID(id);
        made->setRole(1);
        made->setName("Survey " + std::to_string(id));
        made->setUpdatedAt(orvo::Date(updatedAt));
        made->setProject(project);
        return made;
    }
    // With this level stored, failed item fetches are expected to appear on standard output, where
    // StoreErrorsGiveNothing counts them.
    void logErrors() { ASSERT_THAT(orvo::UserDefaults::standard()->set("LogLevel", 1), IsOk()); }

    FeedbackStore store;
    AppBundle bundle;
    // The initializer inserts into store, so store has to be declared before this member. Members
    // are destroyed in reverse, which releases the project while the store still exists.
    std::shared_ptr<QVKProject> project = store.insert<QVKProject>("Project");
    QVKDraftsInbox drafts;
    QVKSubmittedInbox submitted;
    QVKOutbox outbox;
    QVKCombinedInbox combined;
};

TEST_F(Mailboxes, Kinds) {
    struct Case {
        const QVKInbox& inbox;
        std::int64_t type;
        const char* title;
        const char* icon;
    };
    // A plain QVKInbox has the same type and icon as the drafts and differs from them in its empty
    // title, so the type alone does not tell the two apart.
    const QVKInbox base;
    const Case cases[] = {
        {base, 0, "", "orvo-drafts"},         {drafts, 0, "Drafts", "orvo-drafts"},
        {combined, 1, "Inbox", "orvo-inbox"}, {submitted, 2, "Submitted", "orvo-sent"},
        {outbox, 3, "Outbox", "orvo-outbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.inbox.type(), c.type);
        EXPECT_EQ(c.inbox.displayText(), c.title);
        EXPECT_EQ(c.inbox.icon(), QVKTemplateImage{c.icon});
    }
    // These give the project one unread announcement and one draft, so the zero and the empty list
    // below come from the base class and not from an empty project.
    announcement(1, 1.0, true);
    response(2, false, false, 0);
    QVKInbox empty;
    EXPECT_EQ(empty.unreadCountForProject(project), 0u);
    EXPECT_TRUE(empty.inboxItemsForProject(project, kScreenOrder).empty());
}

TEST_F(Mailboxes, EachResponseMailboxListsItsStates) {
    struct Case {
        std::int64_t id;
        bool completed;
        bool requiresAction;
        std::uint64_t stage;
        bool inDrafts;
        bool inSubmitted;
        bool inOutbox;
    };
    // Drafts takes what is neither completed nor in need of action, at stage 0. Submitted takes
    // what is completed and needs no action, whether the stage is 0 or 2. Outbox goes by a nonzero
    // stage, whatever the flags. The lists can therefore overlap or miss a response: 6 is both
    // submitted and in the outbox, while 4 is in none.
    const Case cases[] = {
        {1, false, false, 0, true, false, false}, {2, false, false, 3, false, false, true},
        {3, false, false, 5, false, false, true}, {4, true, true, 0, false, false, false},
        {5, true, false, 0, false, true, false},  {6, true, false, 2, false, true, true},
        {7, true, true, 4, false, false, true},   {8, false, true, 1, false, false, true},
    };
    std::vector<std::int64_t> inDrafts;
    std::vector<std::int64_t> inSubmitted;
    std::vector<std::int64_t> inOutbox;
    // Runs from the last case to the first because the lists are expected newest first and a
    // larger id has a later date. The outbox, for example, expects 8, 7, 6, 3, 2.
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        response(c->id, c->completed, c->requiresAction, c->stage);
        if (c->inDrafts)
            inDrafts.push_back(c->id);
        if (c->inSubmitted)
            inSubmitted.push_back(c->id);
        if (c->inOutbox)
            inOutbox.push_back(c->id);
    }
    // By state alone 20 would be a draft and 21 both submitted and in the outbox, so either one in
    // a list would show that the project was not part of the filter.
    auto elsewhere = store.insert<QVKProject>("Project");
    response(20, false, false, 0, elsewhere);
    response(21, true, false, 1, elsewhere);
    store.save();

    EXPECT_EQ(orderedIDs(drafts.inboxItemsForProject(project, kScreenOrder)), inDrafts);
    EXPECT_EQ(orderedIDs(submitted.inboxItemsForProject(project, kScreenOrder)), inSubmitted);
    EXPECT_EQ(orderedIDs(outbox.inboxItemsForProject(project, kScreenOrder)), inOutbox);
    EXPECT_EQ(drafts.unreadCountForProject(project), inDrafts.size()) << "read or not";
    EXPECT_EQ(submitted.unreadCountForProject(project), inSubmitted.size());
    EXPECT_EQ(outbox.unreadCountForProject(project), inOutbox.size());
    EXPECT_EQ(drafts.fetchRequesForInboxItemsInProject(project).entityName, "FormResponse");
}

TEST_F(Mailboxes, AResponseToASurveyIsListedLikeAnyOther) {
    auto form = survey(30, 1.0);
    auto draft = response(31, false, false, 0);
    draft->setBugForm(form);
    EXPECT_EQ(orderedIDs(drafts.inboxItemsForProject(project, kScreenOrder)),
              (std::vector<std::int64_t>{31}));
    // The response takes the place of its form, so there is one item for the pair rather than 30
    // and 31 side by side.
    const auto items = combined.inboxItemsForProject(project, kScreenOrder);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->mailboxKind(), "SurveyResponse") << "the survey form with its response";
    EXPECT_NE(dynamic_cast<QVKSurvey*>(items[0].get()), nullptr);
}

TEST_F(Mailboxes, ItemsWithoutSortDescriptorsComeInFetchOrder) {
    // Inserted out of id order, so that the sorted result 1, 2, 3 cannot simply be the order of
    // insertion.
    response(3, false, false, 0);
    response(1, false, false, 0);
    response(2, false, false, 0);
    store.save();
    // The expected order is read by running the mailbox's own request directly, so the test
    // assumes no particular order from the store.
    const auto fetched = store.context().fetch(drafts.fetchRequesForInboxItemsInProject(project));
    ASSERT_THAT(fetched, IsOk());
    std::vector<std::int64_t> fetchOrder;
    for (const auto& object : *fetched) {
        fetchOrder.push_back(std::dynamic_pointer_cast<QVKFormResponse>(object)->ID());
    }
    EXPECT_EQ(orderedIDs(drafts.inboxItemsForProject(project, {})), fetchOrder);
    EXPECT_EQ(orderedIDs(drafts.inboxItemsForProject(project, {{"ID"}})),
              (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(Mailboxes, CombinedListsAnnouncementsThenSurveys) {
    const double today = 1'700'000'000.0;
    const double lastYear = today - 365 * 86'400.0;
    survey(40, lastYear);
    survey(41, today + 10);  // newer than every announcement, still after them
    announcement(42, today + 1, false);
    announcement(43, today + 2, true);
    announcement(44, today + 1, true);
    store.save();
    // Each group is sorted on its own. Announcements 42 and 44 share a date, so the larger ID goes
    // first; being read or unread plays no part.
    EXPECT_EQ(orderedIDs(combined.inboxItemsForProject(project, kScreenOrder)),
              (std::vector<std::int64_t>{43, 44, 42, 41, 40}));
    // Ascending descriptors turn each group around but leave the announcements in front.
    EXPECT_EQ(orderedIDs(combined.inboxItemsForProject(project, {{"mailboxSortDate"}, {"ID"}})),
              (std::vector<std::int64_t>{42, 44, 43, 40, 41}));
}

TEST_F(Mailboxes, CombinedCountsUnreadAnnouncementsAndUntakenSurveys) {
    announcement(50, 1.0, true);
    announcement(51, 2.0, false);
    announcement(52, 3.0, true);
    survey(53, 1.0);
    // One response is enough to take a survey out of the count: 54 has just a draft and 56 a
    // completed response, which leaves 53 as the untaken one.
    auto withDraft = survey(54, 1.0);
    response(55, false, false, 0)->setBugForm(withDraft);
    auto withCompleted = survey(56, 1.0);
    response(57, true, false, 0)->setBugForm(withCompleted);
    auto issueForm = store.insert<QVKBugForm>("BugForm");
    issueForm->setProject(project);
    store.save();
    EXPECT_EQ(combined.unreadCountForProject(project), 3u) << "two unread and one untaken";
}

TEST_F(Mailboxes, StoreErrorsGiveNothing) {
    logErrors();
    announcement(60, 1.0, true);
    survey(61, 1.0);
    response(62, false, false, 0);
    store.save();

    struct Case {
        const char* name;
        unsigned failingFetch;
        std::uint64_t combinedCount;
    };
    // The announcements are counted first. If that fails the answer is 0, although survey 61 is
    // untaken; if the second count fails, the one unread announcement still stands.
    const Case cases[] = {{"the announcements' count fails", 1, 0},
                          {"the surveys' count fails", 2, 1}};
    ::testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Armed anew right before each call, so that the number refers to the fetches of that
        // call.
        store.coordinator().failNthFetch(c.failingFetch);
        EXPECT_EQ(combined.unreadCountForProject(project), c.combinedCount);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "failed counts are not logged";

    ::testing::internal::CaptureStdout();
    store.coordinator().failNthFetch(1);
    EXPECT_EQ(drafts.unreadCountForProject(project), 0u);
    store.coordinator().failNthFetch(1);
    EXPECT_TRUE(drafts.inboxItemsForProject(project, kScreenOrder).empty());
    store.coordinator().failNthFetch(1);
    const auto items = combined.inboxItemsForProject(project, kScreenOrder);
    // The capture ends before the checks below, so that their failure messages reach the console
    // instead of the captured text.
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(orderedIDs(items), (std::vector<std::int64_t>{61})) << "the surveys are still listed";
    // The two lines come from the drafts list and from the announcements of the combined list. The
    // failed drafts count between the two captures' ends adds none.
    EXPECT_EQ(occurrences(log, "Fetch request error Error Domain=orvo.store"), 2u)
        << "one line per failed item fetch, none for the failed counts: " << log;
}

TEST_F(Mailboxes, SortingByAnUnknownKeyIsAProgrammingFault) {
    // Two drafts give the sort a pair to compare; a list of one would need no comparison.
    response(70, false, false, 0);
    response(71, false, false, 0);
    EXPECT_DEATH(drafts.inboxItemsForProject(project, {{"bugForm.name"}}),
                 "mailbox items cannot be sorted by bugForm.name");
}

// A project that a delete (merged from another context) took out of its context has no mailbox
// content: every mailbox answers 0 and an empty list instead of reaching for a missing context.
TEST_F(Mailboxes, AProjectThatLeftItsContextHasEmptyMailboxes) {
    response(1, false, false, 0);
    announcement(2, 1'600'000'000.0, true);
    store.save();
    // The fixture's pointer keeps the project object alive after the deletion, so the mailboxes
    // can still be asked about it. The response and announcement saved above would otherwise have
    // given them something to list.
    store.context().deleteObject(project);
    store.save();
    ASSERT_EQ(project->context(), nullptr);
    QVKInbox* const inboxes[] = {&drafts, &submitted, &outbox, &combined};
    for (QVKInbox* inbox : inboxes) {
        SCOPED_TRACE(inbox->displayText());
        EXPECT_EQ(inbox->unreadCountForProject(project), 0u);
        EXPECT_TRUE(inbox->inboxItemsForProject(project, kScreenOrder).empty());
    }
}

}  // namespace
