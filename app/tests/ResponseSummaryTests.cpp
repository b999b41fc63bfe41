// The response summary: which items show what (its predicates), the answers it lists, the two
// layouts it builds, and its refresh, including one that fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MQVKSummaryViewController.h"
#include "app/QVKQuestionGroupView.h"
#include "app/QVKResponseSummary.h"
#include "app/QVKTexts.h"
#include "app/tests/AppTestbed.h"
#include "app/tests/ResponseSummaryFixture.h"
#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKSurvey.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AppNotifications.h"
#include "platform/ui/Utf16.h"
#include "sync/QVKData.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// Tests pages and summaries on a store of their own, with no login and no portal. The members are
// built before the constructor's body runs, so the store and the first objects exist before the
// bundle is set.
class SummaryTest : public ::testing::Test {
protected:
    SummaryTest() {
        // The pages take their texts from the main bundle, which has to be in place before one is
        // made. The shared constants are reset afterwards, so they do not carry over from an
        // earlier test.
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
        QVKSharedConstants::resetForTesting();
    }
    ~SummaryTest() override {
        // Queued work runs while the bundle is still set and while the store and its objects are
        // alive, as the members are destroyed after this body.
        orvo::runMainUntilIdle();
        orvo::Bundle::setMain(nullptr);
    }

    // The item is set before the view is first asked for, because loading the view picks the
    // layout: web view alone, or a stack. The content is filled in by reloadView, which the tests
    // call themselves.
    std::shared_ptr<MQVKSummaryViewController> page(std::shared_ptr<QVKDetailMailboxContent> item) {
        auto made = std::make_shared<MQVKSummaryViewController>();
        made->setDetailItem(std::move(item));
        (void)made->view();
        return made;
    }
    std::shared_ptr<QVKAnnouncement> announcement(const std::string& body) {
        auto made = objects_.insert<QVKAnnouncement>(41);
        made->setTitle("Welcome");
        made->setBody(body);
        made->setProject(objects_.project);
        return made;
    }
    // The blocks of the stack, each with whether it shows a divider.
    static std::vector<bool> blockDividers(MQVKStackView& stack) {
        std::vector<bool> dividers;
        for (const auto& view : stack.managedViews()) {
            if (std::dynamic_pointer_cast<QVKQuestionGroupView>(view)) {
                // A block without a divider starts with its label; anything else in first place is
                // taken to be the divider. The web view and the button's block are not group views
                // and are passed over.
                dividers.push_back(!std::dynamic_pointer_cast<orvo::Label>(view->subviews()[0]));
            }
        }
        return dividers;
    }

    // The order is needed: objects_ is built from this store's context and keeps a reference to
    // it, so the store must come first and go last.
    SummaryStore store_;
    SummaryObjects objects_{store_.context()};
};

