// The bug-form editor with the local programme, as a participant uses it: the form opens with
// its groups as sections, answers are typed and picked in the answer editors, a conditional
// question appears, submit sends the response through the data manager to the portal and the
// upload service; missing answers, the size limit, cancelling and a loading failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/QVKAttachmentTableCell.h"
#include "app/QVKBugFormDetailTableViewController.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/QVKBugFormTextTableViewController.h"
#include "app/QVKQuestionTableCell.h"
#include "app/QVKTexts.h"
#include "app/tests/AppTestbed.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BackgroundTasks.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SystemSound.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/TextViewDrivers.h"
#include "sync/QVKData.h"
#include "testing/support/ResultMatchers.h"

namespace apptest {
namespace {

// Drives the bug-form editor through taps and typed text and compares what the rows show with what
// the local portal and upload service received. The fixture places a form and a draft on the
// portal, logs in, launches the app and waits for the project's details, so the form can be
// fetched before a test body starts. A test calls open() first, since the table, row and submit
// helpers work on the editor then on screen. Answers go through type() and pick(), or straight
// into the response followed by a change report, and leave by submit or cancel.
constexpr std::int64_t kForm = 5;
constexpr std::int64_t kTitle = 500;
constexpr std::int64_t kDescription = 501;
constexpr std::int64_t kArea = 502;
constexpr std::int64_t kSite = 503;
constexpr std::int64_t kApps = 505;

// The role is what a condition of another question refers to. Questions start as required, and a
// caller that wants an optional one overwrites the flag.
orvo::Dictionary question(std::int64_t id, const char* text, const char* widget, const char* role,
                          std::int64_t order) {
    return orvo::Dictionary{{"id", id},    {"text", text},        {"answer_widget", widget},
                            {"tat", role}, {"sort_order", order}, {"is_required", true}};
}

// Three groups: the questions, one of them shown only for the area "safari"; the file zone; and
// a check box that is not required.
orvo::Dictionary conditionalForm() {
    // The option with the value -1 is the prompt: the row shows it while there is no answer, but
    // the picker leaves it out. Picker row 0 is therefore "Graphics" and row 1 "Web Browsing".
    auto area = question(kArea, "Which area?", "Popup", ":area", 3);
    area["choice_set"] =
        orvo::Dictionary{{"choice_options", orvo::Array{orvo::Array{"Choose an area", -1},
                                                        orvo::Array{"Graphics", "graphics"},
                                                        orvo::Array{"Web Browsing", "safari"}}}};
    auto site = question(kSite, "Which site?", "Text Field", ":site", 4);
    // The condition is JSON held in a string. It names the area question by its role and compares
    // the stored value "safari", not the title "Web Browsing".
    site["conditions"] = R"([":area", ":==", "safari"])";
    auto files = question(504, "Files", "Required File Zone", ":required_file_zone", 1);
    // Optional, so that a report without attachments can be submitted.
    files["is_required"] = false;
    auto apps = question(kApps, "Which apps?", "Check Box", ":apps", 1);
    apps["is_required"] = false;
    apps["choice_set"] = orvo::Dictionary{
        {"choice_options", orvo::Array{orvo::Array{"Safari", "s"}, orvo::Array{"Mail", "m"},
                                       orvo::Array{"Maps", "p"}}}};
    return orvo::Dictionary{
        {"id", kForm},
        {"name", "Conditional Report"},
        {"is_active", true},
        {"form_type", "Bug"},
        {"form_role", "Issue"},
        {"updated_at", "2026-01-06T09:30:00Z"},
        {"question_groups",
         orvo::Array{
             orvo::Dictionary{
                 {"id", 50},
                 {"title", "About the problem"},
                 {"sort_order", 1},
                 {"questions", orvo::Array{question(kTitle, "Title", "Text Field", ":title", 1),
                                           question(kDescription, "What went wrong?", "Text Area",
                                                    ":description", 2),
                                           area, site}}},
             orvo::Dictionary{{"id", 51},
                              {"title", "Attachments"},
                              {"sort_order", 2},
                              {"questions", orvo::Array{files}}},
             orvo::Dictionary{{"id", 52},
                              {"title", "More"},
                              {"sort_order", 3},
                              {"questions", orvo::Array{apps}}}}}};
}

class BugFormEditorTest : public LoggedInAppTest {
protected:
    // The form and the draft are added before login and launch, so the project details loaded at
    // the end already include them.
    void SetUp() override {
        programme_.portal().addBugForm(orvo::testing::LocalProgramme::kProject, conditionalForm());
        orvo::testing::FakePortal::FormResponse draft;
        draft.formId = kForm;
        draft.participantId = orvo::testing::LocalProgramme::kParticipant;
        // The map key and the first field are both the answer's own ID; the question's ID comes
        // second.
        draft.answers[9100] = {9100, kTitle, orvo::Array{"Draft title"}, false};
        draftID_ = programme_.portal().addFormResponse(draft);
        (void)orvo::UserDefaults::standard()->set("AgreedLegalVersion", 5);
        // Sounds and background tasks are recorded in process-wide state, and tests compare them
        // exactly, so what an earlier test left has to go.
        orvo::SystemSound::resetForTesting();
        orvo::BackgroundTasks::shared().resetForTesting();
        ASSERT_TRUE(logIn());
        ASSERT_TRUE(loop().launch(false).ok());
        ASSERT_TRUE(loop().becomeActive().ok());
        data_ = QVKData::sharedInstance();
        ASSERT_TRUE(awaitProjectDetails(orvo::testing::LocalProgramme::kProject, kForm));
        orvo::runMainUntilIdle();
    }

