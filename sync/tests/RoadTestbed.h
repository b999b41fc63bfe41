// RoadTestbed: the submission road against the local programme (the fake portal and upload
// service under the production host names, seeded with the participant "tester", project 7 and
// bug form 3), with a real store, keychain and background session on a fresh device root, and the
// fixture diagnostic extensions. The data manager is made on first use; relaunch() stands for a
// new process of the app, and runChild() runs the app's process of the tests (child/main.cpp) in
// this device root and network. Waits run the main loop, since the test's thread is the main
// thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Files.h"
#include "platform/core/StringFormat.h"
#include "platform/store/FetchRequest.h"
#include "sync/QVKData.h"
#include "sync/tests/LoginTestbed.h"
#include "sync/tests/RoadSteps.h"
#include "testing/servers/LocalProgramme.h"
#include "testing/support/ResultMatchers.h"

extern char** environ;

namespace roadtest {

using logintest::Awaited;
using logintest::awaitOnMain;
using orvo::testing::FakePortal;
using orvo::testing::FakeUploadService;
using orvo::testing::LocalProgramme;
using orvo::testing::ServerFault;

class RoadTest : public ::testing::Test {
public:
    RoadTest() {
        ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", ORVO_DIAGEXT_FIXTURES_DIR, 1);
        QVKSharedConstants::resetForTesting();
        clearPortalCookies();
        QVKData::resetSharedInstanceForTesting();
        stages_ = std::make_unique<roadsteps::StageLog>(data());
    }
    ~RoadTest() override {
        orvo::runMainUntilIdle();
        stages_.reset();
        QVKData::resetSharedInstanceForTesting();
        clearPortalCookies();
        QVKSharedConstants::resetForTesting();
    }

    static std::shared_ptr<QVKData> data() { return QVKData::sharedInstance(); }
    FakePortal& portal() { return programme_.portal(); }
    FakeUploadService& uploadService() { return programme_.uploadService(); }
    const roadsteps::StageLog& stages() const { return *stages_; }

    // The single-sign-on login of "tester", which stores the device token.
    static void logInWithTicket(FakePortal& portal,
                                const std::string& username = LocalProgramme::kUsername) {
        Awaited<bool> done;
        data()->loginManager()->loginWithUsername(
            username, portal.issueTicket(username),
            [done](bool success, QVKLoginFlags) { done.set(success); });
        ASSERT_EQ(done.get(), true);
    }
    void logIn() { logInWithTicket(portal()); }
    // The interactive start-up: the automatic login with the stored device token.
    static void startUp() {
        Awaited<QVKLoginFlags> flags;
        data()->loginManager()->interactiveStartupWithCompletion(
            [flags](QVKLoginFlags result, QVKStartupOptions) { flags.set(result); });
        ASSERT_EQ(flags.get(), QVKLoginFlags::none);
    }
    // The start-up of an app launched into the background; its success.
    static bool backgroundStartUp() {
        Awaited<bool> done;
        data()->loginManager()->backgroundStartupWithCompletion(
            [done](bool success) { done.set(success); });
        return done.get().value_or(false);
    }
    // The app's process ends (its data manager and cookies go) and a new one is started.
    void relaunch() {
        endProcess();
        stages_ = std::make_unique<roadsteps::StageLog>(data());
    }
    void endProcess() {
        orvo::runMainUntilIdle();
        stages_.reset();
        QVKData::resetSharedInstanceForTesting();
        clearPortalCookies();
    }

    // refreshProjects(), then its notification and the follow-up work it scheduled.
    static void refresh() {
        logintest::Events posted;
        const auto center = data()->notificationCenter();
        auto changed = center->addObserver(QVKLocalDataDidChangeNotification, data(), nullptr,
                                           [&](const auto&) { posted.add("changed"); });
        auto none = center->addObserver(QVKUserNoProjects, data(), nullptr,
                                        [&](const auto&) { posted.add("none"); });
        data()->refreshProjects();
        awaitOnMain([&] { return !posted.list().empty(); });
        settle();
    }
    // Lets the private queue's scheduled work and the merges into the main context run.
    static void settle() {
        data()->privateQueueContext()->performAndWait([] {});
        orvo::runMainUntilIdle();
    }

    // A new response of the bug form with its title and description answered, an object of the
    // main-queue context (unsaved, as the editor has it).
    static std::shared_ptr<QVKFormResponse> newResponse() {
        const auto project = std::dynamic_pointer_cast<QVKProject>(
            data()->fetchEntity("Project", LocalProgramme::kProject));
        EXPECT_NE(project, nullptr) << "refresh the projects first";
        Awaited<bool> details;
        data()->refreshProjectDetailsForProject(
            project, [details](const auto&, const auto& error) { details.set(!error); });
        EXPECT_EQ(details.get(), true);
        settle();
        const auto bugForm = std::dynamic_pointer_cast<QVKBugForm>(
            data()->fetchEntity("BugForm", LocalProgramme::kBugForm));
        Awaited<bool> form;
        data()->refreshBugForm(bugForm,
                               [form](const auto&, const auto& error) { form.set(!error); });
        EXPECT_EQ(form.get(), true);
        settle();
        Awaited<std::shared_ptr<QVKFormResponse>> created;
        data()->newFormResponseForBugForm(
            bugForm, [created](const auto& response, const auto&) { created.set(response); });
        const auto response = created.get().value_or(nullptr);
        EXPECT_NE(response, nullptr);
        if (response) {
            response->setValueForQuestionID("Music stops when the screen locks",
                                            LocalProgramme::kTitleQuestion);
            response->setValueForQuestionID("Play a song, lock the screen: it stops.",
                                            LocalProgramme::kDescriptionQuestion);
        }
        return response;
    }
    // A logged-in process makes a new answered response and stores it, then ends; its identifier.
    std::int64_t storedResponseOfAnEndedProcess() {
        logIn();
        refresh();
        const auto response = newResponse();
        EXPECT_THAT(data()->saveToStore(), orvo::testing::IsOk());
        const std::int64_t id = response ? response->ID() : 0;
        endProcess();
        return id;
    }
    // The response of that identifier in the main-queue context.
    static std::shared_ptr<QVKFormResponse> storedResponse(std::int64_t id) {
        return std::dynamic_pointer_cast<QVKFormResponse>(data()->fetchEntity("FormResponse", id));
    }

