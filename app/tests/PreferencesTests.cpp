// Preferences, the privacy notice and the legal terms: the reset row and its alert, signing out
// around running uploads, the notice's three answers and their returns to the editor, and the
// terms' requirement alert, acceptance and a document that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MQVKLegalViewController.h"
#include "app/MQVKPreferencesViewController.h"
#include "app/QVKSubmissionAgreementViewController.h"
#include "app/tests/AppTestbed.h"
#include "model/support/MQVKConstants.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Segue.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/Window.h"
#include "sync/QVKData.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace apptest {
namespace {

namespace fs = std::filesystem;

// Drives the preferences, legal terms and privacy notice controllers with taps and alert choices,
// then checks the alert shown, the values in the standard user defaults and what is still
// presented. Two fixtures split the work: PreferencesTest runs on the virtual clock and calls
// settle() after each interaction, while SignOutTest uses the real clock and waits for conditions.
// ScreensOverRoot supplies the window and root, so a test can tell that a screen has closed when
// the root presents nothing. The user defaults are shared state, so their order of writes, screen
// creation and rereading matters throughout.
std::shared_ptr<orvo::UserDefaults> defaults() {
    return orvo::UserDefaults::standard();
}

// A window whose root presents the screens of a test, under the virtual clock.
class ScreensOverRoot {
public:
    ScreensOverRoot() {
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    const std::shared_ptr<orvo::ViewController>& root() const { return root_; }
    // The screen in a navigation stack, presented over the root (shown once the loop runs).
    void present(const std::shared_ptr<orvo::ViewController>& screen) {
        // Each call wraps the screen in a new stack. A test that shows several screens one after
        // another over the same root closes the earlier one first, as the reset test does with
        // Done-style taps or dismiss.
        auto stack = std::make_shared<orvo::NavigationController>();
        stack->setViewControllers({screen});
        EXPECT_TRUE(root_->present(stack, false).ok());
    }

private:
    // Members are initialised in declaration order before the constructor body runs, so the root
    // and the window both exist when the body joins them.
    std::shared_ptr<orvo::ViewController> root_ = std::make_shared<orvo::ViewController>();
    std::shared_ptr<orvo::Window> window_ = orvo::Window::make();
};

// Null means either that nothing is presented or that the presented controller is not an alert, so
// callers that go on to use the result assert it first.
std::shared_ptr<orvo::AlertController> alertOver(const orvo::ViewController& screen) {
    return std::dynamic_pointer_cast<orvo::AlertController>(screen.presentedViewController());
}

// Keeps the order of the actions, so comparing the result checks their number and order as well as
// their wording. The tests rely on that order when they then check a style by index.
std::vector<std::string> titlesOf(const orvo::AlertController& alert) {
    std::vector<std::string> titles;
    for (const auto& action : alert.actions()) {
        titles.push_back(action.title);
    }
    return titles;
}

class PreferencesTest : public AppTest {
protected:
    PreferencesTest() { orvo::Clock::useVirtual(); }
    // The settling has to come before the switch back, so that it still runs under the virtual
    // clock. This destructor runs before the base fixture's, whose teardown therefore happens on
    // the real clock.
    ~PreferencesTest() override {
        settle();
        orvo::Clock::useReal();
    }
};

TEST_F(PreferencesTest, TheResetRowAsksOnlyWhenSomethingIsStoredAndRemovesEveryAgreement) {
    const orvo::Color grey{0.5, 0.5, 0.5, 1};
    ScreensOverRoot screens;
    auto nothing = std::make_shared<MQVKPreferencesViewController>();
    screens.present(nothing);
    settle();
    EXPECT_EQ(nothing->navigationItem().title(), u"Preferences");
    EXPECT_EQ(nothing->tableView()->footerView(1)->textLabel()->text(), u"Velmar 1.0 (100)");
    EXPECT_EQ(nothing->resetWarningsCell()->textLabel()->textColor(), grey);
    ASSERT_TRUE(orvo::driver::tapRow(*nothing->tableView(), {1, 0}).ok());
    settle();
    EXPECT_FALSE(nothing->presentedViewController());  // nothing to reset: no alert
    EXPECT_FALSE(nothing->tableView()->selectedRow());
    // Closing through the screen's own button also frees the root for the screens that the loop
    // below presents.
    ASSERT_TRUE(orvo::driver::tap(*nothing->navigationItem().rightBarButtonItem()).ok());
    settle();
    EXPECT_FALSE(screens.root()->presentedViewController());

    // Each stored agreement alone turns the row on; "NO" keeps it, "YES" removes all three.
    const std::vector<std::pair<const char*, orvo::Value>> stored = {
        {"QVKSuppressPrivacyNotice", orvo::Value(true)},
        {"SuppressPrivacyNoticeUser", orvo::Value("someone")},
        {"AgreedLegalVersion", orvo::Value(5)},
    };
    for (const auto& [key, value] : stored) {
        ASSERT_THAT(defaults()->set(key, value), IsOk());
        ASSERT_THAT(defaults()->set("SuppressPrivacyNoticeUser", orvo::Value("marker")), IsOk());
        auto screen = std::make_shared<MQVKPreferencesViewController>();
        screens.present(screen);
        settle();
        EXPECT_EQ(screen->resetWarningsCell()->textLabel()->textColor(),
                  MQVKConstants::tintColor());
        // The order matters: the alert must come up again after "No", which shows that the refusal
        // kept the agreements. With "Yes" first, nothing would be stored at the second tap, and
        // the row would raise no alert.
        for (const char* choice : {"No", "Yes"}) {
            ASSERT_TRUE(orvo::driver::tapRow(*screen->tableView(), {1, 0}).ok());
            settle();
            auto alert = alertOver(*screen);
            ASSERT_TRUE(alert) << key;
            EXPECT_EQ(alert->title(), "Reset Agreements");
            EXPECT_EQ(alert->message(),
                      "The privacy notice and the programme terms will be shown again.");
            EXPECT_EQ(titlesOf(*alert), (std::vector<std::string>{"Yes", "No"}));
            EXPECT_EQ(alert->actions()[0].style, orvo::AlertAction::Style::destructive);
            ASSERT_TRUE(alert->choose(choice).ok());
            settle();
        }
        EXPECT_EQ(screen->resetWarningsCell()->textLabel()->textColor(), grey) << key;
        orvo::UserDefaults::resetForTesting();  // read back from storage
        // All three keys are checked in every pass, whichever of them that pass had stored.
        for (const auto& [removed, unused] : stored) {
            EXPECT_FALSE(defaults()->object(removed).has_value()) << removed;
        }
        ASSERT_TRUE(screens.root()->dismiss(false).ok());
        settle();
    }
}

TEST_F(PreferencesTest, TheLegalTermsShowTheDocumentAskOnDeclineAndRecordTheirAcceptance) {
    ScreensOverRoot screens;
    auto terms = std::make_shared<MQVKLegalViewController>();
    screens.present(terms);
    settle();
    // The text is UTF-16 and is converted before the cut, so 37 counts UTF-8 bytes. The expected
    // opening is plain ASCII: 27 for the title, 2 line breaks and 8 for "By takin".
    EXPECT_EQ(orvo::toUtf8(terms->textView()->text()).substr(0, 37),
              "Velmar Beta Programme Terms\n\nBy takin");
    EXPECT_EQ(terms->declineButton()->title(), u"Decline");
    EXPECT_EQ(terms->acceptButton()->title(), u"Accept");
    // The second round shows that dismissing the alert leaves the decline button working and that
    // repeated refusals still record nothing.
    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(orvo::driver::tap(*terms->declineButton()).ok());
        settle();
        auto alert = alertOver(*terms);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "You need to accept the programme terms to use Velmar.");
        ASSERT_EQ(titlesOf(*alert), std::vector<std::string>{"OK"});
        EXPECT_EQ(alert->actions()[0].style, orvo::AlertAction::Style::cancel);
        ASSERT_TRUE(alert->choose("OK").ok());
        settle();
        EXPECT_TRUE(screens.root()->presentedViewController());  // the terms stay
        EXPECT_EQ(defaults()->integer("AgreedLegalVersion"), 0);
    }
    ASSERT_TRUE(orvo::driver::tap(*terms->acceptButton()).ok());
    settle();
    EXPECT_FALSE(screens.root()->presentedViewController());
    // Makes the next read come from storage, so the 5 proves that the acceptance was saved and not
    // merely held in memory.
    orvo::UserDefaults::resetForTesting();
    EXPECT_EQ(defaults()->integer("AgreedLegalVersion"), 5);
}

