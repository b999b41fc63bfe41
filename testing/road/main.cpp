// velmar-road: the main road of Velmar on this machine, until the app's screens exist: a bug
// report travels from its answers to the portal.
//
// The program starts a local portal and upload service on 127.0.0.1 (with a test certificate
// authority of its own, the app's production host names routed to them), works in a fresh
// temporary device root unless ORVO_ROOT is set, and then does what the app does: it logs in,
// lists the projects and their forms, fills in a bug report, attaches a file, submits the report
// and prints each submission stage as the data manager records it, and last the portal's record
// of the report and what the upload service received. Exit status 0 when the report arrived
// complete, 1 when a step failed.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/ProgramOptions.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "sync/QVKAttachmentCollector.h"
#include "sync/QVKData.h"
#include "sync/QVKLoginManager.h"
#include "testing/road/SignIn.h"
#include "testing/servers/LocalProgramme.h"

namespace {

using namespace std::chrono_literals;
using orvo::testing::LocalProgramme;

// The limit of a single wait. Each runUntil() call starts its own count, so a run with several
// slow steps can last longer than this in total.
constexpr auto kPatience = 60s;

// The device root of this run: ORVO_ROOT when set, else a fresh temporary folder that is removed
// at the end.
class DeviceRootOfTheRun {
public:
    // With ORVO_ROOT set, made_ stays empty, and that is how the destructor knows that the folder
    // belongs to the caller and must be left alone.
    DeviceRootOfTheRun() {
        if (std::getenv("ORVO_ROOT") != nullptr) {
            return;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmar-road-XXXXXX").string();
        made_ = ::mkdtemp(pattern.data());
        ::setenv("ORVO_ROOT", made_.c_str(), 1);  // also for the transfer agent it starts
    }
    ~DeviceRootOfTheRun() {
        if (!made_.empty()) {
            // The overload with an error code does not throw when the removal fails, which matters
            // inside a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(made_, ignored);
        }
    }

private:
    std::filesystem::path made_;
};

// Ends the process from any depth, so the steps need no error results of their own. std::exit()
// flushes stdout but does not run the destructors of main()'s local objects.
[[noreturn]] void giveUp(const std::string& step) {
    std::printf("\nvelmar-road: %s failed\n", step.c_str());
    std::exit(1);
}

// Makes the main run loop return from its wait: called by whatever changes, on another thread, a
// condition that runUntil() waits for.
void wakeMain() {
    // The block is empty on purpose: having something to perform is enough to make the loop
    // return, after which runUntil() checks its condition again.
    orvo::RunLoop::main().perform([] {});
}

// Runs the main run loop (the main queue's blocks among its work) until the condition holds,
// checking it each time the loop has done something.
void runUntil(const std::function<bool()>& done, const std::string& step) {
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    // The condition is checked before the first wait, so one that already holds returns at once
    // without running the loop.
    while (!done()) {
        const auto left = limit - std::chrono::steady_clock::now();
        if (left <= 0s) {
            giveUp(step + " (no answer in time)");
        }
        // Only the time that is left is passed on, so wake-ups do not extend the limit: woken
        // after 10 s with the condition still false, the loop waits 50 s more at most.
        orvo::RunLoop::main().runMode(orvo::RunLoop::kDefaultMode,
                                      std::chrono::duration_cast<orvo::Clock::Duration>(left));
    }
}

// A value that a completion block on any queue hands to the main thread, waking it.
template <class T>
class Handover {
public:
    // May be called once only, since a second set_value() on the same promise throws. The value is
    // stored before the wake-up, so the main thread finds the future ready when it looks. Callers
    // hold the Handover in a shared_ptr that the completion block also captures, which keeps the
    // promise alive for as long as either side needs it.
    void set(T value) {
        promise_.set_value(std::move(value));
        wakeMain();
    }
    std::future<T> future() { return promise_.get_future(); }

private:
    std::promise<T> promise_;
};

// Waits for the value that a completion block hands over from another queue.
template <class T>
T await(std::future<T> future, const std::string& step) {
    // A wait of zero seconds only asks whether the value is there. Blocking in get() instead would
    // stop the main run loop, and with it any main-queue work the answer depends on. Once the
    // future is ready, get() returns immediately.
    runUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, step);
    return future.get();
}

// The stage without a name of its own here is handled by the default case, which takes every value
// not listed. A newly added stage would therefore be printed as a refusal until it gets its own
// case.
const char* stageMeaning(std::uint64_t stage) {
    switch (stage) {
        case QVKSubmissionStageNone:
            return "done: the portal has the report complete";
        case QVKSubmissionStageArchiveReady:
            return "archive ready, the upload is being started";
        case QVKSubmissionStageUploading:
            return "the background session is uploading the archive";
        case QVKSubmissionStageFailed:
            return "the submission stopped before its upload ended";
        case QVKSubmissionStageCompletionPending:
            return "uploaded; the completion marker waits for a login";
        default:
            return "the portal refused the completion marker";
    }
}

// Takes the report through its steps, to be called in the order logIn(), listProjectsAndForms(),
// fillIn(), submit(), printPortalRecord(), on the main thread. The data manager answers through
// completion blocks and notifications; each step turns these back into a plain wait by running the
// main loop. A step that fails ends the program, so a later step can rely on the earlier ones.
class VelmarRoad {
public:
    explicit VelmarRoad(LocalProgramme& programme)
        : programme_(programme), data_(QVKData::sharedInstance()) {
        // Registered at construction, well before submit(), so that no stage of the submission is
        // missed. The block captures this, so it must not be called after the object is gone.
        stageObserver_ = data_->notificationCenter()->addObserver(
            QVKFormResponseUploadStatusChangeNotification, data_, nullptr,
            [this](const orvo::Notification& notification) { printStage(notification); });
    }

