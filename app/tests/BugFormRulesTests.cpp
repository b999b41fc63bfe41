// The editor's rules over the conditional form of the model's fixture (form 401): which
// questions show as the answers change, chains that settle over several passes, cycles that end,
// the blank test, the required answers that count, and the upload size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/QVKBugFormRules.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/import/QVKConvenience.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/PortalFixture.h"
#include "testing/support/TemporaryFolder.h"

namespace {

// Builds one form and an empty response from the JSON fixture and runs QVKBugFormRules over them
// without any screen. The form, the response and the lists of visible questions are shared by a
// test's steps: answer() changes the response only, settle() then brings the lists up to date and
// empties what it hides, and shown() and emptied() read the outcome. A check made before settle()
// would therefore see the lists of the previous answers. The blank test and the upload limit need
// no form and run as plain tests.
constexpr std::int64_t kAboutGroup = 1101;
constexpr std::int64_t kDetailsGroup = 1102;

class BugFormRules : public ::testing::Test {
protected:
    BugFormRules() {
        form = std::dynamic_pointer_cast<QVKBugForm>(
            QVKConvenience(store.context()).createFeedbackObjectWithEntityName("BugForm", 401));
        // The groups are copied into a vector and sorted by sortOrder, because the order of the
        // questions within the form decides how many passes a chain of conditions takes.
        auto groups = QVKManagedFeedbackObject::importFromJSONArray<QVKQuestionGroup>(
            PortalFixture::array(fixture, {"forms", 0, "question_groups"}), store.context());
        std::vector<std::shared_ptr<QVKQuestionGroup>> ordered(groups.begin(), groups.end());
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
        form->setQuestionGroups(ordered);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // is only recorded here and the response stays null.
        auto made = QVKFormResponse::emptyResponseWithBugForm(form, store.context());
        EXPECT_TRUE(made);
        response = made ? *made : nullptr;
        // Made from the form, so it has to come after the groups are set.
        visible = QVKBugFormRules::emptyLists(*form);
    }

    // Returns the number of passes, counting the last one that finds nothing left to change. The
    // lists are updated in place, so each call starts from the result of the one before.
    std::size_t settle() { return QVKBugFormRules::settleVisibility(*form, *response, visible); }
    // Stores the value without applying the rules, so that a test can change several answers
    // before one settle().
    void answer(std::int64_t questionID, const char* value) {
        response->setValueForQuestionID(orvo::Value(value), questionID);
    }
    // Keeps the order of the list, so comparing with an expected vector checks the order of the
    // questions as well as which ones show.
    std::vector<std::int64_t> shown(std::int64_t group) {
        std::vector<std::int64_t> ids;
        for (const auto& question : visible[group]) {
            ids.push_back(question->ID());
        }
        return ids;
    }
    // True only for a value list that exists and is empty; a question without any list gives
    // false.
    bool emptied(std::int64_t questionID) {
        const auto values = response->valuesForQuestionID(questionID);
        return values && values->empty();
    }
    // The question shows when the answer to `other` has that value.
    void dependOn(std::int64_t questionID, std::int64_t other, const char* value) {
        auto question = form->questionForQuestionID(questionID);
        // The fixture's own conditions are cleared first, which leaves the single question and
        // value set below as the condition.
        question->setConditions({});
        question->setConditional(true);
        question->setConditionQuestionID(other);
        question->setConditionValue(value);
    }

