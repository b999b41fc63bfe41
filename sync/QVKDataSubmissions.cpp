/*
 * Takes a form response from its answers to a completed report on the portal. With attachments, a
 * submission saves the answers, fetches a token, archives the files and starts a background
 * upload; the completion marker follows when the upload's end arrives as a notification. Without
 * attachments, the marker follows the answers directly. A QVKSubmission travels through the
 * callbacks and decides whether each outcome still counts, while the stage saved on the response
 * lets a later process resume. uploadStartMutex_ orders upload starts against their notifications;
 * uploadsMutex_ guards the cancelled tasks, markers in flight and upload owners.
 */
#include "sync/QVKDataSubmissions.h"

#include <utility>

#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Files.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/net/UploadTask.h"
#include "platform/net/UrlError.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "sync/QVKData.h"
#include "sync/QVKDataSupport.h"

using orvo::store::FetchRequest;
using orvo::store::key;
using orvo::store::ObjectContext;
using namespace QVKDataSupport;

// The result points into the QVKData object, so it is valid only while a shared pointer to that
// object is held. The callbacks below therefore lock `self` first and keep it until they are done.
QVKDataSubmissions* QVKDataSubmissions::of(const std::shared_ptr<QVKData>& data) {
    return data ? &data->submissions_ : nullptr;
}

// The completion reports the portal's answer, not the local save: once the portal has accepted the
// answers it gets no error, even if saving the context afterwards fails. That failure is logged
// and holds back the change notification.
void QVKDataSubmissions::saveFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                          ErrorCompletion completion) {
    std::int64_t formResponseID = 0;
    orvo::Dictionary body;
    // Everything the request needs is copied out on the response's own queue, because the managed
    // object may be used only there. The extracted values are brought up to date before the body
    // is built.
    onContextOf(formResponse, [&] {
        formResponse->updateExtractedValuesFromAnswers();
        body = answersBody(*formResponse);
        formResponseID = formResponse->ID();
    });
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    data_.api()->saveAnswersForFormResponseWithID(
        formResponseID, std::move(body),
        [weakSelf, formResponse, completion] {
            orvo::Status saved;
            onContextOf(formResponse, [&] {
                if (hasUnsavedChanges(*formResponse)) {
                    saved = formResponse->context()->save();
                }
            });
            // Only the notification needs the data manager. The completion is called even if the
            // manager has gone while the request was running.
            const auto self = weakSelf.lock();
            if (!saved.ok()) {
                QVK_LOG_ERROR("%@", saved.error());
            } else if (self) {
                self->post(QVKLocalDataDidChangeNotification);
            }
            complete(completion, std::nullopt);
        },
        errorTo(completion));
}

void QVKDataSubmissions::beginSubmissionForFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse,
    std::shared_ptr<QVKAttachmentCollector> collector, ErrorCompletion completion) {
    // These two values are not saved here. The save after the portal has accepted the answers
    // writes them, or the one that records a failed stage.
    onContextOf(formResponse, [&] {
        formResponse->setCreatedAt(orvo::Date::now());
        formResponse->setRequiresAction(false);
    });
    saveAnswersOfSubmission(std::make_shared<QVKSubmission>(formResponse, std::move(completion)),
                            std::move(collector));
}

void QVKDataSubmissions::saveAnswersOfSubmission(
    const std::shared_ptr<QVKSubmission>& run, std::shared_ptr<QVKAttachmentCollector> collector) {
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    saveFormResponse(run->formResponse(),
                     [weakSelf, run, collector](const std::optional<orvo::Error>& error) {
                         const auto self = weakSelf.lock();
                         if (!self) {
                             return;
                         }
                         if (error) {
                             // takeFailure() and takeSuccess() tell whether the run still accepts
                             // an outcome for this step. On false, nothing is recorded and the
                             // completion is not called from here.
                             if (run->takeFailure(QVKSubmission::Step::answers)) {
                                 QVK_LOG_ERROR("saveResponse failed with %@", *error);
                                 of(self)->fail(*run, QVKSubmissionStageFailed, *error);
                             }
                             return;
                         }
                         if (!run->takeSuccess(QVKSubmission::Step::answers)) {
                             return;
                         }
                         // A null collector means a report without attachments, which needs no
                         // token, archive or upload. Its marker reports to this run's completion,
                         // so it is not sent "by itself" and skips the in-flight check.
                         if (collector) {
                             of(self)->requestUploadToken(run, collector);
                         } else {
                             of(self)->sendCompletionMarker(run, false, false);
                         }
                     });
}