    // Gives null while the form is not in the store, which is why SetUp() waits for the project's
    // details first.
    std::shared_ptr<QVKBugForm> form() {
        return std::dynamic_pointer_cast<QVKBugForm>(data_->fetchEntity("BugForm", kForm));
    }
    // The screen over the editor: presented over the bug-form stack or the editor (an alert), or
    // pushed above the editor on its navigation stack (an answer editor).
    static std::shared_ptr<orvo::ViewController> overStack() {
        auto stack = bugFormStack();
        auto shown = stack ? stack->presentedViewController() : nullptr;
        if (!shown && editor()) {
            shown = editor()->presentedViewController();
        }
        if (!shown && editor()) {
            // The first column is the navigation stack that holds the editor.
            auto navigation =
                std::dynamic_pointer_cast<orvo::NavigationController>(stack->viewControllers()[0]);
            const auto top = navigation->topViewController();
            // The editor itself on top means nothing was pushed. That gives null, the condition
            // backInTheEditor() waits for.
            shown = top != editor() ? top : nullptr;
        }
        return shown;
    }
    // Null when nothing is over the editor or the screen there is no alert, so it also serves as a
    // wait condition.
    static std::shared_ptr<orvo::AlertController> alert() {
        return std::dynamic_pointer_cast<orvo::AlertController>(overStack());
    }
    template <class Screen>
    static std::shared_ptr<Screen> answerEditor() {
        return std::dynamic_pointer_cast<Screen>(overStack());
    }
    // Looks the table up on each call, because a test may open more than one editor. It needs an
    // open editor.
    static orvo::TableView& table() { return *editor()->tableView(); }

