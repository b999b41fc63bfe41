// orvo::ExtensionRequest: one request of a host to a user-interface extension, as the extension
// side holds it.
//
// The extension ends its request by completing it (with output items) or cancelling it (with an
// error), or the platform reports that the extension's process went away (interrupt()). Each
// calls the matching block that the host installed on its UIExtension, with the request's
// identifier, on the calling thread; the first of the three ends the request, later ones do
// nothing. Threads: any thread; blocks never run under the request's lock.
#pragma once

#include "platform/dispatch/Mutex.h"

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Value.h"

namespace orvo {

class UIExtension;

class ExtensionRequest {
public:
    ExtensionRequest(std::string identifier, std::weak_ptr<UIExtension> extension);
    ExtensionRequest(const ExtensionRequest&) = delete;
    ExtensionRequest& operator=(const ExtensionRequest&) = delete;

    const std::string& identifier() const { return identifier_; }
    bool isEnded() const;

    void completeRequest(Array outputItems);
    void cancelRequest(Error error);
    void interrupt();

private:
    bool end();

    const std::string identifier_;
    const std::weak_ptr<UIExtension> extension_;
    mutable orvo::Mutex mutex_;
    bool ended_ ORVO_GUARDED_BY(mutex_) = false;
};

}  // namespace orvo