void QVKDataSubmissions::requestUploadToken(const std::shared_ptr<QVKSubmission>& run,
                                            std::shared_ptr<QVKAttachmentCollector> collector) {
    std::int64_t formResponseID = 0;
    onContextOf(run->formResponse(), [&] { formResponseID = run->formResponse()->ID(); });
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    data_.api()->getFilerTokenForResponseWithID(
        formResponseID,
        [weakSelf, run, collector](const std::shared_ptr<QVKFilerToken>& token) {
            const auto self = weakSelf.lock();
            if (self && run->takeSuccess(QVKSubmission::Step::uploadToken)) {
                of(self)->archiveAndUpload(run, *collector, *token);
            }
        },
        [weakSelf, run](const orvo::Error& error) {
            const auto self = weakSelf.lock();
            if (self && run->takeFailure(QVKSubmission::Step::uploadToken)) {
                of(self)->fail(*run, QVKSubmissionStageFailed, error);
            }
        });
}

// On the HTTP client's queue.
void QVKDataSubmissions::archiveAndUpload(const std::shared_ptr<QVKSubmission>& run,
                                          const QVKAttachmentCollector& collector,
                                          const QVKFilerToken& token) {
    // The archive carries the response identifier taken from the token. If it cannot be written,
    // the run fails before any upload record is touched.
    const std::optional<orvo::Url> archive = collector.archivesubmissionDirectoryWithFilerToken(
        orvo::Dictionary{{"feedback_id", token.formResponseID()}});
    if (!archive) {
        fail(*run, QVKSubmissionStageFailed, archiveNotWritten());
        return;
    }
    // The record knows the archive before stage 1 is saved, so that a process that ends before
    // the upload has started leaves an archive that a resume finds.
    const auto& formResponse = run->formResponse();
    onContextOf(formResponse, [&] {
        // The participant is noted now because the upload may end much later, when
        // uploadTaskDidComplete() has to know whose login the marker belongs to.
        rememberUploadOwner(*formResponse);
        auto record = formResponse->uploadTask();
        // A record left by an earlier attempt is reused and just gets the new archive URL; one is
        // inserted only if the response has none.
        if (!record) {
            record = std::dynamic_pointer_cast<QVKUploadTask>(
                formResponse->context()->insertObject("UploadTask"));
            formResponse->setUploadTask(record);
        }
        record->setFileURL(archive);
    });
    // The save that stores this stage also writes the record and its file URL, as they belong to
    // the same context.
    recordStage(*run, QVKSubmissionStageArchiveReady);
    {
        // Held until both the task identifier and the uploading stage have been dealt with. A very
        // short upload can end before that; its notification waits for this mutex in
        // _uploadTaskFromNotification(). Without the lock the lookup could miss the record, or the
        // uploading stage could overwrite the stage set by the upload's end.
        orvo::MutexLock starting(uploadStartMutex_);
        beginBackgroundUploadForFormResponse(formResponse, archive, token);
        recordStage(*run, QVKSubmissionStageUploading);
    }
    // The submitter is told here, without waiting for the transfer to finish. What happens to the
    // upload afterwards shows only in the response's stage and in notifications.
    run->complete(std::nullopt);
}

