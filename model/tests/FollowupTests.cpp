/*
 * Checks follow-ups and their responses at two levels: static parsers and setters called directly,
 * and whole feedback trees built from JSON. The Followups fixture opens one store per test, and
 * its build() sends JSON through QVKFeedback's importer with a matcher factory bound to the same
 * context. Repeated imports go into that context too, so later ones can find earlier objects by
 * identifier, and the tests compare object identity as well as values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKFeedback.h"
#include "model/entities/QVKFeedbackFollowup.h"
#include "model/entities/QVKFeedbackFollowupResponse.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/PortalFixture.h"
#include "platform/store/FetchRequest.h"

namespace {

// The expected result for a word that has no type. As the largest 64-bit value it cannot be
// mistaken for one of the real types, which are 0 to 5 here.
constexpr std::uint64_t kUnknownType = std::numeric_limits<std::uint64_t>::max();

// Each word goes through both parsers, so a row also shows that a follow-up word such as "ping" is
// unknown as a response type, and the reverse for "text". Case matters: "FYI" gives 5 while "fyi"
// gives the unknown type.
TEST(FollowupTypes, PortalWordsGiveTypes) {
    struct Case {
        std::optional<orvo::Value> word;  // empty: no word at all
        std::uint64_t followup;
        std::uint64_t response;
    };
    const std::vector<Case> cases = {
        {"unsolicited", 0, kUnknownType},
        {"ping", 1, kUnknownType},
        {"required_files", 2, kUnknownType},
        {"info", 3, kUnknownType},
        {"validate", 4, kUnknownType},
        {"FYI", 5, kUnknownType},
        {"fyi", kUnknownType, kUnknownType},
        {"file_name", kUnknownType, 0},
        {"text", kUnknownType, 1},
        {"Text", kUnknownType, kUnknownType},
        {orvo::Value(1), kUnknownType, kUnknownType},
        {orvo::Value(), kUnknownType, kUnknownType},
        {std::nullopt, kUnknownType, kUnknownType},
    };
    for (const Case& c : cases) {
        // The parsers take a pointer, so two kinds of nothing are tested: std::nullopt becomes a
        // null pointer, while orvo::Value() becomes a pointer to a null value. Both must give the
        // unknown type.
        const orvo::Value* word = c.word ? &*c.word : nullptr;
        const std::string label = c.word ? c.word->description() : "nothing";
        EXPECT_EQ(QVKFeedbackFollowup::followupTypeFromString(word), c.followup) << label;
        EXPECT_EQ(QVKFeedbackFollowupResponse::followupResponseTypeFromString(word), c.response)
            << label;
    }
}

class Followups : public ::testing::Test {
protected:
    // Inserts a response that belongs to no follow-up yet; the caller ties it by passing it to
    // setFeedbackFollowupResponses. Without a date the response counts as undated.
    std::shared_ptr<QVKFeedbackFollowupResponse> response(std::optional<std::string> role,
                                                          std::optional<std::string> text,
                                                          std::optional<orvo::Date> date = {}) {
        auto made = store.insert<QVKFeedbackFollowupResponse>("FeedbackFollowupResponse");
        made->setRole(std::move(role));
        made->setText(std::move(text));
        made->setCreatedAt(date);
        return made;
    }

    // Follow-up file matchers as the tests make them: found or made by "id", named by
    // "description".
    QVKFileRequirementBuilder fileRequirement() {
        return [this](const orvo::Value& object) {
            auto requirement = std::dynamic_pointer_cast<QVKFileRequirement>(
                QVKConvenience(store.context())
                    .feedbackObjectWithEntityName("FileRequirement",
                                                  QVKJSONIntegerValue(object.find("id")), true));
            // Both pointers are dereferenced without a check, so every entry of "file_matchers" in
            // these tests needs a "description" that is a text.
            requirement->setName(*object.find("description")->text());
            return requirement;
        };
    }

    // Imports into the fixture's context, so building twice with one identifier updates the object
    // from the first call. EXPECT is used because ASSERT cannot return from a function that has a
    // result; a null feedback is reported and handed on.
    std::shared_ptr<QVKFeedback> build(std::string_view json,
                                       const std::shared_ptr<QVKFormResponse>& owner) {
        auto feedback = QVKFeedback::feedbackWithJSONObject(PortalFixture::parse(json), owner,
                                                            store.context(), fileRequirement());
        EXPECT_NE(feedback, nullptr);
        return feedback;
    }

    // A failed count reads as 0, so it shows up as a mismatch wherever a test expects one object.
    std::size_t count(const char* entity) {
        return store.context().count(orvo::store::FetchRequest(entity)).valueOr(0);
    }

    FeedbackStore store;
};

// The role alone decides whether a response is a validation response; the text then decides
// whether it validated. A text of "true" under another role validates nothing.
TEST_F(Followups, ValidationResponses) {
    struct Case {
        std::optional<std::string> role;
        std::optional<std::string> text;
        bool validationResponse;
        bool validated;
    };
    // The text is compared exactly: "True" and a missing text both leave the response a validation
    // response that is not validated.
    const std::vector<Case> cases = {
        {":is_validated", "true", true, true},  {":is_validated", "false", true, false},
        {":is_validated", "True", true, false}, {":is_validated", std::nullopt, true, false},
        {":validated", "true", false, false},   {std::nullopt, "true", false, false},
    };
    for (const Case& c : cases) {
        auto made = response(c.role, c.text);
        EXPECT_EQ(made->isValidationResponse(), c.validationResponse) << c.role.value_or("-");
        EXPECT_EQ(made->isValidated(), c.validated) << c.role.value_or("-") << c.text.value_or("-");
    }
}

TEST_F(Followups, RespondedToAtIsTheFirstDatedResponse) {
    auto followup = store.insert<QVKFeedbackFollowup>("FeedbackFollowup");
    EXPECT_EQ(followup->respondedToAt(), std::nullopt) << "no responses";
    followup->setFeedbackFollowupResponses({response("a", "x"), response("b", "y")});
    EXPECT_EQ(followup->respondedToAt(), std::nullopt) << "no dated response";
    const orvo::Date first(1'600'000'000.0);
    // This date is earlier than the one above on purpose. The result must follow the order of the
    // list, not the calendar: the undated "a" is skipped, "b" at 1,600,000,000 is taken, and "c"
    // is not considered although it is older.
    const orvo::Date second(1'500'000'000.0);
    followup->setFeedbackFollowupResponses(
        {response("a", "x"), response("b", "y", first), response("c", "z", second)});
    EXPECT_EQ(followup->respondedToAt(), first);
}

TEST_F(Followups, RepeatedFollowupIsKeptAtItsFirstPlace) {
    auto feedback = store.insert<QVKFeedback>("Feedback");
    auto a = store.insert<QVKFeedbackFollowup>("FeedbackFollowup");
    auto b = store.insert<QVKFeedbackFollowup>("FeedbackFollowup");
    // The list behaves as an ordered set: {b, a, b} becomes {b, a}, because the second b is
    // dropped and the first one keeps its place.
    feedback->setFeedbackFollowups({b, a, b});
    EXPECT_EQ(feedback->feedbackFollowups(), (std::vector{b, a}));
    a->setID(31);
    EXPECT_NE(a->description().find(" ID:31>"), std::string::npos) << a->description();
    // The text after "0x" differs from run to run, so only the start and the " ID:31>" part are
    // compared. rfind with position 0 matches at the beginning or not at all.
    EXPECT_EQ(a->description().rfind("<QVKFeedbackFollowup:0x", 0), 0u) << a->description();
}

TEST_F(Followups, FeedbackJSONBuildsTheWholeTree) {
    auto owner = store.insert<QVKFormResponse>("FormResponse");
    auto feedback = build(R"({
        "id": 4400, "created_at": "2021-06-16T10:00:00Z",
        "feedback_followups": [
          {"id": 77, "ff_type": "required_files", "is_complete": false,
           "display_text": "Please attach a system diagnostic.",
           "created_at": "2021-06-16T10:05:00Z",
           "feedback_followup_responses": [
             {"id": 880, "ffr_type": "file_name", "tat": ":file", "text": "sysdiagnose.tar.gz",
              "created_at": "not a date"},
             {"id": 881, "ffr_type": "text", "tat": ":is_validated", "text": "true",
              "created_at": "2021-06-17T08:00:00Z"}],
           "file_matchers": [{"id": 601, "description": "System diagnostic"}]},
          {"id": 78, "ff_type": "FYI", "is_complete": null, "display_text": null}]})",
                          owner);
    EXPECT_EQ(feedback->ID(), 4400);
    EXPECT_EQ(feedback->formResponse(), owner);
    EXPECT_EQ(owner->feedback(), feedback);
    // 2021-06-16T10:00:00Z in seconds since 1970.
    EXPECT_EQ(feedback->createdAt(), orvo::Date(1'623'837'600.0));
    const auto followups = feedback->feedbackFollowups();
    // The size is asserted, not just expected, because the lines below index into the list and
    // would read past its end.
    ASSERT_EQ(followups.size(), 2u);

    const auto& files = followups[0];
    EXPECT_EQ(files->ID(), 77);
    EXPECT_EQ(files->type(), 2u);
    EXPECT_FALSE(files->isComplete());
    EXPECT_EQ(files->displayText(), "Please attach a system diagnostic.");
    const auto responses = files->feedbackFollowupResponses();
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0]->type(), 0u);
    EXPECT_EQ(responses[0]->createdAt(), std::nullopt) << "an unparsable date is none";
    EXPECT_EQ(responses[1]->followup(), files);
    EXPECT_TRUE(responses[1]->isValidated());
    // The first response has an unparsable date and so counts as undated, which leaves the second
    // one to supply the answer date.
    EXPECT_EQ(files->respondedToAt(), responses[1]->createdAt());
    ASSERT_EQ(files->fileMatchers().size(), 1u);
    EXPECT_EQ((*files->fileMatchers().begin())->name(), "System diagnostic");

    const auto& fyi = followups[1];
    EXPECT_EQ(fyi->type(), 5u);
    // A null "is_complete" reads as false, not as an error.
    EXPECT_FALSE(fyi->isComplete());
    EXPECT_EQ(fyi->displayText(), std::nullopt);
    EXPECT_TRUE(fyi->feedbackFollowupResponses().empty()) << "an absent list is empty";
    EXPECT_TRUE(fyi->fileMatchers().empty());

    // The same identifier finds the same feedback, so the variable from the first build sees the
    // change. Keys missing from the new JSON clear what was there: the follow-up list becomes
    // empty and the creation date goes.
    build(R"({"id": 4400})", owner);
    EXPECT_TRUE(feedback->feedbackFollowups().empty());
    EXPECT_EQ(feedback->createdAt(), std::nullopt);
}

// Identifiers written as texts must meet the same objects as numbers do: "4401" and 4401 are one
// feedback, and likewise for the follow-up and the response below it. If they did not, each
// refresh would add duplicates.
TEST_F(Followups, TextIdentifiersFindTheSameObjectsAgain) {
    auto owner = store.insert<QVKFormResponse>("FormResponse");
    const char* json = R"({"id": "4401", "feedback_followups": [
        {"id": "77", "ff_type": "ping", "is_complete": "1",
         "feedback_followup_responses": [{"id": "880", "ffr_type": "text", "text": "ok"}]}]})";
    auto first = build(json, owner);
    // Saving here makes the next import look up objects that are already in the store, not only
    // ones still waiting in the context.
    store.save();
    auto again = build(json, owner);
    auto numeric = build(R"({"id": 4401, "feedback_followups": [{"id": 77, "ff_type": "ping",
        "feedback_followup_responses": [{"id": 880}]}]})",
                         owner);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, numeric);
    EXPECT_EQ(count("Feedback"), 1u);
    EXPECT_EQ(count("FeedbackFollowup"), 1u);
    EXPECT_EQ(count("FeedbackFollowupResponse"), 1u);
    ASSERT_EQ(first->feedbackFollowups().size(), 1u);
    EXPECT_EQ(first->feedbackFollowups()[0]->ID(), 77);
    // The first two imports gave "1" for this flag and the last one left it out. An absent flag is
    // written as false; the earlier value is not kept.
    EXPECT_FALSE(first->feedbackFollowups()[0]->isComplete()) << "absent in the last import";
}

}  // namespace