TEST_F(PreferencesTest, TermsThatCannotBeReadCannotBeAccepted) {
    // The resources are copied so that the document can be removed and damaged here without
    // touching the folder other tests read.
    orvo::testing::TemporaryFolder bundle;
    fs::copy(VELMAR_APP_RESOURCES_DIR, bundle.path(), fs::copy_options::recursive);
    for (const std::string contents : {"", "{\\rtf1 never closed"}) {
        // Removing a file that does not exist is not an error, so this also works in the second
        // pass, after the first has left the document missing.
        fs::remove(bundle.path() / "KV1124_Velmar_Temp.rtf");
        if (!contents.empty()) {
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the bundle is put in place and the screen is made.
            std::ofstream(bundle.path() / "KV1124_Velmar_Temp.rtf") << contents;
        }
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(bundle.path().string()));
        ScreensOverRoot screens;
        auto terms = std::make_shared<MQVKLegalViewController>();
        screens.present(terms);
        settle();
        EXPECT_TRUE(terms->textView()->text().empty());
        EXPECT_FALSE(terms->acceptButton()->isEnabled());
        EXPECT_FALSE(orvo::driver::tap(*terms->acceptButton()).ok());
        terms->accept();  // even when reached without the button
        settle();
        EXPECT_TRUE(screens.root()->presentedViewController()) << contents;
        // Asks whether a value exists at all, since an integer read could not tell a missing key
        // from a stored 0.
        EXPECT_FALSE(defaults()->object("AgreedLegalVersion").has_value()) << contents;
        ASSERT_TRUE(screens.root()->dismiss(false).ok());
        settle();
    }
}

