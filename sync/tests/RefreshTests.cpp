// The data manager's refreshes against the local portal: the project refresh's flag and its
// follow-ups, the per-object refreshes, new responses, deletion, the answer opt-out and the
// announcement acknowledgement.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "sync/tests/RoadTestbed.h"
#include "testing/support/ResultMatchers.h"

namespace roadtest {
namespace {

// The tests drive the data manager on the main thread and compare three records: the requests that
// the fake portal received, the notifications posted, and the entities found in the store. A test
// that needs a failure queues it with failNext() for one path just before the call that should
// meet it. Completions come back through Awaited, and settle() runs before a check that nothing
// happened, so that late work would still be seen. The usual order is logIn(), refresh(),
// newResponse(), because each relies on what the one before it has stored.
constexpr const char* kProjectsPath = "/zq/feedback/projects.json";

class RefreshTest : public RoadTest {
public:
    // RoadTest's constructor has already made the data manager, so its notification centre can be
    // observed from the start. Both names feed one list, which keeps their order. The list also
    // holds what the set-up calls of a test cause, so a test that cares only about later entries
    // notes the size first.
    RefreshTest() {
        const auto center = data()->notificationCenter();
        for (const char* name : {QVKLocalDataDidChangeNotification, QVKUserNoProjects}) {
            tokens_.push_back(center->addObserver(
                name, nullptr, nullptr, [this](const auto& note) { posted_.add(note.name); }));
        }
    }

    // Counts since the test began, with an exact match of method and path. Requests answered with
    // a queued fault count too: one failure and one success give 2.
    std::size_t requestsFor(const std::string& method, const std::string& path) {
        return countOf(portal().requests(), method, path);
    }
    // Looked up anew on each call; null until a project refresh has stored the project.
    std::shared_ptr<QVKProject> project() {
        return std::dynamic_pointer_cast<QVKProject>(
            data()->fetchEntity("Project", LocalProgramme::kProject));
    }
    // The awaited value is an optional inside an optional: the outer one is empty when no
    // completion came, the inner one when there was no error. A success therefore gives nullopt,
    // while a missing completion becomes a "no completion" error and cannot pass for a success.
    std::optional<orvo::Error> refreshDetails() {
        Awaited<std::optional<orvo::Error>> result;
        data()->refreshProjectDetailsForProject(
            project(), [result](const auto&, const auto& error) { result.set(error); });
        return result.get().value_or(orvo::Error{"no completion", 0, {}});
    }

