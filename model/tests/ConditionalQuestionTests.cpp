/*
 * Checks when a form question expects an answer, first with the expression evaluator alone and
 * then through a form response. The evaluator tests feed parsed JSON expressions to an evaluator
 * whose role lookup is a small map. The ConditionalQuestions tests build a form and a draft
 * response from a JSON fixture, link them, and ask the response about fixture questions or about
 * questions imported from inline JSON. Answers live on the response, so changing one with
 * setValueForQuestionID changes what the next call reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/import/QVKConvenience.h"
#include "model/rules/QVKConditionEvaluator.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/PortalFixture.h"
#include "platform/defaults/UserDefaults.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

TEST(ConditionEvaluator, ExpressionsLeftToRight) {
    const std::map<std::string, orvo::Value> answers = {
        {":area", "K"}, {":type", "T"}, {":count", 3}};
    // An unknown role yields a null Value rather than an error. That is why ":missing" fails ":=="
    // against "K" but satisfies ":!=".
    const QVKConditionEvaluator evaluator([&](const std::string& role) {
        const auto found = answers.find(role);
        return found != answers.end() ? found->second : orvo::Value();
    });
    struct Case {
        const char* expression;
        bool truth;
    };
    // Values compare with type and case intact: the number 3 is not "3", and "K" is not "k".
    // Unknown operators such as ":like" or 5 do not fail an expression. An operand without a
    // comparison counts by its own truth, so 1 and "yes" hold while 0 and "no" do not. A list that
    // ends in an operator, or holds only a bare role, is unsatisfied.
    const std::vector<Case> cases = {
        {R"([":area", ":==", "K"])", true},
        {R"([":area", ":!=", "K"])", false},
        {R"([":area", ":==", "k"])", false},
        {R"([[":area", ":==", "K"]])", true},
        {R"([[[":area", ":!=", "K"]]])", false},
        {R"([":area", ":==", "K", ":and", [":type", ":==", "T"]])", true},
        {R"([":area", ":==", "K", ":and", [":type", ":==", "X"]])", false},
        {R"([":area", ":==", "X", ":or", [":type", ":==", "T"]])", true},
        {R"([":area", ":==", "X", ":or", [":type", ":==", "X"]])", false},
        // No precedence: ((K or T) and X), where "and before or" would give true.
        {R"([":area", ":==", "K", ":or", [":type", ":==", "T"], ":and", [":type", ":==", "X"]])",
         false},
        {R"([":area", ":==", "K", "X", [":type", ":==", "other"]])", true},
        {R"([":area", ":like", "nothing"])", true},
        {R"([":area", 5, "nothing"])", true},
        {R"([":missing", ":==", "K"])", false},
        {R"([":missing", ":!=", "K"])", true},
        {R"([1, ":and", [":area", ":==", "K"]])", true},
        {R"([0, ":or", [":type", ":==", "other"]])", false},
        {R"([1, ":and", "yes"])", true},
        {R"([1, ":and", "no"])", false},
        {R"([":area", ":==", "K", ":or", 0])", true},
        {R"([":count", ":==", "3"])", false},
        {R"([":count", ":!=", "3"])", true},
        {R"([":area", ":==", 5])", false},
        // Comparisons without a role on the left are unsatisfied.
        {R"([null, ":==", "K"])", false},
        {R"([null, ":!=", "K"])", false},
        {R"([5, ":==", 5])", false},
        {R"([[":area", ":==", "K"], ":!=", 0])", false},
        // Malformed expressions are unsatisfied.
        {R"([])", false},
        {R"([":area"])", false},
        {R"([":area", ":=="])", false},
        {R"([":area", ":==", "K", ":and"])", false},
        {R"("not an array")", false},
        {R"({":area": "K"})", false},
        {R"(null)", false},
    };
    for (const Case& c : cases) {
        // Parsing comes first, so the plain string, the object and null reach the evaluator as
        // well-formed values of the wrong kind, not as parse errors.
        EXPECT_EQ(evaluator.evaluate(PortalFixture::parse(c.expression)), c.truth) << c.expression;
    }
}

// The fixture's bug form 401 and its draft response 8001: area "graphics", type "crash".
class ConditionalQuestions : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so answers changed in one test do not
    // reach the next.
    ConditionalQuestions() {
        form = std::dynamic_pointer_cast<QVKBugForm>(
            QVKConvenience(store.context()).createFeedbackObjectWithEntityName("BugForm", 401));
        auto groups = QVKManagedFeedbackObject::importFromJSONArray<QVKQuestionGroup>(
            PortalFixture::array(fixture, {"forms", 0, "question_groups"}), store.context());
        std::vector<std::shared_ptr<QVKQuestionGroup>> ordered(groups.begin(), groups.end());
        // The imported groups are put in sortOrder before being attached, because the setter
        // receives them as a sequence. Groups with equal sortOrder would have no guaranteed order,
        // since std::sort is not stable.
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
        form->setQuestionGroups(ordered);
        response = QVKManagedFeedbackObject::importFromJSONObject<QVKFormResponse>(
            PortalFixture::at(fixture, {"forms", 0, "form_responses", "draft", 0}),
            store.context());
        // The response is tied to the same form object that expected() searches, so both sides
        // work on one set of questions.
        response->setBugForm(form);
    }

    bool expected(std::int64_t questionID) {
        return response->isAnswerExpectedForQuestion(form->questionForQuestionID(questionID));
    }

    std::shared_ptr<QVKQuestion> question(std::string_view json) {
        return QVKManagedFeedbackObject::importFromJSONObject<QVKQuestion>(
            PortalFixture::parse(json), store.context());
    }

    // Members are initialized in this order, before the constructor body runs, so the fixture is
    // loaded by the time the body reads it. The store is declared first and therefore outlives the
    // objects made in its context.
    FeedbackStore store;
    const orvo::Value fixture = PortalFixture::load("conditional_form_project.json");
    std::shared_ptr<QVKBugForm> form;
    std::shared_ptr<QVKFormResponse> response;
};

TEST_F(ConditionalQuestions, FixtureQuestionsFollowTheAnswers) {
    EXPECT_EQ(response->findAnswerForRole(":area"), orvo::Value("graphics"));
    EXPECT_TRUE(response->findAnswerForRole(":description").isNull()) << "unanswered";
    EXPECT_TRUE(response->findAnswerForRole(":nothing").isNull()) << "no such question";

    EXPECT_TRUE(expected(1001)) << "unconditional";
    EXPECT_FALSE(expected(1006)) << "area is not safari";
    EXPECT_TRUE(expected(1007)) << "type crash or hang";
    EXPECT_TRUE(expected(1008)) << "the simple condition: question 1004 answered crash";

    // Question 1004 supplies the type and 1003 the area. "behaviour" is neither crash nor hang,
    // which turns off 1007 and 1008, while "safari" turns on 1006.
    response->setValueForQuestionID("behaviour", 1004);
    response->setValueForQuestionID("safari", 1003);
    EXPECT_TRUE(expected(1006));
    EXPECT_FALSE(expected(1007));
    EXPECT_FALSE(expected(1008));
}

TEST_F(ConditionalQuestions, TheExpressionTakesPrecedenceOverTheSimpleCondition) {
    // The two conditions disagree on purpose: the area is "graphics", so the expression holds, but
    // 1004 is answered "crash", not "hang". The expression arrives as JSON text inside a JSON
    // string.
    auto both = question(R"({"id": 2001, "conditions": "[\":area\", \":==\", \"graphics\"]",
                             "conditional_question_id": 1004,
                             "conditional_question_value": "hang"})");
    EXPECT_TRUE(response->isAnswerExpectedForQuestion(both));
}

TEST_F(ConditionalQuestions, SimpleConditions) {
    ASSERT_THAT(orvo::UserDefaults::standard()->set("LogLevel", 2), IsOk());
    struct Case {
        const char* json;
        bool expected;
    };
    // A condition without a value holds when the other question has no answer: true for unanswered
    // 1002 and for unknown 9999, false for 1004, which is answered "crash".
    const std::vector<Case> cases = {
        {R"({"id": 2002, "conditional_question_id": 1002})", true},
        {R"({"id": 2003, "conditional_question_id": 1002, "conditional_question_value": "x"})",
         false},
        {R"({"id": 2004, "conditional_question_id": 1004, "conditional_question_value": "crash"})",
         true},
        {R"({"id": 2005, "conditional_question_id": 1004, "conditional_question_value": "Crash"})",
         false},
        {R"({"id": 2006, "conditional_question_id": 1004})", false},
        {R"({"id": 2007, "conditional_question_id": 9999})", true},
    };
    ::testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        EXPECT_EQ(response->isAnswerExpectedForQuestion(question(c.json)), c.expected) << c.json;
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Invalid answer ID"), std::string::npos)
        << "reading the unanswered question logs";
}

TEST_F(ConditionalQuestions, NumbersCompareByValueInSimpleConditions) {
    // The integer 2 equals 2.0, but the string "2" does not match it.
    response->setValueForQuestionID(2, 1004);
    EXPECT_TRUE(response->isAnswerExpectedForQuestion(
        question(R"({"id": 2008, "conditional_question_id": 1004,
                     "conditional_question_value": 2.0})")));
    EXPECT_FALSE(response->isAnswerExpectedForQuestion(
        question(R"({"id": 2009, "conditional_question_id": 1004,
                     "conditional_question_value": "2"})")));
}

TEST_F(ConditionalQuestions, UnconditionalQuestionsIgnoreStoredConditions) {
    auto plain = question(R"({"id": 2010})");
    // All three stored conditions would fail here, so a true result shows that they are not
    // consulted while the question is not marked conditional.
    plain->setConditions(PortalFixture::parse(R"([":area", ":==", "never"])"));
    plain->setConditionQuestionID(1004);
    plain->setConditionValue("never");
    EXPECT_TRUE(response->isAnswerExpectedForQuestion(plain));

    // Now the flag is set but both kinds of condition are cleared, and with nothing to fail the
    // question is still expected.
    plain->setConditional(true);
    plain->setConditions({});
    plain->setConditionQuestionID(std::nullopt);
    EXPECT_TRUE(response->isAnswerExpectedForQuestion(plain))
        << "conditional without any condition";
}

}  // namespace
