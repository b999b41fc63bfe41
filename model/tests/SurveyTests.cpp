/*
 * Checks what a survey derives from a bug form and the response to it: whether it can be taken,
 * its action text, mailbox placement, equality and introduction page. The fixture's surveyForm
 * inserts a form with its responses into the store, and a test wraps that form in a QVKSurvey and
 * reads the results. These depend on the response the survey fetches and, for per-build surveys,
 * on the running build, which the tests choose through the build override. The page is cached in
 * the survey and written to a temporary file in the background, so the last test has to poll for
 * it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKSurvey.h"
#include "model/support/QVKSharedConstants.h"
#include "model/tests/AppBundle.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "platform/core/Files.h"
#include "platform/defaults/UserDefaults.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// One response to insert for a form; a build of nullopt leaves its build string unset.
struct ResponseSeed {
    std::int64_t id;
    bool completed;
    std::optional<const char*> build;
};

class Surveys : public ::testing::Test {
protected:
    // The tables below treat "21A5294g" as the current build, so changing it here means changing
    // their rows too.
    Surveys() { runningBuild("21A5294g"); }
    // The build is cached in static state, so it is dropped here to keep it from reaching later
    // tests in the same process.
    ~Surveys() override { QVKSharedConstants::resetForTesting(); }

    // The reset has to follow the write, because the cached build would otherwise stay in force.
    // The function returns void because ASSERT_THAT needs that; a failure leaves only this helper,
    // not the calling test.
    static void runningBuild(const char* build) {
        ASSERT_THAT(orvo::UserDefaults::standard()->set(kQVKBuildOverrideKey, build), IsOk());
        QVKSharedConstants::resetForTesting();
    }

    // Links each response to the form from the response's side. IDs are taken as given, so the
    // caller has to keep them distinct where that matters.
    std::shared_ptr<QVKBugForm> surveyForm(std::int64_t id,
                                           std::initializer_list<ResponseSeed> responses = {}) {
        auto form = store.insert<QVKBugForm>("BugForm");
        form->setID(id);
        form->setRole(1);
        form->setFeedbackType(3);
        form->setProject(project);
        for (const ResponseSeed& seed : responses) {
            auto response = store.insert<QVKFormResponse>("FormResponse");
            response->setID(seed.id);
            response->setCompleted(seed.completed);
            response->setBuildString(seed.build ? std::optional<std::string>(*seed.build)
                                                : std::nullopt);
            response->setBugForm(form);
        }
        return form;
    }

    FeedbackStore store;
    AppBundle bundle;
    // Initialized from store, so it has to be declared after it: members are built in order of
    // declaration.
    std::shared_ptr<QVKProject> project = store.insert<QVKProject>("Project");
};

// A repeating survey can be taken whatever its responses. Otherwise a completed response closes
// it, while a draft does not. With repeatPer "build", in any case, only a completed response from
// the running build counts; another value such as "seed" behaves like a survey taken once.
TEST_F(Surveys, CanTake) {
    struct Case {
        const char* name;
        bool shouldRepeat;
        std::optional<const char*> repeatPer;
        std::initializer_list<ResponseSeed> responses;
        bool canTake;
    };
    const Case cases[] = {
        {"repeating, whatever its responses", true, std::nullopt, {{1, true, "21A5294g"}}, true},
        {"no responses", false, std::nullopt, {}, true},
        {"once, completed", false, std::nullopt, {{1, true, "21A5294g"}}, false},
        {"once, a draft only", false, std::nullopt, {{1, false, "21A5294g"}}, true},
        {"per build, completed on this build", false, "Build", {{1, true, "21A5294g"}}, false},
        {"per build, completed on another build", false, "build", {{1, true, "21A5200a"}}, true},
        {"per build, a draft on this build", false, "BUILD", {{1, false, "21A5294g"}}, true},
        {"per seed is not per build", false, "seed", {{1, true, "21A5200a"}}, false},
    };
    std::int64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier forms stay in the store, so each row gets an ID of its own.
        auto form = surveyForm(++id, c.responses);
        form->setShouldRepeat(c.shouldRepeat);
        form->setRepeatPer(c.repeatPer ? std::optional<std::string>(*c.repeatPer) : std::nullopt);
        EXPECT_EQ(QVKSurvey(form).canTake(), c.canTake);
    }
}

TEST_F(Surveys, AnOSUpdateOpensAPerBuildSurveyAgain) {
    auto form = surveyForm(1, {{11, true, "21A5294g"}});
    form->setRepeatPer("Build");
    EXPECT_FALSE(QVKSurvey(form).canTake());
    // The completed response belongs to 21A5294g, so on the new build it no longer closes the
    // survey, although the form and its response are unchanged.
    runningBuild("21A5304g");
    EXPECT_TRUE(QVKSurvey(form).canTake());
}

// Without a response the survey shows the form's ID, 5, and sits unread in the inbox. Once there
// is one, the survey takes on the response's ID and kind, counts as read and moves to drafts or,
// when completed, to sent.
TEST_F(Surveys, ActionTextAndMailboxValuesFollowTheResponse) {
    struct Case {
        const char* name;
        std::initializer_list<ResponseSeed> responses;
        const char* action;
        const char* kind;
        std::int64_t id;
        bool inbox;
        bool drafts;
        bool sent;
        bool unread;
    };
    const Case cases[] = {
        {"no responses", {}, "Take Survey", "Survey", 5, true, false, false, true},
        {"a draft",
         {{51, false, std::nullopt}},
         "Continue Survey",
         "SurveyResponse",
         51,
         false,
         true,
         false,
         false},
        {"completed once",
         {{52, true, std::nullopt}},
         "Survey Completed",
         "SurveyResponse",
         52,
         false,
         false,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = surveyForm(5, c.responses);
        QVKSurvey survey(form);
        EXPECT_EQ(survey.surveyActionText(), c.action);
        EXPECT_EQ(survey.mailboxKind(), c.kind);
        EXPECT_EQ(survey.ID(), c.id);
        EXPECT_EQ(survey.shouldAppearInInbox(), c.inbox);
        EXPECT_EQ(survey.shouldAppearInDrafts(), c.drafts);
        EXPECT_EQ(survey.shouldAppearInSent(), c.sent);
        EXPECT_EQ(survey.unread(), c.unread);
        EXPECT_EQ(survey.detailItemBugForm(), form);
        EXPECT_EQ(survey.detailItemFormResponse(), survey.formResponse());
        // Every row uses form ID 5, so the form has to go before the next row inserts another with
        // the same ID.
        store.context().deleteObject(form);
    }
}

// When the fetch finds nothing, the text is worked out from the responses linked to the form. A
// draft comes first: the first row also has a completed response and repeats, yet still offers to
// continue.
TEST_F(Surveys, ActionTextWithoutAFoundResponseLooksAtTheFormsResponses) {
    struct Case {
        const char* name;
        bool shouldRepeat;
        std::initializer_list<ResponseSeed> responses;
        const char* action;
    };
    const Case cases[] = {
        {"a draft", true, {{61, false, std::nullopt}, {62, true, std::nullopt}}, "Continue Survey"},
        {"completed, repeating", true, {{63, true, std::nullopt}}, "Take Survey Again"},
        {"completed, once", false, {{64, true, std::nullopt}}, "Survey Completed"},
    };
    std::int64_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = surveyForm(++id, c.responses);
        form->setShouldRepeat(c.shouldRepeat);
        QVKSurvey survey(form);
        // Armed only after the form and its responses are in place, so that the failure hits the
        // survey's own fetch.
        store.coordinator().failNthFetch(1);  // the response is not found this time
        EXPECT_EQ(survey.surveyActionText(), c.action);
    }
}

TEST_F(Surveys, AFoundCompletedResponseOffersToTakeARepeatableSurveyAgain) {
    struct Case {
        const char* name;
        bool shouldRepeat;
        const char* action;
    };
    const Case cases[] = {
        {"repeating", true, "Take Survey Again"},
        {"once", false, "Survey Completed"},
    };
    std::int64_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        // Derives a response ID that no other row uses: form 31 gets 310 and form 32 gets 320.
        auto form = surveyForm(id, {{id * 10, true, std::nullopt}});
        form->setShouldRepeat(c.shouldRepeat);
        QVKSurvey survey(form);
        // Makes sure the text below comes from a found response and not from the fallback that the
        // previous test covers.
        ASSERT_NE(survey.formResponse(), nullptr);
        EXPECT_EQ(survey.canTake(), c.shouldRepeat);
        EXPECT_EQ(survey.surveyActionText(), c.action);
    }
}

// A miss is not remembered but a hit is: the survey fetches again on each call until a response
// turns up, then keeps that one.
TEST_F(Surveys, TheResponseIsFetchedUntilOneIsFound) {
    auto form = surveyForm(7);
    QVKSurvey survey(form);
    EXPECT_EQ(survey.formResponse(), nullptr);
    auto response = store.insert<QVKFormResponse>("FormResponse");
    response->setID(71);
    response->setBugForm(form);
    EXPECT_EQ(survey.formResponse(), response);
    // A new fetch by form would now find nothing, so getting the same response back shows that it
    // was kept.
    response->setBugForm(nullptr);
    EXPECT_EQ(survey.formResponse(), response) << "once found, the response stays";
}

// Surveys are equal when both the form and the response match, and responses are compared by ID:
// two objects with ID 81 count as the same. A survey without a response differs from one that has
// it.
TEST_F(Surveys, Equality) {
    auto form = surveyForm(8);
    auto other = surveyForm(9);
    auto first = store.insert<QVKFormResponse>("FormResponse");
    first->setID(81);
    auto second = store.insert<QVKFormResponse>("FormResponse");
    second->setID(82);
    auto sameID = store.insert<QVKFormResponse>("FormResponse");
    sameID->setID(81);

    QVKSurvey plain(form);
    QVKSurvey plainAgain(form);
    QVKSurvey otherForm(other);
    // The response is handed over directly because these responses are not linked to the form,
    // which also leaves the plain surveys without one.
    QVKSurvey withFirst(form, first);
    QVKSurvey withSecond(form, second);
    QVKSurvey withSameID(form, sameID);
    EXPECT_TRUE(plain.isEqualToSurvey(plainAgain));
    EXPECT_FALSE(plain.isEqualToSurvey(otherForm));
    EXPECT_FALSE(plain.isEqualToSurvey(withFirst));
    EXPECT_FALSE(withFirst.isEqualToSurvey(withSecond));
    EXPECT_TRUE(withFirst.isEqualToSurvey(withSameID));
    EXPECT_TRUE(plain.isEqual(plainAgain));
    auto announcement = store.insert<QVKAnnouncement>("Announcement");
    // isEqual accepts other kinds of item too, and a different kind is simply unequal.
    EXPECT_FALSE(plain.isEqual(*announcement));
}

TEST_F(Surveys, RowAndDetailValues) {
    auto form = surveyForm(10);
    form->setName("Seed Quality");
    form->setText("<p>How is it?</p>");
    form->setUpdatedAt(orvo::Date(1'600'000'000.0));
    QVKSurvey survey(form);
    EXPECT_EQ(survey.itemTitle(), "Seed Quality");
    EXPECT_EQ(survey.itemSubtitle(), "Survey");
    EXPECT_EQ(survey.htmlToRender(), "<p>How is it?</p>");
    EXPECT_EQ(survey.mailboxSortDate(), orvo::Date(1'600'000'000.0));
    EXPECT_EQ(survey.project(), project);
    EXPECT_EQ(survey.searchText(), "");
    form->setName("");
    // An empty name falls back to the same word as the subtitle, so the row is not left without a
    // title.
    EXPECT_EQ(survey.itemTitle(), "Survey");

    // The search URL ends in the last component of the object's store URI. The store assigns that
    // part, so the expected value is cut out after the last slash instead of being written down.
    const auto formURI = form->objectID().uriRepresentation();
    EXPECT_EQ(survey.searchURL().absoluteString(),
              "qvkobj://Survey/" + formURI.substr(formURI.rfind('/') + 1));
    auto response = store.insert<QVKFormResponse>("FormResponse");
    response->setBugForm(form);
    const auto responseURI = response->objectID().uriRepresentation();
    // The same survey object switches to the response's kind and ID, since its earlier lookups
    // found none and were not kept.
    EXPECT_EQ(survey.searchURL().absoluteString(),
              "qvkobj://SurveyResponse/" + responseURI.substr(responseURI.rfind('/') + 1));
}

TEST_F(Surveys, IntroductionPageAndItsFile) {
    auto form = surveyForm(11);
    form->setText(R"(<p>Read <a href="https://x.test" target="_blank">this</a></p>)");
    QVKSurvey survey(form);
    const auto html = survey.fullAnnouncementHTML();
    ASSERT_TRUE(html);
    // The target attribute is dropped from the link, and the space before it stays, hence the gap
    // in front of ">".
    EXPECT_NE(html->find(R"(<p>Read <a href="https://x.test" >this</a></p>)"), std::string::npos);
    EXPECT_EQ(html->find("{{ANNOUNCEMENT_CONTENT}}"), std::string::npos);
    EXPECT_EQ(survey.cachedAnnouncementHTML(), html);
    form->setText("<HTML>changed</HTML>");
    EXPECT_EQ(survey.fullAnnouncementHTML(), html) << "the cache stands";
    // The page is not rebuilt when the form's text changes; it has to be replaced through the
    // setter first. The new text is already a whole HTML document, so it comes back as it is
    // instead of being placed in the template.
    survey.setCachedAnnouncementHTML("");
    EXPECT_EQ(survey.fullAnnouncementHTML(), "<HTML>changed</HTML>");

    EXPECT_EQ(survey.cachedAnnouncementFile(), std::nullopt) << "written in the background";
    std::optional<orvo::Url> file;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The result is assigned before the time is checked, so file holds the answer of the latest
    // call. If the write never finishes, the loop ends after 30 seconds and the assertion below
    // fails instead of the test hanging.
    while (!(file = survey.cachedAnnouncementFile()) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileUrl());
    const std::filesystem::path path = file->path();
    EXPECT_EQ(path.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(path.extension(), ".html");
    const auto bytes = orvo::Files::read(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "<HTML>changed</HTML>");
    // A further call must return the same file, not write another one under a new name.
    EXPECT_EQ(survey.cachedAnnouncementFile(), file);
    // The file lies in the system's temporary directory, which the fixture does not clean up, so
    // the test removes it.
    std::filesystem::remove(path);

    // This form has no text, so there is no page and nothing to write. The file is asked for twice
    // because a first call gives none even when a page exists.
    QVKSurvey untitled(surveyForm(12));
    EXPECT_EQ(untitled.fullAnnouncementHTML(), std::nullopt);
    EXPECT_EQ(untitled.cachedAnnouncementFile(), std::nullopt);
    EXPECT_EQ(untitled.cachedAnnouncementFile(), std::nullopt) << "never written";
}

}  // namespace