    // Opens a new report on the form (or the response to continue) and waits until it is
    // loaded.
    void open(const std::shared_ptr<QVKFormResponse>& continued = nullptr) {
        if (continued) {
            delegate_->beginFeedbackWithFormResponse(continued);
        } else {
            delegate_->beginFeedbackWithBugForm(form());
        }
        // An editor on screen is not enough: the response and the collector arrive later, and the
        // cover and the transition have to be gone before rows are tapped.
        ASSERT_TRUE(await([] {
            auto shown = editor();
            return shown && shown->formResponse() && shown->attachmentCollector() &&
                   !shown->loadingView() && !root()->isInTransition();
        }));
        settle();
    }
    // A person's tap on the row, then the answer editor up and done with its transition.
    template <class Screen>
    static std::shared_ptr<Screen> openAnswerEditor(orvo::IndexPath row) {
        EXPECT_TRUE(orvo::driver::tapRow(table(), row).ok());
        // The wait's result is not checked here. If the screen never comes, the cast below gives
        // null and the caller's assertion reports it.
        await([] { return answerEditor<Screen>() && !editor()->isInTransition(); });
        return answerEditor<Screen>();
    }
    // Waits for both the screen to go and the transition to end, so the next tap meets a table at
    // rest. A failed assertion in such a helper leaves only the helper; the test body continues.
    static void backInTheEditor() {
        ASSERT_TRUE(await([] { return !overStack() && !editor()->isInTransition(); }))
            << "back to the editor";
    }
    // The text counts as the row's answer once Done is tapped and the editor is back, so rows can
    // be read right after this returns.
    static void type(orvo::IndexPath row, std::u16string_view text) {
        auto screen = openAnswerEditor<QVKBugFormTextTableViewController>(row);
        ASSERT_NE(screen, nullptr) << "the text answer editor";
        ASSERT_TRUE(orvo::driver::typeText(text).ok());
        ASSERT_TRUE(orvo::driver::tap(*screen->doneButton()).ok());
        backInTheEditor();
    }
    // The choice is a row of the picker, not an index into the form's options. It suits questions
    // whose picker closes by itself after a choice; a check box's picker stays open and would fail
    // the wait.
    static void pick(orvo::IndexPath row, std::size_t choice) {
        auto screen = openAnswerEditor<QVKBugFormDetailTableViewController>(row);
        ASSERT_NE(screen, nullptr) << "the choice picker";
        ASSERT_TRUE(orvo::driver::tapRow(*screen->tableView(), {0, choice}).ok());
        backInTheEditor();
    }
    // A missing row, another kind of cell or a missing label gives a readable text, so a
    // comparison fails with a message instead of a null access.
    static std::u16string answerShown(orvo::IndexPath row) {
        auto cell = std::dynamic_pointer_cast<QVKQuestionTableCell>(table().cellForRow(row));
        return cell && cell->answerLabel() ? cell->answerLabel()->text() : u"(no row)";
    }
    // The action is a key of the app's texts, not the visible title. The alert has to finish
    // appearing before a choice is made.
    static void choose(const std::string& action) {
        ASSERT_TRUE(await([] { return alert() && !alert()->isInTransition(); }));
        ASSERT_TRUE(alert()->choose(QVKTexts::localized(action)).ok()) << action;
        settle();
    }
    static void tapSubmit() {
        ASSERT_TRUE(orvo::driver::tap(*editor()->submitButton()).ok());
        settle();
    }
    // Writes the file under a fixed name, so a second call in the same test would overwrite the
    // first file. The bytes are the same on each run.
    std::filesystem::path attachFile(std::size_t bytes) {
        const auto file = folder_.path() / "console.log";
        std::string noise(bytes, '\0');
        // The seed must not be zero, since xorshift would then yield zeros only, and the file
        // would compress to almost nothing.
        std::uint32_t state = 2463534242u;  // xorshift: bytes that do not compress
        for (char& byte : noise) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<char>(state);
        }
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before the collector gets its URL.
        std::ofstream(file, std::ios::binary) << noise;
        // The collector is filled directly, without the screens a person would use, so the editor
        // has to be told of the change by the next call.
        editor()->attachmentCollector()->addFiles({orvo::Url::fileUrl(file.string())});
        editor()->attachedFilesDidChange();
        return file;
    }