// The editor's side of the privacy notice's unwinds.
class NoticeReturns : public orvo::ViewController, public orvo::SegueHandler {
public:
    bool canPerformUnwindAction(const std::string& action) const override {
        return action == "didAcceptPrivacyNotice:" || action == "didDeclinePrivacyNotice:";
    }
    // Records the actions in order of arrival, so the test can check the latest one after each
    // answer and, at the end, that three answers gave exactly three returns.
    void performUnwindAction(const std::string& action, const orvo::Segue&) override {
        actions.push_back(action);
    }
    std::vector<std::string> actions;
};

TEST_F(PreferencesTest, ThePrivacyNoticeRecordsTheAnswerAndReturnsToTheEditor) {
    auto layout = QVKAppScreens::mainLayout();
    ASSERT_TRUE(layout.ok());
    const struct {
        // A pointer to the accessor lets one loop body serve all three buttons. Two rows share the
        // accepting action and differ only in whether the notice is suppressed from then on.
        const std::shared_ptr<orvo::Button>& (
            QVKSubmissionAgreementViewController::*button)() const;
        std::u16string title;
        bool suppressed;
        const char* action;
    } answers[] = {
        {&QVKSubmissionAgreementViewController::alwaysAgreeButton, u"Always Agree", true,
         "didAcceptPrivacyNotice:"},
        {&QVKSubmissionAgreementViewController::agreeButton, u"Agree", false,
         "didAcceptPrivacyNotice:"},
        {&QVKSubmissionAgreementViewController::disagreeButton, u"Disagree", false,
         "didDeclinePrivacyNotice:"},
    };
    auto editor = std::make_shared<NoticeReturns>();
    auto window = orvo::Window::make();
    window->setRootViewController(editor);
    window->makeKeyAndVisible();
    for (const auto& answer : answers) {
        // Starts from the opposite of the expected value, so the later check passes only if the
        // answer wrote it. "Always Agree" starts at false and must end at true; "Agree" and
        // "Disagree" start at true and must end at false.
        ASSERT_THAT(defaults()->set("QVKSuppressPrivacyNotice", !answer.suppressed), IsOk());
        auto made = (*layout)->instantiate("QVKSubmissionAgreement");
        ASSERT_TRUE(made.ok());
        auto notice = std::dynamic_pointer_cast<QVKSubmissionAgreementViewController>(*made);
        ASSERT_TRUE(notice);
        ASSERT_TRUE(editor->present(notice, false).ok());
        settle();
        EXPECT_FALSE(notice->legalTextView()->text().empty());
        // The outer parentheses are required, because a call binds more tightly than the member
        // pointer operator.
        const auto& button = ((*notice).*answer.button)();
        EXPECT_EQ(button->title(), answer.title);
        ASSERT_TRUE(orvo::driver::tap(*button).ok());
        settle();
        EXPECT_EQ(defaults()->boolean("QVKSuppressPrivacyNotice"), answer.suppressed);
        EXPECT_EQ(editor->actions.back(), answer.action);
        EXPECT_FALSE(editor->presentedViewController());
    }
    EXPECT_EQ(editor->actions.size(), 3u);
}

class SignOutTest : public LoggedInAppTest {
protected:
    // Under the real clock of the local programme: until the alert is up, or the screens gone.
    static std::shared_ptr<orvo::AlertController> awaitAlert(const orvo::ViewController& screen) {
        // Waits until neither the alert nor the screen under it is in transition, so that a choice
        // is not made halfway through a presentation. The alert is then looked up afresh and may
        // be null, which callers assert against.
        await([&] {
            auto alert = alertOver(screen);
            return alert && !alert->isInTransition() && !screen.isInTransition();
        });
        return alertOver(screen);
    }
    static void awaitClosed(const ScreensOverRoot& screens) {
        await([&] { return !screens.root()->presentedViewController(); });
    }

