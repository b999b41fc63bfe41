/*
 * Checks how bug forms are imported from portal JSON and what a form then answers about itself.
 * The import tests feed JSON through one helper into a store kept for the test; an id seen before
 * updates the same object, so a second import plays the part of a later refresh. Several of them
 * set local state between two imports, such as a submission stage or a stored date, to see what a
 * refresh may overwrite. The query tests skip the import and build a form, its project, questions
 * and builds straight in the store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKBuild.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionChoice.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/import/QVKJSON.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/PortalFixture.h"
#include "platform/core/StringFormat.h"

namespace {

orvo::Date portalDate(const char* text) {
    const orvo::Value value(text);
    const auto date = QVKJSONDateFromString(&value);
    EXPECT_TRUE(date) << text;
    return date.value_or(orvo::Date());
}

class BugFormImport : public ::testing::Test {
protected:
    std::shared_ptr<QVKBugForm> import(const std::string& json) {
        auto form = QVKManagedFeedbackObject::importFromJSONObject<QVKBugForm>(
            PortalFixture::parse(json), store.context());
        EXPECT_NE(form, nullptr) << json;
        return form;
    }

    FeedbackStore store;
};

TEST_F(BugFormImport, TypeAndRoleWords) {
    struct Case {
        const char* members;  // the JSON members after "id"
        std::int64_t type;
        std::int64_t rank;
        const char* name;
        const char* shortName;
        std::int64_t role;
    };
    // Type words map to 0 for Bug, 1 for ER, 2 for Loc, 3 for Quality and 4 for Profile; the match
    // is exact, so "bug", null and a number give -1. Rank is a separate order: -1 ranks 3, and
    // both survey types share 4. Only the exact word "Survey" gives role 1. The rows share id 1,
    // so the "survey" row also shows that the role of 1 left by the row before is put back to 0.
    const Case cases[] = {
        {R"("form_type": "Bug", "form_role": "Issue")", 0, 0, "Bug Report", "Bug", 0},
        {R"("form_type": "ER")", 1, 1, "Enhancement Request", "ER", 0},
        {R"("form_type": "Loc", "form_role": "Survey")", 2, 2, "Localization Feedback", "Loc", 1},
        {R"("form_type": "Quality", "form_role": "Survey")", 3, 4, "Survey", "Survey", 1},
        {R"("form_type": "Profile", "form_role": "survey")", 4, 4, "Survey", "Survey", 0},
        {R"("form_type": "bug", "form_role": null)", -1, 3, "Other", "Other", 0},
        {R"("form_type": null, "form_role": 1)", -1, 3, "Other", "Other", 0},
        {R"("form_type": 0)", -1, 3, "Other", "Other", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        auto form = import(std::string(R"({"id": 1, )") + c.members + "}");
        EXPECT_EQ(form->feedbackType(), c.type);
        EXPECT_EQ(form->feedbackTypeRank(), c.rank);
        EXPECT_EQ(form->localizedFeedbackTypeName(), c.name);
        EXPECT_EQ(form->localizedFeedbackTypeShortName(), c.shortName);
        EXPECT_EQ(form->role(), c.role);
    }
    auto outside = import(R"({"id": 2})");
    outside->setFeedbackType(5);
    EXPECT_EQ(outside->localizedFeedbackTypeName(), std::nullopt);
    EXPECT_EQ(outside->localizedFeedbackTypeShortName(), std::nullopt);
}

TEST_F(BugFormImport, PickerOrderPutsSurveysAfterOther) {
    const char* words[] = {"Profile", "Quality", "Loc", "Unknown", "ER", "Bug"};
    std::vector<std::shared_ptr<QVKBugForm>> forms;
    int id = 0;
    for (const char* word : words) {
        forms.push_back(import(orvo::formatString(R"({"id": %d, "form_type": "%s", "name": "%s"})",
                                                  ++id, word, word)));
    }
    // Ranks here are Profile 4, Quality 4, Loc 2, Unknown 3, ER 1 and Bug 0. Sorting by type
    // instead would put Unknown, with -1, first. Profile and Quality tie, so the sort must be
    // stable for them to keep their import order in the expected list.
    std::stable_sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) {
        return a->feedbackTypeRank() < b->feedbackTypeRank();
    });
    std::vector<std::string> names;
    for (const auto& form : forms) {
        names.push_back(form->name().value_or(""));
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Bug", "ER", "Loc", "Unknown", "Profile", "Quality"}));
}

TEST_F(BugFormImport, ScalarFields) {
    // The text "yes" counts as true for should_repeat, although it does not for is_active, which
    // is read as a number.
    auto form = import(R"({"id": 7, "name": "Bug Report", "is_active": 1, "text": "<p>Hi</p>",
                           "repeat_per": "Build", "should_repeat": "yes"})");
    EXPECT_EQ(form->ID(), 7);
    EXPECT_EQ(form->name(), "Bug Report");
    EXPECT_TRUE(form->active());
    EXPECT_EQ(form->text(), "<p>Hi</p>");
    EXPECT_EQ(form->repeatPer(), "Build");
    EXPECT_TRUE(form->shouldRepeat());

    import(R"({"id": 7, "name": null, "text": null, "repeat_per": null, "should_repeat": null})");
    EXPECT_EQ(form->name(), std::nullopt);
    EXPECT_FALSE(form->active()) << "an absent is_active is NO";
    EXPECT_EQ(form->text(), std::nullopt);
    EXPECT_EQ(form->repeatPer(), std::nullopt);
    EXPECT_FALSE(form->shouldRepeat());
}

TEST_F(BugFormImport, ActiveReadsTheValueAsAnUnsignedInteger) {
    struct Case {
        const char* value;  // nullptr: the key is absent
        bool active;
    };
    // Zero is false, and 1 and 2 are true. 0.5 loses its fraction and becomes 0, the texts "1" and
    // "0" are read as digits, and "yes" has none, so it counts as 0. Where a false row follows a
    // true one on the same id, a value left standing would show.
    const Case cases[] = {{nullptr, false}, {"null", false},  {"true", true},    {"false", false},
                          {"0", false},     {"1", true},      {"2", true},       {"0.5", false},
                          {"\"1\"", true},  {"\"0\"", false}, {"\"yes\"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
        auto form =
            import(c.value != nullptr ? orvo::formatString(R"({"id": 3, "is_active": %s})", c.value)
                                      : std::string(R"({"id": 3})"));
        EXPECT_EQ(form->active(), c.active);
    }
}

TEST_F(BugFormImport, StubRule) {
    struct Case {
        const char* name;
        std::optional<const char*> storedDate;
        bool storedStub;
        const char* members;
        bool stub;
    };
    // The rows settle this rule: question groups in the reply make the form full. Without them it
    // becomes a stub when either date is missing, when the reply's date does not parse, or when
    // that date is later, if only by one second as with 10:00:01 against 10:00:00. With an equal
    // or earlier date the flag stays as stored, which is why the equal date appears once with a
    // full form and once with a stub.
    const Case cases[] = {
        {"groups and no date make a full form", "2021-06-01T10:00:00Z", true,
         R"("question_groups": [])", false},
        {"same date keeps a full form", "2021-06-01T10:00:00Z", false,
         R"("updated_at": "2021-06-01T10:00:00Z")", false},
        {"same date keeps a stub", "2021-06-01T10:00:00Z", true,
         R"("updated_at": "2021-06-01T10:00:00Z")", true},
        {"an earlier date keeps a full form", "2021-06-01T10:00:00Z", false,
         R"("updated_at": "2021-05-01T10:00:00Z")", false},
        {"a later date makes a stub", "2021-06-01T10:00:00Z", false,
         R"("updated_at": "2021-06-01T10:00:01Z")", true},
        {"no date makes a stub", "2021-06-01T10:00:00Z", false, R"("updated_at": null)", true},
        {"an unparsable date makes a stub", "2021-06-01T10:00:00Z", false,
         R"("updated_at": "2021-06-01 10:00:00")", true},
        {"no stored date makes a stub", std::nullopt, false,
         R"("updated_at": "2021-06-01T10:00:00Z")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This import only yields the form with id 9; the row's date and flag then replace what it
        // set, and the second import is the one under test.
        auto form = import(R"({"id": 9})");
        form->setUpdatedAt(c.storedDate ? std::optional(portalDate(*c.storedDate)) : std::nullopt);
        form->setIsStub(c.storedStub);
        import(std::string(R"({"id": 9, )") + c.members + "}");
        EXPECT_EQ(form->isStub(), c.stub);
    }
    auto form = import(R"({"id": 10, "question_groups": []})");
    EXPECT_EQ(form->updatedAt(), std::nullopt);
    import(R"({"id": 10, "question_groups": [], "updated_at": "2021-06-01T10:00:00Z"})");
    EXPECT_EQ(form->updatedAt(), portalDate("2021-06-01T10:00:00Z"));
}

TEST_F(BugFormImport, QuestionGroupsAreKeptBySortOrder) {
    auto form = import(R"({"id": 4, "question_groups": [
        {"id": 21, "title": "Second", "sort_order": 2, "questions": []},
        {"id": 22, "title": "First", "sort_order": 1, "questions": []},
        {"id": 23, "title": "Unsorted", "questions": []}]})");
    std::vector<std::int64_t> ids;
    for (const auto& group : form->questionGroups()) {
        ids.push_back(group->ID());
    }
    // Sent with sort orders 2, 1 and none, the groups come back as none, 1, 2: a missing
    // sort_order goes ahead of 1.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{23, 22, 21}));
    EXPECT_FALSE(form->isStub());
}

TEST_F(BugFormImport, ResponsesTakeTheFlagsOfTheirCategory) {
    // The category sets both flags: pending_info means completed with action required, complete
    // means completed only, and draft means neither. Response 34 is in two lists and must still
    // arrive as one object, with the draft's flags.
    auto form = import(R"({"id": 5, "form_responses": {
        "pending_info": [{"id": 31}],
        "complete": [{"id": 32}, {"id": 34}],
        "draft": [{"id": 33}, {"id": 34}]}})");
    std::map<std::int64_t, std::shared_ptr<QVKFormResponse>> byID;
    for (const auto& response : form->formResponses()) {
        byID[response->ID()] = response;
    }
    // The size must be right before the lookups below, because operator[] would add a null pointer
    // for an id that never arrived, and the test would then dereference it.
    ASSERT_EQ(byID.size(), 4u);
    EXPECT_TRUE(byID[31]->isCompleted());
    EXPECT_TRUE(byID[31]->requiresAction());
    EXPECT_TRUE(byID[32]->isCompleted());
    EXPECT_FALSE(byID[32]->requiresAction());
    EXPECT_FALSE(byID[33]->isCompleted());
    EXPECT_FALSE(byID[34]->isCompleted()) << "a response listed twice keeps the later category";
    EXPECT_FALSE(byID[34]->requiresAction());
    EXPECT_EQ(byID[31]->bugForm(), form);

    // Completed responses are back in stage 0; drafts keep their stage.
    byID[31]->setLocalSubmissionStage(4);
    byID[33]->setLocalSubmissionStage(3);
    import(R"({"id": 5, "form_responses": {"pending_info": [{"id": 31}], "draft": [{"id": 33}]}})");
    EXPECT_EQ(byID[31]->localSubmissionStage(), 0u);
    EXPECT_EQ(byID[33]->localSubmissionStage(), 3u);
    // 32 and 34 were not listed this time and have left the form. The map still holds them, so 32
    // can be compared when it returns.
    EXPECT_EQ(form->formResponses(), (QVKObjectSet<QVKFormResponse>{byID[31], byID[33]}));

    // 31 is no longer listed and leaves the form; 33, in the middle of its submission, stays.
    import(R"({"id": 5, "form_responses": {"draft": [{"id": 32}]}})");
    // 32 comes back as the same object, now with the draft flags. 31 was put back to stage 0 by
    // the refresh above, so unlike 33 it has nothing to hold it once it is unlisted.
    EXPECT_EQ(form->formResponses(), (QVKObjectSet<QVKFormResponse>{byID[32], byID[33]}));
    EXPECT_EQ(byID[31]->bugForm(), nullptr);
    EXPECT_EQ(byID[33]->bugForm(), form);
    EXPECT_FALSE(byID[32]->isCompleted());
    EXPECT_FALSE(byID[32]->requiresAction());

    import(R"({"id": 5})");
    EXPECT_EQ(form->formResponses(), (QVKObjectSet<QVKFormResponse>{byID[32], byID[33]}))
        << "without form_responses the responses stay";
}

TEST_F(BugFormImport, ResponsesBelongToTheFormsProjectSoThePurgeKeepsThem) {
    // Listed in a project reply: the project takes the form after the form's import.
    auto project = QVKManagedFeedbackObject::importFromJSONObject<QVKProject>(
        PortalFixture::parse(R"({"id": 7, "forms": [
            {"id": 5, "form_responses": {"draft": [{"id": 41}]}}]})"),
        store.context());
    ASSERT_NE(project, nullptr);
    auto form = *project->bugForms().begin();
    ASSERT_EQ(form->formResponses().size(), 1u);
    EXPECT_EQ((*form->formResponses().begin())->project(), project);

    // Refreshed on its own: the form already belongs to the project.
    import(R"({"id": 5, "form_responses": {"draft": [{"id": 41}], "complete": [{"id": 42}]}})");
    // 42 is new in this reply while 41 was tied by the project's import; both must end up with the
    // form's project.
    ASSERT_EQ(form->formResponses().size(), 2u);
    for (const auto& response : form->formResponses()) {
        EXPECT_EQ(response->project(), project) << response->ID();
    }
}

TEST_F(BugFormImport, AProjectReplyThatNoLongerListsAResponseKeepsWhatOnlyTheDeviceHolds) {
    // The replies in this test carry id 7, so they update one project and the later return values
    // can be dropped.
    const auto importProject = [this](const char* json) {
        return QVKManagedFeedbackObject::importFromJSONObject<QVKProject>(
            PortalFixture::parse(json), store.context());
    };
    auto project = importProject(R"({"id": 7, "forms": [
        {"id": 5, "form_responses": {"draft": [{"id": 41}, {"id": 43}]}}]})");
    ASSERT_NE(project, nullptr);
    auto form = *project->bugForms().begin();
    std::map<std::int64_t, std::shared_ptr<QVKFormResponse>> byID;
    for (const auto& response : form->formResponses()) {
        byID[response->ID()] = response;
    }
    ASSERT_EQ(byID.size(), 2u);
    // Stage 2 marks 41 as being uploaded, while 43 keeps the stage it was imported with. That
    // difference decides which of the two survives the last reply.
    byID[41]->setLocalSubmissionStage(2);

    // A "forms" value that is not a list says nothing: nothing is untied.
    for (const char* json : {R"({"id": 7, "forms": null})", R"({"id": 7, "forms": {}})",
                             R"({"id": 7, "forms": "5"})"}) {
        importProject(json);
        EXPECT_EQ(project->bugForms(), QVKObjectSet<QVKBugForm>{form}) << json;
        EXPECT_EQ(project->formResponses(), (QVKObjectSet<QVKFormResponse>{byID[41], byID[43]}))
            << json;
    }

    // Unlisted: the draft leaves; the response being uploaded keeps its form and project.
    importProject(R"({"id": 7, "forms": [{"id": 5, "form_responses": {"draft": []}}]})");
    // Here forms is a list and draft an empty one, so the reply does say that neither response is
    // listed. 43 loses both its form and its project, and the map keeps the object at hand for
    // these checks.
    EXPECT_EQ(byID[41]->bugForm(), form);
    EXPECT_EQ(byID[41]->project(), project);
    EXPECT_EQ(byID[43]->bugForm(), nullptr);
    EXPECT_EQ(byID[43]->project(), nullptr);
}

class BugFormQueries : public ::testing::Test {
protected:
    // Each question gets a group of its own, appended to a copy of the form's list that is then
    // set back, so one call adds a group as well as a question.
    std::shared_ptr<QVKQuestion> addQuestion(std::optional<std::string> role,
                                             std::optional<std::string> resolver = {}) {
        auto question = store.insert<QVKQuestion>("Question");
        question->setRole(std::move(role));
        question->setResolver(std::move(resolver));
        auto group = store.insert<QVKQuestionGroup>("QuestionGroup");
        group->setQuestions({question});
        auto groups = form->questionGroups();
        groups.push_back(group);
        form->setQuestionGroups(groups);
        return question;
    }
    void addBuild(const char* name, std::optional<const char*> seedDate) {
        auto build = store.insert<QVKBuild>("Build");
        build->setName(name);
        build->setSeedDate(seedDate ? std::optional(portalDate(*seedDate)) : std::nullopt);
        auto builds = project->builds();
        builds.insert(build);
        project->setBuilds(builds);
    }
    static std::vector<QVKQuestionChoice> choicesOf(const std::shared_ptr<QVKQuestion>& question) {
        return question->choices().value_or(std::vector<QVKQuestionChoice>());
    }

    // Members are initialised in the order they are declared: the project needs the store, and the
    // form's lambda needs both, so this order must stay.
    FeedbackStore store;
    std::shared_ptr<QVKProject> project = store.insert<QVKProject>("Project");
    std::shared_ptr<QVKBugForm> form = [this] {
        auto made = store.insert<QVKBugForm>("BugForm");
        made->setProject(project);
        return made;
    }();
};

TEST_F(BugFormQueries, IssueAreaDisplayName) {
    EXPECT_EQ(form->issueAreaDisplayNameForKeyword(orvo::Value("graphics")), std::nullopt)
        << "no :area question";
    auto area = addQuestion(":area");
    // The keyword is compared with a choice's value, not its title, so "Graphics" finds nothing.
    // Two choices have the value "graphics" and the first one wins. Numbers match by value, 7 and
    // 7.0 alike, but the text "7" is not the number 7.
    area->setChoices(std::vector<QVKQuestionChoice>{
        {"Graphics", "graphics"}, {"Seven", orvo::Value(7)}, {"Graphics again", "graphics"}});
    EXPECT_EQ(form->issueAreaDisplayNameForKeyword(orvo::Value("graphics")), "Graphics");
    EXPECT_EQ(form->issueAreaDisplayNameForKeyword(orvo::Value(7.0)), "Seven");
    EXPECT_EQ(form->issueAreaDisplayNameForKeyword(orvo::Value("Graphics")), std::nullopt);
    EXPECT_EQ(form->issueAreaDisplayNameForKeyword(orvo::Value("7")), std::nullopt);
}

TEST_F(BugFormQueries, BuildResolverListsThePromptThenBuildsBySeedDate) {
    // Only the question that names the builds resolver is refilled; the one with another resolver
    // must keep its choices.
    auto resolved = addQuestion(":build", kQVKBuildsForProjectResolver);
    auto plain = addQuestion(":other", "Some::Other::Resolver");
    plain->setChoices(std::vector<QVKQuestionChoice>{{"Kept", "kept"}});

    form->updateResolvableQuestions();
    EXPECT_EQ(choicesOf(resolved),
              (std::vector<QVKQuestionChoice>{{"BUILD_QUESTION_PLACEHOLDER", orvo::Value(-1)}}))
        << "a project without builds gives the prompt alone";

    // The builds are added as May, March, April and are expected as March, April, May, after the
    // prompt with value -1.
    addBuild("21A5294g", "2021-05-01T00:00:00Z");
    addBuild("21A5100a", "2021-03-03T00:00:00Z");
    addBuild("21A5200c", "2021-04-09T00:00:00Z");
    // Choices already there are replaced, not added to, so this one must be gone after the update.
    resolved->setChoices(std::vector<QVKQuestionChoice>{{"From the portal", "x"}});
    form->updateResolvableQuestions();
    EXPECT_EQ(choicesOf(resolved),
              (std::vector<QVKQuestionChoice>{{"BUILD_QUESTION_PLACEHOLDER", orvo::Value(-1)},
                                              {"21A5100a", "21A5100a"},
                                              {"21A5200c", "21A5200c"},
                                              {"21A5294g", "21A5294g"}}));
    EXPECT_TRUE(choicesOf(resolved).front().isPrompt());
    EXPECT_EQ(choicesOf(plain), (std::vector<QVKQuestionChoice>{{"Kept", "kept"}}));
    EXPECT_TRUE(store.context().hasChanges()) << "the caller saves";
}

TEST_F(BugFormQueries, DescriptionAndTransientRole) {
    form->setName("Bug Report");
    form->setActive(true);
    addQuestion(":title");
    const std::string description = form->description();
    // The description is matched in two pieces because the object's identifier between them is
    // given by the store. A missing text prints as (null), active as 1, and the one question group
    // is that of the :title question.
    EXPECT_NE(description.find("(entity: BugForm; id: x-orvo-store://"), std::string::npos);
    EXPECT_NE(description.find(" name=Bug Report; active=1; text=(null); 1 question groups"),
              std::string::npos)
        << description;

    EXPECT_EQ(form->boxedFormRole(), std::nullopt);
    form->setBoxedFormRole(1);
    EXPECT_EQ(form->boxedFormRole(), 1);
}

TEST_F(BugFormQueries, ResponseSearchTextEndsWithTheFormsTypeNames) {
    auto response = store.insert<QVKFormResponse>("FormResponse");
    response->setExtractedTitle("Pages flicker");
    response->setBugForm(form);
    struct Case {
        std::int64_t type;
        const char* ending;
    };
    // The text ends with a blank and the type's name, then a blank and its short name. Type 9 has
    // neither name, so only the two blanks remain.
    const Case cases[] = {
        {1, " Enhancement Request ER"}, {4, " Survey Survey"}, {-1, " Other Other"}, {9, "  "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        form->setFeedbackType(c.type);
        const std::string text = response->searchText();
        EXPECT_EQ(text.substr(0, 13), "Pages flicker");
        // Without this check a shorter text would make the subtraction below wrap around, and
        // substr would throw instead of reporting a mismatch.
        ASSERT_GE(text.size(), std::string(c.ending).size());
        EXPECT_EQ(text.substr(text.size() - std::string(c.ending).size()), c.ending) << text;
    }
}

}  // namespace