void QVKDataSubmissions::beginBackgroundUploadForFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, const std::optional<orvo::Url>& file,
    const QVKFilerToken& token) {
    if (!file) {
        return;
    }
    const auto task = data_.api()->beginFileUpload(*file, token);
    if (!task) {
        return;
    }
    onContextOf(formResponse, [&] {
        const auto& context = formResponse->context();
        // archiveAndUpload() has already attached a record by now; the insert serves a call for a
        // response that has none.
        auto record = formResponse->uploadTask();
        if (!record) {
            record = std::dynamic_pointer_cast<QVKUploadTask>(context->insertObject("UploadTask"));
            formResponse->setUploadTask(record);
        }
        // The identifier is the only link from a later upload notification back to this record.
        record->setTaskIdentifier(static_cast<std::int64_t>(task->taskIdentifier()));
        record->setFileURL(file);
        // The notification handlers look the record up through the main-queue context, which need
        // not be this one, so the identifier has to be saved to be found. A failed save is logged
        // and does not stop the task.
        if (const orvo::Status saved = context->save(); !saved.ok()) {
            QVK_LOG_ERROR("Failed to save when creating UploadTask: %@", saved.error());
        }
    });
}

void QVKDataSubmissions::markFormResponseComplete(
    const std::shared_ptr<QVKFormResponse>& formResponse, bool withFiles,
    ErrorCompletion completion) {
    // This must be read before the completion is moved away in the next statement. A null
    // completion means that nobody waits for the outcome, and only such markers are checked
    // against those already in flight.
    const bool sentByItself = !completion;
    sendCompletionMarker(std::make_shared<QVKSubmission>(formResponse, std::move(completion)),
                         withFiles, sentByItself);
}

void QVKDataSubmissions::sendCompletionMarker(const std::shared_ptr<QVKSubmission>& run,
                                              bool withFiles, bool sentByItself) {
    const auto& formResponse = run->formResponse();
    std::int64_t formResponseID = 0;
    std::int64_t bugFormID = 0;
    onContextOf(formResponse, [&] {
        formResponseID = formResponse->ID();
        const auto bugForm = formResponse->bugForm();
        // A response without a form is reported with form identifier 0.
        bugFormID = bugForm ? bugForm->ID() : 0;
    });
    // Keeps a response from having two unattended markers under way. For response 42, the first
    // call inserts 42 and goes on; a second call before the answer finds 42 in the set and returns
    // without a request. Once the answer is handled, endMarker(42) lets a new one through.
    if (sentByItself && !beginMarker(formResponseID)) {
        return;
    }
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    // The marker counts as on its way until its outcome is recorded, so that a sweep that reads
    // the stage meanwhile does not send it again.
    const auto answered = [formResponseID, sentByItself](QVKDataSubmissions& self) {
        if (sentByItself) {
            self.endMarker(formResponseID);
        }
    };
    data_.api()->markCompleteForFormResponseWithID(
        formResponseID, bugFormID, withFiles,
        [weakSelf, answered, run] {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            if (run->takeSuccess(QVKSubmission::Step::completionMarker)) {
                of(self)->completionMarkerAccepted(*run);
            }
            // This stands outside the condition, so that the entry is released even when the run
            // no longer accepts the outcome. Otherwise later unattended markers for this response
            // would be dropped.
            answered(*of(self));
        },
        [weakSelf, answered, run](const orvo::Error& error) {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            if (run->takeFailure(QVKSubmission::Step::completionMarker)) {
                // A refused marker gets a stage of its own, not the failed one.
                // formResponsesBeingUploaded() does not list it, so a refusal does not lead to
                // another upload of the files.
                of(self)->fail(*run, QVKSubmissionStageCompletionRefused, error);
            }
            answered(*of(self));
        });
}

// Finishes a report in an order that survives an interruption: the completed flag and the cleared
// stage are saved before the files are deleted. A process that ends in between leaves files
// behind, but not an unfinished report.
void QVKDataSubmissions::completionMarkerAccepted(QVKSubmission& run) {
    const auto& formResponse = run.formResponse();
    std::shared_ptr<QVKUploadTask> record;
    onContextOf(formResponse, [&] {
        formResponse->setCompleted(true);
        record = formResponse->uploadTask();
    });
    // The flag set above has not been saved yet; saving the stage writes both.
    updateFormResponse(formResponse, QVKSubmissionStageNone);
    data_.post(QVKLocalDataDidChangeNotification);
    run.complete(std::nullopt);
    deleteUploadForTask(record, nullptr);
}