    void logIn() {
        std::printf("1. Sign in as \"%s\" through the single-sign-on dialog\n",
                    LocalProgramme::kUsername);
        // The dialog yields the service ticket, and the data manager's login then uses that ticket
        // in place of a password.
        const auto signIn = road::signInThroughDialog(
            QVKSharedConstants::JXAuthRequestRealm(), programme_.signOnCertificateBase64(),
            LocalProgramme::kUsername, LocalProgramme::kPassword);
        // The missing ticket decides, not the error text, which serves only for the message.
        if (!signIn.ticket) {
            std::printf("   the sign-in failed: %s\n", signIn.error.c_str());
            giveUp("the sign-in");
        }
        // The precision in %.12s cuts the ticket after 12 characters, so the output shows its
        // start and its length but not the whole credential.
        std::printf("   service ticket %.12s... (%zu characters) for \"%s\"\n",
                    signIn.ticket->c_str(), signIn.ticket->size(), signIn.userName.c_str());
        std::printf("   the portal logs in with it\n");
        auto done = std::make_shared<Handover<bool>>();
        data_->loginManager()->loginWithUsername(
            signIn.userName, *signIn.ticket,
            [done](bool success, QVKLoginFlags) { done->set(success); });
        if (!await(done->future(), "the login")) {
            giveUp("the login");
        }
        // A login reported as successful is not enough: the later steps need the participant in
        // the local store.
        const auto user = data_->currentUser();
        if (!user) {
            giveUp("the login (no participant stored)");
        }
        std::printf("   logged in as participant %lld\n\n", static_cast<long long>(user->ID()));
    }

    // The participant's projects and the forms of each, fetched in full.
    std::shared_ptr<QVKBugForm> listProjectsAndForms() {
        std::printf("2. Projects and their forms\n");
        refreshProjects();
        std::shared_ptr<QVKBugForm> firstForm;
        // No stored projects at all is treated like an empty set; the loop then does nothing and
        // the check for a form below gives up.
        const auto projects = data_->projects().value_or(QVKObjectSet<QVKProject>{});
        for (const auto& project : projects) {
            std::printf("   project %lld \"%s\" (%s)\n", static_cast<long long>(project->ID()),
                        project->name().value_or("").c_str(),
                        project->status().value_or("no status").c_str());
            // The details have to be fetched before the project's forms are read, and each form in
            // full before its questions are counted, since both are read from the local store that
            // these fetches fill.
            fetchDetails(project);
            for (const auto& bugForm : project->bugForms()) {
                fetchInFull(bugForm);
                std::printf("     form %lld \"%s\": %zu questions\n",
                            static_cast<long long>(bugForm->ID()),
                            bugForm->name().value_or("").c_str(), questionsOf(bugForm).size());
                // Keeps the first form met across all projects: with forms A and B, A stays. The
                // loop still goes on, so that the others are fetched and listed too.
                firstForm = firstForm ? firstForm : bugForm;
            }
        }
        if (!firstForm) {
            giveUp("finding a bug form");
        }
        std::printf("\n");
        return firstForm;
    }

