// orvo::net::Session: an in-process URL session that sends data tasks.
//
// Made from a configuration (usually SessionConfiguration::defaultConfiguration(), whose cookies
// are those of CookieStore::shared()) and a serial delegate queue; without a queue the session
// makes a serial queue of its own. Every task's completion runs on that queue, one after another.
// All sessions of the process share one curl engine and its worker thread, so a request costs no
// thread of its own. The first session made starts reading the certificate authority file on a
// thread of its own, for the first TLS connection to find it read.
//
// Ownership: held by std::shared_ptr; a task keeps running, and completes, after its session is
// gone. Threads: every member may be called from any thread. Errors: transport failures reach the
// task's completion as URL-loading errors (UrlError.h); making a session cannot fail.
#pragma once

#include <atomic>
#include <memory>

#include "platform/dispatch/Queue.h"
#include "platform/net/DataTask.h"
#include "platform/net/SessionConfiguration.h"

namespace orvo::net {

class Session {
public:
    static std::shared_ptr<Session> make(SessionConfiguration configuration,
                                         std::shared_ptr<Queue> delegateQueue = nullptr);

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionConfiguration& configuration() const { return configuration_; }
    const std::shared_ptr<Queue>& delegateQueue() const { return delegateQueue_; }

    // A suspended task for the request; resume() sends it.
    std::shared_ptr<DataTask> dataTask(UrlRequest request, DataTask::Completion completion);

private:
    Session(SessionConfiguration configuration, std::shared_ptr<Queue> delegateQueue);

    const SessionConfiguration configuration_;
    const std::shared_ptr<Queue> delegateQueue_;
    std::atomic<std::uint64_t> nextTaskIdentifier_{1};
};

}  // namespace orvo::net