// A stage refused by takeStage() is neither stored nor announced.
void QVKDataSubmissions::recordStage(QVKSubmission& run, std::uint64_t stage) {
    if (run.takeStage(stage)) {
        updateFormResponse(run.formResponse(), stage);
    }
}

void QVKDataSubmissions::fail(QVKSubmission& run, std::uint64_t stage, const orvo::Error& error) {
    // The stage is recorded before the completion runs, so a completion that looks at the response
    // finds the failure already there.
    recordStage(run, stage);
    run.complete(error);
}

void QVKDataSubmissions::updateFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse,
                                            std::uint64_t stage) {
    changeStage(formResponse, stage, std::nullopt);
}

// With `onlyFrom`, the stage changes only if the response is still in that stage. The test and the
// change share one block on the response's queue, so no other work on that queue comes between
// them. If the test fails, nothing is saved or posted.
void QVKDataSubmissions::changeStage(const std::shared_ptr<QVKFormResponse>& formResponse,
                                     std::uint64_t stage, std::optional<std::uint64_t> onlyFrom) {
    bool saved = false;
    std::string uri;
    onContextOf(formResponse, [&] {
        if (onlyFrom && formResponse->localSubmissionStage() != *onlyFrom) {
            return;
        }
        formResponse->setLocalSubmissionStage(stage);
        // Having nothing to write counts as saved. After a failed save no notification goes out,
        // though the object in memory keeps the new stage.
        saved = !hasUnsavedChanges(*formResponse) || formResponse->context()->save().ok();
        // Observers get the object's URI as plain text, which can be used on any queue, unlike the
        // managed object itself.
        uri = formResponse->objectID().uriRepresentation();
    });
    if (saved) {
        data_.post(QVKFormResponseUploadStatusChangeNotification, {{QVKFormResponseKey, uri}});
    }
}

// Failed responses are included so that they can be tried again. The completion stages are left
// out, because there the marker is outstanding and not the files. The objects found belong to the
// private-queue context and must be used on its queue.
std::vector<std::shared_ptr<QVKFormResponse>> QVKDataSubmissions::formResponsesBeingUploaded() {
    std::vector<std::shared_ptr<QVKFormResponse>> found;
    data_.privateQueueContext()->performAndWait([&] {
        found = fetchAll<QVKFormResponse>(
            *data_.privateQueueContext(),
            FetchRequest("FormResponse", key("localSubmissionStage")
                                             .in(orvo::Array{QVKSubmissionStageArchiveReady,
                                                             QVKSubmissionStageUploading,
                                                             QVKSubmissionStageFailed})));
    });
    return found;
}

