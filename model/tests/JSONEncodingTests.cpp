/*
 * Runs portal JSON through the mapper's builders into a store and checks the objects, links and
 * flags that come out. Mapped joins a store to a mapper bound to its context. The fixture inherits
 * that pair, while the table of differences makes a new pair for each path it compares. An object
 * is looked up by entity name and id before it is made, so later calls in a test update what
 * earlier calls built, and the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKBuild.h"
#include "model/entities/QVKFeedback.h"
#include "model/entities/QVKFeedbackFollowup.h"
#include "model/entities/QVKFeedbackFollowupResponse.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKIssueDefinition.h"
#include "model/entities/QVKIssueType.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/import/QVKJSONEncoding.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/ObjectIDs.h"
#include "model/tests/PortalFixture.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// Present text is put in quotes so that an empty string, shown as "", can't be confused with an
// absent one, shown as nil.
std::string textOf(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "nil";
}

// The separator is chosen by whether text is still empty, so 21 and 22 give [21,22] and an empty
// list gives []. The brackets keep two lists apart when a row joins them.
std::string idsText(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (std::int64_t id : ids) {
        text += (text.empty() ? "" : ",") + std::to_string(id);
    }
    return "[" + text + "]";
}

// A store with a mapper bound to its context.
class Mapped {
public:
    // Both members are already constructed when this body runs. Binding here means a test can't
    // reach a builder before the context is set, which would end the process.
    Mapped() { mapper.setManagedObjectContext(store.context().shared_from_this()); }

    // Takes the entity's own import path, in the same context the mapper is bound to, so that a
    // row can read both results with the same code.
    template <class Entity>
    std::shared_ptr<Entity> imported(const char* json) {
        return QVKManagedFeedbackObject::importFromJSONObject<Entity>(PortalFixture::parse(json),
                                                                      store.context());
    }
    // A failed count also reads as 0, so a test that expects 1 fails on it instead of passing
    // unnoticed.
    std::size_t count(const char* entity) {
        return store.context().count(orvo::store::FetchRequest(entity)).valueOr(0);
    }

    // Declared before the mapper and therefore destroyed after it, so the context's store outlives
    // the mapper bound to it.
    FeedbackStore store;
    QVKJSONEncoding mapper;
};

// GoogleTest constructs a new fixture object for each test, so ids such as 1 or 5 can be reused
// between tests without meeting earlier objects.
class JSONEncoding : public ::testing::Test, public Mapped {};

TEST_F(JSONEncoding, LookUpsRunInTheBoundContext) {
    EXPECT_EQ(mapper.managedObjectContext().get(), &store.context());
    // These two look-ups have to come before the create call: they show that neither a plain find
    // nor a look-up with false makes the missing object.
    EXPECT_EQ(mapper.findFeedbackObjectWithEntityName("Build", 5), nullptr);
    EXPECT_EQ(mapper.feedbackObjectWithEntityName("Build", 5, false), nullptr);
    auto made = mapper.createFeedbackObjectWithEntityName("Build", 5);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ID(), 5);
    EXPECT_EQ(mapper.findFeedbackObjectWithEntityName("Build", 5), made);
    // With true the look-up creates only on a miss: id 5 gives back the object made above, while
    // id 6, not seen before, gives a new one.
    EXPECT_EQ(mapper.feedbackObjectWithEntityName("Build", 5, true), made);
    EXPECT_NE(mapper.feedbackObjectWithEntityName("Build", 6, true), nullptr);
}

// Each builder gets the same id first as text and then as a number. The second call must find the
// object of the first, which works only if both forms become the integer 12 before the look-up.
TEST_F(JSONEncoding, EveryIdentifierIsReadAsAnInteger) {
    using Build = std::function<std::shared_ptr<QVKManagedFeedbackObject>(const orvo::Value&)>;
    struct Case {
        const char* entity;
        Build build;
    };
    // The builders return different entity types. Storing them as std::function converts the
    // results to the common base pointer, so one loop can check them.
    const Case cases[] = {
        {"Build", [&](const auto& json) { return mapper.buildWithJSONObject(json); }},
        {"IssueArea", [&](const auto& json) { return mapper.issueAreaWithJSONObject(json); }},
        {"FeedbackFollowup",
         [&](const auto& json) { return mapper.feedbackFollowupWithJSONObject(json); }},
        {"BugForm", [&](const auto& json) { return mapper.bugFormWithJSONObject(json, nullptr); }},
        {"Question", [&](const auto& json) { return mapper.questionWithJSONObject(json); }},
        {"IssueType", [&](const auto& json) { return mapper.issueTypeWithJSONObject(json); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity);
        auto fromText = c.build(PortalFixture::parse(R"({"id": "12"})"));
        auto fromNumber = c.build(PortalFixture::parse(R"({"id": 12})"));
        ASSERT_NE(fromText, nullptr);
        EXPECT_EQ(fromText->ID(), 12);
        EXPECT_EQ(fromNumber, fromText) << "one object, however the portal writes the id";
        // Pointer equality alone would not show a stray extra row, so the number of stored objects
        // is checked too.
        EXPECT_EQ(count(c.entity), 1u);
    }
}

// One row of the mapper's differences from the importers: what a reader sees after the same JSON
// went through an entity importer or through the mapper, each into a store of its own.
struct Difference {
    // Shown through SCOPED_TRACE, so a failure names its row.
    const char* name;
    // Builds from the row's JSON by the chosen path and reduces what a reader sees to one string.
    // A row may read several properties, whose texts are simply joined.
    std::function<std::string(Mapped&, bool viaMapper)> observe;
    // The text expected when viaMapper is false; the next field holds the one for true.
    std::string importer;
    std::string mapper;
};

TEST(JSONEncodingDifferences, FromTheImporters) {
    const Difference differences[] = {
        {"a project reads neither forms nor announcements",
         [](Mapped& m, bool viaMapper) {
             const char* json = R"({"id": 1, "forms": [{"id": 2}], "announcements": [{"id": 3}]})";
             auto project = viaMapper ? m.mapper.projectWithJSONObject(PortalFixture::parse(json))
                                      : m.imported<QVKProject>(json);
             // Two lists back to back, forms and then announcements: the importer links 2 and 3
             // and gives [2][3], the mapper links neither and gives [][].
             return idsText(sortedIDs(project->bugForms())) +
                    idsText(sortedIDs(project->announcements()));
         },
         "[2][3]", "[][]"},
        {"technology issue types are wrapped in issue_type",
         [](Mapped& m, bool viaMapper) {
             // The outer entry has id 11 and the wrapped object id 81. The importer reads the
             // entry itself, which has no display name, and ends with 11 and an empty text; the
             // mapper steps into issue_type and gets 81 and Crash.
             const char* json = R"({"id": 1, "technology": {"technology_issue_types": [
                 {"id": 11, "issue_type": {"id": 81, "display_name": "Crash"}}]}})";
             auto project = viaMapper ? m.mapper.projectWithJSONObject(PortalFixture::parse(json))
                                      : m.imported<QVKProject>(json);
             // The pointer is copied within this one expression, so it stays valid even if
             // issueTypes() returns a temporary set. The set must not be empty here.
             const auto type = *project->issueTypes().begin();
             return std::to_string(type->ID()) + textOf(type->displayName());
         },
         "11\"\"", "81\"Crash\""},
        {"a null display name of an issue type",
         [](Mapped& m, bool viaMapper) {
             // The importer turns a null name into an empty string, the mapper leaves it nil. Code
             // that tests for absence therefore behaves differently after the two paths.
             const char* json = R"({"id": 1, "display_name": null})";
             auto type = viaMapper ? m.mapper.issueTypeWithJSONObject(PortalFixture::parse(json))
                                   : m.imported<QVKIssueType>(json);
             return textOf(type->displayName());
         },
         "\"\"", "nil"},
        {"issue file matchers are wrapped in file_matcher",
         [](Mapped& m, bool viaMapper) {
             // The ids differ on purpose: 5 shows that the entry itself was read, 601 that the
             // object inside file_matcher was.
             const char* json = R"({"id": 1, "issue_file_matchers": [
                 {"id": 5, "file_matcher": {"id": 601, "description": "Logs"}}]})";
             auto definition =
                 viaMapper ? m.mapper.issueDefinitionWithJSONObject(PortalFixture::parse(json))
                           : m.imported<QVKIssueDefinition>(json);
             return idsText(sortedIDs(definition->fileRequirements()));
         },
         "[5]", "[601]"},
        {"a file requirement's plug-ins",
         [](Mapped& m, bool viaMapper) {
             // Three texts are joined. The importer makes the null plug-in an empty string and
             // keeps com.x, while the mapper leaves both nil, even the one that has a value. The
             // pattern a+ is the same on both paths.
             const char* json =
                 R"({"id": 1, "qvk_plugin": null, "orvo_qvk_plugin": "com.x", "regex": "a+"})";
             auto requirement =
                 viaMapper ? m.mapper.fileRequirementWithJSONObject(PortalFixture::parse(json))
                           : m.imported<QVKFileRequirement>(json);
             return textOf(requirement->operationName()) +
                    textOf(requirement->OrvoOperationName()) +
                    textOf(requirement->regularExpressionPattern());
         },
         "\"\"\"com.x\"\"a+\"", "nilnil\"a+\""},
        {"a bug form's groups in JSON order, its stub flag untouched",
         [](Mapped& m, bool viaMapper) {
             // Listed as 22 then 21, but with sort orders 2 and 1. The importer sorts and gives
             // [21,22]; the mapper keeps the list as it stands and gives [22,21].
             const char* json = R"({"id": 1, "question_groups": [
                 {"id": 22, "sort_order": 2}, {"id": 21, "sort_order": 1}]})";
             auto form = viaMapper
                             ? m.mapper.bugFormWithJSONObject(PortalFixture::parse(json), nullptr)
                             : m.imported<QVKBugForm>(json);
             // A second form with its own id, so the groups of the first are not touched. It has a
             // date but no groups, which the importer marks as a stub; the mapper leaves the flag
             // alone, so nothing is appended to its text.
             const char* stubJSON = R"({"id": 2, "updated_at": "2021-06-01T10:00:00Z"})";
             auto stub =
                 viaMapper ? m.mapper.bugFormWithJSONObject(PortalFixture::parse(stubJSON), nullptr)
                           : m.imported<QVKBugForm>(stubJSON);
             return idsText(orderedIDs(form->questionGroups())) + (stub->isStub() ? "stub" : "");
         },
         "[21,22]stub", "[22,21]"},
        {"a group's title, sort order and questions",
         [](Mapped& m, bool viaMapper) {
             // Questions are listed against their sort orders, as with the groups of a form. The
             // mapper also leaves the title and the group's own sort order unset, although the
             // JSON gives 5 for the latter.
             const char* json = R"({"id": 1, "title": null, "sort_order": 5, "questions": [
                 {"id": 32, "sort_order": 2}, {"id": 31, "sort_order": 1}]})";
             auto group = viaMapper
                              ? m.mapper.questionGroupWithJSONObject(PortalFixture::parse(json))
                              : m.imported<QVKQuestionGroup>(json);
             const auto sortOrder = group->sortOrder();
             // A dash stands for an unset sort order, which keeps it distinct from a real 0.
             return textOf(group->title()) + (sortOrder ? std::to_string(*sortOrder) : "-") +
                    idsText(orderedIDs(group->questions()));
         },
         "\"\"5[31,32]", "nil-[32,31]"},
        {"a question's text, sort order and resolver",
         [](Mapped& m, bool viaMapper) {
             // The importer turns the null text into an empty string and keeps 3 and the resolver;
             // the mapper sets none of the three, hence nil, dash, nil.
             const char* json = R"({"id": 1, "text": null, "sort_order": 3, "choice_set":
                 {"server_side_resolver": "QuilletFeedback::Resolver::BuildsForProject"}})";
             auto question = viaMapper ? m.mapper.questionWithJSONObject(PortalFixture::parse(json))
                                       : m.imported<QVKQuestion>(json);
             const auto sortOrder = question->sortOrder();
             return textOf(question->text()) + (sortOrder ? std::to_string(*sortOrder) : "-") +
                    textOf(question->resolver());
         },
         "\"\"3\"QuilletFeedback::Resolver::BuildsForProject\"", "nil-nil"},
        {"a response without answers is no stub by its own builder",
         [](Mapped& m, bool viaMapper) {
             // There is no answers key. The importer takes that as a stub, while the mapper's
             // builder for a single response clears the flag. Responses that the mapper reads from
             // a form's lists end up as stubs all the same.
             const char* json = R"({"id": 1, "updated_at": "2021-06-01T10:00:00Z"})";
             auto response =
                 viaMapper ? m.mapper.formResponseWithBugForm(nullptr, PortalFixture::parse(json))
                           : m.imported<QVKFormResponse>(json);
             return std::string(response->isStub() ? "stub" : "full");
         },
         "stub", "full"},
    };
    for (const Difference& difference : differences) {
        SCOPED_TRACE(difference.name);
        // The two paths must not share a store: the rows reuse ids, so the second path would find
        // the first one's object and show values it never set itself.
        Mapped throughImporter;
        EXPECT_EQ(difference.observe(throughImporter, false), difference.importer);
        Mapped throughMapper;
        EXPECT_EQ(difference.observe(throughMapper, true), difference.mapper);
    }
}

// One call builds the project with its forms, responses and technology objects, then the same
// project is fed in again twice. The later steps rely on objects found by id, so they can't be
// moved ahead of the first pass.
TEST_F(JSONEncoding, OnePassOverAProject) {
    const orvo::Value project = PortalFixture::load("conditional_form_project.json");
    // These sets are output parameters that collect what the pass built, apart from the links it
    // makes on the project. Null may be passed for them, as the second pass below does.
    QVKObjectSet<QVKBugForm> forms;
    QVKObjectSet<QVKFormResponse> responses;
    QVKObjectSet<QVKAnnouncement> announcements;
    auto built = mapper.projectAndBugForms(&forms, &responses, &announcements, project);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->name(), "Orchard Beta");
    EXPECT_EQ(sortedIDs(forms), (std::vector<std::int64_t>{401}));
    EXPECT_EQ(sortedIDs(responses), (std::vector<std::int64_t>{8001, 8002}));
    EXPECT_TRUE(announcements.empty());
    EXPECT_EQ(built->bugForms(), forms) << "filled through each form's own project";
    EXPECT_EQ(built->formResponses(), responses);
    EXPECT_EQ(sortedIDs(built->issueTypes()), (std::vector<std::int64_t>{81, 82}));
    EXPECT_EQ(sortedIDs(built->filePredicates()), (std::vector<std::int64_t>{501, 502, 503}));
    EXPECT_EQ(sortedIDs(built->builds()), (std::vector<std::int64_t>{901, 902}));
    EXPECT_EQ(sortedIDs(built->issueAreas()), (std::vector<std::int64_t>{71, 72, 73}));

    auto form = *forms.begin();
    EXPECT_EQ(orderedIDs(form->questionGroups()), (std::vector<std::int64_t>{1102, 1101}))
        << "the JSON's order";
    for (const auto& response : responses) {
        SCOPED_TRACE(response->ID());
        EXPECT_TRUE(response->isStub()) << "listed responses are stubs, with answers or not";
        EXPECT_EQ(response->bugForm(), form);
    }
    // The look-up returns the base entity type, hence the cast. It also proves that the response
    // is registered under its id and not merely present in the output set.
    auto draft = std::dynamic_pointer_cast<QVKFormResponse>(
        mapper.findFeedbackObjectWithEntityName("FormResponse", 8001));
    EXPECT_FALSE(draft->isCompleted());
    auto areaAnswer = std::dynamic_pointer_cast<QVKAnswer>(
        mapper.findFeedbackObjectWithEntityName("Answer", 9003));
    ASSERT_NE(areaAnswer, nullptr);
    EXPECT_EQ(areaAnswer->formResponse(), draft);
    // The size has to be asserted before the index below. An answer counts as an issue area answer
    // through its question, so an answer linked to the response but not to its question would
    // leave this list empty.
    ASSERT_EQ(draft->issueAreaAnswers().size(), 1u) << "the answer's question was set";
    EXPECT_EQ(draft->issueAreaAnswers()[0], areaAnswer);

    // A complete response keeps its stage; a missing list leaves what the project has.
    auto complete = std::dynamic_pointer_cast<QVKFormResponse>(
        mapper.findFeedbackObjectWithEntityName("FormResponse", 8002));
    EXPECT_TRUE(complete->isCompleted());
    // The stage is local state, set here by hand. The second pass must find response 8002 again
    // and update it without resetting the 4.
    complete->setLocalSubmissionStage(4);
    mapper.projectAndBugForms(nullptr, nullptr, nullptr, project);
    EXPECT_EQ(complete->localSubmissionStage(), 4u);
    // Id 301 makes this an update of the project in built. Builds have no key here and stay, and
    // the issue areas stay although the definitions list is empty. The technology object is
    // present but lacks file predicates and issue types, so those two are cleared.
    mapper.projectWithJSONObject(
        PortalFixture::parse(R"({"id": 301, "technology": {"issue_definitions": []}})"));
    EXPECT_EQ(sortedIDs(built->builds()), (std::vector<std::int64_t>{901, 902}));
    EXPECT_EQ(sortedIDs(built->issueAreas()), (std::vector<std::int64_t>{71, 72, 73}));
    EXPECT_TRUE(built->filePredicates().empty()) << "missing from technology: nil";
    EXPECT_TRUE(built->issueTypes().empty());
}

// Response 5 is listed under complete and again under draft. Both entries resolve to one object,
// so the set holds a single response, and the draft state is the one that remains.
TEST_F(JSONEncoding, AResponseListedTwiceKeepsTheLaterCategory) {
    QVKObjectSet<QVKFormResponse> responses;
    auto form = mapper.bugFormAndResponses(&responses, nullptr, PortalFixture::parse(R"({
        "id": 1, "form_responses": {
            "complete": [{"id": 5, "answers": [{"id": 6, "question_id": 7, "values": ["x"]}]}],
            "draft": [{"id": 5, "answers": [{"id": 6, "question_id": 7, "values": ["x"]}]}]}})"));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(responses.size(), 1u);
    auto response = *responses.begin();
    EXPECT_FALSE(response->isCompleted());
    EXPECT_FALSE(response->requiresAction());
    EXPECT_TRUE(response->isStub()) << "although its own builder cleared the flag";
    EXPECT_EQ(count("FormResponse"), 1u);
}

TEST_F(JSONEncoding, ARequirementKeepsItsPatternAndItsCompiledForm) {
    // The mapper reports a bad pattern as an error, and the log writes errors from level 1 up.
    // Without this setting the captured text below would be empty.
    ASSERT_THAT(orvo::UserDefaults::standard()->set("LogLevel", 1), IsOk());
    auto requirement = mapper.fileRequirementWithJSONObject(
        PortalFixture::parse(R"({"id": 1, "regex": "^sysdiagnose_.*\\.tar\\.gz$"})"));
    // Both literals mean a backslash and a dot: the raw one holds a JSON escape that the parser
    // decodes, the ordinary one a C++ escape.
    EXPECT_EQ(requirement->regularExpressionPattern(), "^sysdiagnose_.*\\.tar\\.gz$");
    EXPECT_TRUE(requirement->regularExpression());
    EXPECT_TRUE(requirement->matchesFilename("sysdiagnose_2021.tar.gz"));

    ::testing::internal::CaptureStdout();
    // A lone bracket opens a class that is never closed, so it can't be compiled. The id is 1
    // again, so the requirement held above is the object being updated.
    mapper.fileRequirementWithJSONObject(PortalFixture::parse(R"({"id": 1, "regex": "["})"));
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Error parsing incoming regex /[/: "), std::string::npos) << log;
    EXPECT_EQ(requirement->regularExpressionPattern(), "[")
        << "the stored pattern follows the portal's, so no stale expression is matched";
    // The earlier pattern would have matched this name. With no compiled form the requirement
    // matches nothing, which shows the old expression was dropped.
    EXPECT_FALSE(requirement->matchesFilename("sysdiagnose_2021.tar.gz"));

    // Null clears the stored pattern as well as the compiled form, so the broken pattern from the
    // previous step does not linger.
    mapper.fileRequirementWithJSONObject(PortalFixture::parse(R"({"id": 1, "regex": null})"));
    EXPECT_EQ(requirement->regularExpressionPattern(), std::nullopt);
    EXPECT_FALSE(requirement->regularExpression());
}

TEST_F(JSONEncoding, TechnologyBuilders) {
    const orvo::Value technology = PortalFixture::parse(R"({"issue_definitions": [
        {"id": 1, "vantry_keyword": {"id": 71, "keyword": "graphics"}},
        {"id": 2, "vantry_keyword": null},
        {"id": 3}]})");
    // Of the three definitions one has a keyword object, one a null and one no key. The last two
    // are skipped without an error, so 71 is the only area.
    const auto areas = mapper.issueAreasWithTechnologyJSONObject(technology);
    ASSERT_TRUE(areas);
    EXPECT_EQ(sortedIDs(*areas), (std::vector<std::int64_t>{71}));
    EXPECT_EQ((*areas->begin())->keywordString(), "graphics");
    EXPECT_TRUE(mapper.issueDefinitionsWithTechnologyJSONObject(technology));
    // An absent list gives no result at all instead of an empty set. Callers need that difference
    // to tell a missing list from one that is present.
    EXPECT_FALSE(mapper.issueTypesWithTechnologyJSONObject(technology));
    EXPECT_FALSE(mapper.filePredicatesWithTechnologyJSONObject(technology));
    EXPECT_FALSE(mapper.issueAreasWithTechnologyJSONObject(PortalFixture::parse("{}")));
    // The id belongs to the outer entry. Without an issue_type object inside there is nothing to
    // build from, so null comes back and no type with id 1 is made up.
    EXPECT_EQ(
        mapper.issueTypeWithTechnologyIssueTypeJSONObject(PortalFixture::parse(R"({"id": 1})")),
        nullptr);
}

TEST_F(JSONEncoding, FeedbackIsBuiltWithTheMappersFileRequirements) {
    auto response = mapper.formResponseWithBugForm(nullptr, PortalFixture::parse(R"({"id": 1,
        "feedback": {"id": "40", "feedback_followups": [{"id": "77", "ff_type": "FYI",
            "file_matchers": [{"id": 601, "qvk_plugin": null}]}]}})"));
    // The parsed argument is a temporary that ends with this statement, so the returned pointer
    // may be compared with null afterwards but must not be followed.
    const orvo::Value* feedbackJSON = mapper.feedbackJSONObjectFromFormResponseJSONObject(
        PortalFixture::parse(R"({"feedback": {"id": 40}})"));
    ASSERT_NE(feedbackJSON, nullptr);
    // Passing the response makes the builder link the two, which is checked from the response's
    // side below. The text ids 40 and 77 must come out as integers here too.
    auto feedback = mapper.feedbackWithJSONObject(
        PortalFixture::parse(R"({"id": "40", "feedback_followups": [{"id": "77",
            "ff_type": "FYI", "file_matchers": [{"id": 601, "qvk_plugin": null}]}]})"),
        response);
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->ID(), 40);
    EXPECT_EQ(response->feedback(), feedback);
    ASSERT_EQ(feedback->feedbackFollowups().size(), 1u);
    auto followup = feedback->feedbackFollowups()[0];
    EXPECT_EQ(followup->ID(), 77);
    EXPECT_EQ(followup->type(), 5u);
    ASSERT_EQ(followup->fileMatchers().size(), 1u);
    // A null qvk_plugin tells the two paths apart: the importer would have stored an empty string,
    // the mapper's builder leaves nil.
    EXPECT_EQ((*followup->fileMatchers().begin())->operationName(), std::nullopt)
        << "made by the mapper's builder";
    EXPECT_EQ(mapper
                  .feedbackFollowupResponseWithJSONObject(
                      PortalFixture::parse(R"({"id": "9", "ffr_type": "text"})"))
                  ->ID(),
              9);
}

TEST_F(JSONEncoding, Helpers) {
    struct ProjectCase {
        const char* json;
        std::optional<std::int64_t> projectID;
    };
    // A project_id that is not null wins, so 7 beats the owner's 12. When it is null or absent the
    // owner id is used, but only for the owner type Project; a User with id 12 gives no project.
    const ProjectCase projects[] = {
        {R"({"owner_type": "Project", "owner_id": 12})", 12},
        {R"({"owner_type": "Project", "owner_id": "12"})", 12},
        {R"({"owner_type": "User", "owner_id": 12})", std::nullopt},
        {R"({"project_id": 7, "owner_type": "Project", "owner_id": 12})", 7},
        {R"({"project_id": null, "owner_type": "Project", "owner_id": 12})", 12},
        {R"({"project_id": null})", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const ProjectCase& c : projects) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(mapper.projectIDFromBugFormJSONObject(PortalFixture::parse(c.json)), c.projectID);
    }
    EXPECT_EQ(
        mapper.bugFormIDFromFormResponseJSONObject(PortalFixture::parse(R"({"form_id": 401})")),
        401);
    // Unlike the project id, a missing form id is reported as 0 and not as an empty optional, so
    // callers have to test for 0.
    EXPECT_EQ(mapper.bugFormIDFromFormResponseJSONObject(PortalFixture::parse("{}")), 0);

    const orvo::Value date("2015-06-08T17:30:00Z");
    const orvo::Value fractional("2015-06-08T17:30:00.5Z");
    const orvo::Value number(5);
    // Whole seconds with a Z are the one accepted form here. A fraction of half a second, a number
    // and a null pointer give no date.
    EXPECT_EQ(mapper.dateFromServerString(&date), orvo::Date(1'433'784'600.0));
    EXPECT_EQ(mapper.dateFromServerString(&fractional), std::nullopt);
    EXPECT_EQ(mapper.dateFromServerString(&number), std::nullopt);
    EXPECT_EQ(mapper.dateFromServerString(nullptr), std::nullopt);
}

TEST_F(JSONEncoding, EachObjectIsFoundWithAFetchOfItsOwn) {
    std::vector<std::string> statements;
    // The observer holds a reference to the local vector, so it must be removed before this test
    // returns. It is set before the builder runs so that no look-up is missed.
    store.coordinator().setStatementObserver(
        [&](std::string_view sql) { statements.emplace_back(sql); });
    mapper.questionGroupWithJSONObject(
        PortalFixture::parse(R"({"id": 1, "questions": [{"id": 2}, {"id": 3}, {"id": 4}]})"));
    // Removed before the statements are read, so nothing can be appended while the loop below
    // walks the vector.
    store.coordinator().setStatementObserver(nullptr);
    std::size_t questionFetches = 0;
    for (const std::string& sql : statements) {
        EXPECT_EQ(sql.find("json_each"), std::string::npos) << "no batch look-up: " << sql;
        // A match of rfind at position 0 means the statement begins with SELECT, so inserts into
        // the question table don't count. The condition adds 1 when true and 0 otherwise.
        questionFetches +=
            sql.rfind("SELECT", 0) == 0 && sql.find("FROM \"e_Question\"") != std::string::npos;
    }
    // One fetch for each of questions 2, 3 and 4, even though none of them exists yet.
    EXPECT_EQ(questionFetches, 3u);
}

TEST(JSONEncodingContext, BuildingWithoutAContextIsAProgrammingFault) {
    // Made directly and not through Mapped, whose constructor would bind a context.
    QVKJSONEncoding mapper;
    EXPECT_EQ(mapper.managedObjectContext(), nullptr);
    // The call runs in a child process that is expected to die, so this test carries on. The text
    // is matched against what the child wrote to its error stream.
    EXPECT_DEATH(mapper.buildWithJSONObject(PortalFixture::parse(R"({"id": 1})")),
                 "QVKJSONEncoding used before its managedObjectContext was set");
}

}  // namespace