TEST_F(SummaryTest, ThePredicatesFollowTheItem) {
    // The form has text for all of its responses, and yet draft, outbox and completed items expect
    // no web view: the text counts when the form is shown as a survey.
    objects_.form->setText("<p>Tell us</p>");
    auto draft = objects_.response(11, 0);
    auto outbox = objects_.response(12, 2);
    auto completed = objects_.response(13, 0, true);
    auto survey = std::make_shared<QVKSurvey>(objects_.form, completed);
    auto untaken = objects_.insert<QVKBugForm>(4);  // a survey form nobody has answered
    untaken->setText("<p>New survey</p>");
    untaken->setProject(objects_.project);
    auto fresh = std::make_shared<QVKSurvey>(untaken);
    struct Case {
        const char* name;
        std::shared_ptr<QVKDetailMailboxContent> item;
        // Expected answers in the order of the checks below. A taken survey shows its page with a
        // divider and its answers, while one still to be taken shows the action button instead.
        bool web, webOnly, response, divider, action, draft;
    };
    const Case cases[] = {
        {"draft", draft, false, false, true, false, false, true},
        {"outbox", outbox, false, false, true, false, false, false},
        {"completed", completed, false, false, true, false, false, false},
        {"announcement", announcement("<p>Hi</p>"), true, true, false, false, false, false},
        {"empty announcement", announcement(""), false, false, false, false, false, false},
        {"survey taken", survey, true, true, true, true, false, false},
        {"survey to take", fresh, true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        // The view is not loaded here; the predicates must answer from the item alone, since the
        // layout depends on them.
        auto p = std::make_shared<MQVKSummaryViewController>();
        p->setDetailItem(c.item);
        EXPECT_EQ(p->showsWebView(), c.web) << c.name;
        EXPECT_EQ(p->showsWebViewOnly(), c.webOnly) << c.name;
        EXPECT_EQ(p->showsFormResponse(), c.response) << c.name;
        EXPECT_EQ(p->showsWebDivider(), c.divider) << c.name;
        EXPECT_EQ(p->showsActionButton(), c.action) << c.name;
        EXPECT_EQ(p->showsContinueDraft(), c.draft) << c.name;
    }
    // With the override off, the survey keeps its web view but no longer gives it the whole page.
    ASSERT_THAT(orvo::UserDefaults::standard()->set("webViewOverride", false), IsOk());
    auto p = std::make_shared<MQVKSummaryViewController>();
    p->setDetailItem(fresh);
    EXPECT_TRUE(p->showsWebView());
    EXPECT_FALSE(p->showsWebViewOnly());
}

// Each question in the first group stands for one rule, and two of the six pass at first: an
// ordinary answer, and one that is resolved but still has a value. The opt-out reason, the
// unanswered question, the resolved one with an empty value and the one whose condition fails are
// left out.
TEST_F(SummaryTest, TheSummaryListsAnsweredApplicableQuestionsAndKeepsEmptyGroups) {
    auto first = objects_.group(1, "First");
    auto empty = objects_.group(2, "Nothing here");
    auto title = objects_.question(first, 21, "Title", ":title");
    auto optOut = objects_.question(first, 22, "Why not", ":why_opt_out");
    auto unanswered = objects_.question(first, 23, "Steps", ":steps");
    auto resolved = objects_.question(first, 24, "Build", ":build");
    auto resolvedWithValue = objects_.question(first, 25, "Device", ":device");
    auto conditional = objects_.question(first, 26, "Which app", ":app");
    conditional->setConditional(true);
    // Question 26 applies when the answer to question 21 is "crash"; it starts out as "slow".
    conditional->setConditionQuestionID(21);
    conditional->setConditionValue(orvo::Value("crash"));
    // Asked but not answered, so the second group has a question and still lists none; its section
    // must stay.
    objects_.question(empty, 27, "Unasked", ":unasked");
    auto response = objects_.response(11);
    objects_.answer(response, 21, {"slow"});
    objects_.answer(response, 22, {"no time"});
    objects_.answer(response, 24, {""}, true);
    objects_.answer(response, 25, {"phone"}, true);
    objects_.answer(response, 26, {"Maps"});  // answered, but its condition does not hold

    QVKResponseSummary summary;
    summary.updateWithFormResponse(response);
    ASSERT_EQ(summary.sectionCount(), 2u);
    const auto listed = summary.simpleGroupInSection(0)->allQuestions();
    EXPECT_EQ(listed, (std::vector<std::shared_ptr<QVKQuestion>>{title, resolvedWithValue}));
    EXPECT_EQ(summary.simpleGroupInSection(1)->questionCount(), 0u);
    EXPECT_EQ(summary.simpleGroupInSection(1)->formResponse(), response);
    // A section past the end gives null instead of failing.
    EXPECT_EQ(summary.simpleGroupInSection(2), nullptr);
    (void)unanswered;
    (void)optOut;

    response->answerForQuestionID(21)->setValues(orvo::Array{"crash"});  // the condition holds
    // The summary has to be updated again to take in a changed answer. With the condition met,
    // question 26 joins 21 and 25, which makes three.
    summary.updateWithFormResponse(response);
    EXPECT_EQ(summary.simpleGroupInSection(0)->questionCount(), 3u);
    // No response means no sections at all, not the old ones left standing.
    summary.updateWithFormResponse(nullptr);
    EXPECT_EQ(summary.sectionCount(), 0u);
}

TEST_F(SummaryTest, AResponsesPageStacksItsGroupsTheFirstWithoutADivider) {
    // Just the first group gets a question and an answer. The other two are empty and must still
    // take their place in the stack.
    objects_.question(objects_.group(1, "One"), 21, "Title", ":title");
    objects_.group(2, "Two");
    objects_.group(3, "Three");
    auto draft = objects_.response(11, 0);
    objects_.answer(draft, 21, {"slow"});
    auto p = page(draft);
    p->reloadView();
    auto stack = p->stackView();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->viewSpacing(), 10);
    EXPECT_EQ(stack->managedViews().size(), 3u);  // no web view without HTML
    EXPECT_EQ(p->webView(), nullptr);             // dropped by the stack, nothing else holds it
    // Dividers separate groups, so the topmost block, with nothing above it, goes without.
    EXPECT_EQ(blockDividers(*stack), (std::vector<bool>{false, true, true}));
    ASSERT_NE(p->navigationItem().rightBarButtonItem(), nullptr);  // a draft can be continued
    EXPECT_EQ(p->navigationItem().rightBarButtonItem()->systemItem(),
              orvo::BarButtonItem::SystemItem::compose);
    EXPECT_EQ(p->navigationItem().title(), orvo::toUtf16(draft->itemTitle()));

    // Stage 2 puts the response in the outbox, where it can no longer be continued, so the compose
    // button has to go when the page is rebuilt.
    draft->setLocalSubmissionStage(2);
    orvo::postContentSizeCategoryChange("large");  // a text-size change rebuilds the page
    orvo::runMainUntilIdle();
    EXPECT_EQ(p->navigationItem().rightBarButtonItem(), nullptr);
    // Still three: the rebuild replaces the blocks of the same stack instead of adding to them.
    EXPECT_EQ(stack->managedViews().size(), 3u);
}

