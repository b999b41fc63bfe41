// The submission pipeline of the data manager against the local portal and upload service: the
// answers save and its body, submissions without files, the failures that end in stage 3, the
// resume without an archive, replays after an expired session, and the upload reports that must
// change nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "sync/QVKArchive.h"
#include "sync/QVKHTTPClient.h"
#include "sync/tests/RoadTestbed.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace roadtest {
namespace {

using namespace std::chrono_literals;

// For id 7 this gives "/zq/feedback/form_responses/7/answers.json". It serves both to arrange
// failures and to pick out requests, and both compare the path as a whole.
std::string answersPath(std::int64_t id) {
    return orvo::formatString("/zq/feedback/form_responses/%@/answers.json", id);
}

// Every test starts logged in, with the projects loaded and one new response. The members are
// public because the lambdas in the case tables below work on the fixture from outside.
class SubmissionPipelineTest : public RoadTest {
public:
    SubmissionPipelineTest() {
        logIn();
        refresh();
        response_ = newResponse();
        id_ = response_->ID();
    }
    // The write failure is static and would outlive the test. Setting it back to 0 keeps a failure
    // that was arranged but not met from hitting the next test's archive.
    ~SubmissionPipelineTest() override { QVKArchive::failNthWrite(0); }

    // The JSON bodies of the portal requests with that method and path, in order.
    std::vector<orvo::Value> bodiesOf(const std::string& method, const std::string& path) {
        std::vector<orvo::Value> bodies;
        for (const auto& request : portal().requests()) {
            if (request.method == method && request.path == path) {
                // A body that does not parse is kept as an empty value, so the list has one entry
                // for each matching request and a bad body shows up in the comparison.
                bodies.push_back(orvo::Json::parse(request.body).valueOr(orvo::Value()));
            }
        }
        return bodies;
    }
    std::optional<orvo::Error> saveAnswers() {
        Awaited<std::optional<orvo::Error>> result;
        data()->saveFormResponse(response_, [result](const auto& error) { result.set(error); });
        // Separates three outcomes: nullopt for a save without error, the save's own error, and
        // the "no completion" error when the block was not called in time.
        return result.get().value_or(orvo::Error{"no completion", 0, {}});
    }
    std::int64_t answerID(std::int64_t questionID) {
        return response_->answerForQuestionID(questionID)->ID();
    }

    std::shared_ptr<QVKFormResponse> response_;
    std::int64_t id_ = 0;
};

TEST_F(SubmissionPipelineTest, TheAnswersSaveSendsEachAnswerWithValuesAndItsRole) {
    logintest::Events posted;
    auto changed = data()->notificationCenter()->addObserver(
        QVKLocalDataDidChangeNotification, data(), nullptr,
        [&posted](const auto&) { posted.add("changed"); });
    EXPECT_EQ(saveAnswers(), std::nullopt);

    const std::int64_t title = answerID(LocalProgramme::kTitleQuestion);
    const std::int64_t description = answerID(LocalProgramme::kDescriptionQuestion);
    // The id is a number inside the entry but text as the key around it. For question 5 the
    // attr_name is "question5_answer".
    const auto entry = [](std::int64_t answer, std::int64_t question, const char* value,
                          const char* role) {
        return orvo::Dictionary{{"id", answer},
                                {"question_id", question},
                                {"values", orvo::Array{value}},
                                {"tat", role},
                                {"attr_name", orvo::formatString("question%@_answer", question)}};
    };
    const orvo::Dictionary expected{
        {"answers",
         orvo::Dictionary{
             {std::to_string(title), entry(title, LocalProgramme::kTitleQuestion,
                                           "Music stops when the screen locks", ":title")},
             {std::to_string(description),
              entry(description, LocalProgramme::kDescriptionQuestion,
                    "Play a song, lock the screen: it stops.", ":description")}}}};
    // The whole list is compared, so this also proves that the save sent exactly one PUT.
    EXPECT_EQ(bodiesOf("PUT", answersPath(id_)), std::vector<orvo::Value>{expected})
        << "the unanswered required-file question is not sent";
    EXPECT_EQ(posted.list(), std::vector<std::string>{"changed"});
    EXPECT_FALSE(response_->isUpdated()) << "saved once the portal accepted the answers";
    EXPECT_EQ(response_->extractedTitle(), "Music stops when the screen locks");

    // Answers emptied by the participant drop out of the body, but the request still goes out,
    // with an empty dictionary. back() picks this second save, since the first one's body is in
    // the list too.
    for (const auto& answer : response_->answers()) {
        answer->setValues(orvo::Array{});
    }
    EXPECT_EQ(saveAnswers(), std::nullopt);
    EXPECT_EQ(bodiesOf("PUT", answersPath(id_)).back(),
              orvo::Value(orvo::Dictionary{{"answers", orvo::Dictionary{}}}));
}

// The portal's answer decides what the caller hears. A local save that fails after the portal
// accepted gives no error, leaves the response marked as updated and posts no data change; a
// refusal by the portal is reported with its status.
TEST_F(SubmissionPipelineTest, AnAnswersSaveThatFailsLocallyStillReportsThePortalsSuccess) {
    logintest::Events posted;
    auto changed = data()->notificationCenter()->addObserver(
        QVKLocalDataDidChangeNotification, data(), nullptr,
        [&posted](const auto&) { posted.add("changed"); });
    data()->persistentStoreCoordinator()->failNthSave(1);
    EXPECT_EQ(saveAnswers(), std::nullopt);
    EXPECT_TRUE(response_->isUpdated()) << "the local save failed";
    EXPECT_TRUE(posted.list().empty());

    portal().failNext(answersPath(id_), 1, ServerFault::withStatus(500));
    const auto refused = saveAnswers();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 500);
}

