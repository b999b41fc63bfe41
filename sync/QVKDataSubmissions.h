// QVKDataSubmissions: the data manager's submissions and the upload notifications that end them
// (one per QVKData, which forwards its submission operations here; QVKData.h describes the road
// of a submission and each operation).
//
// A submission carries a response to the portal: its answers, then (with a collector holding
// files) an upload token, the archive of the submission folder, its background upload recorded in
// an UploadTask record, and last the completion marker, each step recorded as the response's
// submission stage. The markers on their way, the cancelled upload tasks and the participant of
// each upload begun in this process are guarded by one mutex.
//
// Threads: as QVKData's (every operation may be called from any thread and touches store
// objects only on their own context's queue; the upload notifications arrive on the HTTP
// client's queue). Lifetime: a member of its data manager; replies that arrive after the data
// manager is gone change nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKUploadTask.h"
#include "platform/core/Error.h"
#include "platform/core/Url.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/ThreadSafety.h"
#include "platform/notify/Notification.h"
#include "sync/QVKAttachmentCollector.h"
#include "sync/QVKFilerToken.h"
#include "sync/QVKSubmission.h"

class QVKData;

class QVKDataSubmissions {
public:
    // The same completions as QVKData's.
    using ErrorCompletion = std::function<void(const std::optional<orvo::Error>& error)>;
    using ResumeCompletion = std::function<void(bool started)>;
    using CancelCompletion = std::function<void()>;

    explicit QVKDataSubmissions(QVKData& data) : data_(data) {}
    QVKDataSubmissions(const QVKDataSubmissions&) = delete;
    QVKDataSubmissions& operator=(const QVKDataSubmissions&) = delete;

    void saveFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                          ErrorCompletion completion);
    void beginSubmissionForFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                        std::shared_ptr<QVKAttachmentCollector> collector,
                                        ErrorCompletion completion);
    void beginBackgroundUploadForFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                              const std::optional<orvo::Url>& file,
                                              const QVKFilerToken& token);
    void markFormResponseComplete(const std::shared_ptr<QVKFormResponse>& formResponse,
                                  bool withFiles, ErrorCompletion completion);
    void updateFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                            std::uint64_t stage);
    std::vector<std::shared_ptr<QVKFormResponse>> formResponsesBeingUploaded();
    void resumeBackgroundUploadOfFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                              ResumeCompletion completion);
    void cancelBackgroundUploadOfFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                              CancelCompletion completion);
    void deleteUploadForTask(const std::shared_ptr<QVKUploadTask>& uploadTask,
                             ErrorCompletion completion);

    std::shared_ptr<QVKUploadTask> _uploadTaskFromNotification(
        const orvo::Notification& notification);
    void uploadTaskDidProgress(const orvo::Notification& notification);
    void uploadTaskDidComplete(const orvo::Notification& notification);
    void uploadTaskDidFail(const orvo::Notification& notification);

private:
    // The data manager's submissions, for a reply that holds it (null once it is gone).
    static QVKDataSubmissions* of(const std::shared_ptr<QVKData>& data);

    void saveAnswersOfSubmission(const std::shared_ptr<QVKSubmission>& run,
                                 std::shared_ptr<QVKAttachmentCollector> collector);
    void requestUploadToken(const std::shared_ptr<QVKSubmission>& run,
                            std::shared_ptr<QVKAttachmentCollector> collector);
    void archiveAndUpload(const std::shared_ptr<QVKSubmission>& run,
                          const QVKAttachmentCollector& collector, const QVKFilerToken& token);
    void resumeUpload(const std::shared_ptr<QVKSubmission>& run,
                      const std::shared_ptr<QVKUploadTask>& record, const orvo::Url& file,
                      const QVKFilerToken& token);
    void sendCompletionMarker(const std::shared_ptr<QVKSubmission>& run, bool withFiles,
                              bool sentByItself);
    void completionMarkerAccepted(QVKSubmission& run);
    void recordStage(QVKSubmission& run, std::uint64_t stage);
    // Stage 4 for an uploaded response whose marker waits for its participant's login (nothing
    // when the stage moved on meanwhile).
    void awaitCompletionMarker(const std::shared_ptr<QVKFormResponse>& formResponse);
    // updateFormResponse(), or nothing when `onlyFrom` is given and is not the current stage.
    void changeStage(const std::shared_ptr<QVKFormResponse>& formResponse, std::uint64_t stage,
                     std::optional<std::uint64_t> onlyFrom);
    void fail(QVKSubmission& run, std::uint64_t stage, const orvo::Error& error);
    // The response (main-queue context) of the notification's record; null without a record or
    // for a cancelled task.
    std::shared_ptr<QVKFormResponse> responseOfEndedUpload(const orvo::Notification& notification);

    // Markers sent by the data manager itself, by response identifier.
    bool beginMarker(std::int64_t formResponseID);
    void endMarker(std::int64_t formResponseID);
    bool wasCancelled(std::uint64_t taskIdentifier) const;
    // The participant of an upload: the one whose project the response was in when its upload
    // began in this process, else the one of its project now. On the response's context's queue.
    void rememberUploadOwner(QVKFormResponse& formResponse);
    std::optional<std::int64_t> uploadOwner(QVKFormResponse& formResponse);

    QVKData& data_;
    // Held from an upload's start until its record has the task's identifier and the response
    // is in stage 2; the upload notifications take it before they look for the record, so that
    // an upload that ends at once is not taken for one of no response.
    orvo::Mutex uploadStartMutex_;
    mutable orvo::Mutex uploadsMutex_;
    std::set<std::int64_t> markersInFlight_ ORVO_GUARDED_BY(uploadsMutex_);
    std::set<std::uint64_t> cancelledTasks_ ORVO_GUARDED_BY(uploadsMutex_);
    // The participant by response identifier.
    std::map<std::int64_t, std::int64_t> uploadOwners_ ORVO_GUARDED_BY(uploadsMutex_);
};