    SignOutTest() {
        data_ = QVKData::sharedInstance();
        EXPECT_TRUE(logIn());
        // The draft in stage 0 comes last, so indexes 0 to 2 hold the uploads in stages 1 to 3.
        // The tests depend on this: response i belongs to archive i + 1, and only three of the
        // four count as being uploaded.
        for (const std::uint64_t stage : {1u, 2u, 3u, 0u}) {
            responses_.push_back(responseInStage(stage));
        }
        EXPECT_THAT(data_->saveToStore(), orvo::testing::IsOk());
        EXPECT_EQ(data_->formResponsesBeingUploaded().size(), 3u);
    }

    // A response with an upload record whose archive exists, in the stage.
    std::shared_ptr<QVKFormResponse> responseInStage(std::uint64_t stage) {
        const auto& context = data_->mainQueueContext();
        auto response =
            std::dynamic_pointer_cast<QVKFormResponse>(context->insertObject("FormResponse"));
        // The response is not yet in the list while it is being built, so the size is the number
        // made before it and the IDs run from 900 to 903.
        response->setRemoteID(900 + static_cast<std::int64_t>(responses_.size()));
        response->setLocalSubmissionStage(stage);
        auto record = std::dynamic_pointer_cast<QVKUploadTask>(context->insertObject("UploadTask"));
        // The name comes from the stage alone, so each response needs a different stage to have an
        // archive of its own.
        const fs::path archive = folder_.path() / ("archive-" + std::to_string(stage) + ".tar.gz");
        std::ofstream(archive) << "archive";
        record->setFileURL(orvo::Url::fileUrl(archive.string()));
        response->setUploadTask(record);
        return response;
    }

    std::shared_ptr<QVKData> data_;
    std::vector<std::shared_ptr<QVKFormResponse>> responses_;
};

TEST_F(SignOutTest, CancelKeepsTheUploadsAndSignOutCancelsThemAllBeforeLoggingOut) {
    ScreensOverRoot screens;
    auto preferences = std::make_shared<MQVKPreferencesViewController>();
    screens.present(preferences);
    orvo::runMainUntilIdle();
    // Empty until the log-out is announced, which keeps "not yet logged out" apart from a count of
    // zero. The observer takes the count at the moment of the notification, and this is what
    // proves the order of cancelling and logging out.
    std::optional<std::size_t> uploadingAtLogOut;
    auto observer = data_->notificationCenter()->addObserver(
        "QVKUserDidLogOut", nullptr, nullptr, [&](const orvo::Notification&) {
            uploadingAtLogOut = data_->formResponsesBeingUploaded().size();
        });

    // "Cancel" goes first because it must leave the login and all three uploads in place, so that
    // the second tap meets the same alert again.
    for (const char* choice : {"Cancel", "Sign Out"}) {
        ASSERT_TRUE(orvo::driver::tapRow(*preferences->tableView(), {0, 0}).ok());
        auto alert = awaitAlert(*preferences);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Feedback Is Being Sent");
        EXPECT_EQ(titlesOf(*alert), (std::vector<std::string>{"Cancel", "Sign Out"}));
        EXPECT_EQ(alert->actions()[1].style, orvo::AlertAction::Style::destructive);
        ASSERT_TRUE(alert->choose(choice).ok());
        await([&] { return !preferences->presentedViewController(); });
        if (std::string(choice) == "Cancel") {
            EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedIn);
            EXPECT_EQ(data_->formResponsesBeingUploaded().size(), 3u);
        }
    }
    await([&] { return uploadingAtLogOut.has_value(); });
    awaitClosed(screens);
    // An empty optional is not equal to 0, so this also fails if the notification never came.
    EXPECT_EQ(uploadingAtLogOut, 0u);  // every upload was cancelled before the log-out
    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedOut);
    EXPECT_FALSE(screens.root()->presentedViewController());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(responses_[i]->localSubmissionStage(), 0u) << i;
        EXPECT_FALSE(fs::exists(folder_.path() / ("archive-" + std::to_string(i + 1) + ".tar.gz")));
    }
    EXPECT_TRUE(fs::exists(folder_.path() / "archive-0.tar.gz"));  // a draft's is left alone
}

TEST_F(SignOutTest, WithoutUploadsSignOutLogsOutAtOnce) {
    // Moves the three uploads to stage 0, the draft's stage, so that none is left to ask about.
    for (std::size_t i = 0; i < 3; ++i) {
        data_->updateFormResponse(responses_[i], 0);
    }
    ScreensOverRoot screens;
    auto preferences = std::make_shared<MQVKPreferencesViewController>();
    screens.present(preferences);
    orvo::runMainUntilIdle();
    ASSERT_TRUE(orvo::driver::tapRow(*preferences->tableView(), {0, 0}).ok());
    // Checked straight after the tap with no waiting, so the log-out has to happen within the tap
    // itself. Only the closing of the screen is waited for.
    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedOut);
    EXPECT_FALSE(alertOver(*preferences));
    awaitClosed(screens);
}

}  // namespace
}  // namespace apptest