    static std::shared_ptr<QVKAttachmentCollector> gather(
        const std::shared_ptr<QVKFormResponse>& response) {
        auto collector = roadsteps::gatherDiagnostics(*data(), response);
        EXPECT_NE(collector, nullptr) << "the fixture extension's file was not gathered";
        return collector;
    }
    // beginSubmission() and the error of its completion.
    static std::optional<orvo::Error> submit(
        const std::shared_ptr<QVKFormResponse>& response,
        const std::shared_ptr<QVKAttachmentCollector>& collector) {
        Awaited<std::optional<orvo::Error>> result;
        data()->beginSubmissionForFormResponse(response, collector,
                                               [result](const auto& error) { result.set(error); });
        return result.get().value_or(orvo::Error{"no completion", 0, {}});
    }
    static bool resume(const std::shared_ptr<QVKFormResponse>& response) {
        Awaited<bool> started;
        data()->resumeBackgroundUploadOfFormResponse(response,
                                                     [started](bool value) { started.set(value); });
        return started.get().value_or(false);
    }

    // Runs the app's test process with the arguments; true when it killed itself (SIGKILL).
    bool childKilledItself(const std::vector<std::string>& arguments) {
        std::vector<std::string> settings;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string_view(*entry).rfind("ORVO_", 0) != 0) {
                settings.emplace_back(*entry);
            }
        }
        settings.push_back("ORVO_ROOT=" + sandbox_.root().string());
        settings.push_back(std::string("ORVO_DIAGNOSTIC_EXTENSIONS=") + ORVO_DIAGEXT_FIXTURES_DIR);
        for (const auto& [name, value] : programme_.environment()) {
            settings.push_back(name + "=" + value);
        }
        std::vector<std::string> words{VELMAR_SYNC_CHILD};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = pointers(words);
        std::vector<char*> envp = pointers(settings);
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(killed) << "the child ended with status " << status;
        return killed;
    }

    // What reached the portal and the upload service for the response.
    std::size_t completionMarkersFor(std::int64_t id) {
        return countOf(programme_.portal().requests(), "PUT", markerPath(id));
    }
    static std::string markerPath(std::int64_t id) {
        return orvo::formatString("/zq/feedback/forms/%@/form_responses/%@.json",
                                  LocalProgramme::kBugForm, id);
    }
    std::vector<FakeUploadService::Upload> uploadsFor(std::int64_t id) {
        std::vector<FakeUploadService::Upload> found;
        for (const auto& upload : programme_.uploadService().uploads()) {
            if (upload.formResponseId == std::to_string(id)) {
                found.push_back(upload);
            }
        }
        return found;
    }
    static std::size_t countOf(const std::vector<orvo::testing::RecordedRequest>& requests,
                               const std::string& method, const std::string& path) {
        return static_cast<std::size_t>(std::count_if(
            requests.begin(), requests.end(),
            [&](const auto& request) { return request.method == method && request.path == path; }));
    }

    // What the device keeps of submissions: the entries of "Velmar" in the Library folder and
    // the upload records.
    std::vector<std::string> submissionFiles() const {
        return orvo::Files::list(sandbox_.root() / "var/mobile/Library/Velmar")
            .valueOr(std::vector<std::string>{});
    }
    static std::size_t uploadRecords() {
        std::size_t count = 0;
        const auto& context = data()->privateQueueContext();
        context->performAndWait(
            [&] { count = context->count(orvo::store::FetchRequest("UploadTask")).valueOr(99); });
        return count;
    }

    // The report reached the portal once, with its archive, and nothing of it is left here.
    void expectDeliveredOnce(std::int64_t id) {
        const auto onPortal = portal().formResponse(id);
        ASSERT_TRUE(onPortal);
        EXPECT_TRUE(onPortal->complete);
        EXPECT_TRUE(onPortal->usedFiler);
        EXPECT_EQ(completionMarkersFor(id), 1u);
        EXPECT_EQ(uploadsFor(id).size(), 1u);
        settle();
        const auto response = storedResponse(id);
        ASSERT_NE(response, nullptr);
        EXPECT_TRUE(response->isCompleted());
        EXPECT_EQ(response->localSubmissionStage(), QVKSubmissionStageNone);
        EXPECT_EQ(response->uploadTask(), nullptr);
        EXPECT_EQ(uploadRecords(), 0u);
        EXPECT_TRUE(submissionFiles().empty()) << "left: " << submissionFiles().front();
    }

    static void clearPortalCookies() {
        if (const auto portal = QVKSharedConstants::fenlowURL()) {
            orvo::net::CookieStore::shared()->deleteCookiesForUrl(*portal);
        }
    }

protected:
    DeviceSandbox sandbox_;
    synctest::AppBundle bundle_;
    orvo::testing::TemporaryFolder serverFolder_;
    LocalProgramme programme_{serverFolder_.path()};
    std::unique_ptr<roadsteps::StageLog> stages_;

private:
    static std::vector<char*> pointers(std::vector<std::string>& words) {
        std::vector<char*> pointers;
        for (auto& word : words) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }
};

}  // namespace roadtest