    std::shared_ptr<QVKData> data_;
    // The ID the portal gave the draft, under which the response is fetched from the store.
    std::int64_t draftID_ = 0;
};

// Follows one report from the empty form to the portal. The order matters: the site row exists
// only once the area is "safari", so it is typed last.
TEST_F(BugFormEditorTest, APersonAnswersAndSubmitsToThePortalAndTheUploadService) {
    open();
    auto shown = editor();
    ASSERT_EQ(table().numberOfSections(), 3u);
    EXPECT_EQ(table().numberOfRows(0), 3u) << "the site question waits for its area";
    // Without files this is the add row alone; one attached file makes it two.
    EXPECT_EQ(table().numberOfRows(1), 1u) << "the file zone's group shows the attachment rows";
    EXPECT_EQ(table().headerView(0)->textLabel()->text(), u"About the problem");
    // Of the three sections only the last has a footer, the notice about personal data.
    EXPECT_EQ(table().footerView(0), nullptr);
    EXPECT_EQ(table().footerView(1), nullptr);
    EXPECT_EQ(table().footerView(2)->textLabel()->text(),
              QVKTexts::utf16(QVKTexts::localized("SHORT_SUBMISSION_PII_MESSAGE")));
    EXPECT_EQ(answerShown({0, 0}), QVKTexts::utf16(QVKTexts::localized("TEXT_ANSWER_PLACEHOLDER")));
    EXPECT_EQ(answerShown({0, 2}), u"Choose an area") << "the prompt choice in grey";
    // Enabled although nothing is answered: validity decides only after a first attempt to submit.
    EXPECT_TRUE(shown->submitButton()->isEnabled());

    type({0, 0}, u"Safari quits");
    type({0, 1}, u"It quits when a tab opens.");
    pick({0, 2}, 1);  // "Web Browsing": the prompt is not offered
    EXPECT_EQ(answerShown({0, 0}), u"Safari quits");
    EXPECT_EQ(answerShown({0, 2}), u"Web Browsing");
    ASSERT_EQ(table().numberOfRows(0), 4u) << "the site question appears";
    type({0, 3}, u"https://example.org");
    attachFile(64);
    EXPECT_EQ(table().numberOfRows(1), 2u) << "the file, then the add row";
    EXPECT_TRUE(shown->isDirty());

    tapSubmit();
    // The notice appears because its suppressing default is not set in this test. The submission
    // goes on after it is accepted.
    choose("SUBMIT_BUTTON");  // the privacy notice
    ASSERT_TRUE(await([] { return !presented() && !root()->isInTransition(); }))
        << "the whole stack goes";
    EXPECT_TRUE(orvo::UserDefaults::standard()->boolean("QVKSuppressPrivacyNotice"))
        << "accepted once, not asked again";
    EXPECT_EQ(orvo::SystemSound::played(), std::vector<std::string>{"whoosh.caf"});

    // The submission outlives the screen. The editor held in "shown" still gives access to the
    // response after the stack is gone.
    auto response = shown->formResponse();
    // Completed alone would be too early: the stage has to be back at none and the background task
    // ended before the portal is examined.
    ASSERT_TRUE(await([&] {
        return response->localSubmissionStage() == QVKSubmissionStageNone &&
               response->isCompleted() && orvo::BackgroundTasks::shared().openTaskNames().empty();
    })) << "stage "
        << response->localSubmissionStage();
    const auto stored = programme_.portal().formResponse(response->ID());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->complete);
    EXPECT_TRUE(stored->usedFiler);
    // The portal keys answers by answer ID, which the test does not know, so they are sorted by
    // question ID here.
    std::map<std::int64_t, orvo::Array> answers;
    for (const auto& [id, answer] : stored->answers) {
        answers[answer.questionId] = answer.values;
    }
    EXPECT_EQ(answers[kTitle], orvo::Array{"Safari quits"});
    EXPECT_EQ(answers[kArea], orvo::Array{"safari"});
    EXPECT_EQ(answers[kSite], orvo::Array{"https://example.org"});
    EXPECT_EQ(answers[504], orvo::Array{"console.log"}) << "the file zone names the files";
    ASSERT_EQ(programme_.uploadService().uploads().size(), 1u);
    EXPECT_EQ(programme_.uploadService().uploads()[0].formResponseId,
              std::to_string(response->ID()));
}