void QVKDataSubmissions::resumeBackgroundUploadOfFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, ResumeCompletion completion) {
    std::int64_t formResponseID = 0;
    std::shared_ptr<QVKUploadTask> record;
    std::optional<orvo::Url> archive;
    bool submitted = false;
    onContextOf(formResponse, [&] {
        formResponseID = formResponse->ID();
        record = formResponse->uploadTask();
        // An upload can be resumed only with a record that names a file and a file that still
        // exists; losing either leads to the branch without files.
        archive = record ? record->fileURL() : std::nullopt;
        submitted = formResponse->localSubmissionStage() != QVKSubmissionStageNone;
    });
    if (!archive || !orvo::Files::exists(archive->path())) {
        // Nothing is left to upload: the portal learns of the report, but not of files. A
        // response that is not being submitted (a draft, a cancelled one) is left alone.
        if (record || submitted) {
            // The null completion makes this an unattended marker, so a repeated resume does not
            // send a second one while the first is unanswered. The caller gets false at once,
            // since no upload was started.
            markFormResponseComplete(formResponse, false, nullptr);
        }
        complete(completion, false);
        return;
    }
    // The caller gets true when the upload has been started again, not when it has finished, and
    // false when the token or the start failed.
    auto run = std::make_shared<QVKSubmission>(
        formResponse,
        [completion](const std::optional<orvo::Error>& error) { complete(completion, !error); });
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    // The resume uses the existing archive but asks for a new token, as the record keeps only the
    // file URL and the task identifier. The answers are not sent again.
    data_.api()->getFilerTokenForResponseWithID(
        formResponseID,
        [weakSelf, run, record, file = *archive](const std::shared_ptr<QVKFilerToken>& token) {
            const auto self = weakSelf.lock();
            if (self && run->takeSuccess(QVKSubmission::Step::uploadToken)) {
                of(self)->resumeUpload(run, record, file, *token);
            }
        },
        [weakSelf, run](const orvo::Error& error) {
            const auto self = weakSelf.lock();
            if (self && run->takeFailure(QVKSubmission::Step::uploadToken)) {
                of(self)->fail(*run, QVKSubmissionStageFailed, error);
            }
        });
}

void QVKDataSubmissions::resumeUpload(const std::shared_ptr<QVKSubmission>& run,
                                      const std::shared_ptr<QVKUploadTask>& record,
                                      const orvo::Url& file, const QVKFilerToken& token) {
    std::shared_ptr<orvo::net::UploadTask> task;
    {
        // As with a first upload, the stage and the identifier are both written before the mutex
        // is released, so that the handler of a quickly ended task finds them.
        orvo::MutexLock starting(uploadStartMutex_);
        task = data_.api()->beginFileUpload(file, token);
        if (task) {
            recordStage(*run, QVKSubmissionStageUploading);
            onContextOf(record, [&] {
                record->setTaskIdentifier(static_cast<std::int64_t>(task->taskIdentifier()));
                (void)record->context()->save();  // ignored: the upload runs on either way
            });
        }
    }
    // Failure is handled after the mutex has been released, because fail() calls the caller's
    // completion, which should not run under the lock.
    if (!task) {
        fail(*run, QVKSubmissionStageFailed,
             orvo::net::urlError(orvo::net::kUrlErrorBadUrl, "", "No upload service URL"));
        return;
    }
    run->complete(std::nullopt);
}

void QVKDataSubmissions::cancelBackgroundUploadOfFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse, CancelCompletion completion) {
    std::shared_ptr<QVKUploadTask> record;
    std::optional<std::int64_t> taskIdentifier;
    onContextOf(formResponse, [&] {
        record = formResponse->uploadTask();
        taskIdentifier = record ? record->taskIdentifier() : std::nullopt;
    });
    // Without a record there is no upload to cancel: the completion is called at once and the
    // stage stays as it is.
    if (!record) {
        complete(completion);
        return;
    }
    // The identifier is noted before the task is cancelled, because cancelling also ends the task
    // and can bring a notification. responseOfEndedUpload() must then already find it here;
    // otherwise the response could be marked as failed instead of withdrawn.
    if (taskIdentifier) {
        orvo::MutexLock guard(uploadsMutex_);
        cancelledTasks_.insert(static_cast<std::uint64_t>(*taskIdentifier));
    }
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    data_.api()->getOngoingUploadTasks(
        [weakSelf, formResponse, record, taskIdentifier,
         completion](const std::vector<std::shared_ptr<orvo::net::UploadTask>>& tasks) {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            // The task may be absent from the list, for instance because it has already finished.
            // The stage and the files are cleared all the same.
            for (const auto& task : tasks) {
                if (taskIdentifier &&
                    task->taskIdentifier() == static_cast<std::uint64_t>(*taskIdentifier)) {
                    task->cancel();
                }
            }
            // Clearing the stage takes the response out of the set that
            // formResponsesBeingUploaded() returns. The error of the deletion is dropped, so the
            // completion says only that the cancelling is over.
            of(self)->updateFormResponse(formResponse, QVKSubmissionStageNone);
            of(self)->deleteUploadForTask(
                record, [completion](const std::optional<orvo::Error>&) { complete(completion); });
        });
}

