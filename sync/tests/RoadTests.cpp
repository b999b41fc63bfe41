// The whole submission road end to end, and the faults of real life as one table: processes
// killed at a stage and started again, refused and dropped uploads, a refused completion marker,
// no login when the upload ends, a cancel while uploading, and the project refresh's rules.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/net/UrlError.h"
#include "sync/tests/ArchiveReadBack.h"
#include "sync/tests/RoadTestbed.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace roadtest {
namespace {

using namespace std::chrono_literals;

// Long enough for a process to be killed while the upload service has not yet answered.
constexpr auto kSlowUpload = 1500ms;

// The report is written after a relaunch, so the participant, the session and the projects come
// from the store, the stored device token and the refresh, not from objects the first login left
// in memory. The test then follows the report outwards: stages and notifications here, the archive
// at the upload service, the answers and the marker at the portal.
TEST_F(RoadTest, AReportTravelsFromItsAnswersToTheCompletedRecordOnThePortal) {
    logIn();
    relaunch();
    startUp();  // the automatic login with the device token of the first login
    refresh();
    const auto response = newResponse();
    ASSERT_NE(response, nullptr);
    const std::int64_t id = response->ID();
    const auto collector = gather(response);
    ASSERT_NE(collector, nullptr);

    logintest::Events progress;
    auto progressed = data()->notificationCenter()->addObserver(
        QVKFormResponseUploadProgressNotification, response, nullptr,
        [&progress](const auto&) { progress.add("progress"); });

    // The upload's end is told with the response as object, its record holding the byte counts.
    Awaited<std::pair<std::int64_t, std::int64_t>> bytes;
    auto ended = data()->notificationCenter()->addObserver(
        QVKFormResponseUploadStatusChangeNotification, response, nullptr, [&](const auto&) {
            // The record is read on the main-queue context's own queue, whatever thread the
            // notification arrives on.
            data()->mainQueueContext()->performAndWait([&] {
                // A status change that finds no record sets nothing, so the counts come from a
                // change told while the record still exists. A missing count becomes 0 and then
                // fails the check that bytes were sent.
                if (const auto record = response->uploadTask()) {
                    bytes.set(
                        {record->bytesUploaded().value_or(0), record->bytesToUpload().value_or(0)});
                }
            });
        });

    EXPECT_EQ(submit(response, collector), std::nullopt);
    EXPECT_EQ(response->localSubmissionStage(), QVKSubmissionStageUploading)
        << "the completion comes once the upload has started";
    ASSERT_TRUE(stages().awaitStage(id, QVKSubmissionStageNone));
    // The list is compared whole, so a stage told twice, or a stage 3, 4 or 5 on the way, fails
    // here even though the report still ends in stage 0.
    EXPECT_EQ(stages().stagesOf(id),
              (std::vector<std::uint64_t>{QVKSubmissionStageArchiveReady,
                                          QVKSubmissionStageUploading, QVKSubmissionStageNone}));
    EXPECT_FALSE(progress.list().empty()) << "the response's upload progress was posted";
    const auto counts = bytes.get();
    ASSERT_TRUE(counts) << "no status change with the response as object";
    EXPECT_GT(counts->first, 0);
    EXPECT_EQ(counts->first, counts->second) << "every byte of the archive was sent";

    const auto uploads = uploadsFor(id);
    ASSERT_EQ(uploads.size(), 1u);
    const auto tokens = portal().uploadTokens();
    ASSERT_EQ(tokens.size(), 1u);
    // The upload's token is compared with the one the portal handed out in this run, and the size
    // check before it proves that only one was asked for.
    EXPECT_EQ(uploads[0].authToken, tokens[0].token);
    EXPECT_EQ(uploads[0].personId, std::to_string(LocalProgramme::kPersonId));
    const auto archive = archive_testing::readWithLibarchive(uploads[0].file);
    ASSERT_TRUE(archive.opened);
    // The comparison covers the order of the entries too, and a third file in the archive would
    // fail it.
    ASSERT_EQ(archive.names, (archive_testing::Names{"parameters.json", "__quendrel.json"}));
    // Content that does not parse becomes an empty value, which differs from the expected
    // dictionary, so broken JSON fails the comparison.
    EXPECT_EQ(orvo::Json::parse(archive.contents.at("__quendrel.json")).valueOr(orvo::Value()),
              orvo::Value(orvo::Dictionary{{"feedback_id", id}}));

    const auto answers = portal().formResponse(id)->answers;
    // The search goes by the question id inside the entry; the map's key is not used for it.
    const auto title = std::find_if(answers.begin(), answers.end(), [](const auto& entry) {
        return entry.second.questionId == LocalProgramme::kTitleQuestion;
    });
    ASSERT_NE(title, answers.end());
    EXPECT_EQ(title->second.values, orvo::Array{"Music stops when the screen locks"});
    const auto requests = portal().requests();
    // The body is compared whole: after an upload the marker carries used_filer beside
    // is_complete, while a submission without files sends is_complete alone.
    const auto marker = std::find_if(requests.begin(), requests.end(), [&](const auto& request) {
        return request.method == "PUT" && request.path == markerPath(id);
    });
    ASSERT_NE(marker, requests.end());
    EXPECT_EQ(
        orvo::Json::parse(marker->body).valueOr(orvo::Value()),
        orvo::Value(orvo::Dictionary{
            {"form_response", orvo::Dictionary{{"is_complete", true}, {"used_filer", true}}}}));
    expectDeliveredOnce(id);
}

// Declared ahead because the two types need each other: RoadFault points to functions that take
// the fixture, and the fixture needs the complete RoadFault as its parameter type.
class RoadFaultTest;

// One fault of real life: what the test does, then what it checks.
struct RoadFault {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // A plain function, not a member of the fixture, so it reaches only what the fixture and its
    // base make public.
    void (*run)(RoadFaultTest& test);

    // GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
    // would show the struct's raw bytes, which are two pointers.
    friend void PrintTo(const RoadFault& value, std::ostream* out) { *out << value.name; }
};

// Adds the two set-ups that several faults share. They are public because the fault functions
// stand outside the class.
class RoadFaultTest : public RoadTest, public ::testing::WithParamInterface<RoadFault> {
public:
    // A submission of a stored response by the app's process, which kills itself in that stage.
    std::int64_t submitInAChildKilledAt(std::uint64_t stage) {
        // The response is stored by a process that has already ended, so the child finds it in the
        // store and its id is all that has to be passed on.
        const std::int64_t id = storedResponseOfAnEndedProcess();
        // The child gets its orders as text: for response 7 and stage 1 they are "submit", "7",
        // "1". EXPECT is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns the id.
        EXPECT_TRUE(childKilledItself({"submit", std::to_string(id), std::to_string(stage)}));
        return id;
    }

    // A submission in this process whose upload fails as the upload service says, then a resume.
    void failedUploadThenResume(ServerFault fault) {
        logIn();
        refresh();
        const auto response = newResponse();
        const auto collector = gather(response);
        // One failure only: the submission's upload uses it up, and the upload of the resume below
        // is accepted.
        uploadService().failNext(FakeUploadService::kSubmitPath, 1, std::move(fault));
        // The completion comes without an error although the upload is about to fail, because it
        // is called once the upload has started. The failure shows later, as stage 3.
        ASSERT_EQ(submit(response, collector), std::nullopt);
        const std::int64_t id = response->ID();
        ASSERT_TRUE(stages().awaitStage(id, QVKSubmissionStageFailed));
        EXPECT_FALSE(response->isCompleted());
        EXPECT_EQ(completionMarkersFor(id), 0u);
        // The record and its archive are what the resume works from: it sends the stored archive
        // again, so losing either one here would leave it nothing to upload.
        const auto record = response->uploadTask();
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(orvo::Files::exists(record->fileURL()->path())) << "the archive is kept";

        EXPECT_TRUE(resume(response));
        ASSERT_TRUE(stages().awaitStage(id, QVKSubmissionStageNone));
        // The submission took the first token and the resume the second, which makes 2; a resume
        // that used the old token again would leave 1.
        EXPECT_EQ(portal().uploadTokens().size(), 2u) << "a resume asks for a new upload token";
        expectDeliveredOnce(id);
    }
};

TEST_P(RoadFaultTest, EndsAsTheAppPromises) {
    GetParam().run(*this);
}

// The child dies with the archive written and no upload begun. A start-up alone does not go on
// with such a report: the stage is still 1 and the service has received nothing until resume() is
// called.
void killedAfterStage1(RoadFaultTest& test) {
    const std::int64_t id = test.submitInAChildKilledAt(QVKSubmissionStageArchiveReady);
    test.relaunch();
    RoadTest::startUp();
    const auto response = RoadTest::storedResponse(id);
    ASSERT_EQ(response->localSubmissionStage(), QVKSubmissionStageArchiveReady);
    EXPECT_TRUE(test.uploadsFor(id).empty());
    EXPECT_TRUE(RoadTest::resume(response)) << "the record knows the archive from stage 1 on";
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageNone));
    test.expectDeliveredOnce(id);
}