// The site question is required but hidden, so of the form's required questions only the blank
// description may be flagged.
TEST_F(BugFormEditorTest, MissingAnswersAreFlaggedAndAHiddenRequiredQuestionDoesNotBlock) {
    (void)orvo::UserDefaults::standard()->set("QVKSuppressPrivacyNotice", true);
    open();
    auto shown = editor();
    type({0, 0}, u"Flicker");
    // Includes a no-break space and a line break, so a check for plain spaces alone would let this
    // answer pass.
    type({0, 1}, u" \u00A0\n");  // white space only counts as missing
    pick({0, 2}, 0);             // "Graphics": the required site question stays hidden

    tapSubmit();
    choose("OK");
    // The title is answered and the site hidden, which leaves the description as the only ID in
    // the set.
    EXPECT_EQ(shown->questionIDsInErrorState(), (std::set<std::int64_t>{kDescription}));
    auto flagged = std::dynamic_pointer_cast<QVKQuestionTableCell>(table().cellForRow({0, 1}));
    EXPECT_TRUE(flagged->showError()) << "the error arrow";
    EXPECT_FALSE(shown->submitButton()->isEnabled()) << "after an attempt it follows validity";
    EXPECT_TRUE(programme_.uploadService().uploads().empty());

    type({0, 1}, u"The pages flicker.");
    // The new answer clears the error at once, without another attempt to submit.
    EXPECT_TRUE(shown->questionIDsInErrorState().empty());
    EXPECT_TRUE(shown->submitButton()->isEnabled());
    tapSubmit();
    ASSERT_TRUE(await([] { return !presented() && !root()->isInTransition(); }))
        << "no notice, no alert: the hidden required question does not block";
    auto response = shown->formResponse();
    ASSERT_TRUE(await([&] { return response->isCompleted(); }));
    // No file was attached, so the response is completed without the upload service.
    EXPECT_FALSE(programme_.portal().formResponse(response->ID())->usedFiler);
}

// The refusal must leave everything ready for another attempt: editor, files and stage stay as
// they were, and nothing is uploaded.
TEST_F(BugFormEditorTest, AnArchiveAboveTheLimitIsRefusedAndTheCoverComesDown) {
    (void)orvo::UserDefaults::standard()->set("QVKSuppressPrivacyNotice", true);
    open();
    auto shown = editor();
    type({0, 0}, u"Big");
    type({0, 1}, u"Large logs");
    pick({0, 2}, 0);
    attachFile(4096);
    // The limit is set on this editor after loading. 4096 bytes that do not compress cannot fit an
    // archive of 1024 bytes.
    shown->setUploadSizeLimitForTesting(1024);  // the archive of 4 KiB of noise is larger

    tapSubmit();
    ASSERT_TRUE(await([] { return alert() && !alert()->isInTransition(); }));
    // The title is read before choose(), which dismisses the alert.
    EXPECT_EQ(alert()->title(), QVKTexts::localized("UPLOAD_SIZE_TOO_BIG"));
    choose("OK");
    EXPECT_EQ(shown->loadingView(), nullptr) << "the cover comes down";
    EXPECT_TRUE(orvo::BackgroundTasks::shared().openTaskNames().empty()) << "the task ended";
    EXPECT_EQ(editor(), shown) << "the editor stays";
    EXPECT_EQ(shown->attachmentCollector()->allFileURLs().size(), 1u) << "the files stay";
    EXPECT_EQ(shown->formResponse()->localSubmissionStage(), QVKSubmissionStageNone);
    EXPECT_TRUE(programme_.uploadService().uploads().empty());
}

