// Addresses of the app's scheme opened from outside, end to end with the local programme: the
// confirmation before a new response, the refusals, the one look-up refresh per address, and the
// log that never carries an address's query.
#include <gtest/gtest.h>

#include "app/QVKBugFormTableViewController.h"
#include "app/tests/AppTestbed.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "sync/QVKData.h"
#include "testing/servers/ServerFault.h"

namespace apptest {
namespace {

// Starts each test logged in, active and with the project and its form loaded. The static helpers
// read whatever the root presents at that moment, so they can be polled inside await.
class URLOpeningTest : public LoggedInAppTest {
protected:
    void SetUp() override {
        (void)orvo::UserDefaults::standard()->set("AgreedLegalVersion", 5);
        ASSERT_TRUE(logIn());
        ASSERT_TRUE(loop().launch(false).ok());
        ASSERT_TRUE(loop().becomeActive().ok());
        auto data = QVKData::sharedInstance();
        ASSERT_TRUE(awaitProjectDetails(orvo::testing::LocalProgramme::kProject,
                                        orvo::testing::LocalProgramme::kBugForm));
        // The project list's own refresh at the end of the login is over before a test counts.
        orvo::runMainUntilIdle();
        // The flag can drop before the work queued by the refresh has run, hence the second drain
        // after this wait. Without a quiet start, a late request could be counted by a test that
        // compares projectRequests().
        ASSERT_TRUE(await([&] { return !data->isRefreshingProjects(); }));
        orvo::runMainUntilIdle();
    }

