// orvo::net::DataTask: a request of an in-process session whose reply body is collected in memory.
//
// Made by Session::dataTask(). resume() sends the request through the process's curl engine; the
// completion then runs once on the session's delegate queue with the reply body (empty when
// there is none), the reply (present when the exchange finished, whatever its status) and the
// transport error (present exactly when there is no reply; UrlError.h). Cookies of the reply are
// stored in the session's cookie store before the completion runs. A task cancelled before it
// was resumed completes at once with kUrlErrorCancelled.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/Queue.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/Task.h"

namespace orvo::net {

namespace detail {
struct TransferResult;
}

class DataTask : public Task, public std::enable_shared_from_this<DataTask> {
public:
    using Completion =
        std::function<void(const Data& body, const std::optional<HttpResponse>& response,
                           const std::optional<Error>& error)>;

    void resume() override;
    void cancel() override;

private:
    friend class Session;

    DataTask(std::uint64_t identifier, UrlRequest request, SessionConfiguration configuration,
             std::shared_ptr<Queue> queue, Completion completion);

    HttpHeaders headersToSend() const;
    void complete(detail::TransferResult result);

    const SessionConfiguration configuration_;
    const std::shared_ptr<Queue> queue_;
    Mutex mutex_;
    Completion completion_ ORVO_GUARDED_BY(mutex_);
    std::optional<std::uint64_t> transferId_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo::net