struct WithoutFilesCase {
    const char* name;
    bool markerRefused;
    // The only stage the submission records: 0 when the marker is accepted, 5 when it is refused.
    std::uint64_t stage;

    friend void PrintTo(const WithoutFilesCase& value, std::ostream* out) { *out << value.name; }
};

class SubmissionWithoutFilesTest : public SubmissionPipelineTest,
                                   public ::testing::WithParamInterface<WithoutFilesCase> {};

// With no collector there is no archive, so stages 1 and 2 are skipped and no upload token is
// asked for. The marker goes out straight after the answers save.
TEST_P(SubmissionWithoutFilesTest, SendsTheMarkerWithoutFilesAndNeverUploads) {
    if (GetParam().markerRefused) {
        portal().failNext(markerPath(id_), 1, ServerFault::withStatus(500));
    }
    logintest::Events posted;
    const auto center = data()->notificationCenter();
    std::vector<orvo::ObserverToken> tokens;
    for (const char* name :
         {QVKFormResponseUploadStatusChangeNotification, QVKLocalDataDidChangeNotification}) {
        tokens.push_back(center->addObserver(
            name, data(), nullptr, [&posted](const auto& note) { posted.add(note.name); }));
    }
    const auto error = submit(response_, nullptr);
    // A refused marker reaches the caller here, because the completion waits for the marker. With
    // an upload the completion comes when the transfer starts, and a later refusal shows only as
    // stage 5.
    EXPECT_EQ(error.has_value(), GetParam().markerRefused);
    EXPECT_EQ(stages().stagesOf(id_), std::vector<std::uint64_t>{GetParam().stage});
    EXPECT_EQ(response_->isCompleted(), !GetParam().markerRefused);
    EXPECT_EQ(response_->uploadTask(), nullptr);
    EXPECT_TRUE(portal().uploadTokens().empty());
    // The missing used_filer key is the point of this comparison: it tells the portal that no
    // files belong to this report.
    EXPECT_EQ(
        bodiesOf("PUT", markerPath(id_)).back(),
        orvo::Value(orvo::Dictionary{{"form_response", orvo::Dictionary{{"is_complete", true}}}}));
    if (!GetParam().markerRefused) {
        // The answers save's data change, then the accepted marker's stage and data change.
        EXPECT_EQ(posted.list(),
                  (std::vector<std::string>{QVKLocalDataDidChangeNotification,
                                            QVKFormResponseUploadStatusChangeNotification,
                                            QVKLocalDataDidChangeNotification}));
    }
}

