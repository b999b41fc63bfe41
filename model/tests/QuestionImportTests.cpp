/*
 * Question and question-group JSON is imported into a fixture store, and the tests check what each
 * member turns into: widget names into answer types, choice options into choices, condition texts
 * into a conditional state. Repeated imports of one id show which fields are worked out anew and
 * which survive an absent key. Saving and reopening the store shows that the same values come back
 * from what was written. The choices are then followed on into value look-ups and into the
 * transformer that turns answers into display names; the tests of a single choice need no store.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionChoice.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/rules/QVKQuestionValueToDisplayNameTransformer.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/ObjectIDs.h"
#include "model/tests/PortalFixture.h"
#include "platform/store/FetchRequest.h"

namespace {

using Choices = std::vector<QVKQuestionChoice>;

// Both helpers import into the same store, so a question imported alone and one imported inside a
// group are the same object if they share an id.
class QuestionImport : public ::testing::Test {
protected:
    // A null result marks the test as failed but is still returned, since an ASSERT can't be used
    // in a function with a return value.
    std::shared_ptr<QVKQuestion> importQuestion(std::string_view json) {
        auto question = QVKManagedFeedbackObject::importFromJSONObject<QVKQuestion>(
            PortalFixture::parse(json), store.context());
        EXPECT_NE(question, nullptr);
        return question;
    }
    std::shared_ptr<QVKQuestionGroup> importGroup(std::string_view json) {
        auto group = QVKManagedFeedbackObject::importFromJSONObject<QVKQuestionGroup>(
            PortalFixture::parse(json), store.context());
        EXPECT_NE(group, nullptr);
        return group;
    }

    // Tests that reopen the store fetch or import their objects again afterwards and no longer
    // touch the earlier pointers.
    FeedbackStore store;
};

// Widget names must match exactly: other letter case, a missing space or a trailing one gives the
// unknown type. The number 2 is unknown too, although it equals the answer type of "Popup",
// because the member has to be a name.
TEST_F(QuestionImport, WidgetNamesGiveAnswerTypes) {
    // The largest unsigned value is what -1 becomes when converted to std::uint64_t, which is how
    // the stored -1 checked at the end reads back as this constant.
    constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* widget;  // the "answer_widget" member, JSON
        std::uint64_t answerType;
    };
    const std::vector<Case> cases = {
        {R"("Text Field")", 0},
        {R"("Text Area")", 1},
        {R"("Popup")", 2},
        {R"("Radio Button")", 3},
        {R"("Check Box")", 4},
        {R"("Required File Zone")", 5},
        {R"("text field")", kUnknown},
        {R"("CheckBox")", kUnknown},
        {R"("Popup ")", kUnknown},
        {R"(2)", kUnknown},
        {R"(null)", kUnknown},
    };
    for (const Case& c : cases) {
        auto question =
            importQuestion(std::string(R"({"id": 1, "answer_widget": )") + c.widget + "}");
        EXPECT_EQ(question->answerType(), c.answerType) << c.widget;
    }
    // A fresh id, so that no answer type left by the loop on question 1 can hide the effect of the
    // absent key.
    auto absent = importQuestion(R"({"id": 2})");
    EXPECT_EQ(absent->answerType(), kUnknown);
    EXPECT_EQ(absent->value("answerType"), orvo::Value(-1)) << "the unknown widget is stored as -1";
}

// A bare text serves as both title and value, and a pair gives title and value in turn. A null
// title becomes the empty text and a null value stays null. Entries that are neither, such as 7 or
// ["short"], are skipped. A choice set without options gives an empty list, while a null choice
// set gives no list at all.
TEST_F(QuestionImport, ChoiceOptionsGiveChoicesInOrder) {
    struct Case {
        const char* choiceSet;
        std::optional<Choices> choices;
        std::optional<std::string> resolver;
    };
    const std::vector<Case> cases = {
        {R"({"choice_options": ["A", ["B", 2], [null, 3], ["D", null]]})",
         Choices{{"A", "A"}, {"B", 2}, {"", 3}, {"D", {}}}, std::nullopt},
        {R"({"server_side_resolver": "QuilletFeedback::Resolver::BuildsForProject"})", Choices{},
         "QuilletFeedback::Resolver::BuildsForProject"},
        {R"({"choice_options": [["Choose", -1], 7, ["short"], ["Yes", true]]})",
         Choices{{"Choose", -1}, {"Yes", true}}, std::nullopt},
        {R"(null)", std::nullopt, std::nullopt},
    };
    // All rows write to question 1. The third row expects no resolver right after the second has
    // set one, so an import also has to clear it.
    for (const Case& c : cases) {
        auto question =
            importQuestion(std::string(R"({"id": 1, "choice_set": )") + c.choiceSet + "}");
        EXPECT_EQ(question->choices(), c.choices) << c.choiceSet;
        EXPECT_EQ(question->resolver(), c.resolver) << c.choiceSet;
    }
}

// Choices are stored as a list of dictionaries. A null value is left out, so "None" has a title
// only, and on reading back the missing key becomes a null value again.
TEST_F(QuestionImport, ChoicesKeepTheirArchivedFormThroughTheStore) {
    auto question = importQuestion(
        R"({"id": 4, "choice_set": {"choice_options": [["Graphics", "graphics"], ["None", null],
            ["Two", 2]]}})");
    EXPECT_EQ(
        question->value("choices"),
        orvo::Value(orvo::Array{orvo::Dictionary{{"title", "Graphics"}, {"value", "graphics"}},
                                orvo::Dictionary{{"title", "None"}},
                                orvo::Dictionary{{"title", "Two"}, {"value", 2}}}));
    store.save();
    // Reopened so that the question comes from what was saved and not from the object imported
    // above.
    store.reopen();
    auto fetched = store.context().fetch(orvo::store::FetchRequest("Question"));
    // Stops here on an empty result, because front() below needs an element.
    ASSERT_TRUE(fetched.ok() && fetched->size() == 1u);
    auto stored = std::dynamic_pointer_cast<QVKQuestion>(fetched->front());
    EXPECT_EQ(stored->choices(), (Choices{{"Graphics", "graphics"}, {"None", {}}, {"Two", 2}}));
}

// The number -1 marks a prompt whether it is an integer or a floating-point value, but a text must
// be exactly "-1". The text "-1.0" is therefore no prompt although the number -1.0 is: texts are
// compared, not parsed.
TEST(QuestionChoice, PromptsAreMinusOneAsNumberOrText) {
    struct Case {
        orvo::Value value;
        bool prompt;
    };
    const std::vector<Case> cases = {
        {-1, true}, {-1.0, true},    {"-1", true},           {"- 1", false},
        {1, false}, {"-1.0", false}, {orvo::Value(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVKQuestionChoice("Choose", c.value).isPrompt(), c.prompt)
            << c.value.description();
    }
}

// Encoding and decoding must be inverse, because stored choices are compared with imported ones
// after a reload.
TEST(QuestionChoice, ArchiveReadsBackTheSameChoice) {
    const QVKQuestionChoice choice("Web Browsing", "safari");
    EXPECT_EQ(choice.encodeWithCoder(),
              orvo::Value(orvo::Dictionary{{"title", "Web Browsing"}, {"value", "safari"}}));
    EXPECT_EQ(QVKQuestionChoice::initWithCoder(choice.encodeWithCoder()), choice);
    // An empty dictionary is still an archive, giving a choice with neither title nor value;
    // anything that is no dictionary gives no choice.
    EXPECT_EQ(QVKQuestionChoice::initWithCoder(orvo::Dictionary{}), QVKQuestionChoice({}, {}));
    EXPECT_EQ(QVKQuestionChoice::initWithCoder("not archived"), std::nullopt);
}

// Three groups of checks on separate ids: what a question has when its JSON holds only an id, what
// a full one takes over, and how odd values of single members are read.
TEST_F(QuestionImport, PlainFieldsAndTheirDefaults) {
    auto bare = importQuestion(R"({"id": 1})");
    EXPECT_EQ(bare->text(), "") << "an absent text is the empty text";
    EXPECT_FALSE(bare->isRequired());
    // Visible is the default, so a question is hidden only when the JSON says so.
    EXPECT_TRUE(bare->visible());
    EXPECT_EQ(bare->role(), std::nullopt);
    EXPECT_EQ(bare->placeholder(), std::nullopt);
    EXPECT_EQ(bare->sortOrder(), std::nullopt);

    auto full = importQuestion(
        R"({"id": 2, "text": "Title", "is_required": "yes", "tat": ":title", "sort_order": 4,
            "placeholder": "A short summary", "user_agent_populate": "os",
            "target_user_agent": "Velmar"})");
    EXPECT_EQ(full->text(), "Title");
    // The text "yes" counts as true.
    EXPECT_TRUE(full->isRequired());
    // The role comes from the JSON member "tat".
    EXPECT_EQ(full->role(), ":title");
    EXPECT_EQ(full->sortOrder(), 4);
    EXPECT_EQ(full->placeholder(), "A short summary");
    EXPECT_EQ(full->userAgentPopulate(), "os");
    EXPECT_EQ(full->targetUserAgent(), "Velmar");

    // A null visibility means visible, while false and 0 hide the question. An empty placeholder
    // or one that is no text gives nothing, but a single space is kept as it is.
    struct Case {
        const char* member;
        bool visible;
        std::optional<std::string> placeholder;
    };
    const std::vector<Case> cases = {
        {R"("is_visible_in_form": null, "placeholder": null)", true, std::nullopt},
        {R"("is_visible_in_form": true, "placeholder": "")", true, std::nullopt},
        {R"("is_visible_in_form": false, "placeholder": " ")", false, " "},
        {R"("is_visible_in_form": 0, "placeholder": 5)", false, std::nullopt},
    };
    // The last row follows one that stored " ", so its number must clear the former placeholder
    // and not just be ignored.
    for (const Case& c : cases) {
        auto question = importQuestion(std::string(R"({"id": 3, )") + c.member + "}");
        EXPECT_EQ(question->visible(), c.visible) << c.member;
        EXPECT_EQ(question->placeholder(), c.placeholder) << c.member;
    }
}

// "conditions" is a text that itself holds JSON and is parsed a second time; a real array in its
// place is not accepted. A question is conditional if that text parses to an array or if
// "conditional_question_id" has a value. The row with "not json" is conditional by its id 1004
// alone and keeps null conditions; a conditional value without an id is not enough.
TEST_F(QuestionImport, ConditionsTextsMakeTheQuestionConditional) {
    struct Case {
        const char* members;
        bool conditional;
        orvo::Value conditions;
    };
    const std::vector<Case> cases = {
        {R"("conditions": "[\":area\", \":==\", \"safari\"]")", true,
         orvo::Array{":area", ":==", "safari"}},
        {R"("conditions": "[[\":type\", \":==\", \"crash\"]]")", true,
         orvo::Array{orvo::Value(orvo::Array{":type", ":==", "crash"})}},
        {R"("conditions": "[\":area\", \":==\"")", false, {}},
        {R"("conditions": "")", false, {}},
        {R"("conditions": null)", false, {}},
        {R"("conditions": ["not", "a", "text"])", false, {}},
        {R"("other": 1)", false, {}},
        {R"("conditions": "not json", "conditional_question_id": 1004)", true, {}},
        {R"("conditional_question_id": null, "conditional_question_value": "crash")", false, {}},
    };
    // The rows reuse question 7, so the null results after the first two rows also show that
    // earlier conditions are dropped by the next import.
    for (const Case& c : cases) {
        auto question = importQuestion(std::string(R"({"id": 7, )") + c.members + "}");
        EXPECT_EQ(question->isConditional(), c.conditional) << c.members;
        EXPECT_EQ(question->conditions(), c.conditions) << c.members;
    }
}

// The conditional flag and the parsed conditions are computed from each import alone. The question
// id and value of the simple condition are a pair that stays until the id key appears again. After
// the second import the question is thus unconditional while still holding 1004 and "crash".
TEST_F(QuestionImport, ReimportResetsConditionalButKeepsTheSimpleCondition) {
    auto question = importQuestion(
        R"({"id": 8, "conditional_question_id": "1004", "conditional_question_value": "crash",
            "conditions": "[\":area\", \":==\", \"graphics\"]"})");
    EXPECT_TRUE(question->isConditional());
    EXPECT_EQ(question->conditionQuestionID(), 1004) << "read as an integer";
    EXPECT_EQ(question->conditionValue(), orvo::Value("crash"));

    auto again = importQuestion(R"({"id": 8, "text": "Steps"})");
    // The same id gives back the same object, so the pointer from the first import shows every
    // later change.
    EXPECT_EQ(again, question);
    EXPECT_FALSE(again->isConditional());
    EXPECT_TRUE(again->conditions().isNull());
    EXPECT_EQ(again->conditionQuestionID(), 1004) << "kept while the key is absent";
    EXPECT_EQ(again->conditionValue(), orvo::Value("crash"));

    // The id arrives without a value this time, and the pair is written together: 1003 must not be
    // left beside the old "crash".
    importQuestion(R"({"id": 8, "conditional_question_id": 1003})");
    EXPECT_TRUE(question->isConditional());
    EXPECT_EQ(question->conditionQuestionID(), 1003);
    EXPECT_TRUE(question->conditionValue().isNull()) << "an absent value replaces the old one";
}

// The JSON lists the questions as 3, 1, 2, 9, and the group returns them by sort order. Question 9
// has none and is placed before 1. Import keeps this order rule whatever the order of the list.
TEST_F(QuestionImport, GroupSortsItsQuestionsAndReleasesDroppedOnes) {
    auto group = importGroup(
        R"({"id": 20, "title": null, "text": "<p>x</p>", "sort_order": 2, "questions": [
            {"id": 3, "sort_order": 3}, {"id": 1, "sort_order": 1}, {"id": 2, "sort_order": 2},
            {"id": 9}]})");
    EXPECT_EQ(group->title(), "");
    EXPECT_EQ(group->textAsHTML(), "<p>x</p>");
    EXPECT_EQ(group->sortOrder(), 2);
    EXPECT_EQ(orderedIDs(group->questions()), (std::vector<std::int64_t>{9, 1, 2, 3}))
        << "a question without sort order comes first";
    const auto description = group->description();
    EXPECT_NE(description.find("(entity: QuestionGroup; id: x-orvo-store://"), std::string::npos);
    // The null title is the empty text, hence nothing between "title=" and the semicolon.
    EXPECT_NE(description.find(" title=; HTMLText=<p>x</p>; 4 questions"), std::string::npos)
        << description;

    // A group treats an absent list as an empty one and lets its questions go; the count below
    // shows that they are unlinked, not deleted.
    importGroup(R"({"id": 20, "title": "Details"})");
    EXPECT_TRUE(group->questions().empty()) << "no \"questions\" leaves the group empty";
    EXPECT_EQ(store.context().count(orvo::store::FetchRequest("Question")), 4u)
        << "the former questions stay in the store";
}

// A group imported again after the store was reopened updates its stored questions (read by
// identifier only) in place: the fields the JSON sets change, the others stay as stored.
TEST_F(QuestionImport, AGroupImportedAgainAfterReopeningUpdatesItsStoredQuestionsInPlace) {
    // Question 1 is given everything the second import will leave out, a simple condition and
    // choices, so that the test can tell kept fields from reset ones.
    importGroup(R"({"id": 20, "questions": [
        {"id": 1, "text": "Steps", "sort_order": 2, "conditional_question_id": 5,
         "conditional_question_value": "crash", "choice_set": {"choice_options": ["A", "B"]}},
        {"id": 2, "text": "Logs", "sort_order": 1}]})");
    store.save();
    // Discards the loaded objects, so the next import has to find the questions in the store and
    // not in memory.
    store.reopen();
    auto group = importGroup(R"({"id": 20, "questions": [
        {"id": 1, "text": "Steps to reproduce", "sort_order": 1},
        {"id": 2, "text": "Logs", "sort_order": 2}, {"id": 3, "text": "Build"}]})");
    // Questions 1 and 2 have swapped their sort orders, and the new question 3, without one, goes
    // to the front.
    EXPECT_EQ(orderedIDs(group->questions()), (std::vector<std::int64_t>{3, 1, 2}));
    // A second save and reopen checks that the updates were written, and not only made on the
    // loaded objects.
    store.save();
    store.reopen();
    auto found = store.context().fetch(
        orvo::store::FetchRequest("Question", orvo::store::key("remoteID") == 1));
    ASSERT_TRUE(found.ok() && found->size() == 1u);
    auto steps = std::dynamic_pointer_cast<QVKQuestion>(found->front());
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->text(), "Steps to reproduce");
    EXPECT_EQ(steps->sortOrder(), 1);
    EXPECT_EQ(steps->conditionQuestionID(), 5) << "kept while the key is absent";
    EXPECT_EQ(steps->conditionValue(), orvo::Value("crash"));
    // Choices are the opposite of the simple condition above: without a "choice_set" in the second
    // import the stored "A" and "B" are gone.
    EXPECT_EQ(steps->choices(), std::nullopt) << "written by each import";
    ASSERT_NE(steps->questionGroup(), nullptr);
    EXPECT_EQ(steps->questionGroup()->ID(), 20);
    // Walks from the question to its group and back, so both directions of the relation, and the
    // order, must have been stored.
    EXPECT_EQ(orderedIDs(steps->questionGroup()->questions()),
              (std::vector<std::int64_t>{3, 1, 2}));
}

// Runs the import on a realistic project file instead of small inline texts. The path given to the
// fixture mixes member names and list positions: the groups of the first form.
TEST_F(QuestionImport, FixtureGroupsImportWithTheirQuestionsInOrder) {
    const orvo::Value project = PortalFixture::load("conditional_form_project.json");
    auto groups = QVKManagedFeedbackObject::importFromJSONArray<QVKQuestionGroup>(
        PortalFixture::array(project, {"forms", 0, "question_groups"}), store.context());
    ASSERT_EQ(groups.size(), 2u);
    std::shared_ptr<QVKQuestionGroup> details;
    // The group is picked by its id, so the test does not depend on the order in which the import
    // returns the groups.
    for (const auto& group : groups) {
        if (group->ID() == 1102) {
            details = group;
        }
    }
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(orderedIDs(details->questions()),
              (std::vector<std::int64_t>{1006, 1007, 1008, 1009, 1010, 1011}));
    // Positions follow the sorted ids checked above: 0 is question 1006, 2 is 1008 and 5 is 1011.
    auto site = details->questions()[0];
    EXPECT_TRUE(site->isConditional());
    EXPECT_TRUE(site->appearsRequiredIfOptional());
    auto crashed = details->questions()[2];
    EXPECT_EQ(crashed->role(), std::nullopt) << "a question without role";
    EXPECT_EQ(crashed->conditionQuestionID(), 1004);
    EXPECT_EQ(details->questionWithRole(":why_opt_out")->visible(), false);
    EXPECT_EQ(details->questions()[5]->placeholder(), std::nullopt);
    EXPECT_EQ(details->questionWithRole(":required_file_zone")->answerType(), 5u);
}

// In these rows a role that ends in "_req" makes an optional question appear required, even when
// it is nothing but that ending. Just ":type" and ":area", in this letter case, affect the file
// requirements; ":area_req" does not.
TEST_F(QuestionImport, RolesGiveTheirMeanings) {
    struct Case {
        const char* role;  // JSON
        bool requiredIfOptional;
        bool affectsRequirements;
    };
    const std::vector<Case> cases = {
        {R"(":site_req")", true, false}, {R"(":type")", false, true},  {R"(":area")", false, true},
        {R"(":area_req")", true, false}, {R"(":Type")", false, false}, {R"("_req")", true, false},
        {R"(null)", false, false},
    };
    for (const Case& c : cases) {
        auto question = importQuestion(std::string(R"({"id": 5, "tat": )") + c.role + "}");
        EXPECT_EQ(question->appearsRequiredIfOptional(), c.requiredIfOptional) << c.role;
        EXPECT_EQ(question->affectsRequirements(), c.affectsRequirements) << c.role;
    }
}

// Values compare as JSON values: the number 2.0 equals 2, but the text "2" equals neither. Among
// equal values the first choice wins, so 2.0 finds "Two" and not "Again two".
TEST_F(QuestionImport, ChoicesAreFoundByJSONValueEquality) {
    auto question = importQuestion(
        R"({"id": 6, "text": "Build", "answer_widget": "Popup", "choice_set": {"choice_options":
            [["Choose", -1], ["Two", 2], ["Text two", "2"], ["Again two", 2.0]]}})");
    EXPECT_EQ(question->choiceForValue(2.0), QVKQuestionChoice("Two", 2));
    EXPECT_EQ(question->choiceForValue("2"), QVKQuestionChoice("Text two", "2"));
    EXPECT_EQ(question->titleForValue(-1), orvo::Value("Choose"));
    // With no matching choice the value itself serves as the title, in its own type: 3 stays a
    // number.
    EXPECT_EQ(question->titleForValue("unknown"), orvo::Value("unknown"));
    EXPECT_EQ(question->titleForValue(3), orvo::Value(3));
    EXPECT_EQ(question->choiceForValue(3), std::nullopt);
    const auto description = question->description();
    EXPECT_NE(description.find(" text=Build; answerType=2; 4 choices"), std::string::npos)
        << description;
}

// The transformer looks up titles by value. If a value occurs twice, the later choice wins: 1
// gives "new", and "g" gives the empty title that came from null instead of "gone".
TEST_F(QuestionImport, DisplayNamesComeFromTheChoices) {
    auto question = importQuestion(
        R"({"id": 7, "choice_set": {"choice_options": [["X", "x"], ["Y", "y"], ["old", 1],
            ["new", 1], ["gone", "g"], [null, "g"], ["None", null]]}})");
    QVKQuestionValueToDisplayNameTransformer transformer =
        question->answerToDisplayNameValueTransformer();
    // The titles of an array answer are joined with a comma and a space into one text.
    EXPECT_EQ(transformer.transformedValue(orvo::Array{"x", "y"}), orvo::Value("X, Y"));
    EXPECT_EQ(transformer.transformedValue(1), orvo::Value("new"));
    EXPECT_EQ(transformer.transformedValue("g"), orvo::Value("")) << "an empty title is kept";
    // Null is a key like others here, because the choice "None" has a null value.
    EXPECT_EQ(transformer.transformedValue(orvo::Value()), orvo::Value("None"));
    EXPECT_EQ(transformer.transformedValue("z"), orvo::Value("z"));
    // Each element is looked up on its own, so 9, which has no entry, is shown as itself between
    // two titles.
    EXPECT_EQ(transformer.transformedValue(orvo::Array{"x", 9, orvo::Value()}),
              orvo::Value("X, 9, None"));
    EXPECT_EQ(QVKQuestionValueToDisplayNameTransformer::transformedValueClass(),
              orvo::Value::Kind::Text);

    // The new dictionary replaces all entries, including the one for null.
    transformer.setDictionary({{"x", "Ex"}});
    EXPECT_EQ(transformer.transformedValue(orvo::Value()), orvo::Value(""))
        << "nothing, without an entry under the JSON null, is the empty text";
    // The null element turns into an empty text but still takes part in the joining, which leaves
    // the separator at the end.
    EXPECT_EQ(transformer.transformedValue(orvo::Array{"x", orvo::Value()}), orvo::Value("Ex, "));
}

// An absent title is not the same as an empty one: it deletes the entry that an earlier choice
// made for the value. "Graphics" is entered first and removed by the second choice, so the value
// is shown as itself.
TEST_F(QuestionImport, ChoiceWithoutTitleRemovesTheEntryOfItsValue) {
    // The question is inserted and given its choices directly, since an import turns a null title
    // into the empty text and could not produce a choice without title.
    auto question = store.insert<QVKQuestion>("Question");
    question->setChoices(Choices{{"Graphics", "graphics"}, {std::nullopt, "graphics"}});
    const auto transformer = question->answerToDisplayNameValueTransformer();
    EXPECT_TRUE(transformer.dictionary().empty());
    EXPECT_EQ(transformer.transformedValue("graphics"), orvo::Value("graphics"));
}

}  // namespace
