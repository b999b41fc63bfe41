// QVKBoxedRequest: a portal request parked with its two result blocks while the portal session
// is established again. The HTTP client posts one with QVKSessionDidBecomeInvalidNotification
// (as the notification's object; std::static_pointer_cast<QVKBoxedRequest> gives it back) for
// each portal error entry with code 16; the login manager replays it through
// QVKHTTPClient::dataForURLRequest() with the same blocks, so the whole chain of the first
// attempt (JSON parsing, import) runs again.
//
// The block types are those of every HTTP client operation; an empty block is an absent one and
// is never called. Threads: every accessor may be called from any thread (each is guarded by
// the box's lock).
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Error.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/net/UrlRequest.h"

// Receives the reply body bytes (possibly empty).
using QVKDataSuccessBlock = std::function<void(const orvo::Data& data)>;
// Receives the parsed reply (a dictionary or an array).
using QVKJSONSuccessBlock = std::function<void(const orvo::Value& json)>;
using QVKErrorBlock = std::function<void(const orvo::Error& error)>;

class QVKBoxedRequest {
public:
    static std::shared_ptr<QVKBoxedRequest> initWithRequest(orvo::net::UrlRequest request,
                                                            QVKDataSuccessBlock successBlock,
                                                            QVKErrorBlock errorBlock);

    orvo::net::UrlRequest request() const;
    void setRequest(orvo::net::UrlRequest request);
    QVKDataSuccessBlock successBlock() const;
    void setSuccessBlock(QVKDataSuccessBlock successBlock);
    QVKErrorBlock errorBlock() const;
    void setErrorBlock(QVKErrorBlock errorBlock);

    QVKBoxedRequest(orvo::net::UrlRequest request, QVKDataSuccessBlock successBlock,
                    QVKErrorBlock errorBlock);

private:
    mutable orvo::Mutex mutex_;
    orvo::net::UrlRequest request_ ORVO_GUARDED_BY(mutex_);
    QVKDataSuccessBlock successBlock_ ORVO_GUARDED_BY(mutex_);
    QVKErrorBlock errorBlock_ ORVO_GUARDED_BY(mutex_);
};