TEST_F(SummaryTest, AnAnnouncementIsWebOnlyAndTitledLoadingUntilItsPageHasLoaded) {
    auto item = announcement("<p>News</p>");
    auto p = page(item);
    // For a web-only item no stack is built, and the web view sits directly in the page's own
    // view.
    EXPECT_EQ(p->stackView(), nullptr);
    EXPECT_EQ(p->scrollView(), nullptr);  // removed from the page, nothing else holds it
    auto web = p->webView();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->configuration(), QVKWebView::kFullPage);
    EXPECT_EQ(web->superview(), p->view().get());
    p->reloadView();
    // The load ends on the main run loop, so right after reloadView the title still says that it
    // is loading. Once the loop has run dry, the announcement's own title must be there.
    EXPECT_EQ(p->navigationItem().title(), orvo::toUtf16(QVKTexts::localized("LOADING")));
    EXPECT_EQ(web->containedWebView()->html(), "<p>News</p>");
    orvo::runMainUntilIdle();
    EXPECT_EQ(p->navigationItem().title(), u"Welcome");
}

TEST_F(SummaryTest, ASurveyWithoutTheWebOverrideShowsItsPageTheTakeButtonAndItsAnswers) {
    // Without this the survey would fill the page with its web view, and there would be no stack
    // to look at.
    ASSERT_THAT(orvo::UserDefaults::standard()->set("webViewOverride", false), IsOk());
    objects_.form->setText("<p>Survey</p>");
    // A repeating survey can be taken again, so the button is expected although a completed
    // response exists.
    objects_.form->setShouldRepeat(true);
    objects_.group(1, "One");
    objects_.group(2, "Two");
    auto last = objects_.response(11, 0, true);
    auto survey = std::make_shared<QVKSurvey>(objects_.form, last);
    auto p = page(survey);
    p->reloadView();
    auto stack = p->stackView();
    ASSERT_NE(stack, nullptr);
    // From the top: the web view, the block with the button, and the two groups.
    ASSERT_EQ(stack->managedViews().size(), 4u);
    EXPECT_EQ(stack->managedViews()[0], p->webView());
    EXPECT_EQ(p->webView()->configuration(), QVKWebView::kSelfSizing);
    auto button = p->actionButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->superview(), stack->managedViews()[1].get());
    EXPECT_EQ(button->title(), orvo::toUtf16(survey->surveyActionText()));
    // Here the first group has a divider too, because the web view and the button stand above it.
    EXPECT_EQ(blockDividers(*stack), (std::vector<bool>{true, true}));
}