// Both cases run in one test, so the first stack has to be gone entirely before the loop opens the
// second report.
TEST_F(BugFormEditorTest, CancellingDeletesANewResponseAndSavesOneThatHeldAValue) {
    const struct {
        bool answered;
        bool keptOnPortal;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        open();
        auto shown = editor();
        // Read before cancelling, because in the first case the response is deleted and can
        // afterwards be looked up only by its ID.
        const std::int64_t id = shown->formResponse()->ID();
        if (c.answered) {
            type({0, 0}, u"Kept");
        }
        ASSERT_TRUE(orvo::driver::tap(*shown->navigationItem().leftBarButtonItem()).ok());
        ASSERT_TRUE(await([] { return !presented() && !root()->isInTransition(); }));
        const auto onPortal = programme_.portal().formResponse(id);
        EXPECT_EQ(onPortal.has_value(), c.keptOnPortal) << c.answered;
        // The local store has to agree with the portal: both keep the response or neither does.
        EXPECT_EQ(data_->fetchEntity("FormResponse", id) != nullptr, c.keptOnPortal);
        if (c.keptOnPortal) {
            bool titleSaved = false;
            for (const auto& [answerID, answer] : onPortal->answers) {
                // Gathers over all answers, since the map is ordered by answer ID and the title
                // may stand anywhere in it.
                titleSaved |= answer.questionId == kTitle && answer.values == orvo::Array{"Kept"};
            }
            EXPECT_TRUE(titleSaved) << "the answers were put on the portal";
        }
    }
}

// No answer is changed here, and cancelling still has to save the draft, unlike a new response
// without a value.
TEST_F(BugFormEditorTest, AContinuedDraftShowsItsAnswersAndCancellingSavesIt) {
    auto draft =
        std::dynamic_pointer_cast<QVKFormResponse>(data_->fetchEntity("FormResponse", draftID_));
    ASSERT_NE(draft, nullptr);
    open(draft);
    EXPECT_EQ(editor()->formResponse()->ID(), draftID_);
    EXPECT_EQ(answerShown({0, 0}), u"Draft title");
    EXPECT_TRUE(editor()->isDirty()) << "a continued response is always kept";

    ASSERT_TRUE(orvo::driver::tap(*editor()->navigationItem().leftBarButtonItem()).ok());
    ASSERT_TRUE(await([] { return !presented() && !root()->isInTransition(); }));
    const std::string answers =
        "/zq/feedback/form_responses/" + std::to_string(draftID_) + "/answers.json";
    std::size_t saves = 0;
    std::size_t deletes = 0;
    // The log covers the whole test, including login and launch. Saves are counted for this
    // draft's path only, deletes for any path.
    for (const auto& request : programme_.portal().requests()) {
        saves += request.method == "PUT" && request.path == answers;
        deletes += request.method == "DELETE";
    }
    EXPECT_EQ(saves, 1u);
    EXPECT_EQ(deletes, 0u);
    EXPECT_TRUE(programme_.portal().formResponse(draftID_).has_value());
}

// Sets values on the response directly, which allows an order and a value that the picker would
// not offer.
TEST_F(BugFormEditorTest, RowsShowCheckBoxLinesAndThePromptForAnUnknownChoice) {
    open();
    auto shown = editor();
    auto response = shown->formResponse();
    EXPECT_EQ(answerShown({2, 0}),
              QVKTexts::utf16(QVKTexts::localized("CHOICE_ANSWER_PLACHEHOLDER")));
    // What the choice picker does: the values into the answer, then the change reported.
    response->setValueForQuestionID(orvo::Value(orvo::Array{"p", "s", "m"}), kApps);
    shown->answerDidChangeForQuestion(shown->bugForm()->questionForQuestionID(kApps));
    // The form lists Safari, Mail, Maps, but the values "p", "s", "m" give Maps, Safari, Mail.
    EXPECT_EQ(answerShown({2, 0}), u"• Maps\n• Safari\n• Mail") << "in the order of the values";
    EXPECT_TRUE(shown->isDirty());

    // No option has this value, so the row falls back to the prompt, text and colour alike, as if
    // unanswered.
    response->setValueForQuestionID(orvo::Value("unknown"), kArea);
    shown->answerDidChangeForQuestion(shown->bugForm()->questionForQuestionID(kArea));
    EXPECT_EQ(answerShown({0, 2}), u"Choose an area") << "a value no choice has";
    auto cell = std::dynamic_pointer_cast<QVKQuestionTableCell>(table().cellForRow({0, 2}));
    EXPECT_EQ(cell->answerLabel()->textColor(), (orvo::Color{0.5, 0.5, 0.5, 1})) << "grey";
}

