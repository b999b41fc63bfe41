/*
 * Portal JSON is imported into a store owned by the fixture, and the resulting project, with its
 * builds, forms and catalogue, is read back. Importing an id again updates the object that already
 * exists, so tests keep the first pointer and look through it after later imports. That lets them
 * tell apart what an absent key, an explicit null and an empty list each do to a field. The query
 * tests build their projects the same way from JSON fragments, then check build comparison, form
 * look-ups and the logged reasons for refusing a bug form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKBuild.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKIssueDefinition.h"
#include "model/entities/QVKIssueType.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKProject.h"
#include "model/import/QVKJSON.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/ObjectIDs.h"
#include "model/tests/PortalFixture.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// GoogleTest builds a new fixture object for each test, so ids such as 1 can be reused between
// tests without meeting objects of an earlier one. Within a test the store persists, and state
// carries over from import to import.
class ProjectImport : public ::testing::Test {
protected:
    // The entity defaults to the project, the most frequent case here; others are named at the
    // call. The check is an EXPECT because ASSERT macros can't be used in a function that returns
    // a value, so a null object is reported with its JSON and still returned.
    template <class Entity = QVKProject>
    std::shared_ptr<Entity> import(const std::string& json) {
        auto object = QVKManagedFeedbackObject::importFromJSONObject<Entity>(
            PortalFixture::parse(json), store.context());
        EXPECT_NE(object, nullptr) << json;
        return object;
    }

    FeedbackStore store;
};

// A details reply that fills every list of project 1.
constexpr const char* kDetails = R"({"id": 1, "project_name": "Orchard", "status": "Active",
    "is_public": 1, "build_prefix": "21A", "thumbnail_url": "https://x.test/1.png",
    "seeded_builds": [{"id": 11, "build_number": "21A100"}],
    "forms": [{"id": 12, "form_type": "Bug", "is_active": true,
               "form_responses": {"draft": [{"id": 13}]}}],
    "announcements": [{"id": 14, "title": "Hello"}],
    "technology": {"technology_issue_types": [{"id": 15, "display_name": "Crash"}],
                   "issue_definitions": [{"id": 16, "issue_type_id": 15}],
                   "file_predicates": [{"id": 17}]},
    "area_vantry_keywords": [{"id": 18, "keyword": "graphics"}]})";

// Form response 13 sits two levels down, in the "draft" list of form 12, yet it must appear among
// the project's own responses.
TEST_F(ProjectImport, DetailsFillEveryList) {
    auto project = import(kDetails);
    EXPECT_EQ(project->name(), "Orchard");
    EXPECT_EQ(project->status(), "Active");
    EXPECT_TRUE(project->is_public());
    EXPECT_EQ(project->buildPrefix(), "21A");
    EXPECT_EQ(project->thumbnailURL()->absoluteString(), "https://x.test/1.png");
    EXPECT_EQ(project->builds().size(), 1u);
    EXPECT_EQ(project->bugForms().size(), 1u);
    // An ASSERT, since the next line dereferences begin() of this set.
    ASSERT_EQ(project->formResponses().size(), 1u) << "the responses of the imported forms";
    EXPECT_EQ((*project->formResponses().begin())->ID(), 13);
    EXPECT_EQ(project->announcements().size(), 1u);
    EXPECT_EQ(project->issueTypes().size(), 1u);
    EXPECT_EQ(project->issueDefinitions().size(), 1u);
    EXPECT_EQ(project->filePredicates().size(), 1u);
    EXPECT_EQ(project->issueAreas().size(), 1u);
    // The link also has to work backwards: the predicate names the projects it belongs to, here
    // exactly the imported one.
    EXPECT_EQ((*project->filePredicates().begin())->project(), QVKObjectSet<QVKProject>{project});
}

// The second import stands for a shorter reply about the same project. Scalars that it lacks, such
// as status, are reset, while lists that it lacks keep their objects; the keyword list shows that
// an explicit null counts as absent for a list.
TEST_F(ProjectImport, AListEntryChangesOnlyTheScalarFields) {
    auto project = import(kDetails);
    import(R"({"id": 1, "project_name": "Orchard 2", "thumbnail_url": null,
               "area_vantry_keywords": null})");
    EXPECT_EQ(project->name(), "Orchard 2");
    EXPECT_EQ(project->status(), std::nullopt) << "absent: nothing";
    EXPECT_FALSE(project->is_public());
    EXPECT_EQ(project->buildPrefix(), std::nullopt);
    // Unlike the status and build prefix, the thumbnail survives: the null in the second reply
    // leaves the former URL in place.
    EXPECT_EQ(project->thumbnailURL()->absoluteString(), "https://x.test/1.png");
    EXPECT_EQ(project->builds().size(), 1u);
    EXPECT_EQ(project->bugForms().size(), 1u);
    EXPECT_EQ(project->formResponses().size(), 1u);
    EXPECT_EQ(project->announcements().size(), 1u);
    EXPECT_EQ(project->issueTypes().size(), 1u);
    EXPECT_EQ(project->issueDefinitions().size(), 1u);
    EXPECT_EQ(project->filePredicates().size(), 1u);
    EXPECT_EQ(project->issueAreas().size(), 1u);
}

// The three lists inside "technology" are replaced as one unit. If only "issue_definitions" is
// given, the types and predicates become empty, whereas a list at the top level of the project is
// kept when its key is absent.
TEST_F(ProjectImport, TechnologyReplacesTheWholeCatalogue) {
    struct Case {
        const char* technology;
        std::vector<std::int64_t> types;
        std::vector<std::int64_t> definitions;
        std::vector<std::int64_t> predicates;
    };
    const Case cases[] = {
        {R"({"issue_definitions": [{"id": 19}]})", {}, {19}, {}},
        {R"({"technology_issue_types": [{"id": 20}]})", {20}, {}, {}},
        {R"({"file_predicates": [{"id": 21}]})", {}, {}, {21}},
        {R"({"technology_issue_types": [{"id": 15}], "file_predicates": [{"id": 17}]})",
         {15},
         {},
         {17}},
        {"{}", {}, {}, {}},
    };
    // The rows run on one project, each starting from what the row before left. Row four, for
    // example, begins with predicate 21 alone and must end with type 15 and predicate 17, so
    // former entries have to go as well as new ones arrive.
    auto project = import(kDetails);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technology);
        import(std::string(R"({"id": 1, "technology": )") + c.technology + "}");
        EXPECT_EQ(sortedIDs(project->issueTypes()), c.types);
        EXPECT_EQ(sortedIDs(project->issueDefinitions()), c.definitions);
        EXPECT_EQ(sortedIDs(project->filePredicates()), c.predicates);
    }

    import(R"({"id": 1, "seeded_builds": [], "forms": [], "announcements": [],
               "area_vantry_keywords": []})");
    // An empty list, unlike an absent one, does empty the relation.
    EXPECT_TRUE(project->builds().empty());
    EXPECT_TRUE(project->bugForms().empty());
    // No key for responses was sent; they vanish from the project because the forms that held them
    // are gone.
    EXPECT_TRUE(project->formResponses().empty());
    EXPECT_TRUE(project->announcements().empty());
    EXPECT_TRUE(project->issueAreas().empty());
    // Saved before counting, so the count of 1 also shows that saving does not remove form 12,
    // which no project lists any more.
    store.save();
    orvo::store::FetchRequest forms("BugForm");
    EXPECT_EQ(store.context().count(forms), 1u) << "objects that leave a list stay in the store";
}

// The status counts as active for the exact text "Active" alone: another letter case or a trailing
// space makes it inactive. For the public flag, null, 0 and an absent key give false, and 2 gives
// true. An address with a space in it yields no URL.
TEST_F(ProjectImport, FlagsStatusAndThumbnail) {
    struct Case {
        const char* members;
        bool isPublic;
        bool active;
        std::optional<const char*> thumbnail;
    };
    const Case cases[] = {
        {R"("is_public": null, "status": "Active")", false, true, std::nullopt},
        {R"("is_public": 2, "status": "active")", true, false, std::nullopt},
        {R"("is_public": true, "status": "Active ")", true, false, std::nullopt},
        {R"("is_public": false, "status": null)", false, false, std::nullopt},
        {R"("is_public": 0, "thumbnail_url": "https://x.test/a b.png")", false, false,
         std::nullopt},
        {R"("thumbnail_url": "https://x.test/2.png")", false, false, "https://x.test/2.png"},
    };
    // The rows share project 2. The single row that yields a thumbnail is the last, so the rows
    // before it can expect none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        auto project = import(std::string(R"({"id": 2, )") + c.members + "}");
        EXPECT_EQ(project->is_public(), c.isPublic);
        EXPECT_EQ(project->isActive(), c.active);
        const auto url = project->thumbnailURL();
        // Both sides become optional strings, so a missing URL equals a missing expectation and a
        // present one is compared by its text.
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt,
                  c.thumbnail ? std::optional(std::string(*c.thumbnail)) : std::nullopt);
    }
}

// "build_number" has precedence over "name", which is used only for a build that has no name yet.
// The imports form a chain on build 5: the number 21A100 is set, "later" is ignored, a null number
// clears the name, and then 21A200 can move in. Their order matters.
TEST_F(ProjectImport, Builds) {
    auto build = import <QVKBuild>(
        R"({"id": 5, "build_number": "21A100", "name": "ignored", "seed_date": "2021-06-07T17:00:00Z"})");
    EXPECT_EQ(build->name(), "21A100");
    EXPECT_TRUE(build->seedDate());
    import <QVKBuild>(R"({"id": 5, "name": "later", "seed_date": "7 June"})");
    EXPECT_EQ(build->name(), "21A100") << "a named build keeps its name";
    // A date text that can't be read clears the earlier date; it is not kept as the name is.
    EXPECT_EQ(build->seedDate(), std::nullopt);
    import <QVKBuild>(R"({"id": 5, "build_number": null})");
    // An explicit null clears the name, where the absent key in the import before left it alone.
    EXPECT_EQ(build->name(), std::nullopt);
    import <QVKBuild>(R"({"id": 5, "name": "21A200"})");
    EXPECT_EQ(build->name(), "21A200") << "an unnamed build takes the name";
}

TEST_F(ProjectImport, Catalogue) {
    auto type = import <QVKIssueType>(R"({"id": 1, "display_name": null})");
    // A null display name becomes the empty text for an issue type; for an issue area, below, a
    // missing name stays nothing.
    EXPECT_EQ(type->displayName(), "");
    import <QVKIssueType>(R"({"id": 1, "display_name": "Crash"})");
    EXPECT_EQ(type->displayName(), "Crash");

    auto area = import <QVKIssueArea>(R"({"id": 2, "keyword": "graphics", "display_name": "Gfx"})");
    EXPECT_EQ(area->keywordString(), "graphics");
    EXPECT_EQ(area->displayName(), "Gfx");
    import <QVKIssueArea>(R"({"id": 2, "keyword": null})");
    EXPECT_EQ(area->keywordString(), std::nullopt);
    // The second import has no "display_name" at all, so absence is enough to clear "Gfx".
    EXPECT_EQ(area->displayName(), std::nullopt);

    auto definition = import <QVKIssueDefinition>(R"({"id": 3, "issue_type_id": 81,
        "vantry_keyword_id": "73", "issue_file_matchers": [{"id": 601, "description": "Logs"}]})");
    EXPECT_EQ(definition->issueTypeID(), 81);
    // The area id came as the text "73" and is read as an integer.
    EXPECT_EQ(definition->issueAreaID(), 73);
    ASSERT_EQ(definition->fileRequirements().size(), 1u);
    EXPECT_EQ((*definition->fileRequirements().begin())->name(), "Logs");
    import <QVKIssueDefinition>(R"({"id": 3, "issue_type_id": null, "issue_file_matchers": []})");
    EXPECT_EQ(definition->issueTypeID(), std::nullopt);
    EXPECT_EQ(definition->issueAreaID(), std::nullopt);
    EXPECT_TRUE(definition->fileRequirements().empty());
    import <QVKIssueDefinition>(R"({"id": 3, "issue_file_matchers": [{"id": 601}]})");
    import <QVKIssueDefinition>(R"({"id": 3})");
    // The import just before put requirement 601 back, so the empty set can only come from the
    // absent key. This differs from the lists of a project, which outlive an absent key.
    EXPECT_TRUE(definition->fileRequirements().empty()) << "an absent list empties it";
}

// Adds a short way to build project 1 from the parts a query depends on. Since both lists are
// written into every JSON text, each call replaces the builds and forms of the call before.
class ProjectQueries : public ProjectImport {
protected:
    // The builds and forms are JSON objects separated by commas, without the brackets; an empty
    // text gives an empty list. The format takes the status first, so the arguments below are in
    // another order than the parameters.
    std::shared_ptr<QVKProject> project(const std::string& builds, const std::string& forms,
                                        const char* status = "Active") {
        return import(orvo::formatString(
            R"({"id": 1, "project_name": "Orchard", "status": "%s", "build_prefix": "",
                "seeded_builds": [%s], "forms": [%s]})",
            status, builds, forms));
    }
};

// Names are compared character by character, not as numbers. "12A99" beats "12A123" because '9' is
// above '1' at the fourth place, and "12a1" beats "12B1" because lower-case letters follow
// upper-case ones. A build without name is passed over, and no builds give the empty text.
TEST_F(ProjectQueries, MaxBuildComparesNamesByCodePoint) {
    struct Case {
        const char* builds;
        const char* maxBuild;
    };
    const Case cases[] = {
        {R"({"id": 1, "build_number": "12A99"}, {"id": 2, "build_number": "12A123"})", "12A99"},
        {R"({"id": 1, "build_number": "12a1"}, {"id": 2, "build_number": "12B1"})", "12a1"},
        {R"({"id": 1, "build_number": null}, {"id": 2, "build_number": "9"})", "9"},
        {R"({"id": 1, "build_number": "21A5294g"})", "21A5294g"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builds);
        EXPECT_EQ(project(c.builds, "")->maxBuild(), c.maxBuild);
    }
}

// Each refused row breaks one condition and meets the others, so the logged reason can be tied to
// it. A survey does not count as a bug form, but a localisation form does. That last row is
// allowed and still logs a refusal, left by a form type that was tried without success.
TEST_F(ProjectQueries, CanStartBugForms) {
    const char* kBuild = R"({"id": 1, "build_number": "21A1"})";
    struct Case {
        const char* name;
        const char* status;
        const char* builds;
        const char* forms;
        bool canStart;
        const char* logged;  // the last reason given, before the form that can be started
    };
    const Case cases[] = {
        {"inactive", "Closed", kBuild, R"({"id": 2, "form_type": "Bug", "is_active": 1})", false,
         "Orchard is not active"},
        {"no builds", "Active", "", R"({"id": 2, "form_type": "Bug", "is_active": 1})", false,
         "Orchard has 0 builds"},
        {"inactive form", "Active", kBuild, R"({"id": 2, "form_type": "Bug", "is_active": 0})",
         false, "Orchard has no active bug forms"},
        {"a survey only", "Active", kBuild,
         R"({"id": 2, "form_type": "Quality", "form_role": "Survey", "is_active": 1})", false,
         "Orchard has no active bug forms"},
        {"an active localisation form", "Active", kBuild,
         R"({"id": 2, "form_type": "Loc", "is_active": 1})", true,
         "Orchard has no active bug forms"},
    };
    // The reasons are read from standard output, so the log level is set before the first capture
    // starts.
    ASSERT_THAT(orvo::UserDefaults::standard()->set("LogLevel", 4), IsOk());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Imported before the capture begins, which keeps output of the import out of the text
        // searched below.
        auto made = project(c.builds, c.forms, c.status);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(made->canStartBugforms(), c.canStart);
        // This also ends the capture. GoogleTest allows one capture of standard output at a time,
        // so it must happen before the next row.
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("-[QVKProject canStartBugFormWithType] - "), std::string::npos);
    }
}

// Type 0 finds the forms sent as "Bug" and type 1 those sent as "ER". The active variant leaves
// out form 4, which the plain one returns.
TEST_F(ProjectQueries, LookUps) {
    auto made = project(R"({"id": 1, "build_number": "21A1"}, {"id": 2, "build_number": "21A2"})",
                        R"({"id": 3, "form_type": "Bug", "is_active": 1},
                           {"id": 4, "form_type": "ER", "is_active": 0},
                           {"id": 5, "form_type": "Bug", "is_active": 0})");
    EXPECT_EQ(made->activeBugFormWithType(0)->ID(), 3);
    EXPECT_EQ(made->activeBugFormWithType(1), nullptr);
    EXPECT_EQ(made->bugFormWithType(1)->ID(), 4);
    EXPECT_EQ(made->bugFormWithType(2), nullptr);
    // With a second argument, the form must have that id as well as the type and be active; the
    // two lines below break one of these each.
    EXPECT_EQ(made->activeBugFormWithType(0, 3)->ID(), 3);
    EXPECT_EQ(made->activeBugFormWithType(0, 5), nullptr) << "inactive";
    EXPECT_EQ(made->activeBugFormWithType(1, 3), nullptr) << "another type";
    EXPECT_EQ(made->buildForName("21A2")->ID(), 2);
    // Build names are matched with their letter case.
    EXPECT_EQ(made->buildForName("21a2"), nullptr);
    EXPECT_TRUE(made->hasBuildsAndIsActive());
    // The helper sends an empty prefix, which counts as using none.
    EXPECT_FALSE(made->usesBuildPrefix());
    made->setBuildPrefix("21A");
    EXPECT_TRUE(made->usesBuildPrefix());
    made->setStatus("Closed");
    // The builds are still there; the status alone turns the answer.
    EXPECT_FALSE(made->hasBuildsAndIsActive());

    import(R"({"id": 1, "technology": {"technology_issue_types": [
        {"id": 7, "display_name": "Crash"}, {"id": 8, "display_name": "Hang"}]}})");
    EXPECT_EQ(made->issueTypeWithDisplayName("Hang")->ID(), 8);
    EXPECT_EQ(made->issueTypeWithDisplayName("hang"), nullptr);
    EXPECT_EQ(made->name(), std::nullopt) << "the re-import without a name cleared it";

    // The name is put back because the description checked below ends with it.
    made->setName("Orchard");

    const std::string description = made->description();
    EXPECT_NE(description.find("(entity: Project; id: "), std::string::npos);
    // Cutting at the last ") " drops the store's object id, which the test can't predict, and
    // leaves the project id and name.
    EXPECT_EQ(description.substr(description.rfind(") ")), ") 1: Orchard") << description;
}

}  // namespace