    // A new response of the form with every question answered, and a file attached.
    std::shared_ptr<QVKFormResponse> fillIn(const std::shared_ptr<QVKBugForm>& bugForm,
                                            QVKAttachmentCollector& collector) {
        std::printf("3. A new report with \"%s\"\n", bugForm->name().value_or("").c_str());
        auto created = std::make_shared<Handover<std::shared_ptr<QVKFormResponse>>>();
        // Only the response is handed over; a null one stands for failure, and the error passed
        // beside it is not printed.
        data_->newFormResponseForBugForm(
            bugForm, [created](const auto& response, const auto&) { created->set(response); });
        const auto response = await(created->future(), "starting a response");
        if (!response) {
            giveUp("starting a response");
        }
        std::printf("   response %lld, started on the portal\n",
                    static_cast<long long>(response->ID()));
        for (const auto& question : questionsOf(bugForm)) {
            // The title and the description; the file zone is answered by the attachment, and
            // the other questions are optional.
            const auto role = question->role().value_or("");
            // A question without a role counts as having an empty one and is skipped.
            if (role != ":title" && role != ":description") {
                continue;
            }
            const std::string answer = role == ":title"
                                           ? "Music stops when the screen locks"
                                           : "Play a song, lock the screen: the music stops.";
            response->setValueForQuestionID(answer, question->ID());
            std::printf("   %-18s %s\n", (question->text().value_or("") + ":").c_str(),
                        answer.c_str());
        }
        const std::filesystem::path log = orvo::DeviceRoot::path("/var/tmp/playback.log");
        (void)orvo::Files::writeAtomically(log, std::string("12:00:01 playback started\n"
                                                            "12:00:09 screen locked\n"
                                                            "12:00:09 playback stopped\n"));
        // The file is only handed to the collector here. The same collector must be given to
        // submit(), or the report goes out without the attachment.
        collector.addFiles({orvo::Url::fileUrl(log.string())});
        std::printf("   attachment         %s\n\n", log.filename().c_str());
        return response;
    }

    // Waits twice: first for the completion block, which tells whether the submission got under
    // way, then for the upload and the completion marker, whose progress arrives only as stage
    // notifications.
    void submit(const std::shared_ptr<QVKFormResponse>& response,
                std::shared_ptr<QVKAttachmentCollector> collector) {
        std::printf("4. Submit: answers, upload token, archive, background upload, completion\n");
        auto started = std::make_shared<Handover<std::optional<orvo::Error>>>();
        data_->beginSubmissionForFormResponse(
            response, std::move(collector), [started](const auto& error) { started->set(error); });
        // A value here is the error; an empty optional means the submission has begun.
        if (const auto error = await(started->future(), "the submission")) {
            giveUp("the submission (" + error->description() + ")");
        }
        // Both conditions are needed: the final stage has been recorded by printStage(), and the
        // response no longer has its upload task. The listing that follows reports what is left on
        // the device, so it must not run before that.
        runUntil([&] { return completed_ && !response->uploadTask(); }, "the completion");
        const auto left = orvo::Files::list(orvo::DeviceRoot::path("/var/mobile/Library/Velmar"));
        std::printf("   on this device the upload record, the archive and its folder are %s\n\n",
                    left && left->empty() ? "gone" : "still there");
    }