// A check box's picker stays open after each choice: the person leaves it by the navigation
// bar's back button, which every answer editor shows above the editor.
TEST_F(BugFormEditorTest, AnAnswerEditorThatStaysOpenHasTheWayBackToTheEditor) {
    open();
    auto picker = openAnswerEditor<QVKBugFormDetailTableViewController>({2, 0});
    ASSERT_NE(picker, nullptr) << "the check box's picker";
    // Row 1 is "Mail": this question's options have no prompt, so picker rows and options match.
    ASSERT_TRUE(orvo::driver::tapRow(*picker->tableView(), {0, 1}).ok());
    settle();
    EXPECT_EQ(overStack(), picker) << "the picker stays open";
    auto navigation = std::dynamic_pointer_cast<orvo::NavigationController>(
        orvo::ContainerLinks::parentOf(*picker));
    ASSERT_NE(navigation, nullptr) << "the picker is on a navigation stack";
    // Exactly the editor and the picker: going back once has to lead to the editor.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers().front(), editor());
    EXPECT_FALSE(picker->navigationItem().hidesBackButton());
    const auto& back = editor()->navigationItem().backBarButtonItem();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->title(), QVKTexts::utf16(QVKTexts::localized("Back")));

    ASSERT_TRUE(navigation->pop(true).ok());  // what the bar's back button does
    backInTheEditor();
    // The choice counted when it was tapped; leaving by the back button neither drops it nor needs
    // a Done.
    EXPECT_EQ(answerShown({2, 0}), u"\u2022 Mail");
}

// Attachment rows belong to a section's file zone, not to one fixed section, so two such groups
// must agree row by row.
TEST_F(BugFormEditorTest, TwoFileZoneGroupsShowTheSameAttachmentRows) {
    open();
    auto apps = editor()->bugForm()->questionForQuestionID(kApps);
    ASSERT_NE(apps, nullptr);
    // Changed before the file is attached, so that the editor's update for the new file already
    // meets two file zones.
    apps->setAnswerType(5);  // a second file zone
    attachFile(16);
    ASSERT_EQ(table().numberOfRows(1), 2u);
    ASSERT_EQ(table().numberOfRows(2), 2u) << "the attachments, not the group's question";
    // Row 0 is the file and row 1 the add row.
    for (std::size_t row = 0; row < 2; ++row) {
        auto first =
            std::dynamic_pointer_cast<QVKAttachmentTableCell>(table().cellForRow({1, row}));
        auto second =
            std::dynamic_pointer_cast<QVKAttachmentTableCell>(table().cellForRow({2, row}));
        ASSERT_TRUE(first && second) << row;
        EXPECT_EQ(first->textLabel()->text(), second->textLabel()->text());
        EXPECT_EQ(first->attachmentType(), second->attachmentType());
    }
}

// Starts from a stage stored by an earlier, refused submission. It is saved before the editor
// opens on the draft.
TEST_F(BugFormEditorTest, CancellingARefusedSubmissionPutsItBackToADraft) {
    auto draft =
        std::dynamic_pointer_cast<QVKFormResponse>(data_->fetchEntity("FormResponse", draftID_));
    ASSERT_NE(draft, nullptr);
    draft->setLocalSubmissionStage(QVKSubmissionStageCompletionRefused);
    ASSERT_THAT(data_->saveToStore(), orvo::testing::IsOk());
    open(draft);
    ASSERT_TRUE(orvo::driver::tap(*editor()->navigationItem().leftBarButtonItem()).ok());
    ASSERT_TRUE(await([] { return !presented() && !root()->isInTransition(); }));
    EXPECT_EQ(draft->localSubmissionStage(), QVKSubmissionStageNone);
}