// The slow answer is arranged before the child starts, so that the child can reach stage 2 and die
// while its upload is still open. No resume is called here, unlike after stage 1: the new process
// only has to take the upload's end and send the marker.
void killedDuringStage2(RoadFaultTest& test) {
    test.uploadService().failNext(FakeUploadService::kSubmitPath, 1,
                                  ServerFault::delayedBy(kSlowUpload));
    const std::int64_t id = test.submitInAChildKilledAt(QVKSubmissionStageUploading);
    test.relaunch();  // the background session delivers the upload's end to the new process
    RoadTest::startUp();
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageNone));
    test.expectDeliveredOnce(id);
}

// Two children die in turn. The first leaves a running upload behind; the second is woken for the
// upload's end, cannot log in, records stage 4 and dies there. The test's own process then logs
// in, and its refresh sends the marker that is still owed.
void killedInStage4(RoadFaultTest& test) {
    test.uploadService().failNext(FakeUploadService::kSubmitPath, 1,
                                  ServerFault::delayedBy(kSlowUpload));
    const std::int64_t id = test.submitInAChildKilledAt(QVKSubmissionStageUploading);
    // A single refusal, meant for the woken child. The login in startUp() below comes after it and
    // succeeds.
    test.portal().failNext("/zq/login/with_token", 1, ServerFault::withStatus(500));
    EXPECT_TRUE(
        test.childKilledItself({"wake", std::to_string(QVKSubmissionStageCompletionPending)}));
    test.relaunch();
    RoadTest::startUp();
    // The child may die before the transfer agent hears that it took the upload's end; then the
    // agent delivers it again and the marker may go at once. Either way it goes once only.
    EXPECT_LE(test.completionMarkersFor(id), 1u);
    RoadTest::refresh();
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageNone));
    test.expectDeliveredOnce(id);
}

void uploadRefused(RoadFaultTest& test) {
    test.failedUploadThenResume(ServerFault::withStatus(500));
}

// Here the service gives no HTTP status at all, yet the report must end as it does after a 500:
// stage 3, archive kept, resume possible.
void connectionDropped(RoadFaultTest& test) {
    test.failedUploadThenResume(ServerFault::dropped());
}

// The upload succeeds and only the marker is refused, which gives stage 5 and not stage 3. The
// report stays incomplete on both sides, and its record and files stay for another attempt.
void completionMarkerRefused(RoadFaultTest& test) {
    test.logIn();
    RoadTest::refresh();
    const auto response = RoadTest::newResponse();
    const auto collector = RoadTest::gather(response);
    const std::int64_t id = response->ID();
    // The marker's path contains the response's id, so the refusal can be arranged only once the
    // response exists, and it must be in place before the submission.
    test.portal().failNext(RoadTest::markerPath(id), 1, ServerFault::withStatus(500));
    ASSERT_EQ(RoadTest::submit(response, collector), std::nullopt);
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageCompletionRefused));
    // What must still be there is checked after settling, not right after the stage, since a
    // removal could follow the stage's notification.
    RoadTest::settle();
    EXPECT_FALSE(response->isCompleted());
    EXPECT_FALSE(test.portal().formResponse(id)->complete);
    const auto record = response->uploadTask();
    ASSERT_NE(record, nullptr) << "the upload record is kept";
    EXPECT_TRUE(orvo::Files::exists(record->fileURL()->path()));
    EXPECT_EQ(test.submissionFiles().size(), 2u) << "the archive and its folder are kept";
}