    logintest::Events posted_;
    // Declared after posted_, so destroyed before it. The callbacks hold this, and RoadTest's
    // destructor still runs the main loop after the members of this class have gone.
    std::vector<orvo::ObserverToken> tokens_;
};

TEST_F(RefreshTest, WithoutACurrentUserTheProjectRefreshDoesNothing) {
    data()->refreshProjects();
    EXPECT_FALSE(data()->isRefreshingProjects());
    // Gives scheduled work its chance to run, so the checks below also cover a request or
    // notification that would come late.
    settle();
    EXPECT_EQ(requestsFor("GET", kProjectsPath), 0u);
    EXPECT_TRUE(posted_.list().empty());
}

TEST_F(RefreshTest, AFailedProjectRefreshPostsNothingAndTheNextOneAsksAgain) {
    logIn();
    portal().failNext(kProjectsPath, 1, ServerFault::withStatus(500));
    data()->refreshProjects();
    // Waits on the flag and not through refresh(), which waits for a notification that a failed
    // refresh does not post.
    awaitOnMain([] { return !data()->isRefreshingProjects(); });
    settle();
    EXPECT_TRUE(posted_.list().empty());
    EXPECT_EQ(data()->fetchEntity("Project", LocalProgramme::kProject), nullptr);

    refresh();
    EXPECT_EQ(requestsFor("GET", kProjectsPath), 2u);
    // The list spans both refreshes, so this one entry belongs to the second.
    EXPECT_EQ(posted_.list(), std::vector<std::string>{QVKLocalDataDidChangeNotification});
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(data()->currentUser()->projects(), QVKObjectSet<QVKProject>{project()});
}

TEST_F(RefreshTest, TheRefreshFetchesTheKnownStubBugForms) {
    logIn();
    const std::string formPath =
        orvo::formatString("/zq/feedback/forms/%@.json", LocalProgramme::kBugForm);
    refresh();  // the project list brings the bug form as a stub
    EXPECT_TRUE(portal().waitForRequests(formPath, 1, synctest::kLimit));
    // The request's arrival at the portal does not mean that the form is stored yet. Each round
    // settles the queues and looks the form up again until the full one is there.
    EXPECT_TRUE(logintest::awaitOnMain([&] {
        settle();
        const auto form = std::dynamic_pointer_cast<QVKBugForm>(
            data()->fetchEntity("BugForm", LocalProgramme::kBugForm));
        return form && !form->isStub() && !form->questionGroups().empty();
    })) << "the fetched form arrives in full";
}

TEST_F(RefreshTest, ProjectDetailsAreFetchedOnceUntilTheSetIsReplacedAndAgainAfterAFailure) {
    logIn();
    refresh();
    const std::string path =
        orvo::formatString("/zq/feedback/projects/%@/qvk_details.json", LocalProgramme::kProject);
    portal().failNext(path, 1, ServerFault::withStatus(500));
    EXPECT_TRUE(refreshDetails());
    EXPECT_EQ(refreshDetails(), std::nullopt);
    EXPECT_EQ(refreshDetails(), std::nullopt);
    // Three calls, two requests: the first failed, the second succeeded, and the third was
    // answered without the portal.
    EXPECT_EQ(requestsFor("GET", path), 2u);
    EXPECT_EQ(data()->projectsWithDetailsIDs(), std::set<std::int64_t>{LocalProgramme::kProject});
    // With the identifier gone from the set, the next call fetches again and the count goes from 2
    // to 3.
    data()->setProjectsWithDetailsIDs({});
    EXPECT_EQ(refreshDetails(), std::nullopt);
    EXPECT_EQ(requestsFor("GET", path), 3u);
}

TEST_F(RefreshTest, ANewResponseIsADraftOfTheBugFormAndItsProject) {
    logIn();
    refresh();
    const auto response = newResponse();  // the bug form is fetched in full on the way
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->context(), data()->mainQueueContext());
    EXPECT_EQ(response->bugForm()->ID(), LocalProgramme::kBugForm);
    EXPECT_EQ(response->project(), project()) << "kept by the orphan purge";
    EXPECT_FALSE(response->isCompleted());
    EXPECT_EQ(response->localSubmissionStage(), QVKSubmissionStageNone);
    EXPECT_TRUE(response->createdAt());
    EXPECT_TRUE(portal().formResponse(response->ID()));

    // Nothing is awaited between the call and the check, so the completion has to run inside
    // refreshBugForm() itself.
    bool calledAtOnce = false;
    data()->refreshBugForm(response->bugForm(),
                           [&calledAtOnce](const auto&, const auto&) { calledAtOnce = true; });
    EXPECT_TRUE(calledAtOnce) << "a full bug form needs no fetch";