    // Asks the local servers directly instead of the app's own store, so what is printed is what
    // really arrived.
    void printPortalRecord(std::int64_t formResponseID) {
        std::printf("5. What the portal and the upload service have\n");
        const auto record = programme_.portal().formResponse(formResponseID);
        if (!record) {
            giveUp("finding the report on the portal");
        }
        // A report without a feedback number is printed with 0.
        std::printf("   response %lld: %s, %s, feedback number %lld\n",
                    static_cast<long long>(record->id),
                    record->complete ? "complete" : "not complete",
                    record->usedFiler ? "files on the upload service" : "no files",
                    static_cast<long long>(record->feedbackNumber.value_or(0)));
        for (const auto& [id, answer] : record->answers) {
            // Answers without a value are left out, and of an answer with several values only the
            // first is printed.
            if (!answer.values.empty()) {
                std::printf("     answer %lld to question %lld: %s\n", static_cast<long long>(id),
                            static_cast<long long>(answer.questionId),
                            orvo::Json::write(answer.values.front()).c_str());
            }
        }
        for (const auto& upload : programme_.uploadService().uploads()) {
            std::printf("   archive %s, %lld bytes, Form_Response_ID %s, JX_Person_ID %s\n",
                        upload.file.filename().c_str(), static_cast<long long>(upload.size),
                        upload.formResponseId.c_str(), upload.personId.c_str());
        }
        std::printf("\nThe report reached the portal.\n");
    }

private:
    // The refresh has no completion block, so its end is recognised by whichever of two
    // notifications comes first: the local data changed, or the participant has no projects.
    void refreshProjects() {
        auto posted = std::make_shared<Handover<std::string>>();
        auto once = std::make_shared<std::once_flag>();
        // Holds the observers' tokens until the function returns, which covers the whole wait.
        std::vector<orvo::ObserverToken> tokens;
        for (const char* name : {QVKLocalDataDidChangeNotification, QVKUserNoProjects}) {
            tokens.push_back(data_->notificationCenter()->addObserver(
                name, data_, nullptr, [posted, once](const orvo::Notification& notification) {
                    // Either notification may come more than once, but a Handover takes one value.
                    // With three changes in a row, the first name is handed over and the other two
                    // are ignored.
                    std::call_once(*once, [&] { posted->set(notification.name); });
                }));
        }
        // Called only after both observers are in place; a notification posted before that would
        // be lost and the wait would run out.
        data_->refreshProjects();
        if (await(posted->future(), "the project refresh") == QVKUserNoProjects) {
            giveUp("finding a project");
        }
        settle();
    }

    void fetchDetails(const std::shared_ptr<QVKProject>& project) {
        // Success is handed over as true when the block gets no error; the objects themselves are
        // read later from the store.
        auto done = std::make_shared<Handover<bool>>();
        data_->refreshProjectDetailsForProject(
            project, [done](const auto&, const auto& error) { done->set(!error); });
        if (!await(done->future(), "the project details")) {
            giveUp("the project details");
        }
        settle();
    }

    void fetchInFull(const std::shared_ptr<QVKBugForm>& bugForm) {
        auto done = std::make_shared<Handover<bool>>();
        data_->refreshBugForm(bugForm,
                              [done](const auto&, const auto& error) { done->set(!error); });
        if (!await(done->future(), "the bug form")) {
            giveUp("the bug form");
        }
        settle();
    }

    // Lets the imports' saves reach the main-queue context.
    void settle() {
        // The block has nothing to do; what counts is the wait for the private queue. It comes
        // before the pass of the main loop, which then has the results of that work to deliver.
        data_->privateQueueContext()->performAndWait([] {});
        // A limit of zero gives the loop one pass without waiting for anything new.
        orvo::RunLoop::main().runMode(orvo::RunLoop::kDefaultMode, 0ms);
    }

    // Flattens the groups into one list, in the order of the groups and of the questions within
    // each: groups of two and three questions give five. A form not yet fetched in full may give
    // fewer.
    static std::vector<std::shared_ptr<QVKQuestion>> questionsOf(
        const std::shared_ptr<QVKBugForm>& bugForm) {
        std::vector<std::shared_ptr<QVKQuestion>> questions;
        for (const auto& group : bugForm->questionGroups()) {
            for (const auto& question : group->questions()) {
                questions.push_back(question);
            }
        }
        return questions;
    }