void noLoginWhenTheUploadEnds(RoadFaultTest& test) {
    test.uploadService().failNext(FakeUploadService::kSubmitPath, 1,
                                  ServerFault::delayedBy(kSlowUpload));
    const std::int64_t id = test.submitInAChildKilledAt(QVKSubmissionStageUploading);
    // The background start-up uses up this one refusal and so returns false. The later startUp()
    // in the same process meets none, logs in, and the refresh after it finds the report in stage
    // 4.
    test.portal().failNext("/zq/login/with_token", 1, ServerFault::withStatus(500));
    test.relaunch();
    EXPECT_FALSE(RoadTest::backgroundStartUp());
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageCompletionPending));
    EXPECT_EQ(test.completionMarkersFor(id), 0u);
    RoadTest::startUp();
    RoadTest::refresh();  // the next project refresh sends the marker
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageNone));
    test.expectDeliveredOnce(id);
}

// The cancel meets a running upload, so three things happen close together: the report's stage
// goes back to 0, the record and files are removed, and the cancelled task reports a failure. That
// failure must not turn the report into one of stage 3.
void cancelWhileUploading(RoadFaultTest& test) {
    test.logIn();
    RoadTest::refresh();
    const auto response = RoadTest::newResponse();
    const auto collector = RoadTest::gather(response);
    const std::int64_t id = response->ID();
    // Copies of an Awaited share one state: the lambda sets its own copy and the get() below sees
    // the value.
    Awaited<std::int64_t> failure;
    auto failed = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKUploadFailedNotification, nullptr, nullptr, [failure](const orvo::Notification& note) {
            // An error without a code sets 0, so the wait ends at once and the comparison below
            // shows the mismatch.
            const auto error = note.userInfo.at(QVKErrorKey).find("code");
            failure.set(error ? error->asInteger().value_or(0) : 0);
        });
    test.uploadService().failNext(FakeUploadService::kSubmitPath, 1,
                                  ServerFault::delayedBy(kSlowUpload));
    ASSERT_EQ(RoadTest::submit(response, collector), std::nullopt);

    // As the sign-out does: the responses being uploaded, objects of the private-queue context.
    const auto uploading = RoadTest::data()->formResponsesBeingUploaded();
    ASSERT_EQ(uploading.size(), 1u);
    Awaited<bool> cancelled;
    // The cancel gets the private-queue object, while the checks below read response, so they also
    // show that the change reached that other object of the same report.
    RoadTest::data()->cancelBackgroundUploadOfFormResponse(uploading.front(),
                                                           [cancelled] { cancelled.set(true); });
    EXPECT_EQ(cancelled.get(), true);
    EXPECT_EQ(failure.get(), orvo::net::kUrlErrorCancelled) << "the upload task was cancelled";
    RoadTest::settle();
    EXPECT_EQ(test.stages().stagesOf(id),
              (std::vector<std::uint64_t>{QVKSubmissionStageArchiveReady,
                                          QVKSubmissionStageUploading, QVKSubmissionStageNone}))
        << "the cancelled task's failure report records no stage 3";
    // A delivered report ends in stage 0 as well. Only isCompleted() and the count of markers tell
    // a cancelled one from it.
    EXPECT_FALSE(response->isCompleted());
    EXPECT_EQ(response->uploadTask(), nullptr);
    EXPECT_EQ(RoadTest::uploadRecords(), 0u);
    EXPECT_TRUE(test.submissionFiles().empty());
    EXPECT_EQ(test.completionMarkersFor(id), 0u);

    EXPECT_FALSE(RoadTest::resume(response)) << "nothing to resume";
    // For a report in stage 3 or 5, a resume that finds no archive still sends the marker. The
    // wait gives such a marker time to show up, because for a cancelled report it would complete
    // what the participant withdrew.
    RoadTest::settle();
    EXPECT_FALSE(response->isCompleted()) << "a cancelled report is not sent by a resume";
    EXPECT_EQ(test.completionMarkersFor(id), 0u);
}

void secondRefreshWhileOneIsUnderWay(RoadFaultTest& test) {
    test.logIn();
    const std::string projects = "/zq/feedback/projects.json";
    test.portal().failNext(projects, 1, ServerFault::delayedBy(300ms));
    // Called directly because RoadTest::refresh() waits for the end of a refresh, and the second
    // call has to come while the first is still held up for 300 ms.
    RoadTest::data()->refreshProjects();
    EXPECT_TRUE(RoadTest::data()->isRefreshingProjects());
    RoadTest::refresh();  // dropped: it waits only for the first refresh's notification
    // Two calls have been made but only one request was sent. The 1 also shows that logging in did
    // not fetch the project list by itself.
    EXPECT_EQ(RoadTest::countOf(test.portal().requests(), "GET", projects), 1u);
    EXPECT_FALSE(RoadTest::data()->isRefreshingProjects());
    // With the first refresh over, a new one is accepted again, and the count goes from 1 to 2.
    RoadTest::refresh();
    EXPECT_EQ(RoadTest::countOf(test.portal().requests(), "GET", projects), 2u);
}

