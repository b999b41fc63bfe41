/*
 * Builds sessions and the tasks they hand out. make() settles the delegate queue and starts the
 * certificate read-ahead before it constructs the session, and dataTask() gives each task a
 * number, the session's configuration and the queue its completion runs on.
 */
#include "platform/net/Session.h"

#include "platform/net/detail/ConnectionAuthorities.h"

namespace orvo::net {

std::shared_ptr<Session> Session::make(SessionConfiguration configuration,
                                       std::shared_ptr<Queue> delegateQueue) {
    if (!delegateQueue) {
        delegateQueue = Queue::makeSerial("orvo.net.session.delegate");
    }
    detail::ConnectionAuthorities::readAhead();  // for the session's first TLS connection
    return std::shared_ptr<Session>(
        new Session(std::move(configuration), std::move(delegateQueue)));
}

Session::Session(SessionConfiguration configuration, std::shared_ptr<Queue> delegateQueue)
    : configuration_(std::move(configuration)), delegateQueue_(std::move(delegateQueue)) {}

std::shared_ptr<DataTask> Session::dataTask(UrlRequest request, DataTask::Completion completion) {
    // The atomic post-increment gives concurrent callers different identifiers: 1 for the first
    // task, then 2, and so on.
    return std::shared_ptr<DataTask>(new DataTask(nextTaskIdentifier_++, std::move(request),
                                                  configuration_, delegateQueue_,
                                                  std::move(completion)));
}

}  // namespace orvo::net