    // Members are built in this order and destroyed in reverse: the store and the fixture exist
    // before the constructor's body uses them, and the store outlives the form and the response.
    FeedbackStore store;
    const orvo::Value fixture = PortalFixture::load("conditional_form_project.json");
    std::shared_ptr<QVKBugForm> form;
    std::shared_ptr<QVKFormResponse> response;
    QVKVisibleQuestions visible;
};

TEST_F(BugFormRules, ConditionalQuestionsFollowTheAnswersAndHidingEmptiesThem) {
    settle();
    EXPECT_EQ(shown(kAboutGroup), (std::vector<std::int64_t>{1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(shown(kDetailsGroup), (std::vector<std::int64_t>{1009, 1011}))
        << "conditions unmet, and the opt-out question is never shown";

    // "crash" brings in 1007 and 1008, and "safari" brings in 1006. The later condition opens the
    // earlier question, so a list that only appended would end with 1006 last.
    answer(1004, "crash");
    answer(1003, "safari");
    settle();
    EXPECT_EQ(shown(kDetailsGroup), (std::vector<std::int64_t>{1006, 1007, 1008, 1009, 1011}))
        << "in sort order, whatever the order they appeared in";

    // Both questions are answered while they show, then only the condition of 1008 is broken. 1006
    // depends on 1003, which stays "safari", and so serves as the control.
    answer(1008, "opening a tab");
    answer(1006, "https://example.org");
    answer(1004, "behaviour");
    settle();
    EXPECT_EQ(shown(kDetailsGroup), (std::vector<std::int64_t>{1006, 1009, 1011}));
    EXPECT_TRUE(emptied(1008)) << "a hidden question keeps no answer";
    EXPECT_FALSE(emptied(1006)) << "a question still shown keeps its answer";

    // Meeting the condition again brings the question back but not the text "opening a tab", which
    // was dropped when it was hidden.
    answer(1004, "crash");
    settle();
    EXPECT_EQ(shown(kDetailsGroup), (std::vector<std::int64_t>{1006, 1007, 1008, 1009, 1011}));
    EXPECT_TRUE(emptied(1008)) << "shown again, it starts empty";
}

TEST_F(BugFormRules, AChainSettlesInRepeatedPassesBothWays) {
    // 1004 -> 1008 -> 1011 -> 1005, and 1005 comes first in the form, so each pass settles one
    // more link only.
    dependOn(1011, 1008, "typing");
    dependOn(1005, 1011, "more");
    answer(1004, "crash");
    answer(1008, "typing");
    answer(1011, "more");
    answer(1005, "21A5304g");
    // The dependent questions were answered before they were ever shown. Those answers must
    // survive the first settling, since 1005 can only show while 1011 still holds "more".
    settle();
    EXPECT_EQ(shown(kAboutGroup), (std::vector<std::int64_t>{1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(shown(kDetailsGroup), (std::vector<std::int64_t>{1007, 1008, 1009, 1011}));

    answer(1004, "behaviour");
    // The first pass checks 1005 while 1011 still holds "more", then empties 1008 and, after it,
    // 1011. The second pass hides 1005, and the third finds no change and ends the loop, which
    // gives 3.
    EXPECT_EQ(settle(), 3u) << "1008 and 1011 in the first pass, 1005 in the second";
    EXPECT_EQ(shown(kAboutGroup), (std::vector<std::int64_t>{1001, 1002, 1003, 1004}));
    EXPECT_EQ(shown(kDetailsGroup), (std::vector<std::int64_t>{1009}));
    EXPECT_TRUE(emptied(1008) && emptied(1011) && emptied(1005));
}

TEST_F(BugFormRules, ConditionsInACycleEnd) {
    // 1001 shows when 1002 is "b", 1002 when 1001 is "a"; 1011 depends on itself.
    dependOn(1001, 1002, "b");
    dependOn(1002, 1001, "a");
    dependOn(1011, 1011, "self");
    answer(1001, "a");
    answer(1002, "b");
    answer(1011, "self");
    // Staying below the maximum shows that the loop ended because nothing changed any more, not
    // because it ran out of passes. All three conditions hold here, 1011 being kept by its own
    // answer.
    EXPECT_LT(settle(), QVKBugFormRules::maximumPasses(*form));
    EXPECT_EQ(shown(kAboutGroup), (std::vector<std::int64_t>{1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(shown(kDetailsGroup), (std::vector<std::int64_t>{1009, 1011}));

    // With 1001 no longer "a", 1002 is hidden and emptied; 1001 then misses its "b" and goes too.
    // Both are now empty, so neither can bring the other back.
    answer(1001, "changed");
    EXPECT_LT(settle(), QVKBugFormRules::maximumPasses(*form));
    EXPECT_EQ(shown(kAboutGroup), (std::vector<std::int64_t>{1003, 1004, 1005}));
    EXPECT_TRUE(emptied(1001) && emptied(1002));
    // One is the least a call can return: the single pass that finds nothing to do.
    EXPECT_EQ(QVKBugFormRules::settleVisibility(*form, *response, visible), 1u) << "settled";
}

TEST(BugFormBlankTest, UnicodeWhiteSpaceIsBlank) {
    // A missing value, a string of nothing but white space and an empty array are blank. The
    // number 0 and false are real answers, so a plain test for truth would not do.
    const struct {
        orvo::Value value;
        bool blank;
    } cases[] = {
        {orvo::Value(), true},
        {orvo::Value(""), true},
        {orvo::Value(" \t\r\n"), true},
        {orvo::Value("\u00A0"), true},              // no-break space
        {orvo::Value("\u2003\u3000"), true},        // em space, ideographic space
        {orvo::Value("\u2028\u2029\u0085"), true},  // line and paragraph separators, next line
        {orvo::Value("\u1680\u202F\u205F"), true},
        {orvo::Value(" a "), false},
        {orvo::Value("\u200B"), false},  // zero-width space is no white space
        {orvo::Value("\u00A0x"), false},
        {orvo::Value(std::string("\xFF ")), false},  // not UTF-8: not white space
        {orvo::Value(0), false},
        {orvo::Value(false), false},
        {orvo::Value(orvo::Array{}), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVKStringIsBlank(c.value), c.blank) << c.value.description();
    }
}

TEST_F(BugFormRules, OnlyShownRequiredQuestionsAreMissing) {
    settle();
    answer(1001, "Title");
    answer(1002, " \u00A0\n");
    // A space, a no-break space and a line break: an answer is stored, yet it has to count as
    // missing.
    answer(1003, "graphics");
    // 1006 is required and hidden (the area is not "safari"); 1009 is a required file zone.
    form->questionForQuestionID(1009)->setRequired(true);
    // 1001 and 1003 have text, 1002 is blank and 1004 was never answered. 1009 is shown and
    // required but stays out of the set.
    EXPECT_EQ(QVKBugFormRules::questionsMissingAnswers(*response, visible),
              (std::set<std::int64_t>{1002, 1004}));

    answer(1003, "safari");
    // The check looks at the visible lists, so 1006 is only asked for once settling has put it
    // there.
    settle();
    EXPECT_EQ(QVKBugFormRules::questionsMissingAnswers(*response, visible),
              (std::set<std::int64_t>{1002, 1004, 1006}));
    // This check takes a single question and no lists: an empty answer fails for the required 1006
    // and passes for the optional 1011.
    EXPECT_FALSE(
        QVKBugFormRules::answerIsValidForQuestion(*response, form->questionForQuestionID(1006)));
    EXPECT_TRUE(
        QVKBugFormRules::answerIsValidForQuestion(*response, form->questionForQuestionID(1011)))
        << "not required";
}

TEST(BugFormUploadLimit, AnArchiveOfTheLimitPassesAndOneByteMoreIsRefused) {
    orvo::testing::TemporaryFolder folder;
    // 209715200 is 200 * 1024 * 1024, and the limit itself is still allowed.
    const struct {
        std::uintmax_t bytes;
        bool allowed;
    } cases[] = {{0, true}, {209715200, true}, {209715201, false}};
    for (const auto& c : cases) {
        const auto archive = folder.path() / ("archive-" + std::to_string(c.bytes) + ".tar.gz");
        // resize_file works only on an existing file, so an empty one is created and closed first.
        std::ofstream(archive).close();
        std::filesystem::resize_file(archive, c.bytes);  // sparse: no disk is filled
        const double size = QVKBugFormRules::archiveSize(archive);
        // A double holds whole numbers of this size exactly, so comparing for equality is sound.
        EXPECT_EQ(size, static_cast<double>(c.bytes));
        EXPECT_EQ(QVKBugFormRules::uploadSizeIsAllowed(size), c.allowed) << c.bytes;
    }
    EXPECT_EQ(QVKBugFormRules::archiveSize(std::nullopt), 0) << "no archive counts as 0";
    // A path without a file gives 0 rather than an error, the same as no archive at all.
    EXPECT_EQ(QVKBugFormRules::archiveSize(folder.path() / "missing"), 0);
}

}  // namespace