void QVKDataSubmissions::deleteUploadForTask(const std::shared_ptr<QVKUploadTask>& uploadTask,
                                             ErrorCompletion completion) {
    const auto context = uploadTask ? uploadTask->context() : nullptr;
    if (!context) {
        return;
    }
    // The work is queued and this method returns before it runs. The block holds the context so
    // that it is still there by then.
    context->perform([uploadTask, context, completion] {
        // Two deletions of the same record can be queued, for example by a cancel and an accepted
        // marker. The second finds the record without its context and stops.
        if (uploadTask->context() != context) {
            return;  // deleted already
        }
        // The files go first, and the record only after that has succeeded. If the removal fails,
        // the record stays and still tells where the archive is.
        orvo::Status done = removeSubmissionFiles(*uploadTask);
        if (done.ok()) {
            context->deleteObject(uploadTask);
            done = context->save();
        }
        complete(completion, done.errorIfAny());
    });
}

// The upload notifications.

std::shared_ptr<QVKUploadTask> QVKDataSubmissions::_uploadTaskFromNotification(
    const orvo::Notification& notification) {
    // The cast is not checked at run time: the notification's object must be an upload task or
    // null.
    const auto task = std::static_pointer_cast<orvo::net::UploadTask>(notification.object);
    if (!task) {
        return nullptr;
    }
    {
        orvo::MutexLock started(uploadStartMutex_);  // the record knows the task once it is free
    }
    std::shared_ptr<QVKUploadTask> record;
    // The record comes from the main-queue context, whichever context started the upload, so
    // callers go back to its queue to read it.
    data_.mainQueueContext()->performAndWait([&] {
        // The same signed conversion is used when the identifier is stored, so the two values
        // compare equal.
        FetchRequest request("UploadTask", key("taskIdentifier") ==
                                               static_cast<std::int64_t>(task->taskIdentifier()));
        const auto found = fetchAll<QVKUploadTask>(*data_.mainQueueContext(), request);
        if (found.empty()) {
            return;
        }
        record = found.front();
        // State and byte counts are set without a save here. They stay in the main-queue context
        // until something else saves it.
        record->setTaskState(static_cast<std::int64_t>(task->state()));
        record->setBytesUploaded(task->countOfBytesSent());
        record->setBytesToUpload(task->countOfBytesExpectedToSend());
    });
    return record;
}

std::shared_ptr<QVKFormResponse> QVKDataSubmissions::responseOfEndedUpload(
    const orvo::Notification& notification) {
    const auto task = std::static_pointer_cast<orvo::net::UploadTask>(notification.object);
    // Cancelled tasks are sorted out before the lookup, so their end changes neither the stage nor
    // the record.
    if (!task || wasCancelled(task->taskIdentifier())) {
        return nullptr;
    }
    const auto record = _uploadTaskFromNotification(notification);
    std::shared_ptr<QVKFormResponse> formResponse;
    onContextOf(record, [&] { formResponse = record->formResponse(); });
    return formResponse;
}

void QVKDataSubmissions::uploadTaskDidProgress(const orvo::Notification& notification) {
    const auto record = _uploadTaskFromNotification(notification);
    std::shared_ptr<QVKFormResponse> formResponse;
    onContextOf(record, [&] { formResponse = record->formResponse(); });
    if (formResponse) {
        data_.notificationCenter()->post(QVKFormResponseUploadProgressNotification, formResponse);
    }
}