// With the local portal: a page whose refresh works takes its loading view down and says
// nothing; one whose refresh fails takes it down too and tells the participant.
class SummaryRefreshTest : public apptest::LoggedInAppTest {
protected:
    // Follows the chain of presented controllers from the root to the topmost one. The result is
    // null when that is not an alert, which is how the test sees that nothing was said.
    std::shared_ptr<orvo::AlertController> shownAlert() {
        std::shared_ptr<orvo::ViewController> top = root();
        while (top && top->presentedViewController()) {
            top = top->presentedViewController();
        }
        return std::dynamic_pointer_cast<orvo::AlertController>(top);
    }
};

TEST_F(SummaryRefreshTest, ARefreshEndsWithTheLoadingViewDownAndAFailureIsTold) {
    ASSERT_TRUE(loop().launch(false).ok());
    // Alerts go over the login flow once it is on screen.
    apptest::await([] { return presented() && !presented()->isInTransition(); });
    ASSERT_TRUE(logIn());
    // A project and form the portal does not know, so that only the device holds them.
    SummaryObjects objects(*QVKData::sharedInstance()->mainQueueContext(), 70, 30);
    objects.question(objects.group(1, "One"), 21, "Title", ":title");
    // Kept on the device with its answer and not a stub, so its refresh is expected to succeed
    // without the portal knowing it.
    auto kept = objects.response(-5);
    objects.answer(kept, 21, {"kept locally"});
    auto stub = objects.response(9999);
    stub->setIsStub(true);  // must come from the portal, which has no such response

    // The succeeding item has to come first: the alert of the failing one is not dismissed, and
    // would still be found when the other expects none.
    for (const auto& [item, fails] : {std::pair{kept, false}, std::pair{stub, true}}) {
        auto page = std::make_shared<MQVKSummaryViewController>();
        page->setDetailItem(item);
        (void)page->view();
        // Appearing is what starts the refresh; the test does not ask for one itself.
        page->viewWillAppear(false);
        // Taken before the wait, so the test can still watch the view if the page lets go of it
        // when the refresh ends.
        auto loading = page->loadingView();
        ASSERT_NE(loading, nullptr);
        EXPECT_FALSE(loading->isHidden());
        apptest::await([&] { return loading->isHidden(); });
        // The loading view may be hidden before an alert has finished appearing, so this wait
        // comes before looking for one.
        settle();
        // The form has one group, so one block is expected, even for the stub, which has no
        // answers.
        EXPECT_EQ(page->stackView()->managedViews().size(), 1u);  // rebuilt either way
        auto alert = shownAlert();
        if (fails) {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), QVKTexts::localized("REFRESH_FAILED_TITLE"));
            EXPECT_EQ(alert->message(), QVKTexts::localized("REFRESH_FAILED_MESSAGE"));
        } else {
            EXPECT_EQ(alert, nullptr);
        }
    }
}

}  // namespace
