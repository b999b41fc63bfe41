// orvo::net::BackgroundSessionDelegate: what a background session tells its owner. Every call runs
// on the session's delegate queue, one at a time, in the order of the events.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/Error.h"

namespace orvo::net {

class BackgroundSession;
class UploadTask;

class BackgroundSessionDelegate {
public:
    virtual ~BackgroundSessionDelegate() = default;

    // The task sent `bytesSent` more bytes of its body; the task's counts are already updated.
    virtual void didSendBodyData(BackgroundSession& session,
                                 const std::shared_ptr<UploadTask>& task, std::int64_t bytesSent,
                                 std::int64_t totalBytesSent,
                                 std::int64_t totalBytesExpectedToSend) = 0;
    // The task ended: without an error once the server's reply has been read (task->response()
    // holds its status), with a URL-loading error when the transfer failed or was cancelled.
    virtual void didComplete(BackgroundSession& session, const std::shared_ptr<UploadTask>& task,
                             const std::optional<Error>& error) = 0;
    // The session has delivered the events that had waited for the app while it was gone.
    virtual void didFinishEvents(BackgroundSession& session) = 0;
};

}  // namespace orvo::net