    // Queued only now, since newResponse() above needed the same path to succeed.
    portal().failNext(orvo::formatString("/zq/feedback/forms/%@/form_responses/start.json",
                                         LocalProgramme::kBugForm),
                      1, ServerFault::withStatus(500));
    Awaited<bool> failed;
    data()->newFormResponseForBugForm(response->bugForm(),
                                      [failed](const auto& created, const auto& error) {
                                          failed.set(created == nullptr && error.has_value());
                                      });
    EXPECT_EQ(failed.get(), true);
}

// Needs no login: the null bug form alone has to lead to a completion with an error and no
// response.
TEST_F(RefreshTest, ANewResponseWithoutBugFormReportsAnError) {
    Awaited<bool> failed;
    data()->newFormResponseForBugForm(nullptr, [failed](const auto& created, const auto& error) {
        failed.set(created == nullptr && error.has_value());
    });
    EXPECT_EQ(failed.get(), true);
}

TEST_F(RefreshTest, ALogOutDuringTheProjectRefreshPostsNothing) {
    logIn();
    // The delay keeps the request under way while didLogOut() runs; the answer comes after the
    // user has gone.
    portal().failNext(kProjectsPath, 1, ServerFault::delayedBy(std::chrono::milliseconds(300)));
    data()->refreshProjects();
    data()->didLogOut();
    // The flag has to clear after a log-out as well, or this wait would last until its limit.
    awaitOnMain([] { return !data()->isRefreshingProjects(); });
    settle();
    EXPECT_TRUE(posted_.list().empty());
}

TEST_F(RefreshTest, AStubResponseIsFetchedBeforeItsBugForm) {
    logIn();
    refresh();
    const auto response = newResponse();
    // newResponse() gives a full response, so it is marked as a stub and saved to make the refresh
    // fetch it.
    response->setIsStub(true);
    ASSERT_THAT(data()->saveToStore(), orvo::testing::IsOk());
    Awaited<std::shared_ptr<QVKFormResponse>> refreshed;
    data()->refreshFormResponse(response, [refreshed](const auto& result, const auto& error) {
        refreshed.set(error ? nullptr : result);
    });
    EXPECT_EQ(refreshed.get(), response);
    EXPECT_EQ(requestsFor(
                  "GET", orvo::formatString("/zq/feedback/form_responses/%@.json", response->ID())),
              1u);
}

// The stub response's refresh fetches the response, then its stub bug form; a failure of either
// fetch gives no response and the error.
TEST_F(RefreshTest, AStubResponseRefreshFetchesItsStubBugFormAndReportsEitherFailure) {
    logIn();
    refresh();
    const auto response = newResponse();
    const auto bugForm = response->bugForm();
    // Settling first lets the merges of an earlier fetch finish before the flags are set, and
    // settling last does the same for this save. The ASSERT leaves only the lambda, not the test.
    const auto makeStubs = [&] {
        settle();
        response->setIsStub(true);
        bugForm->setIsStub(true);
        ASSERT_THAT(data()->saveToStore(), orvo::testing::IsOk());
        settle();
    };
    // Success gives (response, false) and failure (null, true). A missing completion gives (null,
    // false), which matches neither expectation.
    const auto refreshResponse = [&] {
        Awaited<std::pair<std::shared_ptr<QVKFormResponse>, bool>> result;
        data()->refreshFormResponse(response, [result](const auto& found, const auto& error) {
            result.set({found, error.has_value()});
        });
        return result.get().value_or(std::make_pair(nullptr, false));
    };
    const std::string responsePath =
        orvo::formatString("/zq/feedback/form_responses/%@.json", response->ID());
    const std::string formPath =
        orvo::formatString("/zq/feedback/forms/%@.json", LocalProgramme::kBugForm);
    // The set-up has already fetched the form, so the check below counts from here.
    const std::size_t formFetches = requestsFor("GET", formPath);

    makeStubs();
    EXPECT_EQ(refreshResponse(), std::make_pair(response, false));
    EXPECT_EQ(requestsFor("GET", formPath), formFetches + 1) << "the stub bug form is fetched";

    makeStubs();
    portal().failNext(responsePath, 1, ServerFault::withStatus(500));
    EXPECT_EQ(refreshResponse(), std::make_pair(std::shared_ptr<QVKFormResponse>(), true));

    makeStubs();
    // The response's own fetch succeeds this time, so the form's failure alone decides the result.
    portal().failNext(formPath, 1, ServerFault::withStatus(500));
    EXPECT_EQ(refreshResponse(), std::make_pair(std::shared_ptr<QVKFormResponse>(), true));
}

TEST_F(RefreshTest, ADeletionReportsBeforeTheDataChangeAndKeepsTheResponseWhenRefused) {
    logIn();
    refresh();
    const auto response = newResponse();
    const std::int64_t id = response->ID();
    // newResponse() leaves the response unsaved; it has to be in the store for the deletion to be
    // seen there.
    ASSERT_THAT(data()->saveToStore(), orvo::testing::IsOk());
    const std::string path = orvo::formatString("/zq/feedback/form_responses/%@.json", id);
    portal().failNext(path, 1, ServerFault::withStatus(500));
    // The completion writes into the same list as the observers, which makes its order against the
    // notification comparable.
    const auto remove = [&] {
        Awaited<std::optional<orvo::Error>> result;
        data()->deleteFormResponse(response, [this, result](const auto& error) {
            posted_.add("completion");
            result.set(error);
        });
        return result.get().value_or(orvo::Error{"no completion", 0, {}});
    };
    EXPECT_TRUE(remove());
    EXPECT_NE(storedResponse(id), nullptr);

    const std::size_t before = posted_.list().size();
    EXPECT_EQ(remove(), std::nullopt);
    // The notification may follow after remove() has returned, so both new entries are awaited
    // before the tail of the list is compared.
    awaitOnMain([&] { return posted_.list().size() == before + 2; });
    const auto list = posted_.list();
    EXPECT_EQ(std::vector<std::string>(list.begin() + before, list.end()),
              (std::vector<std::string>{"completion", QVKLocalDataDidChangeNotification}));
    EXPECT_EQ(storedResponse(id), nullptr);
    EXPECT_FALSE(portal().formResponse(id));
}

TEST_F(RefreshTest, AnOptOutIsSentThenStored) {
    // A null answer completes without an error inside the call, even before any login.
    bool calledAtOnce = false;
    data()->optOutAnswer(true, nullptr,
                         [&calledAtOnce](const auto& error) { calledAtOnce = !error.has_value(); });
    EXPECT_TRUE(calledAtOnce);

    logIn();
    refresh();
    const auto response = newResponse();
    ASSERT_THAT(data()->saveToStore(), orvo::testing::IsOk());
    const auto answer = response->answerForQuestionID(LocalProgramme::kFilesQuestion);
    Awaited<std::optional<orvo::Error>> result;
    data()->optOutAnswer(true, answer, [result](const auto& error) { result.set(error); });
    EXPECT_EQ(result.get().value_or(orvo::Error{"no completion", 0, {}}), std::nullopt);
    EXPECT_TRUE(answer->isOptedOut());
    EXPECT_FALSE(answer->isUpdated()) << "saved";
    EXPECT_TRUE(portal().formResponse(response->ID())->answers.at(answer->ID()).ignoreRequired);
}

TEST_F(RefreshTest, AnAcknowledgedAnnouncementIsReadAndAReadOneChangesNothing) {
    // Set up before the login and refresh, so that the project list brings the unread announcement
    // along.
    portal().addProject(orvo::Dictionary{
        {"id", LocalProgramme::kProject},
        {"project_name", "Orvo Beta"},
        {"tech", "orvo"},
        {"announcements", orvo::Array{orvo::Dictionary{{"id", 500},
                                                       {"title", "Welcome"},
                                                       {"body", "<p>Hello</p>"},
                                                       {"acknowledged?", false}}}}});
    logIn();
    refresh();
    const auto announcement =
        std::dynamic_pointer_cast<QVKAnnouncement>(data()->fetchEntity("Announcement", 500));
    ASSERT_NE(announcement, nullptr);
    ASSERT_TRUE(announcement->unread());
    const auto acknowledge = [&] {
        Awaited<std::optional<orvo::Error>> result;
        data()->markAnnouncementRead(announcement,
                                     [result](const auto& error) { result.set(error); });
        return result.get().value_or(orvo::Error{"no completion", 0, {}});
    };
    const std::size_t before = posted_.list().size();
    EXPECT_EQ(acknowledge(), std::nullopt);
    EXPECT_FALSE(announcement->unread());
    EXPECT_EQ(posted_.list().size(), before + 1);
    EXPECT_EQ(acknowledge(), std::nullopt);
    settle();
    EXPECT_EQ(posted_.list().size(), before + 1) << "nothing changed, nothing posted";
    // The second call still reached the portal, although it changed nothing on the device.
    EXPECT_EQ(portal().acknowledgements().size(), 2u);
}

}  // namespace
}  // namespace roadtest
