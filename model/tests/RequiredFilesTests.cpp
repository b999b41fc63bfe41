/*
 * These tests check which files a form response asks for. The project's file predicates are held
 * against the form's type and the response's answers, which are found through the roles of the
 * form's questions, and the matchers of the satisfied predicates make up the result. The fixture
 * therefore links project, form, questions and response before each test, and tests vary one part
 * at a time. Further tests cover matching file names by pattern, where the compiled expression has
 * to follow each change of the pattern, the choice of icons, and collecting requirements by issue
 * type or area.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKIssueDefinition.h"
#include "model/entities/QVKIssueType.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKProjectRequiredFiles.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/import/QVKConvenience.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/rules/QVKFilePredicateCondition.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "model/tests/PortalFixture.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using IDs = std::set<std::int64_t>;

// Gathers the ids in an ordered set, so expectations don't depend on the order in which the object
// set yields its members.
template <class T>
IDs idsOf(const QVKObjectSet<T>& objects) {
    IDs ids;
    for (const auto& object : objects) {
        ids.insert(object->ID());
    }
    return ids;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The fixture's project 301 with its file predicates, its bug form 401, and a response to it.
class RequiredFiles : public ::testing::Test {
protected:
    // Builds the objects from the project outwards. The predicates are set on the project and the
    // question groups on the form, because a condition is only found to hold by going from its
    // role to a question and from there to an answer. The response starts with empty answers to
    // questions 1003 and 1004.
    RequiredFiles() {
        QVKConvenience make(store.context());
        project = std::dynamic_pointer_cast<QVKProject>(
            make.createFeedbackObjectWithEntityName("Project", 301));
        project->setFilePredicates(QVKManagedFeedbackObject::importFromJSONArray<QVKFilePredicate>(
            PortalFixture::array(fixture, {"technology", "file_predicates"}), store.context()));
        form = std::dynamic_pointer_cast<QVKBugForm>(
            make.createFeedbackObjectWithEntityName("BugForm", 401));
        form->setProject(project);
        auto groups = QVKManagedFeedbackObject::importFromJSONArray<QVKQuestionGroup>(
            PortalFixture::array(fixture, {"forms", 0, "question_groups"}), store.context());
        form->setQuestionGroups(std::vector(groups.begin(), groups.end()));
        response = QVKManagedFeedbackObject::importFromJSONObject<QVKFormResponse>(
            PortalFixture::parse(R"({"id": 8100, "form_id": 401, "answers": [
                {"id": 9103, "question_id": 1003, "values": []},
                {"id": 9104, "question_id": 1004, "values": []}]})"),
            store.context());
        // The response needs both links: the form supplies the type and the questions, the project
        // supplies the predicates.
        response->setBugForm(form);
        response->setProject(project);
    }

    // The result is null if the lookup gives nothing or an object of another type. Tests rely on
    // getting the same object each time, as they change it through one call and see the effect
    // through the response.
    std::shared_ptr<QVKFilePredicate> predicate(std::int64_t id) {
        return std::dynamic_pointer_cast<QVKFilePredicate>(
            QVKConvenience(store.context()).findFeedbackObjectWithEntityName("FilePredicate", id));
    }
    std::shared_ptr<QVKFileRequirement> requirement(std::int64_t id) {
        return std::dynamic_pointer_cast<QVKFileRequirement>(
            QVKConvenience(store.context())
                .findFeedbackObjectWithEntityName("FileRequirement", id));
    }
    // The predicate is imported but not attached to the project. Tests ask it directly with
    // satisfiedBy or attach it themselves.
    std::shared_ptr<QVKFilePredicate> importPredicate(std::string_view json) {
        return QVKManagedFeedbackObject::importFromJSONObject<QVKFilePredicate>(
            PortalFixture::parse(json), store.context());
    }

    // Declared first and so destroyed last, after the pointers below have released their objects.
    FeedbackStore store;
    // Members are initialised before the constructor body runs, so the JSON is ready when the body
    // reads it.
    const orvo::Value fixture = PortalFixture::load("conditional_form_project.json");
    std::shared_ptr<QVKProject> project;
    std::shared_ptr<QVKBugForm> form;
    std::shared_ptr<QVKFormResponse> response;
};

// Checks the starting point that the other tests build on: predicate 501 is always required and
// holds 601, 502 depends on two conditions, and 503 holds 601 and 603.
TEST_F(RequiredFiles, FixtureRequirementsAndPredicatesImport) {
    auto sysdiagnose = requirement(601);
    ASSERT_NE(sysdiagnose, nullptr);
    EXPECT_EQ(sysdiagnose->name(), "System diagnostic");
    EXPECT_EQ(sysdiagnose->operationName(), "Heskel");
    EXPECT_EQ(sysdiagnose->OrvoOperationName(), "com.tolvane.velmar.diagnostics.sysdiagnose");
    EXPECT_EQ(sysdiagnose->instructionsAsHTML(),
              "<p>Press both volume buttons and the side button for one second.</p>");
    EXPECT_EQ(sysdiagnose->regularExpressionPattern(), "^sysdiagnose_.*\\.tar\\.gz$");
    EXPECT_EQ(requirement(602)->operationName(), "")
        << "a null desktop operation is the empty text";
    EXPECT_EQ(store.context().count(orvo::store::FetchRequest("FileRequirement")), 3u)
        << "a requirement shared by two predicates is one object";
    const auto description = sysdiagnose->description();
    EXPECT_NE(description.find("(entity: FileRequirement; "), std::string::npos);
    EXPECT_NE(description.find(" System diagnostic (601)"), std::string::npos) << description;

    auto always = predicate(501);
    EXPECT_TRUE(always->alwaysRequired());
    EXPECT_TRUE(always->conditions().empty());
    EXPECT_EQ(idsOf(always->matchers()), (IDs{601}));
    auto networking = predicate(502);
    EXPECT_FALSE(networking->alwaysRequired());
    EXPECT_EQ(idsOf(networking->conditions()), (IDs{701, 702}));
    // The set promises no order, so this may be condition 701 or 702. Both have the role ":area",
    // and the expected description is put together from the value of whichever came.
    auto condition = *networking->conditions().begin();
    EXPECT_EQ(condition->questiontat(), ":area");
    EXPECT_EQ(condition->description(), ":area = " + *condition->questionvalue());
    EXPECT_EQ(idsOf(predicate(503)->matchers()), (IDs{601, 603}));
}

// Predicate 502 comes from the fixture with two conditions; importing its id again with fewer
// members resets what is missing. Matchers arrive inside wrappers with ids of their own, and it is
// the inner id, 604 and not 1, that counts.
TEST_F(RequiredFiles, PredicateListsAreReplacedOrEmptied) {
    auto replaced = importPredicate(R"({"id": 502, "file_predicate_file_matchers": [
        {"id": 1, "file_matcher": {"id": 604, "description": "Console log", "regex": "\\.log$"}},
        {"id": 2}]})");
    EXPECT_FALSE(replaced->alwaysRequired()) << "an absent flag is false";
    EXPECT_TRUE(replaced->conditions().empty()) << "absent conditions empty the set";
    EXPECT_EQ(idsOf(replaced->matchers()), (IDs{604})) << "a wrapper without matcher is skipped";
    EXPECT_EQ(requirement(602)->name(), "Network capture") << "the former matcher stays";
}

// Question 1003 answers the role ":area" and 1004 the role ":type". Conditions with different
// roles must all hold, so "hang" loses 603, while several values for one role are alternatives, so
// either "networking" or "safari" brings 602. One fitting value in a multi-value answer is enough.
// The form type comes first: types 1, 3 and 4 ask for no files, not even the always required 601.
TEST_F(RequiredFiles, RequirementsByFormTypeAndAnswers) {
    struct Case {
        const char* name;
        orvo::Array area;
        orvo::Array type;
        std::int64_t formType;
        IDs required;
    };
    const std::vector<Case> cases = {
        {"graphics crash: both roles hold", {"graphics"}, {"crash"}, 0, {601, 603}},
        {"graphics hang: one role fails", {"graphics"}, {"hang"}, 0, {601}},
        {"networking", {"networking"}, {"crash"}, 0, {601, 602}},
        {"safari, the other value of the role", {"safari"}, {}, 0, {601, 602}},
        {"a multi-value answer", {"audio", "safari"}, {}, 0, {601, 602}},
        {"letter case differs", {"Graphics"}, {"crash"}, 0, {601}},
        {"a number is no text", {71}, {"crash"}, 0, {601}},
        {"no answers", {}, {}, 0, {601}},
        {"enhancement request", {"graphics"}, {"crash"}, 1, {}},
        {"localisation feedback", {"graphics"}, {"crash"}, 2, {601, 603}},
        {"quality survey", {"graphics"}, {"crash"}, 3, {}},
        {"profile survey", {"graphics"}, {"crash"}, 4, {}},
        {"other type", {"graphics"}, {"crash"}, -1, {601, 603}},
    };
    for (const Case& c : cases) {
        // Form and response are shared by the rows, so each row writes all three inputs; an empty
        // array removes the answer of the row before.
        form->setFeedbackType(c.formType);
        response->setValueForQuestionID(c.area, 1003);
        response->setValueForQuestionID(c.type, 1004);
        EXPECT_EQ(idsOf(response->fileRequirements()), c.required) << c.name;
    }
}

// The links are removed one after the other. Without the form no role leads to a question, which
// fails 502 and 503 but not 501, as it has no conditions. Without the project there are no
// predicates to ask.
TEST_F(RequiredFiles, ResponsesWithoutFormOrProject) {
    response->setBugForm(nullptr);
    EXPECT_EQ(idsOf(response->fileRequirements()), (IDs{601}))
        << "a bug report whose conditions find no questions";
    response->setProject(nullptr);
    EXPECT_TRUE(response->fileRequirements().empty());
    EXPECT_FALSE(response->mandatoryHeskel());
}

// A condition that can't be evaluated counts as failed and takes its whole predicate down. Being
// always required does not override this.
TEST_F(RequiredFiles, UnsupportedConditionsAreUnsatisfied) {
    // The area is answered with the value used below, so a failure can't be blamed on a wrong or
    // missing answer.
    response->setValueForQuestionID(orvo::Array{"graphics"}, 1003);
    auto unknownRole = importPredicate(R"({"id": 510, "is_always_required": true,
        "file_predicate_conditions": [{"id": 710, "question_tat": ":platform",
                                       "question_value": "graphics"}]})");
    EXPECT_FALSE(unknownRole->satisfiedBy(*response)) << "a role without question";
    // Condition 712 alone would hold; 711, which has no role, is what makes the predicate fail.
    auto withoutRole = importPredicate(R"({"id": 511, "file_predicate_conditions": [
        {"id": 711, "question_value": "graphics"},
        {"id": 712, "question_tat": ":area", "question_value": "graphics"}]})");
    EXPECT_FALSE(withoutRole->satisfiedBy(*response)) << "a condition without role";
    auto withoutValue = importPredicate(R"({"id": 512, "file_predicate_conditions": [
        {"id": 713, "question_tat": ":area", "question_value": null}]})");
    EXPECT_FALSE(withoutValue->satisfiedBy(*response));

    // With nothing to check, the predicate holds even for a response that has neither form nor
    // answers.
    auto plain = importPredicate(R"({"id": 513})");
    auto unanswered = QVKManagedFeedbackObject::importFromJSONObject<QVKFormResponse>(
        PortalFixture::parse(R"({"id": 8101})"), store.context());
    EXPECT_TRUE(plain->satisfiedBy(*unanswered)) << "no conditions, no answers";

    // This replaces the fixture's predicates, 501 among them, so 601 is no longer asked for by
    // another route.
    project->setFilePredicates({unknownRole, withoutRole});
    EXPECT_TRUE(response->fileRequirements().empty())
        << "always required, but its condition fails: no files";
}

// The answer is true when an always required predicate holds a requirement whose operation is
// named exactly "Heskel". The test breaks first the name, then the flag.
TEST_F(RequiredFiles, MandatoryHeskel) {
    EXPECT_TRUE(response->mandatoryHeskel());
    requirement(601)->setOperationName("heskel");
    EXPECT_FALSE(response->mandatoryHeskel()) << "the name is exact";
    // The name is restored first, so that the next false can only come from the flag.
    requirement(601)->setOperationName("Heskel");
    predicate(501)->setAlwaysRequired(false);
    EXPECT_FALSE(response->mandatoryHeskel()) << "503 holds it, but is not always required";
}

// A pattern may match anywhere in the name, which is why ".pcap" is found in "capture.pcapng.zip";
// whoever wants the whole name must anchor it, as the first pattern does. Letter case counts. A
// dot does not match a line break, and "^" stands for the start of the name, not of a later line.
TEST_F(RequiredFiles, FileNamesAreSearchedByThePattern) {
    struct Case {
        const char* pattern;
        const char* filename;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"^sysdiagnose_.*\\.tar\\.gz$", "sysdiagnose_2021.06.22_iPhone.tar.gz", true},
        {"^sysdiagnose_.*\\.tar\\.gz$", "old_sysdiagnose_2021.tar.gz", false},
        {"^sysdiagnose_.*\\.tar\\.gz$", "sysdiagnose_2021.tar.gz.part", false},
        {"\\.pcap(ng)?", "capture.pcap", true},
        {"\\.pcap(ng)?", "capture.pcapng.zip", true},
        {"gpuRestart.*\\.log", "GPURESTART-1.log", false},
        {"gpuRestart.*\\.log", "panic-gpuRestart-1.log", true},
        {"a.b", "a\nb", false},
        {"^b", "a\nb", false},
        {"", "anything", true},
    };
    // One requirement serves all rows, so every new pattern must take effect at once and not leave
    // the expression of the row before in use.
    auto matcher = requirement(602);
    for (const Case& c : cases) {
        matcher->setRegularExpressionPattern(c.pattern);
        EXPECT_EQ(matcher->matchesFilename(c.filename), c.matches)
            << c.pattern << " " << c.filename;
    }
    // Having no pattern differs from having an empty one: the empty pattern in the last row
    // matches any name, none at all matches no name.
    matcher->setRegularExpressionPattern(std::nullopt);
    EXPECT_EQ(matcher->regularExpression(), std::nullopt);
    EXPECT_FALSE(matcher->matchesFilename("capture.pcap")) << "no pattern matches nothing";
}

// A lone "[" opens a character class that never closes, so it can't be compiled, not even to match
// the same text.
TEST_F(RequiredFiles, AnInvalidPatternMatchesNothingAndLogsEachTime) {
    // Set before the capture, as the error message is looked for in standard output.
    ASSERT_THAT(orvo::UserDefaults::standard()->set("LogLevel", 1), IsOk());
    auto broken = QVKManagedFeedbackObject::importFromJSONObject<QVKFileRequirement>(
        PortalFixture::parse(R"({"id": 605, "description": "Broken", "regex": "["})"),
        store.context());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(broken->matchesFilename("["));
    EXPECT_EQ(broken->regularExpression(), std::nullopt);
    const std::string log = ::testing::internal::GetCapturedStdout();
    // One message for each of the two calls above: a failed compilation is not remembered, so the
    // next use tries and reports again.
    EXPECT_EQ(occurrences(log, "Error parsing incoming regex /[/: "), 2u) << log;
    EXPECT_NE(log.find("QVK: -[QVKFileRequirement regularExpression] - "), std::string::npos)
        << log;
}

// The compiled expression is kept between calls and must be renewed whenever the pattern changes,
// by whichever route: an import or a merge from another context. Observers of the expression are
// told along the way.
TEST_F(RequiredFiles, TheCompiledPatternFollowsThePattern) {
    auto matcher = requirement(602);
    std::vector<std::string> told;
    // Registered before the first match, so a notice caused by compiling on demand would be
    // counted too.
    matcher->addObserver("regularExpression",
                         [&](auto&, const std::string& key) { told.push_back(key); });

    // A kept expression stays while the pattern stays: one given in its place is used.
    EXPECT_TRUE(matcher->matchesFilename("capture.pcap"));
    matcher->setRegularExpression(*orvo::RegularExpression::make("custom"));
    EXPECT_TRUE(matcher->matchesFilename("a custom name"));
    EXPECT_FALSE(matcher->matchesFilename("capture.pcap"));
    // The count is 1 although matchesFilename had already compiled the pattern: compiling on
    // demand tells nobody.
    EXPECT_EQ(told.size(), 1u) << "setRegularExpression tells its observers";

    // An import with another pattern compiles again.
    QVKManagedFeedbackObject::importFromJSONObject<QVKFileRequirement>(
        PortalFixture::parse(
            R"({"id": 602, "description": "Network capture", "regex": "\\.har$"})"),
        store.context());
    EXPECT_EQ(told.size(), 2u) << "a pattern write tells them too";
    EXPECT_FALSE(matcher->matchesFilename("a custom name"));
    EXPECT_TRUE(matcher->matchesFilename("session.har"));
    // Saved so that the second context below can load requirement 602 from the store. That context
    // shares the fixture's coordinator through a pointer with an empty deleter, so letting go of
    // it leaves the coordinator to its owner.
    store.save();

    // A pattern changed in another context arrives by merge and compiles again.
    auto other =
        orvo::store::ObjectContext::make(orvo::store::ObjectContext::ConcurrencyType::MainQueue,
                                         std::shared_ptr<orvo::store::PersistentStoreCoordinator>(
                                             &store.coordinator(), [](auto*) {}));
    // Passes each save on to the fixture's context as a merge. The checks right after
    // other->save() need this to have run by the time the save returns.
    auto token = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::store::kObjectContextDidSaveNotification, nullptr, nullptr,
        [&](const orvo::Notification& saved) {
            store.context().mergeChangesFromContextDidSave(saved);
        });
    // This is the other context's own object for the same requirement; changing it does not touch
    // matcher until the merge.
    auto elsewhere = std::dynamic_pointer_cast<QVKFileRequirement>(
        QVKConvenience(*other).findFeedbackObjectWithEntityName("FileRequirement", 602));
    ASSERT_NE(elsewhere, nullptr);
    elsewhere->setRegularExpressionPattern("\\.pcapng$");
    ASSERT_THAT(other->save(), IsOk());
    EXPECT_EQ(matcher->regularExpressionPattern(), "\\.pcapng$");
    EXPECT_FALSE(matcher->matchesFilename("session.har")) << "never the stale pattern";
    EXPECT_TRUE(matcher->matchesFilename("capture.pcapng"));
}

// The letter case of the extension is ignored. The list is short and literal: "jpg" and "tif" are
// photos, while "jpeg" and "tiff" fall back to the general icon, as does an empty extension. Only
// a missing extension gives no asset.
TEST(FileIcons, AssetsByExtension) {
    struct Case {
        std::optional<std::string> extension;
        std::optional<std::string> asset;
    };
    const std::vector<Case> cases = {
        {"mov", "videoFile"},         {"MOV", "videoFile"},  {"png", "photoFile"},
        {"PNG", "photoFile"},         {"jpg", "photoFile"},  {"Gif", "photoFile"},
        {"tif", "photoFile"},         {"bmp", "photoFile"},  {"jpeg", "orvo-drafts"},
        {"tiff", "orvo-drafts"},      {"gz", "orvo-drafts"}, {"", "orvo-drafts"},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVKFileRequirement::assetNameForExtension(c.extension), c.asset)
            << c.extension.value_or("nothing");
    }
    // Icons for whole names go by the extension at the end, with or without a directory in front;
    // a name without a dot gets the general icon.
    EXPECT_EQ(QVKFileRequirement::iconForFileName("Screen Recording.MOV"),
              QVKTemplateImage{"videoFile"});
    EXPECT_EQ(QVKFileRequirement::iconForFileName("/tmp/shot.png"), QVKTemplateImage{"photoFile"});
    EXPECT_EQ(QVKFileRequirement::iconForFileName("notes"), QVKTemplateImage{"orvo-drafts"});
}

// Definitions are selected by type or by area, and the files of all selected ones are merged. Type
// 81 selects definitions 1 and 2, giving 601 and 602 with 601 counted once; area 71 selects 2 and
// 3, giving 601 and 603.
TEST_F(RequiredFiles, RequirementIconAndProjectLookups) {
    EXPECT_EQ(requirement(601)->iconForRequirement(), QVKTemplateImage{"orvo-drafts"});

    QVKConvenience make(store.context());
    auto crash = std::dynamic_pointer_cast<QVKIssueType>(
        make.createFeedbackObjectWithEntityName("IssueType", 81));
    auto graphics = std::dynamic_pointer_cast<QVKIssueArea>(
        make.createFeedbackObjectWithEntityName("IssueArea", 71));
    // Type and area are optional, so a definition can be made that belongs to a type but to no
    // area, like the first one below, which the area lookup must leave out.
    auto definition = [&](std::int64_t id, std::optional<std::int64_t> type,
                          std::optional<std::int64_t> area,
                          QVKObjectSet<QVKFileRequirement> files) {
        auto made = std::dynamic_pointer_cast<QVKIssueDefinition>(
            make.createFeedbackObjectWithEntityName("IssueDefinition", id));
        made->setIssueTypeID(type);
        made->setIssueAreaID(area);
        made->setFileRequirements(files);
        return made;
    };
    project->setIssueDefinitions({
        definition(1, 81, std::nullopt, {requirement(601), requirement(602)}),
        definition(2, 81, 71, {requirement(601)}),
        definition(3, 82, 71, {requirement(603)}),
    });
    EXPECT_EQ(idsOf(QVKProjectRequiredFiles::fileRequirementsForIssueType(*project, *crash)),
              (IDs{601, 602}));
    EXPECT_EQ(idsOf(QVKProjectRequiredFiles::fileRequirementsForIssueArea(*project, *graphics)),
              (IDs{601, 603}));
    // The lookup compares the id the type has at the time of the call. No definition names 99, so
    // nothing is found, although the object is the same.
    crash->setID(99);
    EXPECT_TRUE(QVKProjectRequiredFiles::fileRequirementsForIssueType(*project, *crash).empty());
}

}  // namespace