void QVKDataSubmissions::uploadTaskDidComplete(const orvo::Notification& notification) {
    const auto formResponse = responseOfEndedUpload(notification);
    if (!formResponse) {
        return;
    }
    std::weak_ptr<QVKData> weakSelf = data_.weak_from_this();
    // Runs when the login state is known. Logged in, it sends an unattended marker that reports
    // files; otherwise it stores the pending stage, so that the finished upload is not forgotten.
    auto sendMarker = [weakSelf, formResponse](QVKLoginState loginState) {
        const auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        if (loginState == QVKLoginState::loggedIn) {
            of(self)->markFormResponseComplete(formResponse, true, nullptr);
        } else {
            of(self)->updateFormResponse(formResponse, QVKSubmissionStageCompletionPending);
        }
    };
    // The marker belongs to the response's own participant. While it waits for their login the
    // response is in stage 4, so that a process that ends meanwhile leaves it to the refresh.
    std::optional<std::int64_t> owner;
    onContextOf(formResponse, [&] { owner = uploadOwner(*formResponse); });
    // Without a known participant, the marker is not tied to one and follows the general login.
    if (!owner) {
        data_.loginManager()->runAfterLogin(std::move(sendMarker));
    } else if (!data_.loginManager()->runAfterLoginOf(*owner, std::move(sendMarker))) {
        awaitCompletionMarker(formResponse);
    }
    // Posted with the response itself as the object, in addition to the notification with the URI
    // from changeStage(), and even if the stage has not changed.
    data_.notificationCenter()->post(QVKFormResponseUploadStatusChangeNotification, formResponse);
}

void QVKDataSubmissions::awaitCompletionMarker(
    const std::shared_ptr<QVKFormResponse>& formResponse) {
    // The marker may already have moved the response on by the time this runs. Requiring the
    // uploading stage keeps a response whose stage was just cleared from being put back to
    // pending.
    changeStage(formResponse, QVKSubmissionStageCompletionPending, QVKSubmissionStageUploading);
}

void QVKDataSubmissions::uploadTaskDidFail(const orvo::Notification& notification) {
    const auto formResponse = responseOfEndedUpload(notification);
    if (!formResponse) {
        return;
    }
    // The submitter's completion is not involved here, so the failure is kept on the response,
    // where formResponsesBeingUploaded() picks it up for a resume.
    updateFormResponse(formResponse, QVKSubmissionStageFailed);
    data_.notificationCenter()->post(QVKFormResponseUploadStatusChangeNotification, formResponse);
}

bool QVKDataSubmissions::beginMarker(std::int64_t formResponseID) {
    orvo::MutexLock guard(uploadsMutex_);
    // insert() gives true only if the identifier was not in the set, so the test and the claim are
    // one step under the lock.
    return markersInFlight_.insert(formResponseID).second;
}

void QVKDataSubmissions::endMarker(std::int64_t formResponseID) {
    orvo::MutexLock guard(uploadsMutex_);
    markersInFlight_.erase(formResponseID);
}

bool QVKDataSubmissions::wasCancelled(std::uint64_t taskIdentifier) const {
    // A cancel may be adding to the set on another thread while a notification is being handled.
    orvo::MutexLock guard(uploadsMutex_);
    return cancelledTasks_.contains(taskIdentifier);
}

// Reads the managed object, so it must be called on the response's queue. The owner is kept in
// memory only and is gone when the process ends; a later submission of the same response replaces
// it.
void QVKDataSubmissions::rememberUploadOwner(QVKFormResponse& formResponse) {
    if (const auto participant = participantOf(formResponse)) {
        orvo::MutexLock guard(uploadsMutex_);
        uploadOwners_[formResponse.ID()] = *participant;
    }
}

std::optional<std::int64_t> QVKDataSubmissions::uploadOwner(QVKFormResponse& formResponse) {
    {
        orvo::MutexLock guard(uploadsMutex_);
        // The remembered owner takes precedence over what the response says now. If response 7 was
        // archived for participant 3, this gives 3 even if participantOf() would now name another.
        if (const auto found = uploadOwners_.find(formResponse.ID());
            found != uploadOwners_.end()) {
            return found->second;
        }
    }
    // Reached when this process has not remembered an owner, as after a restart. The lock has been
    // released by then, since only the map needs it.
    return participantOf(formResponse);
}
