/*
 * Records step outcomes in sets under one lock; each insert tests and records together, so of two
 * racing replays one gets true.
 */
#include "sync/QVKSubmission.h"

#include <utility>

#include "platform/dispatch/MutexLock.h"

QVKSubmission::QVKSubmission(std::shared_ptr<QVKFormResponse> formResponse, Completion completion)
    : formResponse_(std::move(formResponse)), completion_(std::move(completion)) {}

bool QVKSubmission::takeSuccess(Step step) {
    orvo::MutexLock lock(mutex_);
    return succeeded_.insert(step).second;
}

bool QVKSubmission::takeFailure(Step step) {
    orvo::MutexLock lock(mutex_);
    // Failure, success, failure of one step gives true, true, false.
    return !succeeded_.contains(step) && failed_.insert(step).second;
}

bool QVKSubmission::takeStage(std::uint64_t stage) {
    orvo::MutexLock lock(mutex_);
    return stages_.insert(stage).second;
}

void QVKSubmission::complete(const std::optional<orvo::Error>& error) {
    Completion completion;
    {
        orvo::MutexLock lock(mutex_);
        // Emptied under the lock but called outside it, so the completion may use this run again.
        completion = std::exchange(completion_, nullptr);
    }
    if (completion) {
        completion(error);
    }
}