    // True only when the call succeeded and the app accepted the address; an error and a refusal
    // both read as false.
    static bool open(const std::string& address) {
        auto opened = loop().openURL(*orvo::Url::parse(address), "org.example.page");
        return opened.ok() && *opened;
    }
    // Null both when nothing is presented and when something other than an alert is.
    static std::shared_ptr<orvo::AlertController> alert() {
        return std::dynamic_pointer_cast<orvo::AlertController>(presented());
    }
    // Finds the form editor as the top of the navigation controller in the split view's first
    // column. Anything else presented, such as an alert, gives null, so a test can also use this
    // to show that no editor is open.
    static std::shared_ptr<QVKBugFormTableViewController> editor() {
        auto stack = std::dynamic_pointer_cast<orvo::SplitViewController>(presented());
        if (!stack) {
            return nullptr;
        }
        auto navigation =
            std::dynamic_pointer_cast<orvo::NavigationController>(stack->viewControllers()[0]);
        return std::dynamic_pointer_cast<QVKBugFormTableViewController>(
            navigation->topViewController());
    }
    static void closeAlert() {
        // Waits for the presentation to finish before answering. A failed ASSERT here leaves only
        // this helper, not the test that called it.
        ASSERT_TRUE(await([] { return alert() && !root()->isInTransition(); }));
        // The typed zero selects the action by position, where other tests choose by title.
        ASSERT_TRUE(alert()->choose(std::size_t{0}).ok());
        await([] { return !presented() && !root()->isInTransition(); });
    }
};

TEST_F(URLOpeningTest, ANewResponseOpensOnlyAfterTheParticipantConfirms) {
    for (const std::string address :
         {"tolvanefeedback://new?projectID=7&bundleID=abc", "tolvanefeedback://newSurvey?id=3"}) {
        // Cancel comes first, so each address is opened again after a refusal; that makes four
        // rounds in all, each needing the screen empty at its start.
        for (const bool confirm : {false, true}) {
            ASSERT_TRUE(open(address)) << address;
            // Refreshing is held back as soon as the address is accepted, before the alert has
            // appeared.
            EXPECT_FALSE(delegate_->canRefresh());
            ASSERT_TRUE(await([] { return alert() && !root()->isInTransition(); })) << address;
            EXPECT_EQ(alert()->title(), "Start Feedback?");
            EXPECT_NE(alert()->message().find("Bug Report"), std::string::npos);
            EXPECT_NE(alert()->message().find("Orvo Beta"), std::string::npos);
            EXPECT_FALSE(editor()) << "no editor before the participant's answer";
            ASSERT_TRUE(alert()->choose(confirm ? "Start" : "Cancel").ok());
            if (confirm) {
                ASSERT_TRUE(await([] { return editor() && !root()->isInTransition(); }));
                // Both addresses lead to form 3: one names it directly, the other reaches it
                // through project 7.
                EXPECT_EQ(editor()->seedBugForm()->ID(), 3);
                EXPECT_TRUE(delegate_->canRefresh()) << "set back once the editor is up";
                ASSERT_TRUE(root()->dismiss(false).ok());
            }
            // Shared by both answers: Cancel closes the alert by itself, Start has had its editor
            // dismissed just above.
            ASSERT_TRUE(await([] { return !presented() && !root()->isInTransition(); }));
            EXPECT_TRUE(delegate_->canRefresh());
        }
    }
}

TEST_F(URLOpeningTest, AnUnknownEntityRefreshesOnceThenReportsItCouldNotBeLoaded) {
    // Taken before the address is opened, so the action's own refresh is the one request allowed
    // on top of it.
    const std::size_t before = projectRequests();
    ASSERT_TRUE(open("tolvanefeedback://continueSurvey?uuid=3"));  // parses to identifier 0
    // The action waits for one refresh; its data change finds nothing, and the alert says so. (The
    // pending action itself may come and go before a test could see it.)
    ASSERT_TRUE(await([&] { return alert() != nullptr; })) << "the refresh's data change";
    EXPECT_EQ(alert()->message(), "The feedback this link points to could not be loaded.");
    EXPECT_FALSE(delegate_->pendingAction());
    // Holding the object lets the later comparison notice a second alert even if its text were the
    // same.
    const auto shown = alert();
    // Further data changes find nothing pending: no second try, no second alert, no refresh.
    const auto& center = QVKData::sharedInstance()->notificationCenter();
    center->post(QVKLocalDataDidChangeNotification);
    center->post(QVKLocalDataDidChangeNotification);
    // Lets anything the two posts queued on the main loop run, so that the checks below do not
    // pass merely by being early.
    orvo::runMainUntilIdle();
    EXPECT_EQ(alert(), shown);
    EXPECT_EQ(projectRequests(), before + 1);
    closeAlert();
}

TEST_F(URLOpeningTest, AResponseBeingUploadedIsNeverOpened) {
    auto data = QVKData::sharedInstance();
    std::shared_ptr<QVKFormResponse> response;
    // The response is delivered through a callback that writes to the local variable by reference,
    // so the test waits for it before going on.
    data->newFormResponseForBugForm(
        std::dynamic_pointer_cast<QVKBugForm>(data->fetchEntity("BugForm", 3)),
        [&response](const std::shared_ptr<QVKFormResponse>& made, const auto&) {
            response = made;
        });
    ASSERT_TRUE(await([&] { return response != nullptr; }));
    data->updateFormResponse(response, QVKSubmissionStageUploading);
    // The address itself is valid and open() returns true; the refusal arrives afterwards as an
    // alert.
    ASSERT_TRUE(open("tolvanefeedback://continueSurvey?id=" + std::to_string(response->ID())));
    ASSERT_TRUE(await([] { return alert() && !root()->isInTransition(); }));
    EXPECT_EQ(alert()->message(), "This response is being sent and cannot be opened now.");
    EXPECT_FALSE(editor());
    closeAlert();

    // The same response opens once its stage is reset, which shows that the stage alone blocked
    // it. An existing response goes straight to the editor, without the confirmation a new one
    // needs.
    data->updateFormResponse(response, QVKSubmissionStageNone);
    ASSERT_TRUE(open("tolvanefeedback://continueSurvey?id=" + std::to_string(response->ID())));
    ASSERT_TRUE(await([] { return editor() && !root()->isInTransition(); }));
    EXPECT_EQ(editor()->seedFormResponse()->ID(), response->ID());
}

TEST_F(URLOpeningTest, AForeignAddressIsRefusedAndItsQueryIsNeverLogged) {
    (void)orvo::UserDefaults::standard()->set("LogLevel", 1);
    const struct {
        std::string address;
    } cases[] = {{"otherapp://newSurvey?id=3&token=s3cr3t"},
                 {"tolvanefeedback://drop?id=3&token=s3cr3t"},
                 {"tolvanefeedback://new?projectid=3&token=s3cr3t"}};
    // The rows fail for different reasons: a foreign scheme, an unknown host, and a key in the
    // wrong case.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(open(c.address));
        // The capture ends as soon as open() returns, so the refusal has to be logged during the
        // call.
        const std::string log = ::testing::internal::GetCapturedStdout();
        // Finding the message proves that the log was captured; without it, the missing token
        // below would prove nothing.
        EXPECT_NE(log.find("This link cannot be opened by Velmar."), std::string::npos) << log;
        EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
        // A refused address must not leave refreshing held back, unlike an accepted one.
        EXPECT_TRUE(delegate_->canRefresh());
        ASSERT_TRUE(await([] { return alert() && !root()->isInTransition(); }));
        EXPECT_EQ(alert()->title(), "Error");
        ASSERT_EQ(alert()->actions().size(), 1u);
        EXPECT_EQ(alert()->actions()[0].title, "OK");
        closeAlert();
    }
}

TEST_F(URLOpeningTest, ALogOutDropsThePendingAction) {
    // The portal answers the action's refresh late, so the action is still waiting for it.
    programme_.portal().failNext("/zq/feedback/projects.json", 1,
                                 orvo::testing::ServerFault::delayedBy(std::chrono::seconds(2)));
    // No entity with this identifier is at hand, so the action has to wait for the refresh, which
    // the two-second delay keeps open.
    ASSERT_TRUE(open("tolvanefeedback://newSurvey?id=424242"));
    // The action must be seen pending first, or its absence after the log-out would show nothing.
    ASSERT_TRUE(await([] { return AppDelegate::shared()->pendingAction().has_value(); }));
    manager()->logOut();
    EXPECT_TRUE(await([] { return !AppDelegate::shared()->pendingAction().has_value(); }));
}

}  // namespace
}  // namespace apptest
