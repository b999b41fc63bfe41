/*
 * Passes resume and cancel on from a task to its session. The state changes first, and only the
 * call that changed it reaches the session, so repeated calls do nothing.
 */
#include "platform/net/UploadTask.h"

#include "platform/net/BackgroundSession.h"

namespace orvo::net {

UploadTask::UploadTask(std::uint64_t identifier, UrlRequest request, std::string file,
                       TaskState state, std::weak_ptr<BackgroundSession> session)
    : Task(identifier, std::move(request), state),
      file_(std::move(file)),
      session_(std::move(session)) {}

void UploadTask::resume() {
    if (!markResumed()) {
        return;
    }
    // Once the session is gone, only the task's state changes.
    if (auto session = session_.lock()) {
        session->resumeTask(shared_from_this());
    }
}

void UploadTask::cancel() {
    if (!markCanceling()) {
        return;
    }
    if (auto session = session_.lock()) {
        session->cancelTask(shared_from_this());
    }
}

}  // namespace orvo::net