    // On the thread that recorded the stage, right after it was saved.
    void printStage(const orvo::Notification& notification) {
        // The notification carries the response as a URI in text form, which is turned into an
        // object ID that any context can look up. A missing key, a value that is not text or a URI
        // the store does not know ends the method without printing.
        const auto uri = notification.userInfo.find(QVKFormResponseKey);
        const auto id =
            uri != notification.userInfo.end() && uri->second.text()
                ? data_->persistentStoreCoordinator()->objectIDForURI(*uri->second.text())
                : std::nullopt;
        if (!id) {
            return;
        }
        std::uint64_t stage = 0;
        const auto& context = data_->mainQueueContext();
        // The object belongs to the main-queue context, so it is touched only inside that
        // context's block and just the stage number is carried out. The caller may be another
        // thread, which waits here; the main thread must keep running its loop meanwhile, as
        // runUntil() does.
        context->performAndWait([&] {
            if (auto response = std::dynamic_pointer_cast<QVKFormResponse>(
                    context->existingObject(*id).valueOr(nullptr))) {
                stage = response->localSubmissionStage();
            }
        });
        std::printf("   stage %llu  %s\n", static_cast<unsigned long long>(stage),
                    stageMeaning(stage));
        // Without this the stages would appear late when stdout is a pipe or a file, where it is
        // buffered in blocks.
        std::fflush(stdout);
        // Once true it stays true, whatever stage is recorded afterwards. It is set before
        // wakeMain(), so the woken main thread sees the new value when it checks its condition.
        completed_ = completed_ || stage == QVKSubmissionStageNone;
        wakeMain();
    }

    // Only a reference: the local programme must outlive this object.
    LocalProgramme& programme_;
    const std::shared_ptr<QVKData> data_;
    orvo::ObserverToken stageObserver_;
    // Atomic because printStage() may write it on another thread while the main thread reads it in
    // submit().
    std::atomic<bool> completed_{false};  // stage 0 was recorded
};

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "velmar-road", "",
        "Runs Velmar's main road against a local portal and upload service on 127.0.0.1: logs in,\n"
        "fills in a bug report, submits it and prints each stage. Works in a fresh temporary\n"
        "device root unless ORVO_ROOT is set. Exit status 0 when the report arrived complete.");
    // Comes before anything is created, so that --help or a wrong option ends the program without
    // a temporary folder or a server.
    if (const auto exitStatus = options.parse(argc, argv)) {
        return *exitStatus;
    }
    // Must be the first object made: it sets ORVO_ROOT, which the paths asked for below depend on.
    // Being declared first, it is also destroyed last, after the servers that keep their files
    // under that root.
    DeviceRootOfTheRun deviceRoot;
    QVKSharedConstants::initialize();
    const std::filesystem::path servers = orvo::DeviceRoot::path("/var/tmp/velmar-road-servers");
    std::filesystem::create_directories(servers);
    // The servers have to be up before VelmarRoad is built and the data manager starts to talk to
    // them.
    LocalProgramme programme(servers);
    std::printf("Velmar road: a bug report from its answers to the portal\n\n");
    std::printf("device root      %s\n", orvo::DeviceRoot::root().c_str());
    std::printf("portal           https://%s/ on 127.0.0.1:%u\n", LocalProgramme::kPortalHost,
                programme.portal().port());
    std::printf("upload service   https://%s/ on 127.0.0.1:%u\n", LocalProgramme::kUploadHost,
                programme.uploadService().port());
    std::printf("single sign-on   https://%s/ on 127.0.0.1:%u\n\n", LocalProgramme::kSignOnHost,
                programme.signOnServer().port());
    std::fflush(stdout);
    {
        VelmarRoad road(programme);
        road.logIn();
        const auto bugForm = road.listProjectsAndForms();
        const auto collector = QVKAttachmentCollector::init();
        // fillIn() adds the attachment to this collector by reference, and the next line passes
        // the same object on to the submission.
        const auto response = road.fillIn(bugForm, *collector);
        road.submit(response, collector);
        road.printPortalRecord(response->ID());
    }
    return 0;
}
