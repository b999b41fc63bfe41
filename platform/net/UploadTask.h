// orvo::net::UploadTask: an upload of a background session, sending a file as the request body.
//
// The transfer itself runs in the session's transfer agent; this object is the app's view of it,
// kept up to date by the session's events (progress, completion). resume() and cancel() are
// passed on to the agent. A task made again after a relaunch has the identifier, request and
// file of the task the earlier process started.
#pragma once

#include <memory>
#include <string>

#include "platform/net/Task.h"

namespace orvo::net {

class BackgroundSession;

class UploadTask : public Task, public std::enable_shared_from_this<UploadTask> {
public:
    const std::string& bodyFile() const { return file_; }

    void resume() override;
    void cancel() override;

private:
    friend class BackgroundSession;

    UploadTask(std::uint64_t identifier, UrlRequest request, std::string file, TaskState state,
               std::weak_ptr<BackgroundSession> session);

    const std::string file_;
    const std::weak_ptr<BackgroundSession> session_;
};

}  // namespace orvo::net