INSTANTIATE_TEST_SUITE_P(Markers, SubmissionWithoutFilesTest,
                         ::testing::Values(WithoutFilesCase{"Accepted", false, 0},
                                           WithoutFilesCase{"Refused", true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The cases follow the order of a submission: save the answers, get an upload token, write the
// archive. The later the failure, the more has been done before it.
struct EarlyFailureCase {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this function pointer; whatever
    // they need they take from the fixture.
    void (*arrange)(SubmissionPipelineTest& test);
    const char* domain;
    std::int64_t code;
    // How many tokens the portal has handed out by then: 0 when the answers or the token request
    // fail, 1 when the archive cannot be written, since the token is fetched before it.
    std::size_t uploadTokens;

    friend void PrintTo(const EarlyFailureCase& value, std::ostream* out) { *out << value.name; }
};

class SubmissionFailureTest : public SubmissionPipelineTest,
                              public ::testing::WithParamInterface<EarlyFailureCase> {};

TEST_P(SubmissionFailureTest, EndsInStage3WithTheErrorAndNothingUploaded) {
    const auto collector = gather(response_);
    // Runs after the files are gathered, so the arranged failure is met by the submission itself.
    GetParam().arrange(*this);
    const auto error = submit(response_, collector);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, GetParam().domain);
    EXPECT_EQ(error->code, GetParam().code);
    // Stage 3 is the only entry: these submissions fail before an archive is ready, so stage 1
    // must not have been told.
    EXPECT_EQ(stages().stagesOf(id_), std::vector<std::uint64_t>{QVKSubmissionStageFailed});
    EXPECT_EQ(portal().uploadTokens().size(), GetParam().uploadTokens);
    EXPECT_EQ(response_->uploadTask(), nullptr);
    // Uploads and markers that must not exist are looked for only after pending work has had time
    // to produce them.
    settle();
    EXPECT_TRUE(uploadService().uploads().empty());
    EXPECT_EQ(completionMarkersFor(id_), 0u);
    const auto uploading = data()->formResponsesBeingUploaded();
    ASSERT_EQ(uploading.size(), 1u) << "stage 3 is listed as being uploaded";
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheUpload, SubmissionFailureTest,
    ::testing::Values(EarlyFailureCase{"AnswersRefused",
                                       [](SubmissionPipelineTest& test) {
                                           test.portal().failNext(answersPath(test.id_), 1,
                                                                  ServerFault::withStatus(500));
                                       },
                                       QVKHTTPErrorDomain, 500, 0},
                      EarlyFailureCase{"NoUploadToken",
                                       [](SubmissionPipelineTest& test) {
                                           test.portal().failNext("/filer/get_token", 1,
                                                                  ServerFault::withStatus(503));
                                       },
                                       QVKHTTPErrorDomain, 503, 0},
                      EarlyFailureCase{"ArchiveNotWritten",
                                       [](SubmissionPipelineTest&) { QVKArchive::failNthWrite(1); },
                                       QVKSubmissionErrorDomain,
                                       QVKSubmissionErrorArchiveNotWritten, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The submission fails while writing the archive and leaves no upload record. The resume therefore
// has nothing to send and returns false, but it still completes the report by a marker without
// used_filer, and the report ends in stage 0.
TEST_F(SubmissionPipelineTest, AResumeWithoutAnArchiveTellsThePortalOfNoFiles) {
    const auto collector = gather(response_);
    QVKArchive::failNthWrite(1);
    ASSERT_TRUE(submit(response_, collector));

    EXPECT_FALSE(resume(response_));
    ASSERT_TRUE(stages().awaitStage(id_, QVKSubmissionStageNone));
    const orvo::Value withoutFiles(
        orvo::Dictionary{{"form_response", orvo::Dictionary{{"is_complete", true}}}});
    EXPECT_EQ(bodiesOf("PUT", markerPath(id_)), std::vector<orvo::Value>{withoutFiles});
    EXPECT_FALSE(portal().formResponse(id_)->usedFiler);
    EXPECT_TRUE(uploadService().uploads().empty());
    EXPECT_TRUE(response_->isCompleted());
}

struct ReplayCase {
    const char* name;
    // Makes the answers save meet an expired session. The id is needed only by the case that
    // answers that one path with its own 401.
    void (*expire)(RoadTest& test, std::int64_t id);

    friend void PrintTo(const ReplayCase& value, std::ostream* out) { *out << value.name; }
};

class SubmissionReplayTest : public SubmissionPipelineTest,
                             public ::testing::WithParamInterface<ReplayCase> {};

// The first pass fails at the answers save: stage 3, and the caller gets the 401. The re-login
// then replays the request, and the submission goes on through stages 1 and 2 to 0, without
// calling the caller's completion a second time.
TEST_P(SubmissionReplayTest, RecordsEachStageOnceAndCompletesOnce) {
    const auto collector = gather(response_);
    GetParam().expire(*this, id_);
    // Atomic because the completion may run on another thread than the one that reads the count.
    std::atomic<int> completions = 0;
    Awaited<std::optional<orvo::Error>> first;
    data()->beginSubmissionForFormResponse(response_, collector,
                                           [&completions, first](const auto& error) {
                                               ++completions;
                                               first.set(error);
                                           });
    // A completion that did not come in time and one without an error both end as nullopt here,
    // and the assertion below rejects either.
    const auto error = first.get().value_or(std::nullopt);
    ASSERT_TRUE(error) << "the expired session's error reaches the caller";
    EXPECT_EQ(error->code, 401);

    ASSERT_TRUE(stages().awaitStage(id_, QVKSubmissionStageNone)) << "the replay goes on";
    settle();
    const std::vector<std::uint64_t> eachOnce{QVKSubmissionStageFailed,
                                              QVKSubmissionStageArchiveReady,
                                              QVKSubmissionStageUploading, QVKSubmissionStageNone};
    EXPECT_EQ(stages().stagesOf(id_), eachOnce);
    EXPECT_EQ(completions, 1);
    // The first pass failed before it asked for a token, so the single token belongs to the
    // replay.
    EXPECT_EQ(portal().uploadTokens().size(), 1u);
    expectDeliveredOnce(id_);
}

INSTANTIATE_TEST_SUITE_P(
    ExpiredSessions, SubmissionReplayTest,
    ::testing::Values(
        ReplayCase{"OneEntry",
                   [](RoadTest& test, std::int64_t) { test.portal().expireSessions(); }},
        ReplayCase{"TwoEntries",
                   [](RoadTest& test, std::int64_t id) {
                       // Two entries with code 16 in one reply start two re-logins and two
                       // replays. The submission must still go on only once, with one token, one
                       // upload and one marker.
                       const orvo::Value entry(orvo::Dictionary{{"code", 16}, {"message", "x"}});
                       test.portal().failNext(
                           answersPath(id), 1,
                           ServerFault::withStatus(
                               401, orvo::Json::write(orvo::Value(
                                        orvo::Dictionary{{"errors", orvo::Array{entry, entry}}}))));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The task's failure report normally finds no record after a cancel. Here the record is made to
// stay, so that the report reaches a response it could still change; the response must remain in
// stage 0.
TEST_F(SubmissionPipelineTest, TheEndOfACancelledUploadRecordsNoStage) {
    const auto collector = gather(response_);
    uploadService().failNext(FakeUploadService::kSubmitPath, 1, ServerFault::delayedBy(1000ms));
    Awaited<bool> failed;
    auto failure = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKUploadFailedNotification, nullptr, nullptr, [failed](const auto&) { failed.set(true); });
    ASSERT_EQ(submit(response_, collector), std::nullopt);
    // With an archive that cannot be removed the record stays, so the failure report finds it.
    const auto record = response_->uploadTask();
    // Changed only after the submission has returned, so the upload itself began with the real
    // archive.
    record->setFileURL(orvo::Url::fileUrl(record->fileURL()->path() + "/inside.tar.gz"));

    Awaited<bool> cancelled;
    data()->cancelBackgroundUploadOfFormResponse(response_, [cancelled] { cancelled.set(true); });
    EXPECT_EQ(cancelled.get(), true);
    EXPECT_EQ(failed.get(), true);
    settle();
    EXPECT_NE(response_->uploadTask(), nullptr) << "the failed removal keeps the record";
    EXPECT_EQ(response_->localSubmissionStage(), QVKSubmissionStageNone);
    EXPECT_EQ(stages().stagesOf(id_).back(), QVKSubmissionStageNone);
    EXPECT_FALSE(response_->isCompleted());
}

TEST_F(SubmissionPipelineTest, RemovingAnUploadKeepsTheRecordOnlyWhenARemovalFails) {
    bool called = false;
    // Without a record there is nothing to remove, and the block is not called at all, so a caller
    // must not wait for it.
    data()->deleteUploadForTask(nullptr, [&called](const auto&) { called = true; });
    settle();
    EXPECT_FALSE(called) << "no record, no completion";

    const auto collector = gather(response_);
    // A refused marker is used because it leaves a finished upload with its record, archive and
    // folder still in place.
    portal().failNext(markerPath(id_), 1, ServerFault::withStatus(500));
    ASSERT_EQ(submit(response_, collector), std::nullopt);
    ASSERT_TRUE(stages().awaitStage(id_, QVKSubmissionStageCompletionRefused));
    const auto record = response_->uploadTask();
    const auto archive = *record->fileURL();
    // Called twice below, first with a path that cannot be removed and then with the real one. It
    // reads the record's file address at each call.
    const auto remove = [&] {
        Awaited<std::optional<orvo::Error>> removed;
        data()->deleteUploadForTask(record, [removed](const auto& error) { removed.set(error); });
        return removed.get().value_or(orvo::Error{"no completion", 0, {}});
    };

    // An archive that cannot be removed (its path runs through a file) keeps the record.
    record->setFileURL(orvo::Url::fileUrl(archive.path() + "/inside.tar.gz"));
    const auto error = remove();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, orvo::kPosixErrorDomain);
    // ENOTDIR is what POSIX gives when a part of the path before the last is a file. It differs
    // from the error for a missing file, which counts as removed.
    EXPECT_EQ(error->code, ENOTDIR);
    EXPECT_EQ(response_->uploadTask(), record);
    EXPECT_EQ(uploadRecords(), 1u);

    // An archive that is gone already counts as removed: the record and its folder go.
    record->setFileURL(archive);
    ASSERT_THAT(orvo::Files::remove(archive.path()), IsOk());
    EXPECT_EQ(remove(), std::nullopt);
    settle();
    EXPECT_EQ(response_->uploadTask(), nullptr);
    EXPECT_EQ(uploadRecords(), 0u);
    EXPECT_TRUE(submissionFiles().empty()) << "left: " << submissionFiles().front();
}

// A stage that cannot be saved is set on the object but told to nobody; the next stage change
// saves it and tells it.
TEST_F(SubmissionPipelineTest, AStageThatCannotBeSavedPostsNoStatusChange) {
    logintest::Events posted;
    auto statuses = data()->notificationCenter()->addObserver(
        QVKFormResponseUploadStatusChangeNotification, nullptr, nullptr,
        [&posted](const auto&) { posted.add("status"); });
    // Counts from here, so the save for the first stage change fails and the one for the second
    // succeeds.
    data()->persistentStoreCoordinator()->failNthSave(1);
    data()->updateFormResponse(response_, QVKSubmissionStageFailed);
    EXPECT_EQ(response_->localSubmissionStage(), QVKSubmissionStageFailed);
    // Which of the two holds depends on whether the response had been saved before; either one
    // means that there are changes still to be written.
    EXPECT_TRUE(response_->isUpdated() || response_->isInserted()) << "still unsaved";
    EXPECT_TRUE(posted.list().empty());

    // The stage is the same as the one already set on the object, yet the change is saved and
    // told. An update that was skipped for an equal stage would leave the failed save without a
    // second attempt.
    data()->updateFormResponse(response_, QVKSubmissionStageFailed);
    EXPECT_EQ(posted.list(), std::vector<std::string>{"status"});
    EXPECT_FALSE(response_->isUpdated());
}

// The upload is started directly at the portal interface, without a submission, so no record ties
// it to the response. Its end is posted like that of a normal upload, and the data manager must
// leave the stage alone and send no marker.
TEST_F(SubmissionPipelineTest, ReportsOfAnUploadWithoutRecordChangeNothing) {
    EXPECT_TRUE(data()->formResponsesBeingUploaded().empty());
    logintest::Events posted;
    auto statuses = data()->notificationCenter()->addObserver(
        QVKFormResponseUploadStatusChangeNotification, nullptr, nullptr,
        [&posted](const auto&) { posted.add("status"); });
    Awaited<bool> ended;
    auto succeeded = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKUploadSucceededNotification, nullptr, nullptr,
        [ended](const auto&) { ended.set(true); });

    const auto collector = gather(response_);
    const auto archive = collector->archivesubmissionDirectoryWithFilerToken(std::nullopt);
    ASSERT_TRUE(archive);
    // The token is made up on the spot and not fetched from the portal, but it carries the real
    // response's id, so the report could be matched to the response if the id alone were enough.
    const auto task = data()->api()->beginFileUpload(
        *archive, QVKFilerToken(id_, "token", LocalProgramme::kPersonId));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(ended.get(), true);
    // The upload's end has been told by now; the wait gives the data manager time for a reaction,
    // which the checks below must not find.
    settle();
    EXPECT_TRUE(posted.list().empty());
    EXPECT_EQ(completionMarkersFor(id_), 0u);
    EXPECT_EQ(response_->localSubmissionStage(), QVKSubmissionStageNone);
}

}  // namespace
}  // namespace roadtest
