// orvo::AppStateService: the home screen's application-state change notifications.
//
// The home screen (or a test, or a tool) posts a change with post(); every process that called
// beginGenerating() receives it on its default notification centre as kNotificationName, with the
// change as user info: kStateKey (number), kIsExtensionKey (number), kProcessIdentifierKey
// (number) and kDisplayIdentifierKey (text). A key left out of the posted dictionary is absent.
//
// Transport: each generating process binds one Unix datagram socket "appstate-<pid>.sock" in the
// private folder of NamedNotification (0700); post() sends the dictionary as JSON text to every
// such socket. A receiver accepts a datagram only from its own user (SCM_CREDENTIALS) and only a
// JSON object of at most kMaxBytes; anything else is dropped. Sockets of ended processes are
// removed by the next post.
//
// Threads: every member may be called from any thread; one receiving thread per process posts to
// the centre (observers choose their queue). beginGenerating() again after the device root changed
// (tests) starts receiving under the new root. Errors: socket and folder failures carry their
// errno; a post reaching no process is success.
#pragma once

#include "platform/core/Result.h"
#include "platform/core/Value.h"

namespace orvo {

class AppStateService {
public:
    static constexpr const char* kNotificationName = "ApplicationStateChanged";
    static constexpr const char* kStateKey = "ApplicationState";
    static constexpr const char* kIsExtensionKey = "IsExtension";
    static constexpr const char* kProcessIdentifierKey = "ProcessIdentifier";
    static constexpr const char* kDisplayIdentifierKey = "DisplayIdentifier";
    static constexpr std::size_t kMaxBytes = 4096;

    static Status beginGenerating();
    static Status post(const Dictionary& change);
};

}  // namespace orvo