// In the private-queue context: a project that no user has and a response of no project.
void storeOrphans() {
    const auto& context = RoadTest::data()->privateQueueContext();
    context->performAndWait([&] {
        // The ids 99 and 98 are the ones that emptyProjectList and orphanPurge look up afterwards
        // to see whether a purge ran.
        std::dynamic_pointer_cast<QVKProject>(context->insertObject("Project"))->setID(99);
        const auto response =
            std::dynamic_pointer_cast<QVKFormResponse>(context->insertObject("FormResponse"));
        response->setID(98);
        response->setRemote(true);  // one that the portal sent
        // A failed ASSERT leaves only this lambda; the function goes on to settle() and the
        // calling test continues.
        ASSERT_THAT(context->save(), IsOk());
    });
    RoadTest::settle();
}

// The counterpart of orphanPurge: the same orphans are stored, but this participant has no
// projects. The refresh then stops after telling so, without a data change and without the purge.
void emptyProjectList(RoadFaultTest& test) {
    test.portal().addParticipant({77, "newcomer", 7700, {}});
    RoadTest::logInWithTicket(test.portal(), "newcomer");
    storeOrphans();
    // The observers are added after the orphans are saved and settled, so the list holds what the
    // refresh posts and nothing of the set-up.
    logintest::Events posted;
    const auto center = RoadTest::data()->notificationCenter();
    std::vector<orvo::ObserverToken> tokens;
    for (const char* name : {QVKUserNoProjects, QVKLocalDataDidChangeNotification}) {
        tokens.push_back(center->addObserver(
            name, nullptr, nullptr, [&posted](const auto& note) { posted.add(note.name); }));
    }
    RoadTest::refresh();
    EXPECT_EQ(posted.list(), std::vector<std::string>{QVKUserNoProjects});
    EXPECT_NE(RoadTest::data()->fetchEntity("Project", 99), nullptr) << "no follow-up ran";
}

void orphanPurge(RoadFaultTest& test) {
    test.logIn();
    storeOrphans();
    RoadTest::refresh();
    EXPECT_EQ(RoadTest::data()->fetchEntity("Project", 99), nullptr);
    EXPECT_EQ(RoadTest::data()->fetchEntity("FormResponse", 98), nullptr);
    // The participant's own project must outlive the purge; without this check a refresh that
    // emptied the store would pass as well.
    EXPECT_NE(RoadTest::data()->fetchEntity("Project", LocalProgramme::kProject), nullptr);
}

// The refresh that a new draft meets before its first answers save keeps it, tied to its bug
// form and project, also in the store that the next process reads.
void refreshBeforeTheFirstSave(RoadFaultTest& test) {
    test.logIn();
    RoadTest::refresh();
    const auto response = RoadTest::newResponse();
    ASSERT_NE(response, nullptr);
    const std::int64_t id = response->ID();
    RoadTest::refresh();
    // A deleted object no longer has a context, which is how the test sees a deletion on an object
    // it still holds.
    EXPECT_NE(response->context(), nullptr) << "the orphan purge deleted the draft";
    test.relaunch();
    // The response is fetched anew by its id, so the checks that follow see what was saved and not
    // what the old object remembers.
    const auto stored = RoadTest::storedResponse(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bugForm()->ID(), LocalProgramme::kBugForm);
    EXPECT_EQ(stored->project()->ID(), LocalProgramme::kProject);
    EXPECT_FALSE(stored->isCompleted());
}

// A report in stage 5 (marker refused) with its upload record and files.
std::shared_ptr<QVKFormResponse> refusedMarker(RoadFaultTest& test) {
    // The same road as completionMarkerRefused, kept apart because it returns the response and
    // must therefore use EXPECT instead of ASSERT.
    test.logIn();
    RoadTest::refresh();
    const auto response = RoadTest::newResponse();
    const auto collector = RoadTest::gather(response);
    const std::int64_t id = response->ID();
    // The refusal holds for one marker. A later one, such as the one in
    // archiveGoneBeforeTheMarker, is accepted.
    test.portal().failNext(RoadTest::markerPath(id), 1, ServerFault::withStatus(500));
    EXPECT_EQ(RoadTest::submit(response, collector), std::nullopt);
    EXPECT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageCompletionRefused));
    RoadTest::settle();
    return response;
}

