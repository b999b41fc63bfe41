/*
 * Runs one request as a transfer on the shared curl engine and hands the result to the completion
 * on the delegate queue. resume() builds the transfer, whose callbacks lead to recordProgress()
 * and complete(); cancel() either completes the task itself or asks the engine to stop. mutex_
 * guards the transfer id that resume() leaves for cancel(), and the completion that complete()
 * takes.
 */
#include "platform/net/DataTask.h"

#include "platform/dispatch/MutexLock.h"
#include "platform/net/UrlError.h"
#include "platform/net/detail/CurlEngine.h"

namespace orvo::net {

DataTask::DataTask(std::uint64_t identifier, UrlRequest request, SessionConfiguration configuration,
                   std::shared_ptr<Queue> queue, Completion completion)
    : Task(identifier, std::move(request), TaskState::suspended),
      configuration_(std::move(configuration)),
      queue_(std::move(queue)),
      completion_(std::move(completion)) {}

HttpHeaders DataTask::headersToSend() const {
    HttpHeaders headers = configuration_.headersFor(originalRequest());
    if (!configuration_.cookieStore) {
        return headers;
    }
    const auto stored = HttpCookie::requestHeaderFields(
        configuration_.cookieStore->cookiesForUrl(originalRequest().url));
    if (const auto it = stored.find("Cookie"); it != stored.end()) {
        // A Cookie field that the request already has is kept and the stored cookies follow it:
        // "a=1" and a stored b=2 give "a=1; b=2".
        auto [field, inserted] = headers.emplace("Cookie", it->second);
        if (!inserted) {
            field->second += "; " + it->second;
        }
    }
    return headers;
}

void DataTask::resume() {
    if (!markResumed()) {
        return;
    }
    const UrlRequest& request = originalRequest();
    detail::Transfer transfer(request.url);
    transfer.method = request.httpMethod;
    transfer.headers = headersToSend();
    transfer.body = request.body;
    transfer.idleTimeout =
        request.timeoutInterval.value_or(configuration_.timeoutIntervalForRequest);
    transfer.totalTimeout = configuration_.timeoutIntervalForResource;
    // Each callback holds a shared pointer to the task, so the task outlives the caller's own
    // reference while the engine keeps the transfer.
    transfer.onSendProgress = [self = shared_from_this()](std::int64_t sent, std::int64_t total) {
        self->recordProgress(sent, total);
    };
    transfer.onComplete = [self = shared_from_this()](detail::TransferResult result) {
        self->complete(std::move(result));
    };
    MutexLock lock(mutex_);
    transferId_ = detail::CurlEngine::shared().start(std::move(transfer));
}

void DataTask::cancel() {
    const auto previous = markCanceling();
    if (!previous) {
        return;
    }
    // A task that was never resumed has no transfer to report its end, so the cancelled result is
    // made here and takes the usual path through complete().
    if (*previous == TaskState::suspended) {
        detail::TransferResult result;
        result.error =
            urlError(kUrlErrorCancelled, originalRequest().url.absoluteString(), "cancelled");
        complete(std::move(result));
        return;
    }
    MutexLock lock(mutex_);
    if (transferId_) {
        detail::CurlEngine::shared().cancel(*transferId_);
    }
}

void DataTask::complete(detail::TransferResult result) {
    if (result.response && configuration_.cookieStore) {
        configuration_.cookieStore->setCookiesFromFields(result.setCookieFields,
                                                         originalRequest().url);
    }
    recordProgress(result.bytesSent, result.bytesExpectedToSend);
    recordCompletion(result.response, result.error);
    Completion completion;
    {
        MutexLock lock(mutex_);
        completion.swap(completion_);  // the completion may hold the task: drop it once used
    }
    // Empty when none was given or an earlier call took it, which is what limits the completion to
    // one run.
    if (!completion) {
        return;
    }
    queue_->async([completion = std::move(completion), result = std::move(result)] {
        completion(result.body, result.response, result.error);
    });
}

}  // namespace orvo::net
