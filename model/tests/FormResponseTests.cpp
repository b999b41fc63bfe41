/*
 * Checks form responses over their whole life: import from portal JSON, answers tied to questions,
 * values derived from them for mailbox rows and search, and drafts made locally. The fixture
 * builds a project, a form and one issue area in a fresh store, and imports go into that same
 * context, so importing an identifier again updates the object a test already holds. Several tests
 * also change process-wide state, such as the main bundle, the clock, the user defaults and
 * injected write failures. Observer tests record the keys they are told, to pin down which changes
 * announce which derived values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFeedback.h"
#include "model/entities/QVKFeedbackFollowup.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/import/QVKConvenience.h"
#include "model/support/QVKSharedConstants.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/PortalFixture.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace {

// The fixture's project 301 with its bug form 401 (groups imported, in sort order) and its
// issue areas; responses are imported into the same context.
class FormResponses : public ::testing::Test {
protected:
    // Runs before each test, as GoogleTest builds a new fixture every time. The form gets its
    // project and groups by hand here, so tests can rely on them without importing the form
    // itself.
    FormResponses() {
        QVKSharedConstants::resetForTesting();
        project = make<QVKProject>("Project", 301);
        form = make<QVKBugForm>("BugForm", 401);
        form->setProject(project);
        auto groups = QVKManagedFeedbackObject::importFromJSONArray<QVKQuestionGroup>(
            PortalFixture::array(fixture, {"forms", 0, "question_groups"}), store.context());
        // The groups are copied into a vector so that they can be sorted. Later tests depend on
        // this order: one picks the second group by index, and another expects local answers to be
        // numbered in form order.
        std::vector<std::shared_ptr<QVKQuestionGroup>> ordered(groups.begin(), groups.end());
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
        form->setQuestionGroups(ordered);
        auto graphics = make<QVKIssueArea>("IssueArea", 71);
        graphics->setKeywordString("graphics");
        graphics->setDisplayName("Graphics");
        // "graphics" is the only area the project knows. Tests use "audio" when they need a
        // keyword without a match.
        project->setIssueAreas({graphics});
    }

    // The entity name and T must belong together; a mismatch makes the cast give null, which is
    // not reported here.
    template <class T>
    std::shared_ptr<T> make(const char* entity, std::int64_t id) {
        return std::dynamic_pointer_cast<T>(
            QVKConvenience(store.context()).createFeedbackObjectWithEntityName(entity, id));
    }

    // Finds or makes the response by the "id" in the JSON. Tests often ignore the result of a
    // second import, because the response they already hold is the one updated.
    std::shared_ptr<QVKFormResponse> import(const orvo::Value& json) {
        auto response =
            QVKManagedFeedbackObject::importFromJSONObject<QVKFormResponse>(json, store.context());
        EXPECT_NE(response, nullptr);
        return response;
    }
    std::shared_ptr<QVKFormResponse> import(const char* json) {
        return import(PortalFixture::parse(json));
    }
    // The form and project are set by hand because the draft's import alone does not supply what
    // the role look-ups need. They must be set before a test asks for anything by role.
    std::shared_ptr<QVKFormResponse> fixtureDraft() {
        auto draft = import(PortalFixture::at(fixture, {"forms", 0, "form_responses", "draft", 0}));
        draft->setBugForm(form);
        draft->setProject(project);
        return draft;
    }

    static void setLogLevel(std::int64_t level) {
        ASSERT_THAT(orvo::UserDefaults::standard()->set("LogLevel", level), IsOk());
    }

    // Declared first so that it is destroyed last: the project and the form are released while
    // their context and coordinator still exist.
    FeedbackStore store;
    const orvo::Value fixture = PortalFixture::load("conditional_form_project.json");
    std::shared_ptr<QVKProject> project;
    std::shared_ptr<QVKBugForm> form;
};

// Covers when an import without answers marks a response as a stub, meaning its answers need
// fetching. It does so on a first import, when the new update date is later than the stored one,
// or when the date is missing or unparsable. An existing stub stays one. A list of answers, even
// an empty one, clears the flag.
TEST_F(FormResponses, StubRule) {
    const char* withAnswers =
        R"({"updated_at": "2021-06-10T00:00:00Z", "answers": [{"id": 5, "question_id": 1001}]})";
    struct Case {
        const char* name;
        const char* before;  // imported first, or nullptr
        const char* json;
        bool stub;
        const char* between = nullptr;  // imported after `before`, or nullptr
    };
    // Example: the stored copy has answers and the date 10 June. A list entry of 11 June makes it
    // a stub, since the portal has something newer; one of 10 June or 9 June leaves it complete.
    // Null answers are treated as no answers at all, so the 10 June row with null also stays
    // complete.
    const std::vector<Case> cases = {
        {"first import without answers", nullptr, R"({"updated_at": "2021-06-10T00:00:00Z"})",
         true},
        {"later portal copy", withAnswers, R"({"updated_at": "2021-06-11T00:00:00Z"})", true},
        {"same date", withAnswers, R"({"updated_at": "2021-06-10T00:00:00Z"})", false},
        {"earlier date", withAnswers, R"({"updated_at": "2021-06-09T00:00:00Z"})", false},
        {"no update date", withAnswers, R"({})", true},
        {"unparsable date", withAnswers, R"({"updated_at": "2021-06-11T00:00:00.5Z"})", true},
        {"a stub stays a stub", R"({"updated_at": "2021-06-10T00:00:00Z"})",
         R"({"updated_at": "2021-06-01T00:00:00Z"})", true},
        {"answers clear the stub flag", R"({})", R"({"answers": []})", false},
        {"null answers count as absent", withAnswers,
         R"({"updated_at": "2021-06-10T00:00:00Z", "answers": null})", false},
        {"a stub with answers stays a stub", withAnswers,
         R"({"updated_at": "2021-06-01T00:00:00Z"})", true,
         R"({"updated_at": "2021-06-11T00:00:00Z"})"},
    };
    std::int64_t id = 100;
    for (const Case& c : cases) {
        auto importWithID = [&](const char* json) {
            // The identifier is written into the parsed object, so the JSON texts in the table can
            // be shared between rows.
            orvo::Value object = PortalFixture::parse(json);
            (*object.dictionary())["id"] = id;
            return import(object);
        };
        // A new identifier for each row, from 101 on, keeps one row's response from being found by
        // the next.
        ++id;
        if (c.before != nullptr) {
            importWithID(c.before);
        }
        if (c.between != nullptr) {
            const auto stub = importWithID(c.between);
            // The last row only means something if the middle import really made a stub that kept
            // its answers. Its final date, 1 June, is older than the stored one and would not make
            // a stub by itself, so the true result comes from the flag already being set.
            ASSERT_TRUE(stub->isStub()) << c.name;
            ASSERT_FALSE(stub->answers().empty()) << c.name << ": the stub keeps its answers";
        }
        auto response = importWithID(c.json);
        EXPECT_EQ(response->isStub(), c.stub) << c.name;
        // An import marks the response as remote whatever the stub rule says. Drafts made locally
        // are not remote.
        EXPECT_TRUE(response->remote()) << c.name;
    }
}

TEST_F(FormResponses, EmptyAnswersLeaveNoAnswers) {
    auto response = import(R"({"id": 2, "answers": [{"id": 5, "question_id": 1001}]})");
    EXPECT_EQ(response->answers().size(), 1u);
    import(R"({"id": 2, "answers": []})");
    // The imported list replaces the relationship, so an empty list removes every answer from the
    // response. The answer object is only untied, not deleted, as the count below shows.
    EXPECT_TRUE(response->answers().empty());
    EXPECT_EQ(store.context().count(orvo::store::FetchRequest("Answer")), 1u)
        << "the dropped answer stays in the store";
}

TEST_F(FormResponses, DatesAreClearedOrKept) {
    auto response = import(
        R"({"id": 3, "created_at": "2021-06-10T09:12:44Z", "updated_at": "2021-06-15T14:02:10Z"})");
    // 2021-06-10T09:12:44Z in seconds since 1970.
    EXPECT_EQ(response->createdAt(), orvo::Date(1'623'316'364.0));
    EXPECT_EQ(response->updatedAt(), orvo::Date(1'623'765'730.0));
    import(R"({"id": 3, "created_at": null, "updated_at": "15 June 2021"})");
    EXPECT_EQ(response->createdAt(), std::nullopt) << "null clears the creation date";
    EXPECT_EQ(response->updatedAt(), std::nullopt) << "an unparsable date clears it";
    import(R"({"id": 3, "created_at": "2021-06-10T09:12:44Z"})");
    // The date is put back first so that the last import has something to clear; otherwise the
    // final check would pass on the null left from before.
    EXPECT_EQ(response->createdAt(), orvo::Date(1'623'316'364.0));
    import(R"({"id": 3})");
    EXPECT_EQ(response->createdAt(), std::nullopt) << "an absent date clears it too";
}

// An absent key leaves the stored value alone, while a null one is handled key by key. Dates do
// not follow this rule: they are cleared when absent.
TEST_F(FormResponses, OptionalKeysChangeOnlyWhenGiven) {
    // This entry of the fixture has the identifier 8002, which the later imports repeat to reach
    // the same response.
    auto response =
        import(PortalFixture::at(fixture, {"forms", 0, "form_responses", "complete", 0}));
    EXPECT_EQ(response->buildString(), "21A5294g");
    EXPECT_EQ(response->extractedTitle(), "Safari quits when opening a tab");
    EXPECT_EQ(response->extractedProblemDescription(), "Opening a new tab quits Safari.");
    EXPECT_EQ(response->feedbackID(), 1204331);
    EXPECT_EQ(response->extractedIssueArea(), "safari");
    EXPECT_EQ(response->extractedIssueType(), "crash");
    EXPECT_EQ(response->extractedFollowupCount(), 1);
    EXPECT_EQ(response->largeFilePrefix(), "FB1204331");
    EXPECT_TRUE(response->isStub()) << "listed without answers";

    import(R"({"id": 8002})");
    EXPECT_EQ(response->extractedTitle(), "Safari quits when opening a tab") << "absent keeps";
    EXPECT_EQ(response->extractedIssueArea(), "safari");

    import(R"({"id": 8002, "build": null, "title": null, "short_description": null,
               "feedback_ident": null, "area": null, "area_type": "hang",
               "followup_count": null, "large_file_prefix": 7})");
    // Null has three outcomes here. The build, the feedback identifier and the follow-up count
    // keep their old values, the title and the description become the empty text, and the area is
    // cleared to nothing. Code that tests for a missing title must therefore expect an empty text
    // as well.
    EXPECT_EQ(response->buildString(), "21A5294g") << "a null build keeps the build";
    EXPECT_EQ(response->extractedTitle(), "") << "null stores the empty text";
    EXPECT_EQ(response->extractedProblemDescription(), "");
    EXPECT_EQ(response->feedbackID(), 1204331);
    EXPECT_EQ(response->extractedIssueArea(), std::nullopt) << "a null area clears it";
    EXPECT_EQ(response->extractedIssueType(), "hang");
    EXPECT_EQ(response->extractedFollowupCount(), 1);
    EXPECT_EQ(response->largeFilePrefix(), "FB1204331") << "a prefix that is not a text is ignored";
    // The entry comes from the fixture's list of complete responses, yet the import leaves the
    // flag false, the stage at 0 and the form unset. Whoever imports has to set these.
    EXPECT_FALSE(response->isCompleted()) << "the import never sets the flags";
    EXPECT_EQ(response->localSubmissionStage(), 0u);
    EXPECT_EQ(response->bugForm(), nullptr);
}

// Questions are tied during the import through "form_id", here the text "401" for the form with
// number 401. Question 7777 is not in that form, so its answer is kept without a question.
TEST_F(FormResponses, AnswersAreImportedAndTiedToTheirQuestions) {
    auto response = import(R"({"id": 4, "form_id": "401", "answers": [
        {"id": 11, "question_id": 1001, "values": ["first", null, "second"]},
        {"id": 12, "question_id": 1003, "values": "graphics", "ignore_required": "true"},
        {"id": 13, "question_id": 7777, "values": []}]})");
    response->setBugForm(form);
    ASSERT_EQ(response->answers().size(), 3u);
    auto title = response->answerWithID(11);
    ASSERT_NE(title, nullptr);
    // The null between the two texts is dropped, and value() is the first entry of what remains.
    EXPECT_EQ(title->values(), (orvo::Array{"first", "second"}));
    EXPECT_EQ(title->value(), orvo::Value("first"));
    EXPECT_FALSE(title->isOptedOut());
    EXPECT_FALSE(title->resolved());
    auto area = response->answerWithID(12);
    EXPECT_EQ(area->values(), std::nullopt) << "\"values\" that is a text gives none";
    // The flag arrives as the text "true" and is still read as a boolean.
    EXPECT_TRUE(area->isOptedOut());
    EXPECT_EQ(area->question(), form->questionForQuestionID(1003));
    EXPECT_EQ(response->answerWithID(13)->question(), nullptr);

    ASSERT_EQ(response->titleAnswers().size(), 1u) << "tied through the relationship";
    EXPECT_EQ(response->titleAnswer(), title);
    EXPECT_EQ(response->title(), "first");
    // The answer is found through its question even though it has no values. Having an answer and
    // having a value are separate, so issueArea() below is empty.
    EXPECT_EQ(response->issueAreaAnswer(), area);
    EXPECT_EQ(response->issueArea(), std::nullopt) << "an answer without values has no value";

    import(R"({"id": 4, "answers": [{"id": 11, "question_id": 1001, "values": ["again"]}]})");
    // Importing answer 11 again without "form_id" removes its tie to question 1001. The earlier
    // setBugForm does not supply the form for this, so the title can no longer be found through
    // the answers.
    EXPECT_TRUE(response->titleAnswers().empty()) << "without \"form_id\" no question is tied";
    EXPECT_EQ(response->title(), std::nullopt) << "no answer: the extracted title, none here";
}

// Traces one answer through its writes. A single value is wrapped in a list, a list is stored as
// it is, and a null value clears the list altogether. An empty list remains a list but has a null
// first value.
TEST_F(FormResponses, AnswerValueWrites) {
    auto answer = store.insert<QVKAnswer>("Answer");
    std::vector<std::string> told;
    answer->addObserver("value", [&](auto&, const std::string& key) { told.push_back(key); });
    answer->setValue("text");
    EXPECT_EQ(answer->values(), orvo::Array{"text"});
    answer->setValue(orvo::Array{"a", "b"});
    EXPECT_EQ(answer->values(), (orvo::Array{"a", "b"}));
    EXPECT_EQ(answer->value(), orvo::Value("a"));
    answer->setValues(orvo::Array{});
    EXPECT_TRUE(answer->value().isNull());
    answer->setValue(orvo::Value());
    EXPECT_EQ(answer->values(), std::nullopt);
    // Four writes, three through setValue and one through setValues, give exactly four notices. A
    // write that announced the key twice, or setValues staying silent, would change the count.
    EXPECT_EQ(told.size(), 4u) << "every write of the values tells the observers of \"value\"";
}

TEST_F(FormResponses, AnswersDictionaryByRole) {
    auto response = fixtureDraft();
    // A second question of the role ":title" later in the form, unanswered: it wins.
    auto lateTitle = make<QVKQuestion>("Question", 1012);
    // Shares its role with question 1001, which the draft has answered. Nothing answers this one,
    // so it shows whether the later question or the answered one decides.
    lateTitle->setRole(":title");
    auto details = form->questionGroups()[1];
    auto questions = details->questions();
    questions.push_back(lateTitle);
    // The list was changed in a local copy, so it has to be set again before the form sees the new
    // question.
    details->setQuestions(questions);

    // Walks the form's questions and stores a list of values under each role; a question without
    // an answer gives an empty list, not a missing key. Question 1012 comes later and overwrites
    // the title text with an empty list.
    const orvo::Dictionary byRole = response->answersDictionary();
    EXPECT_EQ(byRole.at(":area"), orvo::Value(orvo::Array{"graphics"}));
    EXPECT_EQ(byRole.at(":type"), orvo::Value(orvo::Array{"crash"}));
    EXPECT_EQ(byRole.at(":description"), orvo::Value(orvo::Array{})) << "unanswered";
    EXPECT_EQ(byRole.at(":required_file_zone"), orvo::Value(orvo::Array{}));
    EXPECT_EQ(byRole.at(":title"), orvo::Value(orvo::Array{})) << "the later question wins";
    EXPECT_EQ(byRole.count(""), 0u) << "questions without role are left out";
    EXPECT_EQ(form->questionWithRole(""), nullptr) << "and no role look-up finds them";
    EXPECT_TRUE(response->findAnswerForRole("").isNull());
    // Two questions with the role ":title" share one key, so adding the second does not raise the
    // count. The number rests on the roles in the fixture file and changes with them.
    EXPECT_EQ(byRole.size(), 9u);

    auto withoutForm = store.insert<QVKFormResponse>("FormResponse");
    // The roles come from the form's questions, so without a form there is nothing to list.
    EXPECT_TRUE(withoutForm->answersDictionary().empty());
}

TEST_F(FormResponses, UnansweredQuestionsLogEachRead) {
    auto response = fixtureDraft();
    // The warnings are counted from standard output, so the level is set before the reads that
    // should print them.
    setLogLevel(2);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(response->valueForQuestionID(1001), orvo::Value("Pages flicker while scrolling"));
    EXPECT_TRUE(response->valueForQuestionID(1002).isNull());
    EXPECT_EQ(response->valuesForQuestionID(1002), std::nullopt);
    EXPECT_EQ(response->answerWithID(std::nullopt), nullptr);
    EXPECT_EQ(response->answerForQuestionID(std::nullopt), nullptr);
    // Ends the capture before the writes further down, which keeps their output out of the count.
    const std::string log = ::testing::internal::GetCapturedStdout();
    std::size_t warnings = 0;
    // Counts each occurrence by searching again from one character past the last match.
    for (auto at = log.find("Invalid answer ID"); at != std::string::npos;
         at = log.find("Invalid answer ID", at + 1)) {
        ++warnings;
    }
    // Four of the five reads above give nothing, but only three warn, so an empty result alone is
    // not what triggers the message. Code that polls unanswered questions adds a line to the log
    // on each read.
    EXPECT_EQ(warnings, 3u) << log;
    EXPECT_NE(log.find("QVK: -[QVKFormResponse answerWithID] - Invalid answer ID"),
              std::string::npos)
        << log;

    response->setValueForQuestionID("networking", 1003);
    // Written by question 1003 and read back by answer 9003: both routes must reach the same
    // answer object. The pair below does the same for a list, using the answer's identifier both
    // ways.
    EXPECT_EQ(response->valueForAnswerID(9003), orvo::Value("networking"));
    response->setValueForAnswerID(orvo::Array{"a", "b"}, 9001);
    EXPECT_EQ(response->valuesForAnswerID(9001), (orvo::Array{"a", "b"}));
}

TEST_F(FormResponses, ExtractedValuesComeFromTheAnswers) {
    auto response = fixtureDraft();
    // A leftover value is planted first, so that the check shows an unanswered question clearing
    // the attribute and not just leaving it empty.
    response->setExtractedProblemDescription("stale");
    response->updateExtractedValuesFromAnswers();
    EXPECT_EQ(response->extractedTitle(), "Pages flicker while scrolling");
    EXPECT_EQ(response->extractedProblemDescription(), std::nullopt) << "unanswered clears";
    EXPECT_EQ(response->extractedIssueArea(), "graphics");
    EXPECT_EQ(response->extractedIssueType(), "crash");

    auto withoutForm = import(R"({"id": 5, "title": "kept?"})");
    withoutForm->updateExtractedValuesFromAnswers();
    // Without a form no title answer can be found, so the imported title is cleared. Calling this
    // on a listed response whose form is not set yet loses the portal's title.
    EXPECT_EQ(withoutForm->extractedTitle(), std::nullopt);
}

TEST_F(FormResponses, DerivedValuesAndTheirObservers) {
    auto response = import(R"({"id": 6, "title": "Portal title", "area": "graphics",
                               "followup_count": 4})");
    response->setProject(project);
    EXPECT_EQ(response->title(), "Portal title") << "without a title answer";
    EXPECT_EQ(response->issueAreaDisplay(), "Graphics");
    // With no feedback attached the count comes from the import, here 4. Once a feedback with two
    // follow-ups is set, its own count of 2 takes over.
    EXPECT_EQ(response->followupCount(), 4);

    auto feedback = make<QVKFeedback>("Feedback", 60);
    auto open = make<QVKFeedbackFollowup>("FeedbackFollowup", 61);
    auto done = make<QVKFeedbackFollowup>("FeedbackFollowup", 62);
    done->setComplete(true);
    feedback->setFeedbackFollowups({open, done});
    response->setFeedback(feedback);
    EXPECT_EQ(response->followupCount(), 2) << "the feedback's follow-ups count";
    // The flag is stored, not worked out on reading, so it has to be updated after the follow-ups
    // change. One open follow-up of two is enough for true; only when both are complete does the
    // second update give false.
    response->updateRequiresActionFromFollowups();
    EXPECT_TRUE(response->requiresAction());
    open->setComplete(true);
    response->updateRequiresActionFromFollowups();
    EXPECT_FALSE(response->requiresAction());

    response->setExtractedIssueArea("audio");
    EXPECT_EQ(response->issueAreaDisplay(), std::nullopt) << "the project has no such area";
    response->setExtractedIssueArea(std::nullopt);
    // No area at all gives an empty text, whereas a keyword the project does not know gives
    // nothing. Callers can tell the two apart.
    EXPECT_EQ(response->issueAreaDisplay(), "");

    std::vector<std::string> told;
    for (const char* key : {"title", "unread", "shouldAppearInSent", "mailboxSortDate",
                            "followupCount", "searchText"}) {
        response->addObserver(key,
                              [&](auto&, const std::string& changed) { told.push_back(changed); });
    }
    response->setExtractedTitle("New");
    response->setCompleted(true);
    response->setUpdatedAt(orvo::Date(1.0));
    response->setFeedback(nullptr);
    // The order follows the four writes. The title tells "title" and "searchText", completion
    // tells "shouldAppearInSent" and "unread", the update date tells "mailboxSortDate", and the
    // feedback tells "followupCount". "unread" is told although it stays false, since no action is
    // required: a notice means the value may have changed. A new dependency between keys will make
    // this exact list fail.
    EXPECT_EQ(told, (std::vector<std::string>{"title", "searchText", "shouldAppearInSent", "unread",
                                              "mailboxSortDate", "followupCount"}));
}

TEST_F(FormResponses, UnsolicitedFollowupsByProjectAndRole) {
    struct Case {
        bool publicProject;
        std::int64_t role;
        bool allowed;
    };
    // With a project and a form set, only a project that is not public together with role 0 allows
    // an unsolicited follow-up.
    const std::vector<Case> cases = {
        {false, 0, true}, {false, 1, false}, {true, 0, false}, {true, 1, false}};
    auto response = store.insert<QVKFormResponse>("FormResponse");
    EXPECT_TRUE(response->allowUnsolicitedFollowup()) << "no project, no form";
    response->setProject(project);
    response->setBugForm(form);
    for (const Case& c : cases) {
        // The same response is asked after each change, so the answer must be worked out afresh
        // from the project and the form.
        project->setIs_public(c.publicProject);
        form->setRole(c.role);
        EXPECT_EQ(response->allowUnsolicitedFollowup(), c.allowed)
            << c.publicProject << " " << c.role;
    }
}

// Adds a main bundle with a small string table, so the fallback texts for titles and areas can be
// compared word for word.
class FormResponseMailbox : public FormResponses {
protected:
    FormResponseMailbox() {
        const auto resources = folder.path() / "en.lproj";
        // The table is placed in an "en.lproj" folder, where the bundle looks for localized
        // strings. It must be written before the bundle is made the main one.
        std::filesystem::create_directories(resources);
        const std::string table =
            "\"UNTITLED_FEEDBACK\" = \"Untitled Feedback\";\n"
            "\"FEEDBACK_DEFAULT_AREA\" = \"General\";\n";
        EXPECT_THAT(orvo::Files::writeAtomically(resources / "Localizable.strings",
                                                 orvo::Data(table.begin(), table.end())),
                    IsOk());
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(folder.path().string()));
    }
    // The main bundle is shared by the whole process. It is taken away here, before the folder
    // member is destroyed, so that no later test reads from a bundle whose files are gone.
    ~FormResponseMailbox() override { orvo::Bundle::setMain(nullptr); }

    orvo::testing::TemporaryFolder folder;
};

TEST_F(FormResponseMailbox, RowTexts) {
    auto response = import(R"({"id": 7, "title": "", "feedback_ident": 123, "area": "graphics"})");
    response->setProject(project);
    EXPECT_EQ(response->itemTitle(), "Untitled Feedback");
    EXPECT_EQ(response->itemSubtitle(), "Graphics") << "a draft shows the area alone";
    response->setCompleted(true);
    // The feedback number appears only once the response is completed; as a draft the same
    // response showed just the area.
    EXPECT_EQ(response->itemSubtitle(), "Graphics \u2014 #123");
    response->setExtractedIssueArea("audio");
    // "audio" is unknown to the project, so the row falls back to the default area text from the
    // table. issueAreaDisplay() gives nothing in the same case; the fallback belongs to the row.
    EXPECT_EQ(response->itemSubtitle(), "General \u2014 #123");
    response->setExtractedTitle("Pages flicker");
    EXPECT_EQ(response->itemTitle(), "Pages flicker");
    orvo::Bundle::setMain(nullptr);
    // A missing title is handled like the empty one at the start: both lead to the untitled text.
    // With the bundle removed, the look-up returns the key.
    response->setExtractedTitle(std::nullopt);
    EXPECT_EQ(response->itemTitle(), "UNTITLED_FEEDBACK") << "a key without entry shows itself";
}

// Every combination of the two flags lands in exactly one mailbox. A response that is not
// completed is a draft even if it requires action; a completed one goes to the inbox when action
// is required and to sent otherwise. Unread follows the inbox.
TEST_F(FormResponseMailbox, MailboxesByFlags) {
    struct Case {
        bool completed;
        bool requiresAction;
        bool inbox;
        bool drafts;
        bool sent;
    };
    const std::vector<Case> cases = {
        {false, false, false, true, false},
        {false, true, false, true, false},
        {true, false, false, false, true},
        {true, true, true, false, false},
    };
    auto response = store.insert<QVKFormResponse>("FormResponse");
    for (const Case& c : cases) {
        response->setCompleted(c.completed);
        response->setRequiresAction(c.requiresAction);
        EXPECT_EQ(response->shouldAppearInInbox(), c.inbox);
        EXPECT_EQ(response->unread(), c.inbox);
        EXPECT_EQ(response->shouldAppearInDrafts(), c.drafts);
        EXPECT_EQ(response->shouldAppearInSent(), c.sent);
    }
}

TEST_F(FormResponseMailbox, ItemValues) {
    auto response = import(R"({"id": 8, "created_at": "2021-06-10T09:12:44Z"})");
    response->setBugForm(form);
    response->setProject(project);
    EXPECT_EQ(response->ID(), 8);
    EXPECT_EQ(response->mailboxKind(), "FormResponse");
    // The creation date stands in until there is an update date, so a row can be sorted either
    // way.
    EXPECT_EQ(response->mailboxSortDate(), response->createdAt()) << "no update date";
    response->setUpdatedAt(orvo::Date(1'700'000'000.0));
    EXPECT_EQ(response->mailboxSortDate(), orvo::Date(1'700'000'000.0));
    EXPECT_EQ(response->project(), project);
    EXPECT_EQ(response->htmlToRender(), std::nullopt);
    EXPECT_EQ(response->detailItemBugForm(), form);
    EXPECT_EQ(response->detailItemFormResponse(), response);

    // The calls go through the base type, as a mailbox list would make them, to check that they
    // reach the response's own versions.
    QVKDetailMailboxContent& item = *response;
    EXPECT_EQ(item.ID(), 8) << "through the protocol";
    const orvo::Url address = item.searchURL();
    EXPECT_EQ(address.scheme(), "qvkobj");
    EXPECT_EQ(address.host(), "FormResponse");
    // The path is "/p" and the row number of the stored object, so row 12 gives "qvkobj" as
    // scheme, "FormResponse" as host and "/p12" as path. The portal identifier 8 plays no part in
    // it.
    EXPECT_EQ(address.path(), "/p" + std::to_string(response->objectID().rowID()));
    EXPECT_EQ(response->searchURL(), address) << "made once and kept";
    EXPECT_NE(QVKMailboxContent::searchURLForObjectID("Announcement", response->objectID()),
              address)
        << "items of two kinds with one stored identifier differ in the host";
}

TEST_F(FormResponseMailbox, SearchTextWritesNothingForMissingParts) {
    auto response = import(R"({"id": 9, "title": "Pages flicker", "feedback_ident": 123,
                               "area": "graphics", "area_type": "crash"})");
    response->setProject(project);
    response->setBugForm(form);
    // Seven parts are joined with single blanks. The feedback number and the title form the first
    // part together, with nothing between them, and the double blank before "crash" is an empty
    // part. Missing parts keep their blanks, so the positions stay the same.
    EXPECT_EQ(response->searchText(), "123Pages flicker  crash Graphics graphics Bug Report Bug");
    auto bare = store.insert<QVKFormResponse>("FormResponse");
    EXPECT_EQ(bare->searchText(), "      ") << "only the blanks between the seven parts";
    EXPECT_EQ(bare->searchText().find("(null)"), std::string::npos);
}

TEST_F(FormResponses, EmptyLocalResponses) {
    // Fixes the clock so that the creation and update dates can be compared exactly.
    orvo::Clock::useVirtual(orvo::Date(1'700'000'000.0));
    auto made = QVKFormResponse::emptyResponseWithBugForm(form, store.context());
    auto madeNext = QVKFormResponse::emptyResponseWithBugForm(form, store.context());
    // Both results are checked before they are dereferenced below, since making a draft can fail
    // with an error.
    ASSERT_TRUE(made && madeNext);
    const auto first = *made;
    const auto second = *madeNext;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->ID(), -2);
    // Local identifiers count downwards and are negative, which keeps them apart from the portal's
    // positive ones. The defaults hold the last one handed out, so the next draft continues from
    // there.
    EXPECT_EQ(second->ID(), -3);
    EXPECT_EQ(orvo::UserDefaults::standard()->integer(kQVKLastDraftIDKey), -3);
    EXPECT_EQ(first->bugForm(), form);
    EXPECT_EQ(first->project(), project);
    EXPECT_FALSE(first->remote());
    EXPECT_FALSE(first->isStub());
    EXPECT_EQ(first->createdAt(), orvo::Date(1'700'000'000.0));
    EXPECT_EQ(first->updatedAt(), orvo::Date(1'700'000'000.0));

    // One empty answer per question in form order, numbered on from the first response's
    // answers (-1, -2, ...), so that no two local answers share an identifier.
    std::vector<std::int64_t> questionIDs;
    for (const auto& group : form->questionGroups()) {
        for (const auto& question : group->questions()) {
            questionIDs.push_back(question->ID());
        }
    }
    ASSERT_EQ(second->answers().size(), questionIDs.size());
    // Example with three questions: the first response gets answers -1 to -3, the second -4 to -6,
    // and the stored counter ends at -6, which is -2 * 3.
    const auto count = static_cast<std::int64_t>(questionIDs.size());
    EXPECT_NE(first->answerWithID(-1), nullptr);
    EXPECT_EQ(first->answerWithID(-count - 1), nullptr);
    EXPECT_EQ(orvo::UserDefaults::standard()->integer(kQVKLastLocalAnswerIDKey), -2 * count);
    for (std::size_t index = 0; index < questionIDs.size(); ++index) {
        // Index 0 gives -count - 1, the first number after those of the first response, and each
        // later question goes one lower. This holds only while answers are made in form order.
        auto answer = second->answerWithID(-count - static_cast<std::int64_t>(index) - 1);
        ASSERT_NE(answer, nullptr) << index;
        EXPECT_EQ(answer->questionID(), questionIDs[index]);
        // A local answer starts with an empty list, not with no list, unlike an imported answer
        // whose "values" could not be read.
        EXPECT_EQ(answer->values(), orvo::Array{});
        EXPECT_FALSE(answer->isOptedOut());
    }
    EXPECT_EQ(second->titleAnswers().size(), 1u) << "answers are tied to their questions";
    store.save();
}

// The draft counter is written before its identifier is used: when the write fails, nothing is
// inserted and the caller gets the error, so no identifier is handed out twice.
TEST_F(FormResponses, ADraftCounterThatCannotBeStoredGivesAnErrorAndNoDraft) {
    // A first draft has to succeed so that a counter is already stored, giving the last check an
    // identifier to compare with.
    ASSERT_TRUE(QVKFormResponse::emptyResponseWithBugForm(form, store.context()));
    const std::int64_t stored = orvo::UserDefaults::standard()->integer(kQVKLastDraftIDKey);
    // Counts responses and answers together, so a draft left behind without answers, or answers
    // without a draft, would be noticed.
    const auto objects = [this] {
        return store.context().count(orvo::store::FetchRequest("FormResponse")).valueOr(0) +
               store.context().count(orvo::store::FetchRequest("Answer")).valueOr(0);
    };
    const std::size_t before = objects();
    // Makes the next file write fail. The counter has to be the first thing written for the call
    // to stop before it inserts anything.
    orvo::Files::failNthWrite(1);
    const auto failed = QVKFormResponse::emptyResponseWithBugForm(form, store.context());
    // Turned off straight after the call, so that the later draft can store its counter and other
    // tests are not affected.
    orvo::Files::failNthWrite(0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain, orvo::kPosixErrorDomain);
    EXPECT_EQ(objects(), before) << "nothing was inserted";

    orvo::UserDefaults::resetForTesting();  // a new process reads what was stored
    const auto next = QVKFormResponse::emptyResponseWithBugForm(form, store.context());
    ASSERT_TRUE(next);
    // Identifiers go down, so a new one must be smaller than the last one stored. The check does
    // not ask for the very next number: a gap is allowed, a repeat is not.
    EXPECT_LT((*next)->ID(), stored) << "an identifier once handed out is not given again";
}

// The screens observe the derived values: they are told when an answer or a follow-up that a
// value rests on changes, not only when the extracted attributes do.
TEST_F(FormResponses, ObserversOfDerivedValuesAreToldWhenTheirAnswersOrFollowupsChange) {
    auto made = QVKFormResponse::emptyResponseWithBugForm(form, store.context());
    ASSERT_TRUE(made);
    const auto response = *made;
    std::map<std::string, int> told;
    for (const char* key :
         {"title", "problemDescription", "issueType", "issueArea", "followupCount"}) {
        // Counts notices by key. The map is captured by reference and must exist for as long as
        // the writes below can reach it.
        response->addObserver(key, [&told](auto&, const std::string& changed) { ++told[changed]; });
    }
    const auto titleQuestion = form->questionWithRole(":title");
    ASSERT_NE(titleQuestion, nullptr);
    // A new draft has an answer for each question of its form, so this look-up must succeed
    // without any value having been entered.
    const auto titleAnswer = response->answerForQuestionID(titleQuestion->ID());
    ASSERT_NE(titleAnswer, nullptr);
    // The write goes to the answer, not to the response. The response has to pass the change on to
    // its own observers, or a screen would keep showing the old title.
    titleAnswer->setValue(orvo::Value("Screen stays dark"));
    EXPECT_EQ(response->title(), "Screen stays dark");
    // At least one notice is asked for, not an exact number, because one write may reach the title
    // by more than one route.
    EXPECT_GE(told["title"], 1);

    auto feedback = store.insert<QVKFeedback>("Feedback");
    response->setFeedback(feedback);
    // Taken after setFeedback, which may itself announce the count. Only a notice caused by the
    // change to the follow-up list can then satisfy the last check.
    const int before = told["followupCount"];
    feedback->setFeedbackFollowups({store.insert<QVKFeedbackFollowup>("FeedbackFollowup")});
    EXPECT_EQ(response->followupCount(), 1);
    EXPECT_GT(told["followupCount"], before);
}

}  // namespace