// Portal replies that no longer list a report waiting for its marker neither untie it nor let
// the purge delete it with its upload record.
void unlistedWhileWaitingForItsMarker(RoadFaultTest& test) {
    // The report is deleted through the portal interface alone, so the local store knows nothing
    // of it. Two replies then lack the report, that of the project's details and that of the
    // refresh, and neither may change its stage, its bug form, its project, its record or its 2
    // files.
    const auto response = refusedMarker(test);
    const std::int64_t id = response->ID();
    Awaited<bool> forgotten;
    RoadTest::data()->api()->deleteFormResponseWithID(
        id, [forgotten] { forgotten.set(true); },
        [forgotten](const orvo::Error&) { forgotten.set(false); });
    ASSERT_EQ(forgotten.get(), true);
    RoadTest::data()->setProjectsWithDetailsIDs({});
    Awaited<bool> details;
    RoadTest::data()->refreshProjectDetailsForProject(
        response->project(), [details](const auto&, const auto& error) { details.set(!error); });
    ASSERT_EQ(details.get(), true);
    RoadTest::refresh();
    // Checked first and with ASSERT, because the lines below read relations that a deleted object
    // would no longer have.
    ASSERT_NE(response->context(), nullptr) << "purged";
    EXPECT_EQ(response->localSubmissionStage(), QVKSubmissionStageCompletionRefused);
    ASSERT_NE(response->bugForm(), nullptr);
    EXPECT_EQ(response->bugForm()->ID(), LocalProgramme::kBugForm);
    ASSERT_NE(response->project(), nullptr);
    EXPECT_EQ(RoadTest::uploadRecords(), 1u);
    EXPECT_EQ(test.submissionFiles().size(), 2u);
}

// A deleted report takes its upload record's archive and folder with it.
void deletedWithItsUploadRecord(RoadFaultTest& test) {
    const auto response = refusedMarker(test);
    Awaited<std::optional<orvo::Error>> deleted;
    RoadTest::data()->deleteFormResponse(response,
                                         [deleted](const auto& error) { deleted.set(error); });
    // The value is an optional inside an optional. No call in time gives the "no completion"
    // error, a call with an error gives that error, and only a call without one equals nullopt.
    ASSERT_EQ(deleted.get().value_or(orvo::Error{"no completion", 0, {}}), std::nullopt);
    RoadTest::settle();
    EXPECT_EQ(RoadTest::uploadRecords(), 0u);
    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(test.submissionFiles().empty()) << "left: " << test.submissionFiles().front();
}

// A record whose archive is gone already is removed once the marker is accepted.
void archiveGoneBeforeTheMarker(RoadFaultTest& test) {
    const auto response = refusedMarker(test);
    const std::int64_t id = response->ID();
    ASSERT_THAT(orvo::Files::remove(response->uploadTask()->fileURL()->path()), IsOk());
    // The false says that no upload was started, not that nothing was done: the marker still goes
    // out, and the report reaches stage 0 and counts as completed.
    EXPECT_FALSE(RoadTest::resume(response));
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageNone));
    RoadTest::settle();
    EXPECT_TRUE(response->isCompleted());
    EXPECT_EQ(response->uploadTask(), nullptr);
    EXPECT_EQ(RoadTest::uploadRecords(), 0u);
    EXPECT_TRUE(test.submissionFiles().empty()) << "left: " << test.submissionFiles().front();
}