TEST_F(BugFormEditorTest, TheKeyboardMakesRoomBelowTheRows) {
    open();
    orvo::Keyboard::didShow();
    settle();
    // The inset is the keyboard's height plus a margin of 8 points. Hiding it has to return to 0,
    // not merely subtract the height.
    EXPECT_EQ(table().contentInset().bottom, orvo::Keyboard::kKeyboardHeight + 8);
    EXPECT_EQ(table().scrollIndicatorInsets().bottom, orvo::Keyboard::kKeyboardHeight + 8);
    orvo::Keyboard::didHide();
    settle();
    EXPECT_EQ(table().contentInset().bottom, 0);
    EXPECT_EQ(table().scrollIndicatorInsets().bottom, 0);

    auto split = bugFormStack();
    ASSERT_NE(split->delegate(), nullptr) << "the stack's split-view delegate";
    // True reports the collapse as handled. The null columns show that the answer does not depend
    // on them.
    EXPECT_TRUE(split->delegate()->collapseSecondaryOntoPrimary(*split, nullptr, nullptr));
    EXPECT_EQ(split->delegate()->primaryForExpanding(*split), split->viewControllers().front());
    EXPECT_EQ(split->preferredDisplayMode(), orvo::SplitViewController::DisplayMode::allVisible);
}

// The button exists only with this default set, and the default has to be set before the editor
// opens.
TEST_F(BugFormEditorTest, TheDebugFillAnswersEveryShownQuestionInTurn) {
    (void)orvo::UserDefaults::standard()->set("showsAutoFillButton", true);
    open();
    auto shown = editor();
    ASSERT_EQ(shown->toolbarItems().size(), 1u);
    EXPECT_EQ(shown->toolbarItems()[0]->title(), u"Fill in all answers");
    ASSERT_TRUE(orvo::driver::tap(*shown->toolbarItems()[0]).ok());
    // The answers arrive over time, so the test waits for two of them. The area gets "graphics",
    // its first real choice, which keeps the site question hidden and unanswered.
    ASSERT_TRUE(await([&] {
        return shown->formResponse()->valueForQuestionID(kArea) == orvo::Value("graphics") &&
               !QVKStringIsBlank(shown->formResponse()->valueForQuestionID(kDescription));
    }));
    // The fill counts as an attempt, so the enabled button below does speak for validity; before
    // an attempt it would be enabled anyway.
    EXPECT_TRUE(shown->attemptedSubmission());
    EXPECT_TRUE(shown->isDirty());
    EXPECT_TRUE(shown->submitButton()->isEnabled()) << "every shown question is answered";
    const orvo::Value title = shown->formResponse()->valueForQuestionID(kTitle);
    ASSERT_TRUE(title.text());
    EXPECT_NE(title.text()->find(" QVK Auto Fill"), std::string::npos) << *title.text();
}

// open() cannot be used here, since it waits for a response that never arrives.
TEST_F(BugFormEditorTest, ALoadingFailureTakesTheCoverDownAndCancelTouchesNothing) {
    const std::string start =
        "/zq/feedback/forms/" + std::to_string(kForm) + "/form_responses/start.json";
    // Makes one start request fail with status 500. It has to be set before the editor asks for
    // its response.
    programme_.portal().failNext(start, 1, orvo::testing::ServerFault::withStatus(500));
    const auto responsesBefore = programme_.portal().formResponses().size();
    delegate_->beginFeedbackWithBugForm(form());
    ASSERT_TRUE(await([] { return alert() != nullptr; })) << "the participant is told";
    EXPECT_EQ(alert()->message(), QVKTexts::localized("FORM_LOADING_FAILED_MESSAGE"));
    EXPECT_EQ(editor()->loadingView(), nullptr);
    EXPECT_EQ(editor()->formResponse(), nullptr);
    choose("OK");

    ASSERT_TRUE(orvo::driver::tap(*editor()->navigationItem().leftBarButtonItem()).ok());
    ASSERT_TRUE(await([] { return !presented() && !root()->isInTransition(); }));
    // The count is compared instead of an ID, because the failed start gave the editor no response
    // to look up.
    EXPECT_EQ(programme_.portal().formResponses().size(), responsesBefore);
    std::size_t deletes = 0;
    for (const auto& request : programme_.portal().requests()) {
        deletes += request.method == "DELETE";
    }
    EXPECT_EQ(deletes, 0u) << "no response, so nothing to save or delete";
}

}  // namespace
}  // namespace apptest