// The session expires during the upload and the re-login fails; the upload ends with nobody
// logged in and the process ends. The next process's refresh still sends the marker.
void noLoginWhenTheUploadEndsThenTheProcessEnds(RoadFaultTest& test) {
    test.logIn();
    RoadTest::refresh();
    const auto response = RoadTest::newResponse();
    const auto collector = RoadTest::gather(response);
    const std::int64_t id = response->ID();
    test.uploadService().failNext(FakeUploadService::kSubmitPath, 1,
                                  ServerFault::delayedBy(kSlowUpload));
    ASSERT_EQ(RoadTest::submit(response, collector), std::nullopt);
    // The sessions expire after the submission has returned, so the answers, the token and the
    // start of the upload still had a valid one. Only what comes later meets the expired session.
    test.portal().expireSessions();
    test.portal().failNext("/zq/login/with_token", 1, ServerFault::withStatus(500));
    RoadTest::data()->refreshProjects();  // meets the expired session; the re-login fails
    // The log-out must be over before the upload ends, or the marker could still find a user. The
    // slow upload leaves 1500 ms for it.
    awaitOnMain([] { return RoadTest::data()->currentUser() == nullptr; });
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageCompletionPending));
    EXPECT_EQ(test.completionMarkersFor(id), 0u);
    test.relaunch();
    RoadTest::startUp();
    RoadTest::refresh();
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageNone));
    test.expectDeliveredOnce(id);
}

// The participant logs out during the upload and another one logs in: the marker waits for its
// own participant's session instead of failing in the other's.
void otherParticipantWhenTheUploadEnds(RoadFaultTest& test) {
    test.portal().addParticipant({77, "newcomer", 7700, {}});
    test.logIn();
    RoadTest::refresh();
    const auto response = RoadTest::newResponse();
    const auto collector = RoadTest::gather(response);
    const std::int64_t id = response->ID();
    test.uploadService().failNext(FakeUploadService::kSubmitPath, 1,
                                  ServerFault::delayedBy(kSlowUpload));
    ASSERT_EQ(RoadTest::submit(response, collector), std::nullopt);
    // This log-out goes through the login manager alone and does not cancel uploads, so the
    // transfer ends in the newcomer's session.
    RoadTest::data()->loginManager()->logOut();
    RoadTest::logInWithTicket(test.portal(), "newcomer");
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageCompletionPending));
    // In the other cases a refresh is what sends a waiting marker. Here it runs for the wrong
    // participant, so the report must still be in stage 4 afterwards.
    RoadTest::refresh();
    EXPECT_EQ(test.completionMarkersFor(id), 0u) << "sent in the other participant's session";
    EXPECT_EQ(response->localSubmissionStage(), QVKSubmissionStageCompletionPending);

    RoadTest::data()->loginManager()->logOut();
    test.logIn();
    RoadTest::refresh();
    ASSERT_TRUE(test.stages().awaitStage(id, QVKSubmissionStageNone));
    test.expectDeliveredOnce(id);
}

// A fault function runs only if it has a row here. Its name gives a test such as
// RealLife/RoadFaultTest.EndsAsTheAppPromises/KilledAfterStage1, which can be used to filter for
// that one fault.
INSTANTIATE_TEST_SUITE_P(
    RealLife, RoadFaultTest,
    ::testing::Values(
        RoadFault{"KilledAfterStage1", killedAfterStage1},
        RoadFault{"KilledDuringStage2", killedDuringStage2},
        RoadFault{"KilledInStage4", killedInStage4}, RoadFault{"UploadRefused", uploadRefused},
        RoadFault{"ConnectionDropped", connectionDropped},
        RoadFault{"CompletionMarkerRefused", completionMarkerRefused},
        RoadFault{"NoLoginWhenTheUploadEnds", noLoginWhenTheUploadEnds},
        RoadFault{"CancelWhileUploading", cancelWhileUploading},
        RoadFault{"SecondRefreshWhileOneIsUnderWay", secondRefreshWhileOneIsUnderWay},
        RoadFault{"EmptyProjectList", emptyProjectList}, RoadFault{"OrphanPurge", orphanPurge},
        RoadFault{"RefreshBeforeTheFirstSave", refreshBeforeTheFirstSave},
        RoadFault{"UnlistedWhileWaitingForItsMarker", unlistedWhileWaitingForItsMarker},
        RoadFault{"DeletedWithItsUploadRecord", deletedWithItsUploadRecord},
        RoadFault{"ArchiveGoneBeforeTheMarker", archiveGoneBeforeTheMarker},
        RoadFault{"NoLoginWhenTheUploadEndsThenTheProcessEnds",
                  noLoginWhenTheUploadEndsThenTheProcessEnds},
        RoadFault{"OtherParticipantWhenTheUploadEnds", otherParticipantWhenTheUploadEnds}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace roadtest
